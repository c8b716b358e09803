/*
 * Tests kq::time, which turns a value of a chosen type_time kind into a FILETIME and, when valid,
 * fills the derived forms: Unix seconds, the UTC systemtime_ex breakdown, local std::tm, DOS words
 * and the filetime_pair. Inputs may be integers, doubles, hex or decimal text, calendar fields,
 * DOS words or counter readings. The tests hold a time valid only for a positive FILETIME from
 * 1900 through 3000, and a Unix-kind value in second 0 counts as no time. Most tests fix TZ with
 * scoped_tz and compare utc_text; later groups cover guessing the kind from a bit mask, flags of
 * an output_field_spec, arithmetic and a 16-byte record.
 */
#include "time/kq_time.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>

#include "text/extras/output_field_spec.h"
#include "text/time_display_spec.h"
#include "time/time_test_support.h"

namespace kq_time_test {

namespace {

using time_test::scoped_tz;
using time_test::utc_text;

constexpr int64 jan15_2024_ft = 133497867071234567;  // 2024-01-15 10:05:07.1234567 UTC

// ---------------------------------------------------------------- values of each kind

struct kind_case {
    const char* name;
    // A captureless lambda converts to this function pointer, so each row can call a different
    // constructor overload.
    kq::time (*make)();
    const char* expected;  // UTC text or "invalid"
};

// Each kind has its own unit and epoch: tt_chrome counts microseconds, so the 2024 value times 10
// loses its last tick; tt_unix_ms values under 1000 fall in Unix second 0 and are invalid; tt_vhd
// uses only the low 32 bits; tt_snowflake keeps milliseconds above the low 22 bits; and tt_dotnet
// and tt_ole accept only one of the signed and unsigned overloads.
const kind_case kind_cases[] = {
    {"FiletimeU64", [] { return kq::time(uint64{jan15_2024_ft}, kq::tt_filetime); },
     "2024-01-15 10:05:07.123"},
    {"FiletimeTopBitSet", [] { return kq::time(uint64{1} << 63, kq::tt_filetime); }, "invalid"},
    {"ChromeU64", [] { return kq::time(uint64{13349786707123456}, kq::tt_chrome); },
     "2024-01-15 10:05:07.123"},
    {"Firefox3U64", [] { return kq::time(uint64{1705313107123456}, kq::tt_firefox3); },
     "2024-01-15 10:05:07.123"},
    {"UnixU64", [] { return kq::time(uint64{1700000000}, kq::tt_unix); },
     "2023-11-14 22:13:20.000"},
    {"UnixZero", [] { return kq::time(uint64{0}, kq::tt_unix); }, "invalid"},
    {"UnixNegativeI64", [] { return kq::time(int64{-5}, kq::tt_unix); }, "invalid"},
    {"UnixMsU64", [] { return kq::time(uint64{1700000000}, kq::tt_unix_ms); },
     "1970-01-20 16:13:20.000"},
    {"UnixMs1500", [] { return kq::time(uint64{1500}, kq::tt_unix_ms); },
     "1970-01-01 00:00:01.500"},
    {"UnixMs999", [] { return kq::time(uint64{999}, kq::tt_unix_ms); }, "invalid"},
    {"UnixMsI64", [] { return kq::time(int64{1705313107123}, kq::tt_unix_ms); },
     "2024-01-15 10:05:07.123"},
    {"UnixMsNegativeI64", [] { return kq::time(int64{-1500}, kq::tt_unix_ms); }, "invalid"},
    {"UnixDouble", [] { return kq::time(1700000000.25, kq::tt_unix); }, "2023-11-14 22:13:20.250"},
    {"UnixMsDouble", [] { return kq::time(1700000000.0, kq::tt_unix_ms); },
     "1970-01-20 16:13:20.000"},
    {"UnixMsDoubleExact", [] { return kq::time(1705313107123.0, kq::tt_unix_ms); },
     "2024-01-15 10:05:07.123"},
    {"VhdZero", [] { return kq::time(uint64{0}, kq::tt_vhd); }, "2000-01-01 17:00:00.000"},
    {"VhdHighWordIgnored", [] { return kq::time(uint64{0x100000000}, kq::tt_vhd); },
     "2000-01-01 17:00:00.000"},
    {"VhdI64", [] { return kq::time(int64{86400}, kq::tt_vhd); }, "2000-01-02 17:00:00.000"},
    {"SnowflakeZero", [] { return kq::time(uint64{0}, kq::tt_snowflake); },
     "2015-01-01 00:00:00.000"},
    {"SnowflakeOneSecond", [] { return kq::time(int64{1000} << 22, kq::tt_snowflake); },
     "2015-01-01 00:00:01.000"},
    {"SafariZero", [] { return kq::time(uint64{0}, kq::tt_safari); }, "2001-01-01 00:00:00.000"},
    {"SafariDouble", [] { return kq::time(727009077.5, kq::tt_safari); },
     "2024-01-15 10:57:57.500"},
    {"SafariNanoseconds", [] { return kq::time(uint64{727009077500000000}, kq::tt_safari); },
     "2024-01-15 10:57:57.500"},
    {"SafariNegativeI64", [] { return kq::time(int64{-1}, kq::tt_safari); },
     "2000-12-31 23:59:59.000"},
    {"SafariNanosecondsI64", [] { return kq::time(int64{727009077500000000}, kq::tt_safari); },
     "2024-01-15 10:57:57.500"},
    {"HfsPlus", [] { return kq::time(uint64{3788157907}, kq::tt_hfs_plus); },
     "2024-01-15 10:05:07.000"},
    {"DotnetU64", [] { return kq::time(uint64{638409099071234567}, kq::tt_dotnet); },
     "2024-01-15 10:05:07.123"},
    {"DotnetBefore1601", [] { return kq::time(uint64{5}, kq::tt_dotnet); }, "invalid"},
    {"DotnetI64Refused", [] { return kq::time(int64{638409099071234567}, kq::tt_dotnet); },
     "invalid"},
    {"OleDouble", [] { return kq::time(2.5, kq::tt_ole); }, "1900-01-01 12:00:00.000"},
    {"OleDouble2024", [] { return kq::time(45306.5, kq::tt_ole); }, "2024-01-15 12:00:00.000"},
    {"OleDoubleZero", [] { return kq::time(0.0, kq::tt_ole); }, "invalid"},
    {"OleI64Zero", [] { return kq::time(int64{0}, kq::tt_ole); }, "invalid"},
    {"OleI64", [] { return kq::time(int64{45306}, kq::tt_ole); }, "2024-01-15 00:00:00.000"},
    {"OleU64Refused", [] { return kq::time(uint64{45306}, kq::tt_ole); }, "invalid"},
    {"DosKindHasNoInteger", [] { return kq::time(uint64{0x582F50A3}, kq::tt_dos); }, "invalid"},
    {"UnnamedKind", [] { return kq::time(uint64{1700000000}, kq::type_time{3}); }, "invalid"},
    {"TextUnixDecimal", [] { return kq::time(std::string("10"), kq::tt_unix); },
     "1970-01-01 00:00:10.000"},
    {"TextFiletimeHex", [] { return kq::time(std::string("01DA479A12345678"), kq::tt_filetime); },
     "2024-01-15 10:03:21.680"},
    {"TextUnnamedKind", [] { return kq::time(std::string("10"), kq::type_time{5}); }, "invalid"},
};

class KindValues : public ::testing::TestWithParam<kind_case> {};

TEST_P(KindValues, GiveTheirUtcMoment) {
    const scoped_tz tz("UTC0");
    EXPECT_EQ(utc_text(GetParam().make()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, KindValues, ::testing::ValuesIn(kind_cases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(KindValues, HexTextSplitsIntoWords) {
    // The last 8 characters are the low word; each word stops at its first non-hex digit.
    EXPECT_EQ(kq::time(std::string("01DA479Azz345678"), kq::tt_filetime).filetime,
              int64{0x01DA479A00000000});
    // Twelve characters split into a high word of four and a low word of eight.
    EXPECT_EQ(kq::time(std::string("0001D0A4D77A"), kq::tt_filetime).filetime,
              int64{0x0001D0A4D77A});
    // Kind 2 is hexadecimal microseconds: "10" is 16 us, FILETIME 160 (1601, so invalid).
    const kq::time chrome(std::string("10"), kq::tt_chrome);
    EXPECT_EQ(chrome.filetime, 160);
    EXPECT_FALSE(chrome.is_valid);
}

TEST(KindValuesDeathTest, TextOfAKindWithoutTextFormStops) {
    // Text is accepted only for some kinds; for tt_unix_ms and tt_all the constructor stops the
    // process on a failed assertion.
    EXPECT_DEATH(kq::time(std::string("10"), kq::tt_unix_ms),
                 "false.*kq::time::time\\(std::string, kq::type_time\\).*kq_time");
    EXPECT_DEATH(kq::time(std::string("10"), kq::tt_all), "false");
}

// Values whose FILETIME would leave the signed 64-bit range, wrap into a plausible year, or
// need an undefined float conversion: all invalid, and clean under the sanitizers.
TEST(KindValues, HostileValuesAreInvalid) {
    const scoped_tz tz("UTC0");
    // These values are just past 2^64 divided by each kind's tick factor, so scaling them wraps
    // into 2024; they must be refused. 922337203686 seconds is one more than int64 ticks can hold.
    const uint64 wraps_to_2024_unix = 1844674407371ULL + 1705313107ULL;
    const uint64 wraps_to_2024_chrome = 1844674407370955162ULL + 13349786707123456ULL;
    EXPECT_FALSE(kq::time(wraps_to_2024_unix, kq::tt_unix).is_valid);
    EXPECT_FALSE(kq::time(uint64{922337203686}, kq::tt_unix).is_valid);
    EXPECT_FALSE(kq::time(wraps_to_2024_chrome, kq::tt_chrome).is_valid);
    const int64 extremes[] = {std::numeric_limits<int64>::min(), std::numeric_limits<int64>::max(),
                              -1};
    const kq::type_time kinds[] = {kq::tt_filetime, kq::tt_chrome, kq::tt_firefox3,  kq::tt_unix,
                                   kq::tt_unix_ms,  kq::tt_ole,    kq::tt_snowflake, kq::tt_safari,
                                   kq::tt_hfs_plus, kq::tt_dotnet, kq::tt_vhd};
    // Each extreme goes through both the signed and the unsigned overload; the results are not
    // checked, only that building them completes.
    for (const kq::type_time kind : kinds) {
        for (const int64 v : extremes) {
            (void)kq::time(v, kind);  // must stay free of undefined behaviour
            (void)kq::time(static_cast<uint64>(v), kind);
        }
    }
    // All-ones has no reading in these kinds (signed kinds read it as -1 on purpose).
    for (const kq::type_time kind : {kq::tt_filetime, kq::tt_chrome, kq::tt_unix, kq::tt_unix_ms,
                                     kq::tt_ole, kq::tt_hfs_plus, kq::tt_dotnet}) {
        EXPECT_FALSE(kq::time(std::numeric_limits<uint64>::max(), kind).is_valid) << kind;
    }
    // The last value is finite but far past the FILETIME range in any of these kinds' units.
    const double doubles[] = {std::nan(""),
                              std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(),
                              1e300,
                              -1e300,
                              9.3e11 * 1e7};
    for (const kq::type_time kind : {kq::tt_unix, kq::tt_unix_ms, kq::tt_ole, kq::tt_safari}) {
        for (const double d : doubles) {
            EXPECT_FALSE(kq::time(d, kind).is_valid) << kind << " " << d;
        }
    }
}

// ---------------------------------------------------------------- validity

struct validity_case {
    const char* name;
    // Expected state after set_filetime: validity, the Unix seconds and whether the local
    // breakdown failed.
    int64 filetime;
    bool valid;
    int64 unix_seconds;
    bool local_failed;
};

// Unix seconds floor the ticks, so half a second after 1970 is 0 and half a second before is -1;
// local_failed is set for moments before 1970 and past 3000, but a negative FILETIME does not
// reach it.
const validity_case validity_cases[] = {
    // The first second of 1970 is a moment like any other.
    {"Unix0", 116444736000000000, true, 0, false},
    {"Unix0Half", 116444736005000000, true, 0, false},
    {"Unix1", 116444736010000000, true, 1, false},
    {"Year1899", 94354847990000000, false, -2208988801, true},
    {"Year1900", 94354848000000000, true, -2208988800, true},
    {"Year3000", 441796895990000000, true, 32535215999, false},
    {"Year3001", 441796896000000000, false, 32535216000, true},
    // Before 1970 the seconds count backward with floor division.
    {"HalfSecondBefore1970", 116444735995000000, true, -1, true},
    {"Negative", -5, false, 0, false},
};

class Validity : public ::testing::TestWithParam<validity_case> {};

TEST_P(Validity, FollowsTheFiletimeRules) {
    const scoped_tz tz("UTC0");
    const validity_case& c = GetParam();
    kq::time t;
    // The FILETIME and Unix seconds are stored even when set_filetime returns false for a year out
    // of range.
    EXPECT_EQ(t.set_filetime(c.filetime), c.valid);
    EXPECT_EQ(t.is_valid, c.valid);
    EXPECT_EQ(t.filetime, c.filetime);
    EXPECT_EQ(t.unix_seconds, c.unix_seconds);
    EXPECT_EQ(t.local_failed, c.local_failed);
}

INSTANTIATE_TEST_SUITE_P(Cases, Validity, ::testing::ValuesIn(validity_cases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(Validity, FiletimeZeroChangesNothingElse) {
    const scoped_tz tz("UTC0");
    kq::time t(uint64{jan15_2024_ft}, kq::tt_filetime);
    ASSERT_TRUE(t.is_valid);
    // Zero is refused before anything is stored: filetime, utc and local keep the earlier moment
    // and only is_valid drops.
    EXPECT_FALSE(t.set_filetime(0));
    EXPECT_FALSE(t.is_valid);
    EXPECT_EQ(t.filetime, jan15_2024_ft);
    EXPECT_EQ(t.utc.year, 2024);
    EXPECT_EQ(t.local.tm_mday, 15);
}

TEST(Validity, FormsDescribeTheMoment) {
    const scoped_tz tz("IST-5:30");
    const kq::time t(uint64{jan15_2024_ft}, kq::tt_filetime);
    ASSERT_TRUE(t.is_valid);
    // The pair is the FILETIME's two 32-bit halves, and the DOS date 0x582F packs (2024 - 1980) <<
    // 9 | 1 << 5 | 15.
    EXPECT_EQ(t.unix_seconds, 1705313107);
    EXPECT_EQ(t.filetime_pair.low, static_cast<uint32>(jan15_2024_ft));
    EXPECT_EQ(t.filetime_pair.high, static_cast<uint32>(jan15_2024_ft >> 32));
    EXPECT_EQ(t.dos.date, 0x582F);   // 2024-01-15
    EXPECT_EQ(t.dos.time, 0x50A4);   // 10:05:08, odd seconds round up
    EXPECT_EQ(t.local.tm_hour, 15);  // 10:05 UTC is 15:35 at +5:30
    EXPECT_EQ(t.local.tm_min, 35);
    EXPECT_EQ(t.utc.millisecond, 123);
    EXPECT_EQ(t.utc.microseconds, 123456);
    // The 1234567 sub-second ticks give 123 ms, 123456 us, 123456700 ns and 123456700000 ps, each
    // measured from the start of the second.
    EXPECT_EQ(t.utc.nanoseconds, 123456700);
    EXPECT_EQ(t.utc.picoseconds, 123456700000);
    EXPECT_EQ(t.utc.day_of_week, 1);
    // DOS words stay as they were for a moment outside 1980 to 2037.
    kq::time later = t;
    // The last second of 3000 is valid but outside the DOS range.
    ASSERT_TRUE(later.set_filetime(441796895990000000));
    EXPECT_EQ(later.dos.date, 0x582F);
}

TEST(Validity, YearRangeOfADisplaySpec) {
    time_display_spec spec;
    ASSERT_TRUE(spec.parse("yyyy-mm-dd", "", false));  // 1900 to 2600
    // 1900-01-01 is the first year of the range; a default kq::time fails every range.
    EXPECT_TRUE(kq::time(uint64{94354848000000000}, kq::tt_filetime).in_year_range(spec));
    EXPECT_FALSE(kq::time().in_year_range(spec));
    // The max_year bound is inclusive: 2023 excludes the 2024 moment and 2024 admits it.
    spec.max_year = 2023;
    EXPECT_FALSE(kq::time(uint64{jan15_2024_ft}, kq::tt_filetime).in_year_range(spec));
    spec.max_year = 2024;
    EXPECT_TRUE(kq::time(uint64{jan15_2024_ft}, kq::tt_filetime).in_year_range(spec));
}

TEST(Validity, RealArrivalTimeBreaksDown) {
    // Notification with Order 1 of the published wpndatabase.db.
    const scoped_tz tz("UTC0");
    const kq::time t(uint64{132521874959025799}, kq::tt_filetime);
    EXPECT_EQ(utc_text(t), "2020-12-11 19:11:35.902");
    // nanoseconds() gives the whole fraction to 100 ns: the last seven digits 9025799 times 100.
    EXPECT_EQ(t.nanoseconds(), 902579900);
    EXPECT_EQ(t.milliseconds(false), 902u);
    EXPECT_EQ(t.microseconds(false), 902579);
}

// ---------------------------------------------------------------- calendar forms

struct dos_case {
    const char* name;
    uint16 date;
    uint16 time;
    const char* expected;
};

// 0x0021 is day 1, month 1, year 1980, and 0x50A3 is 10:05 with three two-second steps, 06
// seconds; the invalid rows each push one field just past its range.
const dos_case dos_cases[] = {
    {"Epoch", 0x0021, 0, "1980-01-01 00:00:00.000"},
    {"Jan15", 0x582F, 0x50A3, "2024-01-15 10:05:06.000"},
    {"DayZero", 0x0020, 0, "invalid"},
    {"Month13", (13 << 5) | 1, 0, "invalid"},
    {"TwoSecondCount30", 0x0021, 30, "invalid"},
    {"Minute60", 0x0021, 60 << 5, "invalid"},
    {"Hour24", 0x0021, 0xC000, "invalid"},
};

class DosWords : public ::testing::TestWithParam<dos_case> {};

TEST_P(DosWords, ReadAsCalendarFields) {
    const scoped_tz tz("UTC0");
    const uint16 words[2] = {GetParam().date, GetParam().time};
    // The array holds the date word first and the time word second.
    EXPECT_EQ(utc_text(kq::time(words, true)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, DosWords, ::testing::ValuesIn(dos_cases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(CalendarForms, LocalFieldsAreTheUtcMomentWhateverTheSeason) {
    // A zone with daylight saving: the fields mean the same moment in winter and in summer,
    // whatever season the test runs in.
    const scoped_tz tz("CET-1CEST,M3.5.0,M10.5.0/3");
    for (const int month : {0, 6}) {
        std::tm fields{};
        fields.tm_year = 124;
        fields.tm_mon = month;
        fields.tm_mday = 15;
        fields.tm_hour = 10;
        fields.tm_min = 5;
        fields.tm_sec = 7;
        // Both flags give the same FILETIME in winter and summer, so the fields are read as the
        // UTC moment either way.
        const kq::time as_utc(&fields, true);
        const kq::time as_local(&fields, false);
        ASSERT_TRUE(as_utc.is_valid);
        EXPECT_TRUE(as_local.is_valid);
        EXPECT_EQ(as_local.filetime, as_utc.filetime) << "month " << month;
    }
    std::tm epoch{};
    epoch.tm_year = 70;
    epoch.tm_mday = 1;
    kq::time t;
    EXPECT_FALSE(t.set_tm(epoch, 0, false));  // Unix second 0 is no time
    // A null tm pointer gives an invalid time.
    EXPECT_FALSE(kq::time(static_cast<const std::tm*>(nullptr), true).is_valid);
}

TEST(CalendarForms, SystemtimePairAndUnixWords) {
    const scoped_tz tz("UTC0");
    kq::_windows_systemtime st;
    st.year = 2024;
    st.month = 1;
    st.day = 15;
    st.hour = 10;
    st.minute = 5;
    st.second = 7;
    st.millisecond = 123;
    // The record carries only milliseconds, so 123 ms adds 1230000 ticks and the lower ticks are
    // 0.
    EXPECT_EQ(kq::time(st).filetime, 133497867071230000);
    const kq::filetime_pair pair(static_cast<uint32>(jan15_2024_ft),
                                 static_cast<uint32>(jan15_2024_ft >> 32));
    EXPECT_EQ(kq::time(pair).filetime, jan15_2024_ft);
    EXPECT_FALSE(kq::time(kq::filetime_pair(0, 0x80000000)).is_valid);
    // A lone uint32 is read as Unix seconds, and 0 is no time.
    EXPECT_EQ(utc_text(kq::time(uint32{1700000000})), "2023-11-14 22:13:20.000");
    EXPECT_FALSE(kq::time(uint32{0}).is_valid);
    // Under tt_unix two words are seconds and microseconds: 250000 us adds .250; the same words
    // under tt_filetime are invalid.
    const uint32 timeval[2] = {1700000000, 250000};
    EXPECT_EQ(utc_text(kq::time(timeval, kq::tt_unix)), "2023-11-14 22:13:20.250");
    EXPECT_FALSE(kq::time(timeval, kq::tt_filetime).is_valid);
    // 0x80000000 read as a signed second count lies before 1970, so the time is invalid and
    // unix_seconds stays 0.
    const uint32 negative[2] = {0x80000000, 0};
    const kq::time before(negative, kq::tt_unix);
    EXPECT_FALSE(before.is_valid);
    EXPECT_EQ(before.unix_seconds, 0);
}

TEST(CalendarForms, CounterReadings) {
    const scoped_tz tz("UTC0");
    const uint64 base = 133497867070000000;  // 10:05:07
    // Arguments are base FILETIME, start count, current count, rate and kind: tt_qpc adds (current
    // - start) / rate seconds, here 5; tt_counter_us takes the rate per microsecond, 15000000 / 3
    // = 5000000 us.
    const kq::time qpc(base, 1000, 1000 + 5 * 10000000ULL, 10000000, kq::tt_qpc);
    EXPECT_EQ(utc_text(qpc), "2024-01-15 10:05:12.000");
    const kq::time per_us(base, 0, 5000000ULL * 3, 3, kq::tt_counter_us);
    EXPECT_EQ(utc_text(per_us), "2024-01-15 10:05:12.000");
    EXPECT_FALSE(kq::time(base, 0, 1000, 0, kq::tt_qpc).is_valid);   // no rate
    EXPECT_FALSE(kq::time(base, 0, ~0ULL, 1, kq::tt_qpc).is_valid);  // beyond the range
}

// ---------------------------------------------------------------- guessing

TEST(Guess, FromDoubleTriesKindsInBitOrder) {
    const scoped_tz tz("UTC0");
    kq::time t;
    uint32 kind = 0;
    // Set mask bits are candidate kinds tried from the lowest up; the first whose moment falls
    // between the two years is kept and its bit written to kind. When none fits, kind holds the
    // last bit tried; a zero mask leaves kind untouched.
    ASSERT_TRUE(t.guess_from_double(kind, 2030, 2010, 727009077.5, 0x40008));
    EXPECT_EQ(kind, 0x40000u);
    EXPECT_EQ(utc_text(t), "2024-01-15 10:57:57.500");
    ASSERT_TRUE(t.guess_from_double(kind, 2030, 2010, 1705316277.0, 0x40008));
    EXPECT_EQ(kind, 8u);
    EXPECT_FALSE(t.guess_from_double(kind, 2030, 2010, 5.0, 0x40008));
    EXPECT_EQ(kind, 0x40000u);
    EXPECT_FALSE(t.is_valid);
    kind = 77;
    EXPECT_FALSE(t.guess_from_double(kind, 2030, 2010, 727009077.5, 0));
    EXPECT_EQ(kind, 77u);
    EXPECT_FALSE(t.guess_from_double(kind, 2030, 2010, std::nan(""), 0x40118));
}

TEST(Guess, FromIntegerKeepsTheFirstFittingKind) {
    const scoped_tz tz("UTC0");
    kq::time t;
    uint32 kind = 0;
    // With every bit set, bit 1 already fits the FILETIME value, so the search stops there.
    ASSERT_TRUE(t.guess_from_integer(kind, 2030, 2010, jan15_2024_ft, 0xFFFFFFFF));
    EXPECT_EQ(kind, 1u);
    ASSERT_TRUE(t.guess_from_integer(kind, 2030, 2010, 1705313107, 0x10 | 0x8));
    EXPECT_EQ(kind, 8u);
    // Without bit 8 nothing fits, and kind holds the last bit tried, 0x10.
    EXPECT_FALSE(t.guess_from_integer(kind, 2030, 2010, 1705313107, 0x10));
    EXPECT_EQ(kind, 0x10u);
}

// ---------------------------------------------------------------- field specs

TEST(FieldSpec, FlagsChooseTheKind) {
    const scoped_tz tz("UTC0");
    namespace ff = output_field_flags;
    output_field_spec spec;
    spec.m_flags = ff::time_filetime;
    // Flags are used only once the spec is marked valid.
    EXPECT_FALSE(kq::time(uint64{jan15_2024_ft}, spec, false).is_valid);  // not interpreted
    spec.m_valid = true;
    EXPECT_EQ(kq::time(uint64{jan15_2024_ft}, spec, false).filetime, jan15_2024_ft);
    // With two flags set one reading wins: filetime_alt with unix keeps the FILETIME reading,
    // while systemtime with unix gives an invalid time with FILETIME 0.
    spec.m_flags = ff::time_filetime_alt | ff::time_unix;
    EXPECT_EQ(kq::time(uint64{jan15_2024_ft}, spec, false).filetime, jan15_2024_ft);
    spec.m_flags = ff::time_systemtime | ff::time_unix;
    const kq::time systemtime(uint64{1705313107}, spec, false);
    EXPECT_FALSE(systemtime.is_valid);
    EXPECT_EQ(systemtime.filetime, 0);
    spec.m_flags = ff::time_safari;
    // The last argument says the bits hold a double: the same flag reads 727009077.5 bit-cast into
    // the integer, or the integer itself as whole seconds.
    EXPECT_EQ(utc_text(kq::time(std::bit_cast<uint64>(727009077.5), spec, true)),
              "2024-01-15 10:57:57.500");
    EXPECT_EQ(utc_text(kq::time(uint64{727009077}, spec, false)), "2024-01-15 10:57:57.000");
    spec.m_flags = ff::time_hfs_plus;
    EXPECT_EQ(utc_text(kq::time(uint64{3788157907}, spec, false)), "2024-01-15 10:05:07.000");
    spec.m_flags = ff::time_unix;
    EXPECT_EQ(utc_text(kq::time(uint64{1705313107}, spec, false)), "2024-01-15 10:05:07.000");
    spec.m_flags = ff::time_chrome;
    // field_value_to_filetime returns the FILETIME directly; microsecond kinds scale by 10 ticks
    // and add their epoch, and an unknown flag bit gives 0.
    EXPECT_EQ(kq::field_value_to_filetime(13349786707123456, spec, false), 133497867071234560);
    spec.m_flags = ff::time_firefox3;
    EXPECT_EQ(kq::field_value_to_filetime(1705313107123456, spec, false), 133497867071234560);
    spec.m_flags = 1ULL << 56;
    EXPECT_EQ(kq::field_value_to_filetime(1705313107, spec, false), 0);
}

// ---------------------------------------------------------------- arithmetic

TEST(Arithmetic, ActsOnlyOnValidMomentsAndRevalidates) {
    const scoped_tz tz("UTC0");
    kq::time invalid;
    // Each call returns the time so calls chain; on an invalid time they change nothing, so
    // filetime stays 0.
    invalid.add_days(5).add_seconds(3);
    EXPECT_EQ(invalid.filetime, 0);
    kq::time t(uint64{94354848000000000}, kq::tt_filetime);  // 1900-01-01
    ASSERT_TRUE(t.is_valid);
    // Moving a valid moment revalidates it: one day back lands in 1899, which is invalid, yet utc
    // is updated; after that the time no longer moves.
    t.add_days(-1);
    EXPECT_FALSE(t.is_valid);
    EXPECT_EQ(t.utc.year, 1899);
    t.add_days(2);  // stays: only valid moments move
    EXPECT_EQ(t.utc.year, 1899);

    kq::time moment(uint64{jan15_2024_ft}, kq::tt_filetime);
    // The days cancel (+30 - 7 - 23), leaving 2 h 3 min; then 877 ms minus 1 us is 8769990 ticks.
    moment.add_30_days(1).add_weeks(-1).add_hours(2).add_minutes(3).subtract_days(23);
    EXPECT_EQ(utc_text(moment), "2024-01-15 12:08:07.123");
    moment.add_milliseconds(877).add_microseconds(-1);
    EXPECT_EQ(moment.filetime,
              jan15_2024_ft + int64{2} * 36000000000 + int64{3} * 600000000 + 8769990);
    kq::time far(uint64{jan15_2024_ft}, kq::tt_filetime);
    // A step past the FILETIME range is refused whole: is_valid drops and filetime keeps its old
    // value.
    far.add_30_days(std::numeric_limits<int32>::max());  // beyond the FILETIME range
    EXPECT_FALSE(far.is_valid);
    EXPECT_EQ(far.filetime, jan15_2024_ft);

    kq::time a(uint64{jan15_2024_ft}, kq::tt_filetime);
    const kq::time second(uint64{10000000}, kq::tt_filetime);
    // += and -= add and subtract the other time's ticks, and the comparisons follow the FILETIME
    // order.
    a += second;
    EXPECT_EQ(a.filetime, jan15_2024_ft + 10000000);
    a -= second;
    EXPECT_EQ(a.filetime, jan15_2024_ft);
    EXPECT_TRUE(second < a);
    EXPECT_TRUE(second <= a);
    EXPECT_TRUE(a > second);
    EXPECT_TRUE(a >= second);
    EXPECT_TRUE(a != second);
    EXPECT_FALSE(a == second);
}

TEST(Arithmetic, RoundingHasNoCarry) {
    kq::time t;
    // Rounding looks only at the next unit and never carries: 1499 us keeps 1 ms, 1500 gives 2,
    // and 999500 ns rounds 999 us to 1000 without touching milliseconds.
    t.utc.millisecond = 1;
    t.utc.microseconds = 1499;
    EXPECT_EQ(t.milliseconds(true), 1u);
    EXPECT_EQ(t.milliseconds(false), 1u);
    t.utc.microseconds = 1500;
    EXPECT_EQ(t.milliseconds(true), 2u);
    t.utc.microseconds = 999;
    t.utc.nanoseconds = 999500;
    EXPECT_EQ(t.microseconds(true), 1000);
    EXPECT_EQ(t.microseconds(false), 999);
}

TEST(Records, Record16TakesAValidFiletime) {
    const scoped_tz tz("UTC0");
    // Bytes 0 to 7 hold two little-endian int32 values, 7 and 0xFFFFFFFE (-2), and bytes 8 to 15
    // the FILETIME, little-endian.
    std::array<uint8, 16> record{7, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF};
    for (std::size_t i = 0; i < 8; ++i) {
        record.at(8 + i) = static_cast<uint8>(static_cast<uint64>(jan15_2024_ft) >> (8 * i));
    }
    uint64 ft = 0;
    int32 first = 0;
    int32 second = 0;
    ASSERT_TRUE(kq::record16_to_filetime(ft, first, second, record));
    EXPECT_EQ(ft, static_cast<uint64>(jan15_2024_ft));
    EXPECT_EQ(first, 7);
    EXPECT_EQ(second, -2);
    // A zero FILETIME is refused, and ft and first are reset to 0 even though byte 0 is 9.
    record.fill(0);
    record.at(0) = 9;
    EXPECT_FALSE(kq::record16_to_filetime(ft, first, second, record));
    EXPECT_EQ(ft, 0u);
    EXPECT_EQ(first, 0);
}

}  // namespace

}  // namespace kq_time_test
