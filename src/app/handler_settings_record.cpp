/*
 * Fills one handler-settings row from a live table row: parse_push_row gives the column lengths to
 * begin_parse through the first lambda, then passes each column's bit and value to the switch in
 * the second, which sets the matching member.
 */
#include "app/handler_settings_record.h"

#include "app/push_record_fill.h"

namespace settings_col = settings_column;

handler_settings_record::handler_settings_record() { clear(); }

void handler_settings_record::clear() {
    m_handler_id = 0;
    m_handler_id_null = false;
    m_name.clear();
    m_value = 0;
}

bool handler_settings_record::parse_fields(int32 count, const std::vector<const char*>& values,
                                           const std::vector<uint32>& lengths, bool recovered,
                                           uint64 record_offset, uint64 column_mask,
                                           int32 min_count, uint32 source) {
    // Settings rows are never carved: no value codes.
    return parse_push_row(
        count, values, lengths, {}, column_mask, settings_col::last,
        [&](const std::vector<uint32>& known) {
            // The known lengths come from parse_push_row, and this call's result is what the first
            // lambda returns to it.
            return begin_parse(count, values, known, min_count, recovered, record_offset, source);
        },
        [this](uint64 bit, const field_value& value) {
            switch (bit) {
                case settings_col::handler_id:
                    // The flag is assigned on every parse from whether field_join_key succeeded,
                    // not only set.
                    m_handler_id_null = !field_join_key(value, m_handler_id);
                    break;
                case settings_col::name:
                    m_name = field_text(value);
                    break;
                case settings_col::value:
                    m_value = field_int64(value);
                    break;
                // Bits other than the three settings columns change nothing.
                default:
                    break;
            }
        });
}
