/*
 * Checks the narrow and wide text-editing helpers. The wide helpers run against the same ASCII
 * tables as the narrow ones by widening each character, so the two widths must agree case by case.
 * Several tests seed outputs with stale values to show that the helpers overwrite rather than
 * append.
 */
#include "text/extras/string_edits.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace string_edits_test {

namespace {

// The ASCII test texts widened character by character, so one table drives both twins.
std::wstring wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// Widens every item of a list for the wide form of the join test.
std::vector<std::wstring> wide(const std::vector<std::string>& items) {
    std::vector<std::wstring> out;
    out.reserve(items.size());
    for (const std::string& item : items) {
        out.push_back(wide(item));
    }
    return out;
}

struct text_case {
    const char* name;
    std::string text;
    std::string expected;
};

class MarkLineBreaksW : public ::testing::TestWithParam<text_case> {};

TEST_P(MarkLineBreaksW, WideMarksAsNarrowDoes) {
    const text_case& c = GetParam();
    std::wstring text = wide(c.text);
    // mark_line_breaks_w edits the text in place and also returns it.
    EXPECT_EQ(mark_line_breaks_w(text), wide(c.expected));
    EXPECT_EQ(text, wide(c.expected));
}

// Breaks are read left to right. "\n\r\n" becomes [LFCR] then [LF], and "\r\r\n" becomes [CR] then
// [CRLF].
const text_case line_break_cases[] = {
    // A CR beside an LF elsewhere in the text must not reach the output raw.
    {"CrInTextWithLf", "a\rb\n", "a[CR]b[LF]"},
    {"LfCrThenLf", "a\n\r\nb", "a[LFCR][LF]b"},
    {"CrLf", "a\r\nb", "a[CRLF]b"},
    {"CrBeforeCrLf", "x\r\r\ny", "x[CR][CRLF]y"},
    {"LoneCr", "a\rb", "a[CR]b"},
    {"NoBreaks", "plain", "plain"},
    {"Empty", "", ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, MarkLineBreaksW, ::testing::ValuesIn(line_break_cases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(MarkLineBreaksW, CharactersBeyondOneByteStay) {
    // Characters that need more than one byte pass through unchanged around the marker.
    std::wstring text = L"\u20ac\r\n\U0001F600";
    EXPECT_EQ(mark_line_breaks_w(text), L"\u20ac[CRLF]\U0001F600");
}

class InsertBeforeChar : public ::testing::TestWithParam<text_case> {};

TEST_P(InsertBeforeChar, EscapesEveryTargetInBothWidths) {
    const text_case& c = GetParam();
    std::string narrow = c.text;
    // Each target gets the escape character placed in front of it, including a target at the start
    // and targets side by side.
    insert_before_char(narrow, '"', '\\');
    EXPECT_EQ(narrow, c.expected);
    std::wstring text = wide(c.text);
    insert_before_char_w(text, L'"', L'\\');
    EXPECT_EQ(text, wide(c.expected));
}

const text_case insert_cases[] = {
    {"Quotes", "say \"hi\"", "say \\\"hi\\\""},
    {"TargetFirst", "\"a", "\\\"a"},
    {"Adjacent", "\"\"", "\\\"\\\""},
    {"NoTarget", "plain", "plain"},
    {"Empty", "", ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, InsertBeforeChar, ::testing::ValuesIn(insert_cases),
                         [](const auto& p) { return std::string(p.param.name); });

struct join_case {
    const char* name;
    std::vector<std::string> items;
    std::string expected;
    bool result;
};

class JoinItemsQuoted : public ::testing::TestWithParam<join_case> {};

TEST_P(JoinItemsQuoted, QuotesItemsWithBlanksInBothWidths) {
    const join_case& c = GetParam();
    // The outputs start as "stale" and -1 to show that both are overwritten; count ends as the
    // number of items.
    std::string narrow = "stale";
    int count = -1;
    EXPECT_EQ(join_items_quoted(narrow, count, c.items), c.result);
    EXPECT_EQ(narrow, c.expected);
    EXPECT_EQ(count, static_cast<int>(c.items.size()));
    std::wstring text = L"stale";
    count = -1;
    EXPECT_EQ(join_items_quoted_w(text, count, wide(c.items)), c.result);
    EXPECT_EQ(text, wide(c.expected));
    EXPECT_EQ(count, static_cast<int>(c.items.size()));
}

// Items are joined by one blank and wrapped in quotes when they hold a blank. Inner quotes stay as
// they are, empty items add no blank, and an empty list returns false with empty text.
const join_case join_cases[] = {
    {"EmptyFirstItemLeavesNoBlank", {"", "a b", "c"}, "\"a b\" c", true},
    {"QuotedThenPlain", {"a b", "c"}, "\"a b\" c", true},
    {"InnerQuotesKept", {"x", "say \"hi\""}, "x \"say \"hi\"\"", true},
    {"EmptyMiddle", {"a", "", "b"}, "a b", true},
    {"NoItems", {}, "", false},
};

INSTANTIATE_TEST_SUITE_P(Cases, JoinItemsQuoted, ::testing::ValuesIn(join_cases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(RemoveCharW, RemovesEveryOccurrenceAndCounts) {
    std::wstring text = L"a-b-\u20ac-";
    // Returns the number removed; a second pass finds none and returns 0.
    EXPECT_EQ(remove_char_w(text, L'-'), 3);
    EXPECT_EQ(text, L"ab\u20ac");
    EXPECT_EQ(remove_char_w(text, L'-'), 0);
    EXPECT_EQ(text, L"ab\u20ac");
}

TEST(ReplaceFirstNocaseW, ReplacesFirstMatchInAnyCase) {
    std::wstring text = L"Path PATH path";
    // Only the first match changes, whatever its case. A null search or a null replacement returns
    // false and leaves the text as it was.
    EXPECT_TRUE(replace_first_nocase_w(text, L"pAtH", L"dir"));
    EXPECT_EQ(text, L"dir PATH path");
    EXPECT_FALSE(replace_first_nocase_w(text, L"none", L"x"));
    EXPECT_FALSE(replace_first_nocase_w(text, nullptr, L"x"));
    EXPECT_FALSE(replace_first_nocase_w(text, L"dir", nullptr));
    EXPECT_EQ(text, L"dir PATH path");
}

TEST(ReplacePairs, LaterPairsSeeEarlierResults) {
    std::string text = "a-b-c";
    // Pairs apply in order: "-" to "+" gives "a+b+c", then "+b" to "B" gives "aB+c". Lists of
    // different lengths change nothing.
    EXPECT_EQ(replace_pairs(text, {"-", "+b"}, {"+", "B"}), "aB+c");
    std::string unchanged = "a-b";
    EXPECT_EQ(replace_pairs(unchanged, {"-"}, {}), "a-b");
    EXPECT_EQ(replace_pairs(unchanged, {}, {}), "a-b");
}

struct key_case {
    const char* name;
    std::string text;
    const char* key;
    std::string delimiters;
    bool nocase;
    std::string expected;
    std::string delimiters_after;
};

class ValueAfterKey : public ::testing::TestWithParam<key_case> {};

TEST_P(ValueAfterKey, CutsValueFromTheGivenText) {
    const key_case& c = GetParam();
    std::string delimiters = c.delimiters;
    // The delimiters are passed by reference, so delimiters_after checks what the call left in the
    // caller's string.
    EXPECT_EQ(value_after_key(c.text, c.key, delimiters, c.nocase), c.expected);
    EXPECT_EQ(delimiters, c.delimiters_after);
}

// With nocase, the key matches in any case and the caller's delimiters are lowered in place, yet
// the value keeps its own case. The value runs to the first delimiter found or to the end, and a
// missing or null key gives empty text.
const key_case key_cases[] = {
    {"NocaseKey", "ID=42;x", "id=", ";,", true, "42", ";,"},
    {"ValueKeepsItsCase", "id=AbC,x", "ID=", ";,", true, "AbC", ";,"},
    {"NocaseLowersCallersDelimiters", "k=aXb", "k=", "X", true, "a", "x"},
    {"ExactKeyMissing", "ID=42;x", "id=", ";", false, "", ";"},
    {"ToTheEnd", "name=value", "name=", ";", false, "value", ";"},
    {"FirstDelimiterWins", "k=1,2;3", "k=", ";,", false, "1", ";,"},
    {"EmptyText", "", "k=", ";", false, "", ";"},
    {"NullKey", "k=1", nullptr, ";", true, "", ";"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ValueAfterKey, ::testing::ValuesIn(key_cases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(FindNocase, PointsIntoTheGivenText) {
    const char* text = "Hello World";
    // The result points into the given text, 6 characters in; a miss or a null argument gives
    // nullptr.
    EXPECT_EQ(find_nocase(text, "WORLD"), text + 6);
    EXPECT_EQ(find_nocase(text, "hello"), text);
    EXPECT_EQ(find_nocase(text, "moon"), nullptr);
    EXPECT_EQ(find_nocase(nullptr, "a"), nullptr);
    EXPECT_EQ(find_nocase(text, nullptr), nullptr);
}

TEST(EraseFirstInBuffer, JoinsTheRestAndEndsItWithNul) {
    std::array<char, 8> buffer = {'a', 'b', 'X', 'Y', 'c', 'd', '\0', '#'};
    // Removing "XY" moves "cd" and its terminating NUL two places left, so the new NUL sits at
    // index 4.
    EXPECT_TRUE(erase_first_in_buffer(buffer.data(), "XY", false));
    EXPECT_STREQ(buffer.data(), "abcd");
    EXPECT_EQ(buffer[4], '\0');

    std::array<char, 8> same = {'a', 'b', 'X', 'Y', 'c', 'd', '\0', '#'};
    const std::array<char, 8> before = same;
    EXPECT_FALSE(erase_first_in_buffer(same.data(), "zz", false));
    // Matching is case-sensitive unless the last argument is true, and a miss returns false with
    // every byte left as it was.
    EXPECT_FALSE(erase_first_in_buffer(same.data(), "xy", false));
    EXPECT_EQ(same, before);
    EXPECT_TRUE(erase_first_in_buffer(same.data(), "xy", true));
    EXPECT_STREQ(same.data(), "abcd");

    // A null buffer or a null search returns false.
    EXPECT_FALSE(erase_first_in_buffer(nullptr, "a", false));
    EXPECT_FALSE(erase_first_in_buffer(same.data(), nullptr, false));
}

TEST(ToLowerCopy, LowersAsciiLettersOnly) {
    std::string out = "stale";
    // Only ASCII letters are lowered, and bytes above 0x7F pass through. A null source leaves
    // empty text in out, which is also what the call returns.
    EXPECT_EQ(to_lower_copy(out, "MiXeD 1\xC3\x84"), "mixed 1\xC3\x84");
    EXPECT_EQ(to_lower_copy(out, nullptr), "");
}

}  // namespace

}  // namespace string_edits_test
