/*
 * Checks that backquoted_name doubles inner backquotes, and that bracketed_name switches to
 * backquotes for names containing a closing bracket.
 */
#include "resultsdb/sql_names.h"

#include <gtest/gtest.h>

namespace sql_names_test {

namespace {

TEST(SqlNames, QuotingKeepsEveryNameOneIdentifier) {
    EXPECT_EQ(backquoted_name("ref"), "`ref`");
    EXPECT_EQ(backquoted_name("q`t"), "`q``t`");
    EXPECT_EQ(bracketed_name("q`t"), "[q`t]");
    EXPECT_EQ(bracketed_name("x'];--"), "`x'];--`");
}

}  // namespace

}  // namespace sql_names_test
