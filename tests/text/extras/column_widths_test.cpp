/*
 * Tests column_widths, which finds the longest cell in each column across rows of different
 * lengths. Also tests column_widths_add_row, which widens existing widths for one more row up to a
 * cap, and all_empty.
 */
#include "text/extras/column_widths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace column_widths_test {

namespace {

using widths = std::vector<uint32>;

TEST(ColumnWidths, LongestCellPerColumn) {
    widths out{99};
    // Rows may have different lengths, and an empty row adds nothing; the stale 99 is replaced.
    EXPECT_TRUE(column_widths(out, {{"ab", "c"}, {"a", "dddd", "e"}, {}}));
    EXPECT_EQ(out, (widths{2, 4, 1}));
    // Rows that are all empty give false and clear out.
    EXPECT_FALSE(column_widths(out, {{}, {}}));
    EXPECT_TRUE(out.empty());
}

struct add_row_case {
    const char* name;
    widths before;
    std::vector<std::string> row;
    uint32 cap;
    widths after;
};

class ColumnWidthsAddRow : public ::testing::TestWithParam<add_row_case> {};

TEST_P(ColumnWidthsAddRow, WidensUpToTheCap) {
    const add_row_case& c = GetParam();
    widths out = c.before;
    EXPECT_TRUE(column_widths_add_row(out, c.row, c.cap));
    EXPECT_EQ(out, c.after);
}

// A cell longer than the current width sets the width to the smaller of its length and the cap.
// Otherwise the width is kept, even one above the cap, as in ShorterCellKeepsWidth. New columns
// get their cell length, capped: "abcdefgh" with cap 4 gives 4.
const add_row_case add_row_cases[] = {
    // A width above the cap drops to it when a longer cell comes.
    {"WideCellLowersToCap", {10}, {std::string(20, 'x')}, 5, {5}},
    {"ShorterCellKeepsWidth", {10}, {"abc"}, 5, {10}},
    {"NewColumnsCapped", {1}, {"a", "abcdefgh", "ab"}, 4, {1, 4, 2}},
    {"WidensWithinCap", {2, 2}, {"abc", "a"}, 10, {3, 2}},
};

INSTANTIATE_TEST_SUITE_P(Cases, ColumnWidthsAddRow, ::testing::ValuesIn(add_row_cases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(ColumnWidthsAddRow, EmptyRowIsRefused) {
    widths out{3};
    // An empty row returns false and leaves the widths as they were.
    EXPECT_FALSE(column_widths_add_row(out, {}, 5));
    EXPECT_EQ(out, widths{3});
}

TEST(AllEmpty, EveryItemEmpty) {
    // An empty list counts as all empty.
    EXPECT_TRUE(all_empty({}));
    EXPECT_TRUE(all_empty({"", ""}));
    EXPECT_FALSE(all_empty({"", "a"}));
}

}  // namespace

}  // namespace column_widths_test
