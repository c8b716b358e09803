/*
 * Checks the list splitters by their outputs: split_joined_args rebuilds an argv-style list,
 * split_to_set puts parts into a set, and split_first_separator_w splits wide text under one
 * chosen separator. Most outputs start with a stale "old" entry, and the expectations show the
 * first call on it replacing that entry.
 */
#include "text/extras/list_splitters.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace list_splitters_test {

namespace {

using list = std::vector<std::string>;

TEST(SplitJoinedArgs, BlankSeparatorKeepsQuotedArgumentsWhole) {
    const char* args[] = {"prog", "-x", "a b", "c"};
    list out{"old"};
    // With a blank separator each argument comes back as one item, so "a b" stays whole.
    EXPECT_TRUE(split_joined_args(out, 4, args, ' '));
    EXPECT_EQ(out, (list{"prog", "-x", "a b", "c"}));
}

TEST(SplitJoinedArgs, OtherSeparatorsSplitTheJoinedLine) {
    const char* args[] = {"a,b", "c d", ",e"};
    list out{"old"};
    EXPECT_TRUE(split_joined_args(out, 3, args, ','));
    // With ',' the arguments are joined by blanks, the one holding a blank is quoted, and the line
    // is cut at each comma: "a,b", "\"c d\"" and ",e" give "a", "b \"c d\" " and "e".
    EXPECT_EQ(out, (list{"a", "b \"c d\" ", "e"}));
    EXPECT_FALSE(split_joined_args(out, 0, args, ','));
    EXPECT_FALSE(split_joined_args(out, 2, nullptr, ' '));
}

TEST(SplitToSet, EqualPartsCollapse) {
    std::set<std::string> out{"old"};
    // With true,false the stale entry goes and " b" comes back as "b", so three parts give two
    // members.
    EXPECT_TRUE(split_to_set("b,a, b", ',', out, true, false));
    EXPECT_EQ(out, (std::set<std::string>{"a", "b"}));
    // With false,true the earlier members stay, "b " keeps its blank, and the empty part between
    // the commas adds nothing.
    EXPECT_TRUE(split_to_set("c,,b ", ',', out, false, true));
    EXPECT_EQ(out, (std::set<std::string>{"a", "b", "b ", "c"}));
    EXPECT_FALSE(split_to_set("", ',', out, true, false));
    EXPECT_TRUE(out.empty());
}

TEST(SplitFirstSeparatorW, WidePartsUnderTheFirstCandidate) {
    std::vector<std::wstring> out{L"old"};
    // '|' is the first candidate present, so only it cuts the text, ';' stays inside the first
    // part, and '|' is returned.
    EXPECT_EQ(split_first_separator_w(out, L"\u00e9;b|c", true, false, "|;"), '|');
    EXPECT_EQ(out, (std::vector<std::wstring>{L"\u00e9;b", L"c"}));
    // No candidate present: the result is 0 and the whole text is the single item.
    EXPECT_EQ(split_first_separator_w(out, L"a b", true, false, "|;"), 0);
    EXPECT_EQ(out, std::vector<std::wstring>{L"a b"});
    EXPECT_EQ(split_first_separator_w(out, L"a;;b", false, true, ";"), ';');
    EXPECT_EQ(out, (std::vector<std::wstring>{L"a", L"", L"b"}));
    EXPECT_EQ(split_first_separator_w(out, L"", true, false, ";"), 0);
    EXPECT_TRUE(out.empty());
}

}  // namespace

}  // namespace list_splitters_test
