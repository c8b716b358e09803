/*
 * Tests conversions between NTP stamps and FILETIME or systemtime values, comparisons and
 * arithmetic on stamps, and helpers that read and write the low bytes of the fraction. Stamps are
 * kept in network byte order, so the tests either convert them with ntp_to_host or inspect their
 * bytes in memory with memory_of. Failing conversions are expected to return false and zero their
 * output. Value-returning forms return a zero stamp instead.
 */
#include "time/ntp_time.h"

#include <gtest/gtest.h>

#include <cstring>

namespace ntp_time_test {

namespace {

// NTP seconds count from this tick.
constexpr int64 ntp_epoch_ticks = 94354848000000000;  // 1900-01-01
constexpr int64 y2000_ticks = 125911584000000000;     // 2000-01-01
constexpr uint32 y2000_ntp_seconds = 0xBC17C200;

// Copies a word's bytes in memory order, so a test can check network order on any host.
std::array<uint8, 4> memory_of(uint32 word) {
    std::array<uint8, 4> bytes{};
    std::memcpy(bytes.data(), &word, bytes.size());
    return bytes;
}

// A stamp built from host-order words, stored the way the wire holds it.
kq::ntp_time stamp_of(uint32 seconds, uint32 fraction) {
    kq::ntp_time host;
    host.seconds = seconds;
    host.fraction = fraction;
    return kq::ntp_to_host(host);  // the swap is its own inverse
}

TEST(FiletimeToNtp, KeepsTwentyEightFractionBitsInNetworkOrder) {
    kq::ntp_time out;
    // 5,000,000 ticks is 0.5 s, so the fraction is 2^31 and its first stored byte is 0x80.
    ASSERT_TRUE(kq::filetime_to_ntp(ntp_epoch_ticks + 5000000, out));
    EXPECT_EQ(kq::ntp_to_host(out).seconds, 0U);
    EXPECT_EQ(kq::ntp_to_host(out).fraction, 0x80000000U);
    EXPECT_EQ(memory_of(out.fraction), (std::array<uint8, 4>{0x80, 0, 0, 0}));
    // 10,000 ticks is 1 ms, and 2^32 / 1000 is 4,294,967.3 or 0x418937. Only the top 28 fraction
    // bits are kept, so the low four bits drop, giving 0x418930.
    ASSERT_TRUE(kq::filetime_to_ntp(ntp_epoch_ticks + 10000, out));
    EXPECT_EQ(kq::ntp_to_host(out).fraction, 0x00418930U);
    const kq::ntp_time y2000 = kq::filetime_to_ntp(y2000_ticks);
    EXPECT_EQ(memory_of(y2000.seconds), (std::array<uint8, 4>{0xBC, 0x17, 0xC2, 0x00}));
    // 2^32 seconds after 1900 the field wraps into the next era, as on the wire.
    ASSERT_TRUE(kq::filetime_to_ntp(ntp_epoch_ticks + 42949672960000000, out));
    EXPECT_EQ(kq::ntp_to_host(out).seconds, 0U);
}

TEST(FiletimeToNtp, RefusesMomentsBefore1900AndNullPairs) {
    // out starts nonzero, so the refusal is shown to zero both words.
    kq::ntp_time out = stamp_of(1, 1);
    EXPECT_FALSE(kq::filetime_to_ntp(ntp_epoch_ticks - 1, out));
    EXPECT_EQ(out.seconds, 0U);
    EXPECT_EQ(out.fraction, 0U);
    EXPECT_FALSE(kq::filetime_to_ntp(-1, out));
    // A null filetime_pair pointer is refused.
    EXPECT_FALSE(kq::filetime_to_ntp(static_cast<const kq::filetime_pair*>(nullptr), out));
    // The pair takes the low 32 bits first, then the high 32 bits.
    const kq::filetime_pair pair(static_cast<uint32>(y2000_ticks & 0xFFFFFFFF),
                                 static_cast<uint32>(y2000_ticks >> 32));
    EXPECT_EQ(kq::ntp_to_host(kq::filetime_to_ntp(&pair)).seconds, y2000_ntp_seconds);
    // Five ticks after 1601 is before 1900.
    EXPECT_EQ(kq::filetime_to_ntp(int64{5}).seconds, 0U);  // value form: zero on failure
}

TEST(NtpToFiletime, KeepsTheFractionBelowOneTick) {
    int64 filetime = 0;
    int64 seconds_filetime = 0;
    double fraction_ticks = 0.0;
    // The fraction is one unit above a half second; that 2^-32 s is about 0.0023 ticks, below one
    // tick.
    const kq::ntp_time stamp = stamp_of(y2000_ntp_seconds, 0x80000001);
    // ntp_to_filetime gives the whole ticks, the ticks of the whole seconds alone, and the exact
    // fraction in ticks as a double.
    EXPECT_TRUE(kq::ntp_to_filetime(stamp, filetime, seconds_filetime, fraction_ticks));
    EXPECT_EQ(seconds_filetime, y2000_ticks);
    EXPECT_EQ(filetime, y2000_ticks + 5000000);
    EXPECT_GT(fraction_ticks, 5000000.0);
    EXPECT_LT(fraction_ticks, 5000000.01);
    // systemtime_ex carries a nanosecond field beside the millisecond.
    kq::systemtime_ex ex;
    ASSERT_TRUE(kq::ntp_to_systemtime_ex(stamp, ex));
    EXPECT_EQ(ex.year, 2000);
    EXPECT_EQ(ex.millisecond, 500);
    EXPECT_EQ(ex.nanoseconds, 500000000);
    EXPECT_TRUE(kq::ntp_value_to_filetime(stamp, filetime));
    EXPECT_EQ(filetime, y2000_ticks + 5000000);
    // A zero stamp is refused and sets filetime to 0.
    EXPECT_FALSE(kq::ntp_value_to_filetime(kq::ntp_time(), filetime));
    EXPECT_EQ(filetime, 0);
}

TEST(SystemtimeToNtp, ConvertsUtcFieldsAndGivesZeroBefore1900) {
    // The arguments run second, minute, hour, day, zero-based month and years since 1900, so this
    // is 2000-01-01 00:00:00.
    kq::_windows_systemtime st(0, 0, 0, 1, 0, 100);
    st.millisecond = 500;
    kq::ntp_time out;
    ASSERT_TRUE(kq::try_systemtime_to_ntp(st, out));
    EXPECT_EQ(kq::ntp_to_host(out).seconds, y2000_ntp_seconds);
    EXPECT_EQ(kq::ntp_to_host(out).fraction, 0x80000000U);
    const kq::_windows_systemtime old(59, 59, 23, 31, 11, -1);  // 1899-12-31 23:59:59
    EXPECT_FALSE(kq::try_systemtime_to_ntp(old, out));
    // For the same pre-1900 time, the value form gives a zero stamp and the out form zeroes its
    // target.
    const kq::ntp_time zero = kq::systemtime_to_ntp(old);
    EXPECT_EQ(zero.seconds, 0U);
    out = stamp_of(3, 3);
    kq::systemtime_to_ntp(old, out);
    EXPECT_EQ(out.seconds, 0U);
    EXPECT_EQ(out.fraction, 0U);
}

TEST(NtpArithmetic, ComparesSubtractsAndMeasures) {
    const kq::ntp_time a = stamp_of(10, 0x80000000);
    const kq::ntp_time b = stamp_of(12, 0);
    // ntp_seconds_between gives the absolute distance, 1.5 s in either order.
    EXPECT_DOUBLE_EQ(kq::ntp_seconds_between(a, b), 1.5);
    EXPECT_DOUBLE_EQ(kq::ntp_seconds_between(b, a), 1.5);
    // ntp_less compares the seconds first, then the fraction, and is strict.
    EXPECT_TRUE(kq::ntp_less(a, b));
    EXPECT_FALSE(kq::ntp_less(b, a));
    EXPECT_TRUE(kq::ntp_less(stamp_of(10, 1), stamp_of(10, 2)));
    EXPECT_FALSE(kq::ntp_less(a, a));
    kq::ntp_time c = stamp_of(10, 0x80000000);
    // ntp_subtract_seconds changes c in place and returns it, so the second call starts from 6. 6
    // - 7 stops at 0 instead of wrapping, and the fraction is left as it was.
    EXPECT_EQ(kq::ntp_to_host(kq::ntp_subtract_seconds(c, 4)).seconds, 6U);
    EXPECT_EQ(kq::ntp_to_host(kq::ntp_subtract_seconds(c, 7)).seconds, 0U);
    EXPECT_EQ(kq::ntp_to_host(c).fraction, 0x80000000U);
}

TEST(NtpArithmetic, DividesWithCarryAndRefusesZero) {
    // The remainder of the seconds carries into the fraction: 3 / 2 is 1 s plus 2^31.
    const kq::ntp_time half = kq::ntp_to_host(kq::ntp_divide(stamp_of(3, 0), 2));
    EXPECT_EQ(half.seconds, 1U);
    EXPECT_EQ(half.fraction, 0x80000000U);
    // 0xFFFFFFFF.FFFFFFFF / 3 is 0x55555555 in each word.
    const kq::ntp_time big = kq::ntp_to_host(kq::ntp_divide(stamp_of(0xFFFFFFFF, 0xFFFFFFFF), 3));
    EXPECT_EQ(big.seconds, 0x55555555U);
    EXPECT_EQ(big.fraction, 0x55555555U);
    // Division by zero gives a zero stamp.
    const kq::ntp_time by_zero = kq::ntp_divide(stamp_of(3, 7), 0);
    EXPECT_EQ(by_zero.seconds, 0U);
    EXPECT_EQ(by_zero.fraction, 0U);
    kq::signed_ntp_time span(stamp_of(3, 0));
    span.negative = true;
    // The signed form divides the magnitude and keeps the sign; dividing by zero gives a
    // nonnegative zero.
    const kq::signed_ntp_time divided = kq::signed_ntp_divide(span, 2);
    EXPECT_TRUE(divided.negative);
    // signed_ntp_to_host converts the value words and keeps the negative flag.
    EXPECT_EQ(kq::signed_ntp_to_host(divided).value.seconds, 1U);
    EXPECT_TRUE(kq::signed_ntp_to_host(divided).negative);
    const kq::signed_ntp_time none = kq::signed_ntp_divide(span, 0);
    EXPECT_FALSE(none.negative);
    EXPECT_EQ(none.value.seconds, 0U);
}

TEST(NtpArithmetic, OrdersSignedSpans) {
    kq::signed_ntp_time minus_two(stamp_of(2, 0));
    minus_two.negative = true;
    kq::signed_ntp_time minus_one(stamp_of(1, 0));
    minus_one.negative = true;
    const kq::signed_ntp_time plus_one(stamp_of(1, 0));
    const kq::signed_ntp_time plus_two(stamp_of(2, 0));
    // A negative span orders below a positive one, and among negatives the larger magnitude is the
    // lesser.
    EXPECT_TRUE(kq::signed_ntp_less(minus_two, minus_one));
    EXPECT_FALSE(kq::signed_ntp_less(minus_one, minus_two));
    EXPECT_TRUE(kq::signed_ntp_less(minus_one, plus_one));
    EXPECT_FALSE(kq::signed_ntp_less(plus_one, minus_two));
    EXPECT_TRUE(kq::signed_ntp_less(plus_one, plus_two));
    EXPECT_FALSE(kq::signed_ntp_less(plus_two, plus_one));
}

TEST(NtpFillBytes, ReadsAndSplitsTheLowBytesOfTheFraction) {
    const kq::ntp_time s = stamp_of(0, 0x11223344);
    // ntp_fill_value returns the low n bytes of the fraction, here 0x3344. With its flag off they
    // move to the top of the word; with it on they stay low and byte-reversed. An n of 0 returns
    // the whole fraction.
    EXPECT_EQ(kq::ntp_fill_value(s, 2, false), 0x33440000U);
    EXPECT_EQ(kq::ntp_fill_value(s, 2, true), 0x00004433U);
    EXPECT_EQ(kq::ntp_fill_value(s, 0, false), 0x11223344U);
    uint32 top = 0;
    uint32 fill = 7;
    // ntp_split_fraction puts the leading bytes in top and the remaining ones in fill, starting at
    // its first memory byte. A count past 4 keeps the whole fraction in top and clears fill.
    kq::ntp_split_fraction(s, top, fill, 1);
    EXPECT_EQ(top, 0x11U);
    EXPECT_EQ(memory_of(fill), (std::array<uint8, 4>{0x22, 0x33, 0x44, 0}));
    kq::ntp_split_fraction(s, top, fill, 2);
    EXPECT_EQ(top, 0x11220000U);
    EXPECT_EQ(memory_of(fill), (std::array<uint8, 4>{0x33, 0x44, 0, 0}));
    kq::ntp_split_fraction(s, top, fill, 3);
    EXPECT_EQ(top, 0x11223300U);
    EXPECT_EQ(memory_of(fill), (std::array<uint8, 4>{0x44, 0, 0, 0}));
    kq::ntp_split_fraction(s, top, fill, 9);
    EXPECT_EQ(top, s.fraction);
    EXPECT_EQ(fill, 0U);
    byte_array out;
    // ntp_append_fill_bytes appends the low n bytes in stored order; with 4, the whole fraction
    // follows what was already there.
    kq::ntp_append_fill_bytes(s, out, 2);
    EXPECT_EQ(out, (byte_array{0x33, 0x44}));
    kq::ntp_append_fill_bytes(s, out, 4);
    EXPECT_EQ(out, (byte_array{0x33, 0x44, 0x11, 0x22, 0x33, 0x44}));
    out.clear();
    // append_low_bytes keeps the last n bytes of the word it is given.
    kq::append_low_bytes({1, 2, 3, 4}, out, 1);
    EXPECT_EQ(out, (byte_array{4}));
}

TEST(NtpFillBytes, WritesTheLowBytesOfTheFraction) {
    kq::ntp_time s = stamp_of(0, 0x11223344);
    const byte_array two = {0xAA, 0xBB};
    // The two source bytes replace the low two bytes of the fraction, so 0x11223344 becomes
    // 0x1122AABB.
    kq::ntp_copy_fill_bytes(s, two, 2);
    EXPECT_EQ(kq::ntp_to_host(s).fraction, 0x1122AABBU);
    kq::ntp_copy_fill_bytes(s, two, 3);  // too few source bytes: nothing changes
    EXPECT_EQ(kq::ntp_to_host(s).fraction, 0x1122AABBU);
    std::array<uint8, 4> word = {1, 2, 3, 4};
    kq::copy_low_bytes(word, two, 0);  // n outside 1 to 4 counts as 1
    EXPECT_EQ(word, (std::array<uint8, 4>{1, 2, 3, 0xAA}));

    uint32 x = 0;
    const std::array<uint8, 4> x_memory = {0xA1, 0xB2, 0xC3, 0xD4};
    std::memcpy(&x, x_memory.data(), x_memory.size());
    s = stamp_of(0, 0x11223344);
    // With the flag off, x's first memory byte 0xA1 fills the low byte. With the flag on and n =
    // 4, the host value replaces the whole fraction.
    kq::ntp_set_fill_bytes(s, x, 1, false);
    EXPECT_EQ(kq::ntp_to_host(s).fraction, 0x112233A1U);
    kq::ntp_set_fill_bytes(s, 0x01020304, 4, true);
    EXPECT_EQ(kq::ntp_to_host(s).fraction, 0x01020304U);

    s = stamp_of(0, 0x11223344);
    // ntp_set sets the seconds and fills the low two fraction bytes from x's first two memory
    // bytes.
    kq::ntp_set(s, 100, x, 2, true);
    EXPECT_EQ(kq::ntp_to_host(s).seconds, 100U);
    EXPECT_EQ(kq::ntp_to_host(s).fraction, 0x1122A1B2U);
    kq::ntp_set(s, 5, x, 0, true);  // significant outside 1 to 4: all four kept
    EXPECT_EQ(kq::ntp_to_host(s).fraction, 0x1122A1B2U);
}

TEST(NtpFillBytes, SetsFractionsFromDecimalUnits) {
    kq::ntp_time s;
    // Decimal units scale to 2^32 per second: 500 ms is 2^31, 250,000 µs is 2^30 and 125,000,000
    // ns is 2^29. The last argument's first memory byte, 0xEE, lands in the bottom byte.
    kq::ntp_set_fraction_ms(s, 500, 0);
    EXPECT_EQ(kq::ntp_to_host(s).fraction, 0x80000000U);
    kq::ntp_set_fraction_us(s, 250000, 0);
    EXPECT_EQ(kq::ntp_to_host(s).fraction, 0x40000000U);
    uint32 fill = 0;
    const std::array<uint8, 4> fill_memory = {0xEE, 0, 0, 0};
    std::memcpy(&fill, fill_memory.data(), fill_memory.size());
    kq::ntp_set_fraction_ns(s, 125000000, fill);
    EXPECT_EQ(kq::ntp_to_host(s).fraction, 0x200000EEU);
    // Whole seconds in the value are dropped, not multiplied past 32 bits.
    kq::ntp_set_fraction_ms(s, 1500, 0);
    EXPECT_EQ(kq::ntp_to_host(s).fraction, 0x80000000U);
    kq::ntp_time sum = stamp_of(0, 0xFFFFFFFF);
    // Adding 2 to 0xFFFFFFFF wraps the fraction to 1; the flag marks the addend as given in host
    // order.
    kq::ntp_add_fraction(sum, 2, true);
    EXPECT_EQ(kq::ntp_to_host(sum).fraction, 1U);
    kq::ntp_add_fraction(sum, stamp_of(0, 0x10).fraction, false);  // x in network order
    EXPECT_EQ(kq::ntp_to_host(sum).fraction, 0x11U);
}

}  // namespace

}  // namespace ntp_time_test
