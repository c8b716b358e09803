/*
 * Thin string helpers built on the text layer. They cover a lower-cased copy, inserting one
 * character before each occurrence of another, and joining items into one blank-separated line
 * with blank-holding items quoted. They also apply pattern/replacement pairs in order, cut out the
 * value that follows a key, and do case-insensitive find, replace and erase. Narrow and wide entry
 * points share the templates in the anonymous namespace, or forward to the text layer's wide
 * functions.
 */
#include "text/extras/string_edits.h"

#include <cstring>
#include <string_view>

#include "text/text_case.h"
#include "text/text_lines.h"
#include "text/text_replace.h"

namespace {

// Each insertion shifts the found target one place right, so the next search starts two past the
// insertion point, beyond both the new character and the target; this holds even when inserted
// equals target. Example: "a.b" with target '.' and inserted '\' gives "a\.b".
template <typename Char>
void insert_before(std::basic_string<Char>& text, Char target, Char inserted) {
    std::size_t at = text.find(target);
    while (at != std::basic_string<Char>::npos) {
        text.insert(at, 1, inserted);
        at = text.find(target, at + 2);
    }
}

// The join ends with the text layer's trim of each width; it removes the blank written
// before a first non-empty item that is not item 0.
void trim_joined(std::string& text) { (void)trim_whitespace(text); }

void trim_joined(std::wstring& text) { (void)wtrim_whitespace(text); }

// count is set to items.size() first, empty items included, and false comes only from an empty
// list. An empty item adds nothing, and an item holding a blank is wrapped in double quotes: items
// "", "a b", "c" join to "a b" in quotes, then a blank and c.
template <typename Char>
bool join_quoted_items(std::basic_string<Char>& out, int& count,
                       const std::vector<std::basic_string<Char>>& items) {
    out.clear();
    count = static_cast<int>(items.size());
    if (items.empty()) {
        return false;
    }
    const auto blank = static_cast<Char>(' ');
    const auto quote = static_cast<Char>('"');
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::basic_string<Char>& item = items[i];
        if (item.empty()) {
            continue;
        }
        if (i > 0) {
            out += blank;
        }
        if (item.find(blank) == std::basic_string<Char>::npos) {
            out += item;
            continue;
        }
        out += quote;
        out += item;
        out += quote;
    }
    trim_joined(out);
    return true;
}

}  // namespace

// A null text leaves out empty rather than keeping its old contents.
std::string& to_lower_copy(std::string& out, const char* text) {
    out.clear();
    if (text != nullptr) {
        out = text;
        string_to_lower(out);
    }
    return out;
}

void insert_before_char(std::string& text, char target, char inserted) {
    insert_before(text, target, inserted);
}

void insert_before_char_w(std::wstring& text, wchar_t target, wchar_t inserted) {
    insert_before(text, target, inserted);
}

bool join_items_quoted(std::string& out, int& count, const std::vector<std::string>& items) {
    return join_quoted_items(out, count, items);
}

bool join_items_quoted_w(std::wstring& out, int& count, const std::vector<std::wstring>& items) {
    return join_quoted_items(out, count, items);
}

// Pairs are applied to the whole text in list order, so later patterns see earlier replacements:
// patterns a, b with replacements b, c turn "a" into "c". Empty text, no patterns or lists of
// different lengths return the text unchanged.
std::string& replace_pairs(std::string& text, const std::vector<std::string>& patterns,
                           const std::vector<std::string>& replacements) {
    if (text.empty() || patterns.empty() || patterns.size() != replacements.size()) {
        return text;
    }
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        replace_all(text, patterns[i], replacements[i]);
    }
    return text;
}

// With nocase the caller's delimiters string is lower-cased in place too. The value runs from just
// after the first match of key to the first delimiter, or to the end when none follows:
// "Name=Bob;Age=3" with key "name=", delimiter ";" and nocase matches at 0, so from is 5, end is 8
// and the result is "Bob" in its original case.
std::string value_after_key(const std::string& text, const char* key, std::string& delimiters,
                            bool nocase) {
    if (text.empty() || key == nullptr) {
        return std::string();
    }
    // Lower-casing keeps every position, so the value is cut from the caller's text at the
    // place found in the lower-cased copy.
    std::string searched = text;
    std::string wanted = key;
    if (nocase) {
        string_to_lower(searched);
        string_to_lower(wanted);
        string_to_lower(delimiters);
    }
    const std::size_t at = searched.find(wanted);
    if (at == std::string::npos) {
        return std::string();
    }
    const std::size_t from = at + wanted.size();
    const std::size_t end = searched.find_first_of(delimiters, from);
    return text.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

// Both strings are lowered into copies, and the offset of the match in the copy becomes a pointer
// into the caller's text, so the result points at the original-case characters.
const char* find_nocase(const char* text, const char* pattern) {
    if (text == nullptr || pattern == nullptr) {
        return nullptr;
    }
    std::string lower_text(text);
    std::string lower_pattern(pattern);
    const std::size_t at = string_to_lower(lower_text).find(string_to_lower(lower_pattern));
    if (at == std::string::npos) {
        return nullptr;
    }
    return std::string_view(text).substr(at).data();
}

int remove_char_w(std::wstring& text, wchar_t c) { return remove_char_in(text, c); }

bool replace_first_nocase_w(std::wstring& text, const wchar_t* pattern,
                            const wchar_t* replacement) {
    // A null pattern or replacement returns false without touching text; everything else goes to
    // wreplace_first with its final flag set.
    if (pattern == nullptr || replacement == nullptr) {
        return false;
    }
    std::wstring lowered_pattern(pattern);
    return wreplace_first(text, lowered_pattern, replacement, true);
}

bool erase_first_in_buffer(char* buffer, const char* pattern, bool nocase) {
    if (buffer == nullptr || pattern == nullptr) {
        return false;
    }
    // Works on a std::string copy of the NUL-terminated buffer; when nothing is erased the buffer
    // stays as it was and false is returned.
    std::string text(buffer);
    std::string wanted(pattern);
    if (!erase_first(text, wanted, nocase)) {
        return false;
    }
    // The text only got shorter, so it and its NUL fit where the old text was.
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

std::wstring& mark_line_breaks_w(std::wstring& text) { return mark_line_breaks_in(text); }
