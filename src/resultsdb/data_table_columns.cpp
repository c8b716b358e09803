/*
 * Turns a run's '|'-separated caption list into bracketed column names. Each caption may be cut to
 * eight characters, loses '[', ']' and '#', is trimmed, and has its blanks made '_'.
 * prepare_column_names then wraps each name in brackets, with a 1-based number and '-' when the
 * run asks for numbered columns.
 */
#include "resultsdb/data_table_columns.h"

#include <utility>

#include "text/text_case.h"
#include "text/text_replace.h"
#include "text/text_split.h"

namespace {

// Captions are cut in characters, not bytes, so a name never ends in half a UTF-8 sequence.
constexpr std::size_t short_name_length = 8;
constexpr unsigned char utf8_continuation_mask = 0xC0;
constexpr unsigned char utf8_continuation_bits = 0x80;

// Only bytes that start a character are counted, since continuation bytes (10xxxxxx) are skipped.
// The cut falls on the start byte of character characters+1, so "résumé_final" cut to 8 keeps
// "résumé_f". A text with no more characters than that is unchanged.
void cut_to_characters(std::string& text, std::size_t characters) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte & utf8_continuation_mask) == utf8_continuation_bits) {
            continue;
        }
        if (seen == characters) {
            text.resize(i);
            return;
        }
        ++seen;
    }
}

}  // namespace

std::string prepare_column_name(std::string caption, bool long_names) {
    if (!long_names) {
        cut_to_characters(caption, short_name_length);
    }
    for (const char c : {'[', ']', '#'}) {
        (void)remove_char(caption, c);  // the count removed is not needed
    }
    (void)trim_whitespace(caption);  // false only for a name that is empty now, which is kept
    replace_char(caption, ' ', '_', false);
    return caption;
}

bool prepare_column_names(metadata_record& run) {
    std::vector<std::string>& names = run.column_names;
    if (names.empty()) {
        if (!split_on_char(run.col_hdrs, '|', names, true, true, false)) {
            return false;
        }
        for (std::string& name : names) {
            name = prepare_column_name(name, run.long_column_names);
        }
    }
    // A list whose first name already holds '[' counts as wrapped and is returned as is, so a
    // second call adds no brackets. An empty list gives false.
    if (names.empty() || names.front().find('[') != std::string::npos) {
        return !names.empty();
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::string label = "[";
        if (run.numbered_columns) {
            // With numbering, the second caption "Size" becomes "[2-Size]".
            label += std::to_string(i + 1);
            label += '-';
        }
        label += prepare_column_name(names[i], run.long_column_names);
        label += ']';
        names[i] = std::move(label);
    }
    return true;
}
