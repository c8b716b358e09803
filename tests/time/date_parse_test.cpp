/*
 * Tests kq::parse_systemtime and its month-day-year, wide-text and std::tm variants, which read a
 * date text and an optional time text into a _windows_systemtime record or a std::tm. Tests start
 * from a record stamped by marked() so they can tell whether a call wrote to it: a successful
 * parse sets every field, with day_of_week 0, and a refused one must leave the stamp alone. A
 * parameterised table checks that a fraction rounding up to a whole second carries through
 * minutes, days, month ends and years. A second table covers refused input: empty, null, wrapping
 * and out-of-calendar values.
 */
#include "time/date_parse.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

namespace date_parse_test {

namespace {

// Stamps a year and weekday that none of these inputs yields, so a test can see whether a call
// wrote to the record; the other fields keep what the default constructor gives them.
kq::_windows_systemtime marked() {
    kq::_windows_systemtime st;
    st.year = 1234;
    st.day_of_week = 5;
    return st;
}

TEST(ParseSystemtime, ReadsOrderedDateAndMidnightWithoutTime) {
    kq::_windows_systemtime st = marked();
    // Format "YMD" with separator '-' reads year, month, day in that order; a null time text gives
    // midnight, and day_of_week comes out 0 here, not the weekday of 2024-03-05.
    ASSERT_TRUE(kq::parse_systemtime("2024-03-05", nullptr, "YMD", '-', st));
    EXPECT_EQ(st.year, 2024);
    EXPECT_EQ(st.month, 3);
    EXPECT_EQ(st.day, 5);
    EXPECT_EQ(st.day_of_week, 0);
    EXPECT_EQ(st.hour, 0);
    EXPECT_EQ(st.minute, 0);
    EXPECT_EQ(st.second, 0);
    EXPECT_EQ(st.millisecond, 0);
    st = marked();
    // An empty time text acts like a null one; "Mon" in the format takes a month name, and the
    // two-digit year 24 is read as 2024.
    ASSERT_TRUE(kq::parse_systemtime("Mar/05/24", "", "MonDY", '/', st));
    EXPECT_EQ(st.month, 3);
    EXPECT_EQ(st.year, 2024);
}

TEST(ParseSystemtime, RoundsTheFractionIntoMilliseconds) {
    kq::_windows_systemtime st;
    // The fraction .25 is scaled to milliseconds and rounded, giving 250.
    ASSERT_TRUE(kq::parse_systemtime("2024-03-05", "10:20:30.25", "YMD", '-', st));
    EXPECT_EQ(st.hour, 10);
    EXPECT_EQ(st.minute, 20);
    EXPECT_EQ(st.second, 30);
    EXPECT_EQ(st.millisecond, 250);
    // 12 am maps to hour 0, so the 12 is replaced rather than kept.
    ASSERT_TRUE(kq::parse_systemtime("2024-03-05", "12:05 am", "YMD", '-', st));
    EXPECT_EQ(st.hour, 0);
}

// A fraction that rounds up to a whole second carries into the second and on up: the
// record never holds millisecond 1000.
using date_and_clock = std::tuple<int, int, int, int, int, int>;  // y, m, d, h, min, s

// One row of the carry table: the input texts, the expected calendar and clock fields as a tuple,
// and the millisecond left after rounding.
struct carry_case {
    const char* name;
    const char* date;
    const char* time;
    date_and_clock expected;
    int millisecond;
};

// .9996 s rounds to 1000 ms, so the second rises by one and millisecond becomes 0; at 23:59:59
// that moves the date, from 28 February to 29 February in 2024 but to 1 March in 2023, and from 31
// December into the next year. .9994 rounds to 999 and carries nothing.
const carry_case carry_cases[] = {
    {"IntoTheSecond", "2024-03-05", "10:20:58.9996", {2024, 3, 5, 10, 20, 59}, 0},
    {"IntoTheMinute", "2024-03-05", "10:20:59.9996", {2024, 3, 5, 10, 21, 0}, 0},
    {"IntoTheDay", "2024-03-05", "23:59:59.9996", {2024, 3, 6, 0, 0, 0}, 0},
    {"IntoLeapDay", "2024-02-28", "23:59:59.9996", {2024, 2, 29, 0, 0, 0}, 0},
    {"IntoMarchOfCommonYear", "2023-02-28", "23:59:59.9996", {2023, 3, 1, 0, 0, 0}, 0},
    {"IntoTheYear", "2024-12-31", "23:59:59.9996", {2025, 1, 1, 0, 0, 0}, 0},
    {"BelowHalfKept", "2024-03-05", "10:20:59.9994", {2024, 3, 5, 10, 20, 59}, 999},
};

class ParseSystemtimeCarry : public ::testing::TestWithParam<carry_case> {};

TEST_P(ParseSystemtimeCarry, CarriesAWholeSecondUp) {
    const carry_case& c = GetParam();
    kq::_windows_systemtime st = marked();
    ASSERT_TRUE(kq::parse_systemtime(c.date, c.time, "YMD", '-', st));
    EXPECT_EQ(date_and_clock(st.year, st.month, st.day, st.hour, st.minute, st.second),
              c.expected);
    EXPECT_EQ(st.millisecond, c.millisecond);
    // A carried date still reports day_of_week 0, as an uncarried one does.
    EXPECT_EQ(st.day_of_week, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ParseSystemtimeCarry, ::testing::ValuesIn(carry_cases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(ParseSystemtime, RefusesAndLeavesTheRecord) {
    struct refused {
        const char* date;
        const char* time;
    };
    // Every row must be refused: values past 16 bits, negative or out-of-range clock fields, day 0
    // and days past the month's end all fail instead of wrapping or normalising.
    const refused cases[] = {
        {"", "10:00"},
        {nullptr, "10:00"},
        {"2024-03-00", nullptr},
        {"2024-03-05", "1000"},
        // Values that the 16-bit fields would wrap into another date or time.
        {"4294967295-01-15", nullptr},
        {"65536-01-15", nullptr},
        {"2024-03-05", "-5:00"},
        {"2024-03-05", "70000:00"},
        {"2024-03-05", "1:00:70000"},
        // Typos are refused, never read as another moment.
        {"2024-03-05", "25:99:99"},
        {"2024-03-05", "-1:30"},
        {"2024-02-31", nullptr},
        {"2023-02-29", nullptr},
        // The carry would take the year beyond the record's 16 bits.
        {"65535-12-31", "23:59:59.9996"},
    };
    for (const refused& c : cases) {
        kq::_windows_systemtime st = marked();
        // The streamed texts name the failing row; null pointers are printed as "null" because
        // streaming a null char pointer is undefined.
        EXPECT_FALSE(kq::parse_systemtime(c.date, c.time, "YMD", '-', st))
            << (c.date ? c.date : "null") << " " << (c.time ? c.time : "null");
        // The stamp from marked() must survive, so a refused parse writes nothing to the record.
        EXPECT_EQ(st.year, 1234);
        EXPECT_EQ(st.day_of_week, 5);
    }
    kq::_windows_systemtime st;
    // 65535 is the largest year the 16-bit field holds, and it is accepted when no carry pushes
    // past it.
    ASSERT_TRUE(kq::parse_systemtime("65535-01-15", nullptr, "YMD", '-', st));
    EXPECT_EQ(st.year, 65535);
}

TEST(ParseSystemtimeMdy, ReadsMonthDayYearAndPmTimes) {
    kq::_windows_systemtime st;
    // This form fixes the order itself: "03/05/24" is March 5, and "1:02 pm" adds 12 to the hour,
    // giving 13.
    ASSERT_TRUE(kq::parse_systemtime_mdy("03/05/24", "1:02 pm", st));
    EXPECT_EQ(st.year, 2024);
    EXPECT_EQ(st.month, 3);
    EXPECT_EQ(st.day, 5);
    EXPECT_EQ(st.hour, 13);
    EXPECT_EQ(st.minute, 2);
    // With a month name the day comes first, and the two-digit year 99 becomes 1999 while 24 above
    // became 2024.
    ASSERT_TRUE(kq::parse_systemtime_mdy("15-Jan-99", nullptr, st));
    EXPECT_EQ(st.year, 1999);
    EXPECT_EQ(st.day, 15);
    st = marked();
    // Month 13 is refused and the stamp stays, as does the empty date below.
    EXPECT_FALSE(kq::parse_systemtime_mdy("13/05/24", nullptr, st));
    EXPECT_FALSE(kq::parse_systemtime_mdy("", "1:00", st));
    EXPECT_EQ(st.year, 1234);
}

TEST(ParseSystemtimeW, ConvertsWideTextsFirst) {
    kq::_windows_systemtime st;
    // The wide texts are converted and then parsed as the mdy form does, so the results match the
    // narrow test above.
    ASSERT_TRUE(kq::parse_systemtime_w(L"03/05/24", L"1:02 pm", st));
    EXPECT_EQ(st.hour, 13);
    EXPECT_EQ(st.day, 5);
    ASSERT_TRUE(kq::parse_systemtime_w(L"03/05/24", L"", st));  // empty time: midnight
    EXPECT_EQ(st.hour, 0);
    st = marked();
    EXPECT_FALSE(kq::parse_systemtime_w(L"", L"1:02", st));
    EXPECT_FALSE(kq::parse_systemtime_w(nullptr, nullptr, st));
    // 0x110000 is one past the last Unicode code point, so conversion fails and the record is not
    // touched.
    const wchar_t beyond_unicode[] = {
        L'0', L'3', L'/', L'0', L'5', L'/', L'2', L'4', static_cast<wchar_t>(0x110000), L'\0'};
    EXPECT_FALSE(kq::parse_systemtime_w(beyond_unicode, nullptr, st));
    EXPECT_EQ(st.year, 1234);
}

TEST(ParseDateTimeTm, FillsTmAndDropsMilliseconds) {
    std::tm out{};
    // The std::tm form reads month-day-year; tm_year counts from 1900 (124 is 2024), tm_mon from
    // 0, and the .750 fraction is dropped since std::tm has no field for it.
    ASSERT_TRUE(kq::parse_date_time_tm("01/15/2024", "10:20:30.750", out));
    EXPECT_EQ(out.tm_year, 124);
    EXPECT_EQ(out.tm_mon, 0);
    EXPECT_EQ(out.tm_mday, 15);
    EXPECT_EQ(out.tm_hour, 10);
    EXPECT_EQ(out.tm_min, 20);
    EXPECT_EQ(out.tm_sec, 30);
    // With a null date only the clock is set; the date fields hold year 0, month 0 and day 0 in
    // tm's offsets, so tm_year is -1900 and tm_mon is -1.
    ASSERT_TRUE(kq::parse_date_time_tm(nullptr, "12:00", out));
    EXPECT_EQ(out.tm_year, -1900);
    EXPECT_EQ(out.tm_mon, -1);
    EXPECT_EQ(out.tm_mday, 0);
    EXPECT_EQ(out.tm_hour, 12);
    ASSERT_TRUE(kq::parse_date_time_tm("15-Jan-2024", nullptr, out));
    EXPECT_EQ(out.tm_hour, 0);
    EXPECT_EQ(out.tm_mday, 15);
    // 77 marks the record: the refused calls below must leave it.
    out.tm_year = 77;
    EXPECT_FALSE(kq::parse_date_time_tm(nullptr, nullptr, out));
    EXPECT_FALSE(kq::parse_date_time_tm("01/15/2024", "noon", out));
    // An ISO-ordered date is refused by this form.
    EXPECT_FALSE(kq::parse_date_time_tm("2024-01-15", "10:00", out));
    EXPECT_EQ(out.tm_year, 77);
}

}  // namespace

}  // namespace date_parse_test
