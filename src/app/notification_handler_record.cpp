/*
 * Fills a notification handler record from one row of values. parse_fields forwards to
 * parse_fields_ex with no column codes, and that hands the row to parse_push_row with two steps:
 * begin_parse to start the record, and store_column for each column bit that takes a value.
 * store_column keeps each value in its member and derives three more: a short name from the
 * primary id (or from the secondary id when that gives nothing), and two file times from the
 * stored time texts. clear empties every member store_column fills, so a record can be filled
 * again.
 */
#include "app/notification_handler_record.h"

#include "app/push_record_fill.h"
#include "time/kq_time.h"

namespace handler_col = handler_column;

namespace {

// The handler table keeps its times as text, "yyyy-mm-dd hh:mm:ss".
constexpr const char* stored_date_order = "YMD";
// Between the date parts, so a stored time reads as yyyy-mm-dd with the year first.
constexpr char stored_date_separator = '-';

// 0 for a text that does not parse.
int64 filetime_from_text(const std::string& text) {
    std::string order = stored_date_order;  // the parser may rewrite its copy
    // The result is the filetime member of the parsed moment, returned as it is.
    const kq::time moment(text.c_str(), order, stored_date_separator);
    return moment.filetime;
}

}  // namespace

// Examples: "Pkg.App_x1!Main" gives "Pkg.App" (the last '_' at or before the '!'); "Pkg!Main_2"
// gives "Main_2" (no '_' before the '!', so the text after it); "Pkg_x1" gives "Pkg"; "Pkg" and ""
// come back unchanged.
std::string short_name_from_id(const std::string& id) {
    const std::size_t bang = id.find('!');
    if (bang == std::string::npos) {
        const std::size_t underscore = id.rfind('_');
        return underscore == std::string::npos ? id : id.substr(0, underscore);
    }
    const std::size_t underscore = id.rfind('_', bang);
    if (underscore != std::string::npos) {
        return id.substr(0, underscore);
    }
    return id.substr(bang + 1);
}

// Members start as clear leaves them.
notification_handler_record::notification_handler_record() { clear(); }

void notification_handler_record::clear() {
    m_handler_id = 0;
    m_primary_id.clear();
    m_secondary_id.clear();
    m_text_8.clear();
    m_text_10.clear();
    m_number_20 = 0;
    m_data_40.clear();
    m_time_text_80.clear();
    m_time_text_100.clear();
    m_text_200.clear();
    m_text_400.clear();
    m_time_80 = 0;
    m_time_100 = 0;
    m_short_name.clear();
    m_settings_text.clear();
}

bool notification_handler_record::parse_fields(int32 count, const std::vector<const char*>& values,
                                               const std::vector<uint32>& lengths, bool recovered,
                                               uint64 record_offset, uint64 column_mask,
                                               int32 min_count, uint32 source) {
    // An empty codes vector means the row gives no value kinds.
    return parse_fields_ex(count, values, lengths, {}, recovered, record_offset, column_mask,
                           min_count, source);
}

bool notification_handler_record::parse_fields_ex(int32 count,
                                                  const std::vector<const char*>& values,
                                                  const std::vector<uint32>& lengths,
                                                  const std::vector<uint32>& codes, bool recovered,
                                                  uint64 record_offset, uint64 column_mask,
                                                  int32 min_count, uint32 source) {
    // handler_col::last is the highest column bit of the table.
    return parse_push_row(
        count, values, lengths, codes, column_mask, handler_col::last,
        [&](const std::vector<uint32>& known) {
            return begin_parse(count, values, known, min_count, recovered, record_offset, source);
        },
        [this](uint64 bit, const field_value& value) { store_column(bit, value); });
}

void notification_handler_record::store_column(uint64 bit, const field_value& value) {
    switch (bit) {
        case handler_col::handler_id:
            m_handler_id = field_int64(value);
            break;
        case handler_col::primary_id:
            m_primary_id = field_text(value);
            // The primary id always sets the short name, even to "" when it is empty.
            m_short_name = short_name_from_id(m_primary_id);
            break;
        case handler_col::secondary_id:
            m_secondary_id = field_text(value);
            if (m_short_name.empty()) {
                // Only when the primary id gave no short name, for example because it was empty or
                // was not stored yet.
                m_short_name = short_name_from_id(m_secondary_id);
            }
            break;
        case handler_col::text_8:
            m_text_8 = field_text(value);
            break;
        case handler_col::text_10:
            m_text_10 = field_text(value);
            break;
        case handler_col::number_20:
            m_number_20 = field_int64(value);
            break;
        case handler_col::data_40:
            m_data_40 = field_payload(value);
            break;
        case handler_col::time_text_80:
            m_time_text_80 = field_text(value);
            // An empty text leaves m_time_80 as it was (0 after clear); a text that does not parse
            // gives 0.
            if (!m_time_text_80.empty()) {
                m_time_80 = filetime_from_text(m_time_text_80);
            }
            break;
        case handler_col::time_text_100:
            m_time_text_100 = field_text(value);
            if (!m_time_text_100.empty()) {
                m_time_100 = filetime_from_text(m_time_text_100);
            }
            break;
        case handler_col::text_200:
            m_text_200 = field_text(value);
            break;
        case handler_col::text_400:
            m_text_400 = field_text(value);
            break;
        // A bit with no member here is dropped.
        default:
            break;
    }
}
