/*
 * Tests cmd_record_list, which turns script text made of lines of comma-separated items starting
 * with "!cmd" into records. Each record has an argument list, a wide argv, and schedule fields set
 * by "!run-", "!repeat-", "!timeout-" and "!name-" directives. Records come from text, files,
 * string lists or wide lines, and equal records are kept once. get_record and set_record read and
 * write the schedule values, has_due_record compares run times with a given time, and every
 * index-taking method fails on an index outside the list and clears its output.
 */
#include "resultsdb/cmd_record_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/io_test_support.h"
#include "resultsdb/cmd_script_test_support.h"

namespace cmd_record_list_test {

namespace {

using strings = std::vector<std::string>;

using script_test::check_script;

// Returns the record's arguments, and marks the test failed if get_args rejects the index.
strings args_of(const cmd_record_list& list, int i) {
    strings out;
    EXPECT_TRUE(list.get_args(i, out));
    return out;
}

TEST(CmdRecordList, ScriptTextGivesRecordsArgumentsAndDirectives) {
    cmd_record_list list;
    ASSERT_TRUE(list.load_text(check_script, false));
    ASSERT_EQ(list.count(), 3);
    EXPECT_EQ(args_of(list, 0), (strings{"prog", "-x"}));
    EXPECT_EQ(list.m_run_texts[0], L"now");
    EXPECT_EQ(list.m_repeat_texts[0], L"daily");
    uint64 run = 1;
    uint64 interval = 0;
    uint32 timeout = 0;
    std::string dir, name, comment, spawn, custom;
    ASSERT_TRUE(list.get_record(0, run, interval, timeout, dir, name, comment, spawn, custom));
    EXPECT_EQ(run, 0U);
    // "daily" is 86400 seconds, which at 10,000,000 units per second gives 864,000,000,000. The
    // "now" run text gives run time 0.
    EXPECT_EQ(interval, 864'000'000'000ULL);
    EXPECT_EQ(timeout, 30U);

    // A record with no items still has one argument: the empty string.
    EXPECT_EQ(args_of(list, 1), (strings{""}));
    ASSERT_TRUE(list.get_record(1, run, interval, timeout, dir, name, comment, spawn, custom));
    EXPECT_EQ(run + interval + timeout, 0U);
    EXPECT_TRUE(list.m_run_texts[1].empty());

    EXPECT_EQ(args_of(list, 2), (strings{"tool", "-name", "t1", "-comment", "t1"}));
    // every record has its own argv array over its arguments
    int count = 0;
    const wchar_t* const* argv = nullptr;
    ASSERT_TRUE(list.argv(2, count, argv));
    ASSERT_EQ(count, 5);
    EXPECT_EQ(std::wstring(argv[4]), L"t1");
}

TEST(CmdRecordList, NamesRequiredGivesEveryRecordAName) {
    cmd_record_list list;
    ASSERT_TRUE(list.load_text("!cmd,run,-comment,a b;c\n!cmd,plain\n", true));
    ASSERT_EQ(list.count(), 2);
    // With names required, a record without "-name" gets one. It is taken from the comment with
    // the space and ';' turned into '_', or is "unk_name" when there is no comment.
    EXPECT_EQ(args_of(list, 0), (strings{"run", "-comment", "a b;c", "-name", "a_b_c"}));
    EXPECT_EQ(args_of(list, 1), (strings{"plain", "-name", "unk_name"}));
}

TEST(CmdRecordList, HiveOverrideAndExtraArguments) {
    cmd_record_list list;
    ASSERT_TRUE(list.parse_script("!cmd,p,-hive,old,x", L"new", {"-e1", "v"}, false));
    // The script's "-hive old" pair is dropped, the given hive is appended after the remaining
    // items, and the extra arguments follow it.
    EXPECT_EQ(args_of(list, 0), (strings{"p", "x", "-hive", "new", "-e1", "v"}));
}

struct directive_case {
    const char* name;
    const char* item;
    const wchar_t* run_text;
    uint64 run_time;
    const wchar_t* repeat_text;
    uint64 interval;
    uint32 timeout;
    const char* record_name;
    std::size_t args;
};

class Directive : public ::testing::TestWithParam<directive_case> {};

TEST_P(Directive, OneItem) {
    const auto& c = GetParam();
    cmd_record_list list;
    ASSERT_TRUE(list.load_text(std::string("!cmd,a,") + c.item, false));
    ASSERT_EQ(list.count(), 1);
    uint64 run = 0;
    uint64 interval = 0;
    uint32 timeout = 0;
    std::string dir, name, comment, spawn, custom;
    ASSERT_TRUE(list.get_record(0, run, interval, timeout, dir, name, comment, spawn, custom));
    EXPECT_EQ(list.m_run_texts[0], c.run_text);
    EXPECT_EQ(run, c.run_time);
    EXPECT_EQ(list.m_repeat_texts[0], c.repeat_text);
    EXPECT_EQ(interval, c.interval);
    EXPECT_EQ(timeout, c.timeout);
    EXPECT_EQ(name, c.record_name);
    // directives, also ignored ones, never become arguments
    EXPECT_EQ(static_cast<std::size_t>(list.argc(0)), c.args);
}

// The run time that "!run-never" sets, shown by the run_never case.
const uint64 all_ones = ~0ULL;
// Repeat intervals use 10,000,000 units per second: 3600 s gives 36,000,000,000, weekly 604,800 s,
// and monthly 2,592,000 s. A five-digit or empty timeout gives 0, while "0x10" is read as hex 16.
// A one-digit month drops the run text, but an impossible date keeps the text with run time 0.
// "!cmdx" is not a directive, so it counts as a second argument.
const directive_case directive_cases[] = {
    {"timeout_five_digits", "!timeout-12345", L"", 0, L"", 0, 0, "", 1},
    {"timeout_empty", "!timeout-", L"", 0, L"", 0, 0, "", 1},
    {"timeout_hex", "!timeout-0x10", L"", 0, L"", 0, 16, "", 1},
    {"repeat_seconds", "!repeat-3600", L"", 0, L"3600", 36'000'000'000ULL, 0, "", 1},
    {"repeat_weekly", "!repeat-weekly", L"", 0, L"weekly", 6'048'000'000'000ULL, 0, "", 1},
    {"repeat_monthly", "!repeat-monthly", L"", 0, L"monthly", 25'920'000'000'000ULL, 0, "", 1},
    {"run_dated", "!run-12/11/2020::19:11:35", L"12/11/2020::19:11:35", 132521874950000000ULL,
     L"", 0, 0, "", 1},
    {"run_short_date", "!run-1/11/2020::19:11:35", L"", 0, L"", 0, 0, "", 1},
    {"run_bad_date_keeps_text", "!run-13/45/2020::19:11:35", L"13/45/2020::19:11:35", 0, L"", 0,
     0, "", 1},
    {"run_never", "!run-never", L"never", all_ones, L"", 0, 0, "", 1},
    {"name_inside_item", "x!name-foo", L"", 0, L"", 0, 0, "-foo", 1},
    {"name_too_short", "!name-", L"", 0, L"", 0, 0, "", 1},
    {"run_wins_over_name", "!name-!run-now", L"now", 0, L"", 0, 0, "", 1},
    {"plain_argument", "!cmdx", L"", 0, L"", 0, 0, "", 2},
};

INSTANTIATE_TEST_SUITE_P(Cases, Directive, ::testing::ValuesIn(directive_cases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(CmdRecordList, XmlElementsBecomeArgumentsAfterTheItems) {
    cmd_record_list list;
    // Elements of the listed tag "q" are kept whole despite their commas and are placed after the
    // plain items. Plain items are trimmed, and "!timeout-5" is not an argument.
    ASSERT_TRUE(list.parse_script_xml("!cmd, a ,<q>x,y</q>, b ,!timeout-5", L"", {"q"}, {}, false));
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(args_of(list, 0), (strings{"a", "b", "<q>x,y</q>"}));
    // Two identical wide lines give one record, and here "!cmd" stays as the first argument.
    cmd_record_list items(std::vector<std::wstring>{L"!cmd,a<q>1,2</q>", L"!cmd,a<q>1,2</q>"},
                          std::vector<std::wstring>{L"q"}, true);
    ASSERT_EQ(items.count(), 1);
    EXPECT_EQ(args_of(items, 0), (strings{"!cmd", "a", "<q>1,2</q>"}));
}

TEST(CmdRecordList, ListLoadKeepsFirstOfEqualRecords) {
    // "x" before the first "!cmd" belongs to no record, and the second "!cmd a" equals the first,
    // so two records remain. A list with no "!cmd" at all does not load.
    cmd_record_list list(strings{"x", "!cmd", "a", "!cmd", "a", "!cmd", "b"});
    ASSERT_TRUE(list.is_loaded());
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(args_of(list, 0), (strings{"!cmd", "a"}));
    EXPECT_EQ(args_of(list, 1), (strings{"!cmd", "b"}));
    EXPECT_FALSE(cmd_record_list(strings{"a", "b"}).is_loaded());
}

TEST(CmdRecordList, SplitItemsAreExpandedAndDeduplicated) {
    // With splitting on, each string is cut at commas and trimmed before records are compared, so
    // the first two strings are equal.
    cmd_record_list list(strings{"!cmd, a ,b", "!cmd, a ,b", "!cmd,c"}, true);
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(args_of(list, 0), (strings{"!cmd", "a", "b"}));
    EXPECT_EQ(args_of(list, 1), (strings{"!cmd", "c"}));
}

TEST(CmdRecordList, DueRecordsAndBadIndexes) {
    const uint64 t = 132521874950000000ULL;
    cmd_record_list list(strings{"!cmd", "!run-never"});
    EXPECT_FALSE(list.has_due_record(t));
    // A run time of t-1 is due at t but not at t-1, so a record is due only when its run time is
    // strictly earlier. disable_record then stops it being due.
    ASSERT_TRUE(list.set_record(0, t - 1, 0, 0, std::string(), "", "", "", ""));
    EXPECT_TRUE(list.has_due_record(t));
    EXPECT_FALSE(list.has_due_record(t - 1));
    ASSERT_TRUE(list.disable_record(0));
    EXPECT_FALSE(list.has_due_record(t));

    // The tests pass -1 and count() as bad indexes. Each call must fail and leave its output
    // emptied, not left with "kept" or "x".
    for (const int bad : {-1, list.count()}) {
        strings args{"kept"};
        EXPECT_FALSE(list.get_args(bad, args));
        EXPECT_TRUE(args.empty());
        EXPECT_EQ(list.argc(bad), 0);
        std::wstring joined = L"x";
        EXPECT_FALSE(list.join_args(bad, joined));
        EXPECT_TRUE(joined.empty());
        EXPECT_FALSE(list.disable_record(bad));
        std::wstring line;
        EXPECT_FALSE(list.format_record(bad, line));
    }
}

TEST(CmdRecordList, JoinArgsQuotesEachArgument) {
    cmd_record_list list;
    ASSERT_TRUE(list.load_text("!cmd,a b,c", false));
    std::string joined;
    ASSERT_TRUE(list.join_args(0, joined));
    // Every argument is wrapped in double quotes, even one with no space, and the arguments are
    // joined by single spaces.
    EXPECT_EQ(joined, "\"a b\" \"c\"");
}

TEST(CmdRecordList, CopyHasItsOwnArgv) {
    // The original is destroyed before argv is read, so the copy's argv must point into the copy's
    // own strings.
    auto original = std::make_unique<cmd_record_list>();
    ASSERT_TRUE(original->load_text("!cmd,alpha,beta", false));
    const cmd_record_list copy(*original);
    original.reset();
    int count = 0;
    const wchar_t* const* argv = nullptr;
    ASSERT_TRUE(copy.argv(0, count, argv));
    ASSERT_EQ(count, 2);
    EXPECT_EQ(std::wstring(argv[1]), L"beta");
}

TEST(CmdRecordList, HostileScriptsLoadWithoutFault) {
    std::string many = "!cmd";
    for (int i = 0; i < 5000; ++i) {
        many += ",item" + std::to_string(i);
    }
    many += "\n";
    // The scripts hold invalid bytes, a NUL inside a line, a last line without a break, 10000
    // items, and empty items and directives. Each must load, and every record must format.
    const std::string cases[] = {
        std::string("!cmd,a\xff\xfe,b\n", 12),
        std::string("!cmd,a\0b,c\n!cmd,d", 17),
        "!cmd,last-line-without-end",
        many + many,
        ",,,\n!cmd,,,,\n!cmd,!run-,!repeat-,!dir-",
    };
    for (const auto& text : cases) {
        cmd_record_list list;
        EXPECT_TRUE(list.load_text(text, true));
        for (int i = 0; i < list.count(); ++i) {
            std::wstring line;
            EXPECT_TRUE(list.format_record(i, line));
        }
    }
    cmd_record_list bad;
    ASSERT_TRUE(bad.load_text(std::string("!cmd,a\xff,b", 10), false));
    EXPECT_EQ(bad.argc(0), 2);  // the stray byte does not lose the argument
}

TEST(CmdRecordList, FileLoadReadsAtMostSixteenMebibytes) {
    velk_test::temp_dir dir;
    const std::string path = dir.file("big.txt");
    std::string text = "!cmd,first\n";
    // The text is padded to exactly max_script_bytes, so "!cmd,beyond" lies past the read limit
    // and only the first record loads.
    text.resize(cmd_record_list::max_script_bytes, 'z');
    text += "\n!cmd,beyond\n";
    velk_test::write_file(path, text);
    const cmd_record_list list(path, false);
    ASSERT_EQ(list.count(), 1);
    // An empty file name leaves the list unloaded, and load_file fails on a missing file.
    cmd_record_list empty_name(std::string(), false);
    EXPECT_FALSE(empty_name.is_loaded());
    cmd_record_list loaded;
    EXPECT_TRUE(loaded.load_file(path, false));
    EXPECT_FALSE(loaded.load_file(dir.file("missing"), false));
}

TEST(CmdRecordList, SplitScriptItems) {
    strings out{"old"};
    // out is cleared even when splitting fails on empty input. Empty items are dropped and the
    // rest are trimmed.
    EXPECT_FALSE(split_script_items("", out));
    EXPECT_TRUE(out.empty());
    ASSERT_TRUE(split_script_items(" a ,, b ,", out));
    EXPECT_EQ(out, (strings{"a", "b"}));
}

}  // namespace

}  // namespace cmd_record_list_test
