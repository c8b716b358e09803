/*
 * Checks the text readers against fixed inputs. iso8601_to_filetime and mail_date_to_filetime run
 * through table-driven parameterized suites, where an expected value of zero means the text was
 * refused. parse_iso8601_systemtime and date_text_length are checked with direct assertions. Every
 * expected FILETIME counts 100 ns ticks, so each table entry is one of the two shared March 2021
 * constants offset by whole ticks. Each row's name becomes the generated test name, so names must
 * stay unique valid identifiers.
 */
#include "time/moment_readers.h"

#include <gtest/gtest.h>

#include <string>

namespace moment_readers_test {

namespace {

// 2021-03-04 05:06:07 UTC and that day's midnight.
constexpr int64 mar_2021 = 132593079670000000;
// The midnight value lies 5 h 6 min 7 s, or 183,670,000,000 ticks, below mar_2021.
constexpr int64 mar_2021_midnight = 132592896000000000;

// One table row: the test name suffix, the input text and the FILETIME expected back, where zero
// means the reader refused the text.
struct filetime_case {
    const char* name;
    std::string text;
    int64 expected;
};

// Worked offsets: .5 s adds 5,000,000 ticks; "hours_minutes" has no 7 s, so it is mar_2021 minus
// 70,000,000; a missing zone letter reads the same as "Z"; a two-digit year 21 lands in 2021. Zero
// rows cover out-of-range fields, stray separators, oversize years and seconds, and 100 KiB
// inputs. The last valid tick is 0x7FFFFFFFFFFFFFFF, so a fraction beyond .4775807 in that second
// must be refused.
const filetime_case iso8601_cases[] = {
    {"with_zone_letter", "2021-03-04T05:06:07.5Z", mar_2021 + 5000000},
    {"without_zone_letter", "2021-03-04T05:06:07.5", mar_2021 + 5000000},
    {"date_only", "2021-03-04", mar_2021_midnight},
    {"empty_time", "2021-03-04T", mar_2021_midnight},
    {"hours_minutes", "2021-03-04T05:06", mar_2021 - 7 * 10000000LL},
    // 0.0000001 s is one tick; rounding at the nanosecond keeps it.
    {"one_tick", "2021-03-04T05:06:07.0000001Z", mar_2021 + 1},
    {"below_one_tick", "2021-03-04T05:06:07.00000004", mar_2021},
    {"two_digit_year", "21-03-04T05:06:07", mar_2021},
    // An empty date named a day before 1601 rather than nothing.
    {"time_without_date", "T05:06:07", 0},
    {"month_zero", "2021-00-04T05:06:07", 0},
    {"day_past_month", "2021-02-29T00:00:00", 0},
    {"hour_24", "2021-03-04T24:00:00", 0},
    {"two_zone_letters", "2021-03-04T05:06:07ZZ", 0},
    {"empty", "", 0},
    {"only_t", "T", 0},
    {"only_z", "Z", 0},
    {"commas_and_blanks", " , ,T , ", 0},
    {"digits_without_separators", "20210304T050607", 0},
    // The date reader saturates this year at 2^32 - 1, which must not wrap into a negative
    // FILETIME.
    {"huge_year", "99999999999999999999-03-04", 0},
    {"year_past_32_bits", "4294967296-03-04", 0},
    {"year_past_filetime", "65535-03-04", 0},
    {"last_filetime_year", "30828-09-14", 9223371936000000000LL},
    {"last_filetime_tick", "30828-09-14T02:48:05.4775807Z", 0x7FFFFFFFFFFFFFFFLL},
    {"fraction_past_last_tick", "30828-09-14T02:48:05.9Z", 0},
    {"huge_seconds", "2021-03-04T05:06:1e308", 0},
    {"very_long", std::string(std::size_t{100} * 1024, '9'), 0},
    {"long_with_t",
     std::string(std::size_t{50} * 1024, '1') + "T" + std::string(std::size_t{50} * 1024, '2'), 0},
};

class Iso8601ToFiletime : public ::testing::TestWithParam<filetime_case> {};

TEST_P(Iso8601ToFiletime, ReadsUtcOrGivesZero) {
    // The comparison is exact, so the reader's rounding of fractions must agree to the single
    // tick.
    EXPECT_EQ(kq::iso8601_to_filetime(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, Iso8601ToFiletime, ::testing::ValuesIn(iso8601_cases),
                         [](const auto& p) { return std::string(p.param.name); });

// Mail-style dates: the day name is optional, the month name matches in any case, and GMT and a
// trailing CR LF are accepted. Text of only 19 characters, missing blanks, an unknown month name,
// minute 66 and 100 KiB of leading text are all refused with zero.
const filetime_case mail_cases[] = {
    {"zone_plus_two", "Thu, 04 Mar 2021 05:06:07 +0200", mar_2021},
    // The zone is read past, not applied: both texts give the same value.
    {"zone_utc", "Thu, 04 Mar 2021 05:06:07 +0000", mar_2021},
    {"without_day_name", "04 Mar 2021 05:06:07 +0000", mar_2021},
    {"month_name_any_case", "Thu, 4 MAR 2021 05:06:07 GMT", mar_2021},
    {"trailing_line_end", "Thu, 04 Mar 2021 05:06:07 +0000\r\n", mar_2021},
    {"huge_year", "Thu, 04 Mar 99999999999 05:06:07 +0000", 0},
    {"nineteen_characters", "04 Mar 2021 05:06:0", 0},
    {"no_blank_left", "Thu,04-Mar-2021-05:06:07-+0000", 0},
    {"bad_month", "Thu, 04 Mrz 2021 05:06:07 +0000", 0},
    {"bad_time", "Thu, 04 Mar 2021 05:66:07 +0000", 0},
    {"all_blanks", std::string(40, ' '), 0},
    {"commas", std::string(40, ','), 0},
    {"very_long", std::string(std::size_t{100} * 1024, 'x') + " 04 Mar 2021 05:06:07 +0000", 0},
};

class MailDateToFiletime : public ::testing::TestWithParam<filetime_case> {};

TEST_P(MailDateToFiletime, ReadsWallClockOrGivesZero) {
    EXPECT_EQ(kq::mail_date_to_filetime(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, MailDateToFiletime, ::testing::ValuesIn(mail_cases),
                         [](const auto& p) { return std::string(p.param.name); });

// The order string names which of year, month and day each date field fills, and the separator
// character splits the date fields.
TEST(ParseIso8601Systemtime, FillsFieldsInTheGivenOrder) {
    kq::_windows_systemtime out{};
    ASSERT_TRUE(kq::parse_iso8601_systemtime("2021-03-04T05:06:07Z", "YMD", '-', out));
    EXPECT_EQ(out.year, 2021);
    EXPECT_EQ(out.month, 3);
    EXPECT_EQ(out.day, 4);
    EXPECT_EQ(out.hour, 5);
    EXPECT_EQ(out.minute, 6);
    EXPECT_EQ(out.second, 7);

    const std::string order = "DMY";
    // Day-first with slashes and no seconds still parses; out is reused from the first call and
    // the day is not checked here.
    ASSERT_TRUE(kq::parse_iso8601_systemtime("04/03/2021T05:06", order, '/', out));
    EXPECT_EQ(order, "DMY");  // the caller's order is not rewritten
    EXPECT_EQ(out.year, 2021);
    EXPECT_EQ(out.month, 3);
    EXPECT_EQ(out.hour, 5);

    // A blank in place of T, empty text, a bare T, TZ with no date and month 13 are each refused.
    for (const char* text : {"2021-03-04 05:06:07", "", "T", "TZ", "2021-13-04T05:06:07"}) {
        EXPECT_FALSE(kq::parse_iso8601_systemtime(text, "YMD", '-', out)) << text;
    }
    // A null text pointer is refused.
    EXPECT_FALSE(kq::parse_iso8601_systemtime(nullptr, "YMD", '-', out));
}

// date_text_length reports 8 for the compact YYYYMMDD shape and 10 for the dashed YYYY-MM-DD
// shape.
TEST(DateTextLength, AcceptsOnlyTheTwoDateShapes) {
    const std::pair<const char*, uint32> accepted[] = {{"20210304", 8}, {"2021-03-04", 10}};
    for (const auto& [text, length] : accepted) {
        // Starting at 99 shows each call writes out: the length on success, 0 on refusal.
        uint32 out = 99;
        EXPECT_TRUE(kq::date_text_length(out, text)) << text;
        EXPECT_EQ(out, length) << text;
    }
    // Rejected: one-digit fields, wrong lengths, slashes, letters, and dashes in the wrong places.
    for (const char* text : {"2021-3-4", "", "2021030", "202103045", "2021/03/04", "abcdefgh",
                             "2021-03-4x", "--------", "2021-0304-"}) {
        uint32 out = 99;
        EXPECT_FALSE(kq::date_text_length(out, text)) << text;
        EXPECT_EQ(out, 0U) << text;
    }
}

}  // namespace

}  // namespace moment_readers_test
