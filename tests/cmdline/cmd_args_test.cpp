/*
 * These tests cover the argument-list helpers. The helpers match an option name against a whole
 * argument, ignoring case. They read the entry after a match as its value and can remove the
 * option and its value from the list. Table rows run through both the consuming take_option_value
 * and the non-consuming get_option_value, which must agree on whether the option was found and on
 * its value, while only the first changes the list. Further tests cover flag search and removal on
 * string vectors, raw argv forms that never search entry 0 and lower a count, null pointers and
 * entries, wide-string lists matched against a UTF-8 name, and copying argv arrays into string
 * lists.
 */
#include "cmdline/cmd_args.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cmd_args_test {

namespace {

using string_list = std::vector<std::string>;

// One table row: the list before the call, the option name, whether it should be found, the value
// expected in the out-parameter and the list left after the consuming call.
struct take_case {
    const char* name;
    string_list args;
    const char* option;
    bool found;
    std::string value;  // expected value ("untouched" when not found)
    string_list after;
};

// Matching ignores case but needs the whole argument, so "-OUT" matches "-out" while "-outx" and
// "-ou" do not. An option in the last entry has no value and is neither found nor removed. The
// entry after a match is taken even when it starts with '-'. Vector lists are scanned from entry
// 0, so {"-x", "v", "prog"} leaves {"prog"}.
const take_case take_cases[] = {
    {"CaseBlindWholeArgument", {"prog", "-OUT", "a.txt"}, "-out", true, "a.txt", {"prog"}},
    {"LastArgumentNotTaken", {"prog", "-db"}, "-db", false, "untouched", {"prog", "-db"}},
    {"ValueMayLookLikeOption", {"prog", "-out", "-csv"}, "-out", true, "-csv", {"prog"}},
    {"LongerArgumentNoMatch",
     {"prog", "-outx", "a"},
     "-out",
     false,
     "untouched",
     {"prog", "-outx", "a"}},
    {"ShorterArgumentNoMatch",
     {"prog", "-ou", "a"},
     "-out",
     false,
     "untouched",
     {"prog", "-ou", "a"}},
    {"ScanIncludesEntryZero", {"-x", "v", "prog"}, "-x", true, "v", {"prog"}},
    {"OthersKeptInOrder", {"prog", "-a", "-x", "1", "-b"}, "-x", true, "1", {"prog", "-a", "-b"}},
    {"EmptyList", {}, "-x", false, "untouched", {}},
};

class TakeOptionValue : public ::testing::TestWithParam<take_case> {};

TEST_P(TakeOptionValue, TakesOptionAndValueOnly) {
    const take_case& c = GetParam();
    // Both calls edit their list and value, so each works on its own copy of the const row.
    string_list args = c.args;
    // Seeding the value shows that a miss leaves the out-parameter unwritten.
    std::string value = "untouched";
    EXPECT_EQ(take_option_value(c.option, value, args), c.found);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(args, c.after);

    // The non-consuming twin answers the same and changes nothing.
    string_list copy = c.args;
    std::string peek = "untouched";
    // Passing false starts the scan at entry 0, as the consuming form does, so both give the same
    // answer for every row, ScanIncludesEntryZero included.
    EXPECT_EQ(get_option_value(c.option, peek, copy, false), c.found);
    EXPECT_EQ(peek, c.value);
    EXPECT_EQ(copy, c.args);
}

// Each instance is named after its row, so a failure reports which case broke.
INSTANTIATE_TEST_SUITE_P(Cases, TakeOptionValue, ::testing::ValuesIn(take_cases),
                         [](const auto& p) { return std::string(p.param.name); });

// Each call removes only the first match and its value, so a repeated option gives up its values
// in list order. "-X" matches because case is ignored, a third call finds nothing, and a null name
// returns false.
TEST(TakeOptionValue, RepeatedOptionTakenInTurn) {
    string_list args = {"prog", "-x", "first", "-X", "second"};
    std::string value;
    ASSERT_TRUE(take_option_value("-x", value, args));
    EXPECT_EQ(value, "first");
    ASSERT_TRUE(take_option_value("-x", value, args));
    EXPECT_EQ(value, "second");
    EXPECT_FALSE(take_option_value("-x", value, args));
    EXPECT_EQ(args, string_list{"prog"});
    EXPECT_FALSE(take_option_value(nullptr, value, args));
}

// A last argument of true skips entry 0: "-quiet" there is found only with false, while "-db" at
// entry 1 is found either way.
TEST(HasOption, SkipFirstIgnoresProgramName) {
    const string_list args = {"-quiet", "-db", "x"};
    EXPECT_TRUE(has_option("-QUIET", args, false));
    EXPECT_FALSE(has_option("-quiet", args, true));
    EXPECT_TRUE(has_option("-db", args, true));

    std::string value;
    EXPECT_FALSE(get_option_value("-quiet", value, args, true));
    // With entry 0 included, the value of "-quiet" is the next entry, "-db", even though it looks
    // like an option.
    EXPECT_TRUE(get_option_value("-quiet", value, args, false));
    EXPECT_EQ(value, "-db");
}

TEST(TakeFlag, RemovesUnlessKept) {
    string_list args = {"prog", "-CSV", "-quiet"};
    // True keeps the flag: the call reports it found but the size stays 3. With false the match is
    // removed, so a second search fails.
    EXPECT_TRUE(take_flag("-csv", args, true));
    EXPECT_EQ(args.size(), 3U);
    EXPECT_TRUE(take_flag("-csv", args, false));
    EXPECT_EQ(args, (string_list{"prog", "-quiet"}));
    EXPECT_FALSE(take_flag("-csv", args, false));
    EXPECT_TRUE(take_flag("prog", args, false));  // lists are searched from entry 0
    EXPECT_EQ(args, string_list{"-quiet"});
}

// Raw arrays: entry 0 never matches, removal shifts later pointers and lowers the count.
TEST(ArgvForms, NeverMatchEntryZeroAndLowerCount) {
    // Entry 0 of a raw array is never searched, so "-out" at a0 never matches; "-Out" at entry 1
    // does, with "r.txt" as its value.
    char a0[] = "-out";
    char a1[] = "-Out";
    char a2[] = "r.txt";
    char a3[] = "-csv";
    char* argv[] = {a0, a1, a2, a3};
    int32 count = 4;

    EXPECT_TRUE(has_flag_argv("-csv", &count, argv));
    EXPECT_FALSE(has_flag_argv("-missing", &count, argv));
    std::string value;
    // Reading the value leaves the count and the pointers as they were.
    ASSERT_TRUE(get_option_value_argv("-out", value, &count, argv));
    EXPECT_EQ(value, "r.txt");
    EXPECT_EQ(count, 4);

    value.clear();
    // Taking removes entries 1 and 2: the count drops from 4 to 2 and the "-csv" pointer moves
    // from entry 3 to entry 1, while entry 0 keeps a0.
    ASSERT_TRUE(take_option_value_argv("-OUT", value, &count, argv));
    EXPECT_EQ(value, "r.txt");
    ASSERT_EQ(count, 2);
    EXPECT_EQ(argv[0], a0);
    EXPECT_EQ(argv[1], a3);

    EXPECT_FALSE(take_option_value_argv("-out", value, &count, argv));  // only entry 0 left
    EXPECT_FALSE(take_option_value_argv("-csv", value, &count, argv));  // last: no value
    EXPECT_EQ(count, 2);
    // With false the flag is removed, lowering the count from 2 to 1; the next search has only
    // entry 0 left, which is never matched.
    EXPECT_TRUE(find_flag_argv("-csv", &count, argv, false));
    EXPECT_EQ(count, 1);
    EXPECT_FALSE(find_flag_argv("-csv", &count, argv, false));
}

TEST(ArgvForms, NullPointersAndNullEntries) {
    char a0[] = "prog";
    char a2[] = "-x";
    // The null entry 1 is passed over. "-x" at entry 2 is taken with the null entry 3 as its
    // value, so the count falls from 4 to 2.
    char* argv[] = {a0, nullptr, a2, nullptr};
    int32 count = 4;
    std::string value = "old";
    ASSERT_TRUE(take_option_value_argv("-x", value, &count, argv));
    EXPECT_EQ(value, "");  // a null value entry reads as empty
    EXPECT_EQ(count, 2);
    // A null count or a null array returns false.
    EXPECT_FALSE(has_flag_argv("-x", nullptr, argv));
    EXPECT_FALSE(has_flag_argv("-x", &count, nullptr));
}

TEST(WideForms, WidenedNameCaseBlind) {
    std::vector<std::wstring> args = {L"-h", L"-DB", L"\u00e9t\u00e9"};
    // The narrow name is compared with wide entries, ignoring case, and skip-first true again
    // excludes entry 0; the UTF-8 bytes of the name match the wide entry 2.
    EXPECT_TRUE(has_option_w("-h", args, false));
    EXPECT_FALSE(has_option_w("-h", args, true));
    EXPECT_TRUE(has_option_w("\xc3\xa9t\xc3\xa9", args, true));
    // As with take_flag, true reports without removing, and false removes "-DB" while the other
    // entries keep their order.
    EXPECT_TRUE(take_flag_w("-db", args, true));
    EXPECT_EQ(args.size(), 3U);
    EXPECT_TRUE(take_flag_w("-db", args, false));
    EXPECT_EQ(args, (std::vector<std::wstring>{L"-h", L"\u00e9t\u00e9"}));
    EXPECT_FALSE(take_flag_w("-db", args, false));
}

TEST(StringListFromArgv, CountZeroNullEntryAndWide) {
    string_list list;
    char* none[] = {nullptr};
    // A count of 0 returns false and leaves the list empty.
    EXPECT_FALSE(string_list_from_argv(list, 0, none));
    EXPECT_TRUE(list.empty());

    char a0[] = "prog";
    char* argv[] = {a0, nullptr};
    // A null entry becomes an empty string instead of ending the copy.
    EXPECT_TRUE(string_list_from_argv(list, 2, argv));
    EXPECT_EQ(list, (string_list{"prog", ""}));

    wchar_t w0[] = L"caf\u00e9";
    wchar_t* wargv[] = {w0, nullptr};
    string_list wide;
    // Wide entries are written as UTF-8, so the last wide character of the first entry becomes two
    // bytes.
    EXPECT_TRUE(string_list_from_wargv(wide, 2, wargv));
    EXPECT_EQ(wide, (string_list{"caf\xc3\xa9", ""}));
}

}  // namespace

}  // namespace cmd_args_test
