/*
 * Fills one push-channel row from the decoded column values of a database record. parse_fields
 * forwards to parse_fields_ex with an empty list of column codes. parse_fields_ex passes
 * everything to parse_push_row along with two callbacks: one runs begin_parse for the base-record
 * checks, and one receives a column bit and its value and stores that value in the matching
 * member. The constructor calls clear, so a new record starts with zeroed numbers and empty texts.
 */
#include "app/wns_push_channel_record.h"

#include "app/push_record_fill.h"

namespace channel_col = channel_column;

wns_push_channel_record::wns_push_channel_record() { clear(); }

void wns_push_channel_record::clear() {
    m_text_1.clear();
    m_handler_id = 0;
    // Once cleared, the record counts as having handler id 0 until a parse marks the id as null.
    m_handler_id_null = false;
    m_text_4.clear();
    m_expiry_time = 0;
    m_time_10 = 0;
    m_number_20 = 0;
}

bool wns_push_channel_record::parse_fields(int32 count, const std::vector<const char*>& values,
                                           const std::vector<uint32>& lengths, bool recovered,
                                           uint64 record_offset, uint64 column_mask,
                                           int32 min_count, uint32 source) {
    // The braces pass an empty codes vector; this is the only difference from parse_fields_ex.
    return parse_fields_ex(count, values, lengths, {}, recovered, record_offset, column_mask,
                           min_count, source);
}

bool wns_push_channel_record::parse_fields_ex(int32 count, const std::vector<const char*>& values,
                                              const std::vector<uint32>& lengths,
                                              const std::vector<uint32>& codes, bool recovered,
                                              uint64 record_offset, uint64 column_mask,
                                              int32 min_count, uint32 source) {
    return parse_push_row(
        count, values, lengths, codes, column_mask, channel_col::last,
        [&](const std::vector<uint32>& known) {
            // begin_parse receives the vector that parse_push_row supplies in place of the raw
            // lengths.
            return begin_parse(count, values, known, min_count, recovered, record_offset, source);
        },
        [this](uint64 bit, const field_value& value) {
            switch (bit) {
                case channel_col::text_1:
                    m_text_1 = field_text(value);
                    break;
                case channel_col::handler_id:
                    // field_join_key returns false when the value cannot serve as a key, and the
                    // null flag records that failure.
                    m_handler_id_null = !field_join_key(value, m_handler_id);
                    break;
                case channel_col::text_4:
                    m_text_4 = field_text(value);
                    break;
                case channel_col::expiry_time:
                    m_expiry_time = field_int64(value);
                    break;
                case channel_col::time_10:
                    m_time_10 = field_int64(value);
                    break;
                case channel_col::number_20:
                    m_number_20 = field_int64(value);
                    break;
                // Bits other than the six channel columns are ignored, so their values are
                // dropped.
                default:
                    break;
            }
        });
}
