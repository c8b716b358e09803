/*
 * Fills a notification_record from one row of values and answers the questions the report asks of
 * it. The path is the same as for the handler record: parse_fields_ex hands the row to
 * parse_push_row, which calls begin_parse and then store_column once per column bit that takes a
 * value. Every number column goes through store_number, which keeps the library's text of any REAL
 * in m_real_texts beside the whole number it reads as; real_text looks those texts up, and the
 * handler id's null flag depends on them. For the ActivityId, store_column keeps the stored kind
 * and raw bytes next to the parsed GUID, and activity_form and activity_text decide from those.
 */
#include "app/notification_record.h"

#include <algorithm>
#include <string>

#include "app/push_record_fill.h"
#include "sqlite/value_code.h"

namespace col = notification_column;

// Members start as clear leaves them.
notification_record::notification_record() { clear(); }

void notification_record::clear() {
    m_id = 0;
    m_id_unknown = false;
    m_number_a = 0;
    m_handler_id = 0;
    m_handler_id_null = false;
    m_guid.clear();
    m_guid_kind = 0;
    m_guid_value.clear();
    m_type.clear();
    m_payload.clear();
    m_text_a.clear();
    m_text_b.clear();
    m_expiry_time = 0;
    m_arrival_time = 0;
    m_number_b = 0;
    // "xml" is both what a row without the format column reports and a new record's value.
    m_format = "xml";
    m_number_c = 0;
    m_number_d = 0;
    // Until store_number adds an entry, real_text returns null for every column.
    m_real_texts.clear();
}

bool notification_record::parse_fields(int32 count, const std::vector<const char*>& values,
                                       const std::vector<uint32>& lengths, bool recovered,
                                       uint64 record_offset, uint64 column_mask, int32 min_count,
                                       uint32 source) {
    // An empty codes vector means the row gives no value kinds.
    return parse_fields_ex(count, values, lengths, {}, recovered, record_offset, column_mask,
                           min_count, source);
}

bool notification_record::parse_fields_ex(int32 count, const std::vector<const char*>& values,
                                          const std::vector<uint32>& lengths,
                                          const std::vector<uint32>& codes, bool recovered,
                                          uint64 record_offset, uint64 column_mask, int32 min_count,
                                          uint32 source) {
    return parse_push_row(
        count, values, lengths, codes, column_mask, col::last,
        [&](const std::vector<uint32>& known) {
            return begin_parse(count, values, known, min_count, recovered, record_offset, source);
        },
        [this](uint64 bit, const field_value& value) { store_column(bit, value); });
}

void notification_record::store_column(uint64 bit, const field_value& value) {
    switch (bit) {
        case col::id:
            // Through store_number, so that a real id keeps its text for the report.
            m_id = store_number(bit, value);
            break;
        case col::number_a:
            m_number_a = store_number(bit, value);
            break;
        case col::handler_id:
            // store_number runs first, so real_text(bit) below already sees the entry it added for
            // a real. Example: 2.5 gives m_handler_id 0 with the flag set; a real that
            // field_join_key reads as 3 gives 3 with the flag clear; NULL sets the flag.
            m_handler_id = store_number(bit, value);
            // NULL joins nothing, nor does a real that is no whole number (field_join_key).
            m_handler_id_null = real_text(bit) != nullptr ? !field_join_key(value, m_handler_id)
                                                          : field_is_null(value);
            break;
        case col::guid:
            // The kind and the raw bytes are kept as well as the GUID, because activity_form
            // decides from them.
            field_guid(m_guid, value);
            m_guid_kind = value.kind;
            m_guid_value = field_bytes(value);
            break;
        case col::type:
            m_type = field_text(value);
            break;
        case col::payload:
            m_payload = field_payload(value);
            break;
        case col::text_a:
            m_text_a = field_text_marked(value);
            break;
        case col::text_b:
            m_text_b = field_text_marked(value);
            break;
        case col::expiry_time:
            m_expiry_time = store_number(bit, value);
            break;
        case col::arrival_time:
            m_arrival_time = store_number(bit, value);
            break;
        case col::number_b:
            m_number_b = store_number(bit, value);
            break;
        case col::format:
            // A stored format replaces the "xml" that clear set.
            m_format = field_text(value);
            break;
        case col::number_c:
            m_number_c = store_number(bit, value);
            break;
        case col::number_d:
            m_number_d = store_number(bit, value);
            break;
        // A bit with no member here is dropped.
        default:
            break;
    }
}

// Example: a record whose id column held a real, then is filled again with an integer id, loses
// the old entry, so real_text(col::id) returns null.
int64 notification_record::store_number(uint64 bit, const field_value& value) {
    // A record filled again keeps no text of the value it held before.
    std::erase_if(m_real_texts, [bit](const auto& entry) { return entry.first == bit; });
    if (!field_is_real(value)) {
        return field_int64(value);
    }
    // Added after the erase above, so there is at most one entry for each bit.
    m_real_texts.emplace_back(bit, field_text(value));
    int64 whole = 0;
    (void)field_join_key(value, whole);  // 0 for a real that holds no whole number
    return whole;
}

// A linear search; the list has at most one entry per number column. The pointer stays valid only
// until m_real_texts next changes.
const std::string* notification_record::real_text(uint64 column) const {
    for (const auto& [bit, text] : m_real_texts) {
        if (bit == column) {
            return &text;
        }
    }
    return nullptr;
}

// Kind NULL gives none. Any other stated kind (text, integer, ...) gives text, or none when its
// text is empty. An unstated kind (0) or a blob goes on to the byte checks below.
activity_id_form notification_record::activity_form() const {
    switch (m_guid_kind) {
        case value_code::null:
            return activity_id_form::none;
        case 0:
        case value_code::blob:
            break;
        default:
            return activity_text().empty() ? activity_id_form::none : activity_id_form::text;
    }
    // A blob whose length is not the GUID's byte count is shown in hex (an 8-byte blob, for
    // example); an empty blob is shown as nothing.
    if (m_guid_value.size() != m_guid.bytes.size()) {
        return m_guid_value.empty() ? activity_id_form::none : activity_id_form::hex;
    }
    const bool all_zero =
        std::all_of(m_guid_value.begin(), m_guid_value.end(), [](char b) { return b == 0; });
    // 16 zero bytes give none; 16 bytes with any byte set give guid.
    return all_zero ? activity_id_form::none : activity_id_form::guid;
}

std::string notification_record::activity_text() const {
    // With no zero byte, find returns npos and the whole value comes back; "ab\0cd" gives "ab".
    return m_guid_value.substr(0, m_guid_value.find('\0'));
}
