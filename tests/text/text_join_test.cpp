/*
 * Checks the join helpers, which build one string from a list of items. join_with_separator and
 * join_w place a separator between items and can skip empty ones. join_quoted and join_argv wrap
 * items that hold blanks in a quote character. join_args_quoted quotes values and reports the
 * number of items it took.
 */
#include "text/text_join.h"

#include <gtest/gtest.h>

namespace text_join_test {

namespace {

using list = std::vector<std::string>;

// With skip set, a trailing empty item leaves no "," behind, but with ", " the result is "a, ", so
// a separator of several characters is not removed in full.
TEST(JoinWithSeparator, SkipEmptyDropsOneTrailingSeparatorCharacter) {
    std::string out = "stale";
    EXPECT_EQ(join_with_separator(out, {"a", "b", "c"}, ",", false), "a,b,c");
    EXPECT_EQ(join_with_separator(out, {"a", "", "b"}, ",", false), "a,,b");
    EXPECT_EQ(join_with_separator(out, {"a", "", "b"}, ",", true), "a,b");
    EXPECT_EQ(join_with_separator(out, {"a", ""}, ",", true), "a");
    EXPECT_EQ(join_with_separator(out, {"a", ""}, ", ", true), "a, ");
    EXPECT_EQ(join_with_separator(out, {"a", "b"}, "", false), "ab");
    EXPECT_EQ(join_with_separator(out, {}, ",", true), "");

    std::wstring wide;
    EXPECT_EQ(join_w(wide, {L"x", L"", L"y", L""}, L"|", true), L"x|y");
}

TEST(JoinQuoted, QuotesItemsHoldingBlanks) {
    std::string out;
    ASSERT_TRUE(join_quoted(out, {"velk", "-db", "my file"}, '\''));
    EXPECT_EQ(out, "velk -db 'my file'");
    // An empty last item still gets the blank before it, which leaves a trailing space.
    ASSERT_TRUE(join_quoted(out, {"-out", "a b", ""}, '"'));
    EXPECT_EQ(out, "-out \"a b\" ");
}

TEST(JoinArgv, JoinsArgumentsAndRefusesEmptyArrays) {
    const char* argv[] = {"velk", "-db", "C:\\my data\\wpn.db"};
    std::string out = "stale";
    ASSERT_TRUE(join_argv(out, 3, argv));
    // Only the path holds a blank, so only it is wrapped in double quotes; its backslashes are
    // kept.
    EXPECT_EQ(out, "velk -db \"C:\\my data\\wpn.db\"");
    // A zero count or a null array is refused.
    EXPECT_FALSE(join_argv(out, 0, argv));
    EXPECT_FALSE(join_argv(out, 2, nullptr));
}

TEST(JoinArgsQuoted, QuotesValuesAndPlacesBlanksByIndex) {
    std::string out;
    int count = 0;
    // With the flag true, "x" is quoted even though it has no blank, while "-db" stays bare; with
    // false, only the item holding blanks is quoted.
    ASSERT_TRUE(join_args_quoted(out, &count, {"-db", "my file", "x"}, true));
    EXPECT_EQ(out, "-db \"my file\" \"x\"");
    EXPECT_EQ(count, 3);

    // The inner double quotes are dropped before the item is wrapped.
    ASSERT_TRUE(join_args_quoted(out, &count, {"-a", "say \"hi\" now", "-b"}, false));
    EXPECT_EQ(out, "-a \"say hi now\" -b");

    // Skipped empty items still count for the blank before the next item.
    ASSERT_TRUE(join_args_quoted(out, &count, {"a", "", "b"}, false));
    EXPECT_EQ(out, "a b");
    ASSERT_TRUE(join_args_quoted(out, &count, {"", "b"}, false));
    EXPECT_EQ(out, "b");  // the leading blank is trimmed away

    // An empty list returns false and resets the count to 0.
    EXPECT_FALSE(join_args_quoted(out, &count, {}, true));
    EXPECT_EQ(count, 0);
}

}  // namespace

}  // namespace text_join_test
