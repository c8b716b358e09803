/*
 * Tests turning column captions into column names. One table of cases drives prepare_column_name
 * on single captions, with and without long names. Another test runs prepare_column_names on a
 * metadata_record: it splits col_hdrs on '|', numbers each name, and keeps a list that is already
 * built.
 */
#include "resultsdb/data_table_columns.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace data_table_columns_test {

namespace {

struct caption_case {
    const char* name;
    const char* caption;
    bool long_names;
    const char* expected;
};

// The cases show spaces becoming underscores, a leading '#' and surrounding spaces dropped, and
// short names cut to eight characters, with "ö" counted as one. The cut comes before brackets are
// removed: "[A] long name" is first cut to "[A]_long" and then loses its brackets, leaving
// "A_long".
const caption_case caption_cases[] = {
    {"short_kept", "date", false, "date"},
    {"cut_to_eight", "Time Zone", false, "Time_Zon"},
    {"long_kept", "Time Zone", true, "Time_Zone"},
    {"cut_before_brackets_go", "[A] long name", false, "A_long"},
    {"hash_removed_then_trimmed", " #a b ", false, "a_b"},
    {"cut_counts_characters", "Zeitzöne x", false, "Zeitzöne"},
    {"empty", "", false, ""},
};

class PrepareColumnName : public ::testing::TestWithParam<caption_case> {};

TEST_P(PrepareColumnName, MakesOneColumnName) {
    const caption_case& c = GetParam();
    EXPECT_EQ(prepare_column_name(c.caption, c.long_names), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, PrepareColumnName, ::testing::ValuesIn(caption_cases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(PrepareColumnNames, NumbersOnceAndReusesTheList) {
    metadata_record run;
    run.col_hdrs = "date | time|";
    ASSERT_TRUE(prepare_column_names(run));
    // Spaces around each piece are trimmed. The trailing '|' yields a third, empty piece, which
    // still gets its number: "[3-]".
    const std::vector<std::string> expected = {"[1-date]", "[2-time]", "[3-]"};
    EXPECT_EQ(run.column_names, expected);
    run.col_hdrs = "other";
    // The list is already filled, so the new col_hdrs is ignored and the names stay as they were.
    ASSERT_TRUE(prepare_column_names(run));
    EXPECT_EQ(run.column_names, expected);
    metadata_record none;
    none.col_hdrs.clear();
    // An empty col_hdrs yields no names and the call fails.
    EXPECT_FALSE(prepare_column_names(none));
}

}  // namespace

}  // namespace data_table_columns_test
