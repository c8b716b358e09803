/*
 * Tests write_name_header, which writes one line of column names and fills three outputs. Each
 * name is padded to its column width and followed by the separator. positions gets each column's
 * start plus the end of the last column. The widths are widened to fit the names. The map sends
 * each trimmed, lower-cased name to its width. write_name_header_w does the same for wide names,
 * writes UTF-8 and leaves out the final separator.
 */
#include "text/extras/column_name_header.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace column_name_header_test {

namespace {

using u32_list = std::vector<uint32>;

struct header_case {
    const char* name;
    std::vector<std::string> names;
    u32_list widths_in;
    std::string separator;
    bool end_line;
    std::string line;
    u32_list positions;
    u32_list widths_out;
};

// The start positions add width plus separator length: "a" width 1 with " | " gives 4, then 4+3+3
// gives 10. Given widths are used only when their count matches the names, and each is raised to
// its name's length, so {4,2} becomes {4,3}. The last separator is written as three blanks plus
// what follows its third character.
const header_case header_cases[] = {
    {"own_widths", {"a", "bbb"}, {}, " | ", true, "a | bbb   \n", {0, 4, 10}, {1, 3}},
    {"given_widths_larger_only",
     {"a", "bbb"},
     {4, 2},
     " | ",
     true,
     "a    | bbb   \n",
     {0, 7, 13},
     {4, 3}},
    {"widths_of_other_count_ignored",
     {"a", "bbb"},
     {9},
     " | ",
     false,
     "a | bbb   ",
     {0, 4, 10},
     {1, 3}},
    {"long_separator_keeps_tail", {"ab"}, {}, "<-->", false, "ab   >", {0, 6}, {2}},
    {"short_separator", {"ab", "c"}, {}, ",", false, "ab,c   ", {0, 3, 5}, {2, 1}},
};

class WriteNameHeader : public ::testing::TestWithParam<header_case> {};

TEST_P(WriteNameHeader, PadsNamesAndRecordsColumns) {
    const header_case& c = GetParam();
    std::ostringstream out;
    // Each output starts with stale contents, which the checks below show are replaced.
    u32_list positions = {99};
    std::map<std::string, uint32> by_name = {{"stale", 1}};
    u32_list widths = c.widths_in;
    EXPECT_TRUE(
        write_name_header(out, positions, by_name, widths, c.names, c.separator, c.end_line));
    EXPECT_EQ(out.str(), c.line);
    EXPECT_EQ(positions, c.positions);
    EXPECT_EQ(widths, c.widths_out);
    // The map has one key per name and loses "stale".
    EXPECT_EQ(by_name.size(), c.names.size());
    EXPECT_EQ(by_name.count("stale"), 0U);
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteNameHeader, ::testing::ValuesIn(header_cases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(WriteNameHeaderMap, KeysAreTrimmedLowerCasedAndKeepTheLargerWidth) {
    std::ostringstream out;
    u32_list positions;
    std::map<std::string, uint32> by_name;
    u32_list widths = {1, 6, 1};
    EXPECT_TRUE(
        write_name_header(out, positions, by_name, widths, {" Ab", "ab", "Cc"}, "|", false));
    EXPECT_EQ(by_name, (std::map<std::string, uint32>{{"ab", 6}, {"cc", 2}}));
}

TEST(WriteNameHeaderMap, NoNamesWritesNothing) {
    std::ostringstream out;
    u32_list positions = {1};
    std::map<std::string, uint32> by_name = {{"x", 1}};
    u32_list widths = {5};
    // No names returns false and writes nothing. Positions and the map are cleared, but the widths
    // are left as they were.
    EXPECT_FALSE(write_name_header(out, positions, by_name, widths, {}, " | ", true));
    EXPECT_EQ(out.str(), "");
    EXPECT_TRUE(positions.empty());
    EXPECT_TRUE(by_name.empty());
    EXPECT_EQ(widths, u32_list{5});
}

TEST(WriteNameHeaderW, CutsTheLastSeparatorAndWritesUtf8) {
    std::ostringstream out;
    u32_list positions;
    std::map<std::wstring, uint32> by_name;
    u32_list widths;
    EXPECT_TRUE(write_name_header_w(out, positions, by_name, widths, {L"a", L"bbb"}, L" | "));
    // The final separator is cut from the text, yet the end position 10 still counts it.
    EXPECT_EQ(out.str(), "a | bbb\n");
    EXPECT_EQ(positions, (u32_list{0, 4, 10}));
    EXPECT_EQ(widths, (u32_list{1, 3}));
    EXPECT_EQ(by_name, (std::map<std::wstring, uint32>{{L"a", 1}, {L"bbb", 3}}));

    std::ostringstream keyed;
    widths.clear();
    // " Ab\t" is trimmed of the blank and the tab and lower-cased to "ab", with width 4 from its
    // full length. The earlier keys are gone.
    EXPECT_TRUE(write_name_header_w(keyed, positions, by_name, widths, {L" Ab\t", L"ab"}, L","));
    EXPECT_EQ(by_name, (std::map<std::wstring, uint32>{{L"ab", 4}}));

    std::ostringstream accented;
    widths = {4};
    EXPECT_TRUE(write_name_header_w(accented, positions, by_name, widths, {L"\u00C9t"}, L";"));
    // Padding counts characters, so "Ét" gets two blanks to reach width 4, while "É" takes two
    // bytes in UTF-8.
    EXPECT_EQ(accented.str(), "\xC3\x89t  \n");
}

}  // namespace

}  // namespace column_name_header_test
