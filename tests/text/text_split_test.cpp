/*
 * Checks the split helpers. split_on_char and its wide twin cut text at a separator, with optional
 * trimming and keeping of empty items. The quoted forms keep a double-quoted run whole, and
 * split_command_line and split_words break on blanks. The buffer forms count separators, and the
 * multistring forms split at NUL characters. The table cases run through split_on_char and, when
 * the text has no CR, LF or NUL, also through wsplit_on_char with the same expected items.
 */
#include "text/text_split.h"

#include <gtest/gtest.h>

namespace text_split_test {

namespace {

using list = std::vector<std::string>;

struct split_case {
    const char* name;
    std::string text;
    bool trim;
    bool keep_empty;
    list expected;
};

// Each separator has an item on each side, so ",a," with keep_empty gives "", "a" and "". In
// nul_ends_text the NUL at index 3 ends the text, so ",c" is never read.
const split_case split_cases[] = {
    {"inner_empty_dropped", "a,,b", false, false, {"a", "b"}},
    {"inner_empty_kept", "a,,b", false, true, {"a", "", "b"}},
    {"edges_dropped", ",a,", false, false, {"a"}},
    {"edges_kept", ",a,", false, true, {"", "a", ""}},
    {"only_separators_kept", ",,", false, true, {"", "", ""}},
    {"blank_items_trimmed_away", " , ", true, false, {}},
    {"blank_items_trimmed_kept", " , ", true, true, {"", ""}},
    {"untrimmed_blanks_stay", " a , b", false, false, {" a ", " b"}},
    {"trim_takes_tabs_and_line_ends", "\ta\r\n,b ", true, false, {"a", "b"}},
    {"no_separator_one_item", "abc", false, false, {"abc"}},
    {"nul_ends_text", std::string("a,b\0,c", 6), false, true, {"a", "b"}},
};

class SplitOnChar : public ::testing::TestWithParam<split_case> {};

TEST_P(SplitOnChar, GivesItems) {
    const split_case& c = GetParam();
    list items = {"stale"};
    // The final false makes the call replace "stale" rather than append to it, and the call
    // returns true even when no item remains.
    ASSERT_TRUE(split_on_char(c.text, ',', items, c.trim, c.keep_empty, false));
    EXPECT_EQ(items, c.expected);

    // The wide twin agrees where its trim does (it keeps a CR before a final LF) and the
    // text holds no NUL.
    if (c.text.find_first_of(std::string("\r\n\0", 3)) == std::string::npos) {
        std::vector<std::wstring> wide;
        ASSERT_TRUE(wsplit_on_char(std::wstring(c.text.begin(), c.text.end()), L',', wide, c.trim,
                                   c.keep_empty));
        ASSERT_EQ(wide.size(), c.expected.size());
        for (std::size_t i = 0; i < wide.size(); ++i) {
            EXPECT_EQ(wide[i], std::wstring(c.expected[i].begin(), c.expected[i].end()));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SplitOnChar, ::testing::ValuesIn(split_cases),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(SplitOnCharEdges, EmptyTextIsFalseAndAppendKeepsList) {
    list items = {"x"};
    // Empty text returns false and clears the list; with the last argument true, at 785, new items
    // are appended after "x".
    EXPECT_FALSE(split_on_char("", ',', items, false, true, false));
    EXPECT_TRUE(items.empty());
    items = {"x"};
    ASSERT_TRUE(split_on_char("a,b", ',', items, false, false, true));
    EXPECT_EQ(items, (list{"x", "a", "b"}));
}

TEST(SplitOnFirstSeparator, TakesCandidatesInTheirOrder) {
    list items;
    // ',' is tried first, and since the text holds one, it splits there even though ';' comes
    // earlier; the return value is the separator used, or 0 when none is found, and then the whole
    // text is one item.
    EXPECT_EQ(split_on_first_separator(items, "a;b,c", false, false, ",;"), ',');
    EXPECT_EQ(items, (list{"a;b", "c"}));
    EXPECT_EQ(split_on_first_separator(items, "a b", false, false, ",;"), 0);
    EXPECT_EQ(items, (list{"a b"}));
    EXPECT_EQ(split_on_first_separator(items, "", false, false, ","), 0);
    EXPECT_TRUE(items.empty());
    // A NUL among the candidates ends them.
    EXPECT_EQ(split_on_first_separator(items, "a;b", false, false, std::string(",\0;", 3)), 0);
    EXPECT_EQ(items, (list{"a;b"}));
}

TEST(SplitOnCharQuoted, KeepsQuotedRunTogether) {
    list items;
    // Only the quoted item is trimmed, and it keeps its quotes; " d" keeps its blank.
    ASSERT_TRUE(split_on_char_quoted("a, \"b, c\", d", ',', items, true, false));
    EXPECT_EQ(items, (list{"a", "\"b, c\"", " d"}));

    ASSERT_TRUE(split_on_char_quoted("x,\"p,q,r\",y", ',', items, false, false));
    EXPECT_EQ(items, (list{"x", "\"p,q,r\"", "y"}));

    ASSERT_TRUE(split_on_char_quoted(" \"whole\" ,z", ',', items, true, false));
    EXPECT_EQ(items, (list{"\"whole\"", "z"}));
}

TEST(SplitOnCharQuoted, DropsUnclosedRunAndLeavesUnquotedTextUntrimmed) {
    list items;
    // The unclosed run from the quote to the end is dropped.
    ASSERT_TRUE(split_on_char_quoted("a,\"b,c", ',', items, true, false));
    EXPECT_EQ(items, (list{"a"}));
    ASSERT_TRUE(split_on_char_quoted(" a , b ", ',', items, true, false));
    EXPECT_EQ(items, (list{" a ", " b "}));
    EXPECT_FALSE(split_on_char_quoted("", ',', items, true, false));
}

TEST(SplitCommandLine, RejoinsQuotedWordsAndAppends) {
    list words = {"prior"};
    // The return value counts the blank-separated pieces before the quoted ones are rejoined:
    // "\"my" and "file.db\"" count as two, which gives 5 for four words.
    EXPECT_EQ(split_command_line("velk  -db \"my file.db\"\t-q", 0, words, true), 5);
    EXPECT_EQ(words, (list{"prior", "velk", "-db", "my file.db", "-q"}));

    words.clear();
    EXPECT_EQ(split_command_line("a \"b c", 0, words, true), 3);
    EXPECT_EQ(words, (list{"a"}));  // the run never closes

    words.clear();
    // The three pieces are "\"one\"", "\"" and "x\""; the rejoined run loses its quotes and its
    // leading blank.
    EXPECT_EQ(split_command_line("\"one\" \" x\"", 0, words, true), 3);
    EXPECT_EQ(words, (list{"one", "x"}));

    words.clear();
    // A limit of 2 stops after two words.
    EXPECT_EQ(split_command_line("a b c d", 2, words, false), 2);
    EXPECT_EQ(words, (list{"a", "b"}));
    EXPECT_EQ(split_command_line(nullptr, 0, words, true), 0);

    words.clear();
    EXPECT_EQ(split_command_line("\"single\"", 0, words, true), 1);  // one word: as read
    EXPECT_EQ(words, (list{"\"single\""}));
}

TEST(SplitWords, WordsAndFirstWord) {
    list words;
    EXPECT_FALSE(split_words("", words));
    EXPECT_FALSE(split_words(" \t ", words));
    ASSERT_TRUE(split_words("1 \"2 3\" 4", words));
    EXPECT_EQ(words, (list{"1", "2 3", "4"}));

    std::string word = "kept";
    // Empty text is refused; all-blank text returns true but leaves word unchanged.
    EXPECT_FALSE(first_word("", word));
    ASSERT_TRUE(first_word("   ", word));
    EXPECT_EQ(word, "kept");
    ASSERT_TRUE(first_word("\t alpha beta", word));
    EXPECT_EQ(word, "alpha");
}

TEST(SplitBuffer, CountsSeparatorsAppendsAndTreatsNulAsText) {
    list items = {"x"};
    int count = -1;
    const char buffer[] = {'a', '|', '\0', 'b', '|', '|', ' ', 'c', ' ', '|'};
    // The return value is the length read and count is 4 separators; the empty item between "||"
    // and the trailing empty one are dropped, " c " is trimmed, and the NUL stays as data in
    // "\0b".
    EXPECT_EQ(split_buffer_on_char(buffer, 10, '|', items, &count, true), 10);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(items, (list{"x", "a", std::string("\0b", 2), "c"}));
    // A null buffer returns 0 and sets count to 0.
    EXPECT_EQ(split_buffer_on_char(nullptr, 3, '|', items, &count, false), 0);
    EXPECT_EQ(count, 0);

    std::vector<std::wstring> wide;
    const wchar_t wbuffer[] = {L'p', L';', L';', L'q'};
    EXPECT_EQ(wsplit_buffer_on_char(wbuffer, 4, L';', wide, &count, false), 4);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(wide, (std::vector<std::wstring>{L"p", L"q"}));
}

TEST(MultiStrings, SplitAtNulsDroppingEmptyOnes) {
    std::vector<std::wstring> out;
    // Each NUL ends one string, and the empty strings made by adjacent NULs are dropped.
    const std::vector<wchar_t> chars = {L'a', L'b', 0, L'c', 0, 0};
    ASSERT_TRUE(split_wide_multistring(chars, out));
    EXPECT_EQ(out, (std::vector<std::wstring>{L"ab", L"c"}));

    // The UTF-16LE units are 'x', 0, 'y', U+00E9 and 0, and the odd byte 0x7A is ignored.
    const byte_array bytes = {'x', 0, 0, 0, 'y', 0, 0xE9, 0, 0, 0, 0x7A};  // odd last byte
    ASSERT_TRUE(split_utf16_multistring(bytes, out));
    EXPECT_EQ(out, (std::vector<std::wstring>{L"x", L"y\u00e9"}));
    // Empty input returns false and clears the output.
    EXPECT_FALSE(split_utf16_multistring({}, out));
    EXPECT_TRUE(out.empty());
}

}  // namespace

}  // namespace text_split_test
