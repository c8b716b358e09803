/*
 * Checks conversions between FILETIME ticks (100 ns since 1601) and other time scales: Unix
 * seconds, Chrome and Firefox 3 microseconds, VHD seconds, .NET ticks, snowflake identifiers,
 * Safari seconds or nanoseconds, and version-1 GUID timestamps. The converters return bool and
 * write an out parameter. Where the tests check a refusal, the out value stays as it was, except
 * in the GUID reader, which clears its outputs. Division into coarser units before 1970 rounds
 * toward negative infinity, and a multiplication that would leave int64 is either refused or
 * clamped.
 */
#include "time/time_conversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "time/time_epochs.h"

namespace time_conversions_test {

namespace {

// The FILETIME of 1970-01-01, the Unix epoch.
constexpr int64 unix_epoch = 116444736000000000;
constexpr int64 jan15_2024_ft = 133497867071234567;  // 2024-01-15 10:05:07.1234567 UTC

TEST(UnixConversions, CountBackwardBefore1970) {
    int64 out = 0;
    ASSERT_TRUE(kq::filetime_to_unix(94354848000000000, out));  // 1900-01-01
    EXPECT_EQ(out, -2208988800);
    // Half a second before 1970 gives -1, not 0, because the division floors instead of truncating
    // toward zero.
    ASSERT_TRUE(kq::filetime_to_unix(unix_epoch - 5000000, out));  // 1969-12-31 23:59:59.5
    EXPECT_EQ(out, -1);
    ASSERT_TRUE(kq::filetime_to_unix(jan15_2024_ft, out));
    EXPECT_EQ(out, 1705313107);
    out = 42;
    // A negative FILETIME is refused, and out keeps 42.
    EXPECT_FALSE(kq::filetime_to_unix(-1, out));
    EXPECT_EQ(out, 42);
    ASSERT_TRUE(kq::unix_to_filetime(1705313107, out));
    // Going back from seconds loses the digits below a second: 133497867071234567 becomes
    // 133497867070000000.
    EXPECT_EQ(out, 133497867070000000);
    ASSERT_TRUE(kq::unix_to_filetime(-1, out));
    EXPECT_EQ(out, unix_epoch - 10000000);
    // This many seconds times 10^7 would overflow int64, so the call refuses.
    EXPECT_FALSE(kq::unix_to_filetime(std::numeric_limits<int64>::max() / 1000, out));
}

TEST(UnixConversions, FiletimePairs) {
    kq::filetime_pair pair;
    ASSERT_TRUE(kq::unix_to_filetime_pair(1705313107, pair));
    // low and high are the lower and upper 32-bit halves of the 64-bit FILETIME.
    EXPECT_EQ(pair.low, static_cast<uint32>(133497867070000000));
    EXPECT_EQ(pair.high, static_cast<uint32>(133497867070000000 >> 32));
    ASSERT_TRUE(kq::value_to_filetime_pair(pair, jan15_2024_ft, kq::tt_filetime));
    EXPECT_EQ(pair.low, static_cast<uint32>(jan15_2024_ft));
    ASSERT_TRUE(kq::value_to_filetime_pair(pair, 1, kq::tt_unix));
    EXPECT_EQ(pair.low, static_cast<uint32>(unix_epoch + 10000000));
    const kq::filetime_pair before = pair;
    // value_to_filetime_pair does not accept Chrome values. That refusal and the unix overflow
    // below both leave the pair unchanged.
    EXPECT_FALSE(kq::value_to_filetime_pair(pair, 5, kq::tt_chrome));
    EXPECT_FALSE(kq::value_to_filetime_pair(pair, ~uint64{0} >> 1, kq::tt_unix));
    EXPECT_EQ(pair.low, before.low);
    EXPECT_EQ(pair.high, before.high);
    EXPECT_STREQ(kq::type_time_name(kq::tt_unix_ms), "unix millisec time");
    EXPECT_STREQ(kq::type_time_name(kq::tt_systemtime_local), "system time");
    EXPECT_STREQ(kq::type_time_name(kq::tt_none), "");
}

TEST(BrowserConversions, ChromeAndFirefox) {
    int64 out = 0;
    ASSERT_TRUE(kq::chrome_to_filetime(13349786707123456, out));
    // Chrome counts microseconds from 1601, so the conversion multiplies by 10. The reverse
    // conversion drops the last tick digit.
    EXPECT_EQ(out, 133497867071234560);
    EXPECT_EQ(kq::filetime_to_chrome(jan15_2024_ft), 13349786707123456u);
    ASSERT_TRUE(kq::chrome_to_unix(13349786707123456, out));
    EXPECT_EQ(out, 1705313107);
    // UINT64_MAX / 5 times 10 exceeds 64 bits, so the call refuses.
    EXPECT_FALSE(kq::chrome_to_filetime(std::numeric_limits<uint64>::max() / 5, out));
    // Firefox 3 counts microseconds from 1970. -1.5 s lands 15000000 ticks before the Unix epoch
    // and floors to -2 in seconds.
    ASSERT_TRUE(kq::firefox3_to_filetime(-1500000, out));
    EXPECT_EQ(out, unix_epoch - 15000000);
    ASSERT_TRUE(kq::firefox3_to_unix(-1500000, out));
    EXPECT_EQ(out, -2);
    ASSERT_TRUE(kq::firefox3_to_unix(1705313107123456, out));
    EXPECT_EQ(out, 1705313107);
    EXPECT_FALSE(kq::firefox3_to_unix(std::numeric_limits<int64>::min(), out));
}

TEST(OtherEpochs, VhdDotnetSnowflakeSafari) {
    int64 out = 0;
    ASSERT_TRUE(kq::vhd_to_filetime(0, out));
    // A VHD value of zero maps to this FILETIME, and seven VHD seconds lie 70000000 ticks past it.
    EXPECT_EQ(out, 125912196000000000);
    EXPECT_EQ(kq::filetime_to_vhd(125912196000000000 + 70000000), 7u);
    ASSERT_TRUE(kq::dotnet_ticks_to_filetime(638409099071234567, out));
    EXPECT_EQ(out, jan15_2024_ft);
    // One tick before the .NET tick count of 1601 would give a negative FILETIME, so the call
    // refuses.
    EXPECT_FALSE(kq::dotnet_ticks_to_filetime(504911231999999999, out));
    EXPECT_FALSE(kq::dotnet_ticks_to_filetime(std::numeric_limits<uint64>::max(), out));
    // The snowflake milliseconds sit above bit 22 and the low 22 bits are dropped, so 1000 ms adds
    // exactly 10000000 ticks.
    ASSERT_TRUE(kq::snowflake_to_filetime(int64{1000} << 22 | 0x3FFFFF, out));
    EXPECT_EQ(out, 130645440000000000 + 10000000);
    ASSERT_TRUE(kq::snowflake_to_filetime(-(int64{1000} << 22), out));  // shifts arithmetically
    EXPECT_EQ(out, 130645440000000000 - 10000000);
    EXPECT_EQ(kq::filetime_to_snowflake_ms(130645440000000000 + 10000000), 1000u);
    ASSERT_TRUE(kq::safari_to_unix(0, out));
    EXPECT_EQ(out, 978307200);
    // A value this large is read as nanoseconds, not seconds.
    ASSERT_TRUE(kq::safari_to_unix(727009077500000000, out));  // nanoseconds
    EXPECT_EQ(out, 1705316277);
    ASSERT_TRUE(kq::safari_to_filetime(uint64{727009077}, out));
    EXPECT_EQ(out, 133497898770000000);
    // Nanoseconds are divided by 100 and truncated, so ...500000123 becomes ...5000001 ticks.
    ASSERT_TRUE(kq::safari_to_filetime(uint64{727009077500000123}, out));
    EXPECT_EQ(out, 133497898775000001);
    ASSERT_TRUE(kq::safari_to_filetime(727009077.5, out));
    EXPECT_EQ(out, 133497898775000000);
    // The fraction .9 is dropped, not rounded.
    ASSERT_TRUE(kq::safari_double_to_unix(727009077.9, out));
    EXPECT_EQ(out, 1705316277);
    // NaN, the infinities and second counts too large for FILETIME are all refused.
    EXPECT_FALSE(kq::safari_to_filetime(std::nan(""), out));
    EXPECT_FALSE(kq::safari_to_filetime(std::numeric_limits<double>::infinity(), out));
    EXPECT_FALSE(kq::safari_to_filetime(1e18, out));
    EXPECT_FALSE(kq::safari_double_to_unix(-std::numeric_limits<double>::infinity(), out));
}

TEST(TickUnits, DivideAndSaturate) {
    // The division truncates: 2.5 s gives 2, and 2.5 ms gives 2.
    EXPECT_EQ(kq::ticks_to_seconds(25000000), 2u);
    EXPECT_EQ(kq::ticks_to_milliseconds(25000), 2u);
    EXPECT_EQ(kq::seconds_to_ticks(-3), -30000000);
    EXPECT_EQ(kq::milliseconds_to_ticks(3), 30000);
    // Multiplications that overflow clamp to the int64 limits instead of wrapping.
    EXPECT_EQ(kq::seconds_to_ticks(std::numeric_limits<int64>::max()),
              std::numeric_limits<int64>::max());
    EXPECT_EQ(kq::milliseconds_to_ticks(std::numeric_limits<int64>::min()),
              std::numeric_limits<int64>::min());
}

// A version-1 GUID of 2024-01-15 10:05:07.1234567 UTC, clock sequence 0x0123 (variant bits
// 10), node 01-02-03-04-05-06.
std::array<uint8, 16> v1_guid() {
    // Bytes 0-7 hold time_low, time_mid and time_hi_and_version, low byte first. The high nibble
    // of byte 7, here 1, is the version. Bytes 8-9 hold the variant bits and the clock sequence.
    return {0x07, 0x62, 0x50, 0x8f, 0x8d, 0xb3, 0xee, 0x11,
            0x81, 0x23, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
}

TEST(GuidTimestamp, VersionOneConverts) {
    int64 ft = 0;
    uint16 sequence = 0;
    byte_array node;
    // The 60-bit timestamp counts 100 ns from 1582-10-15, and the FILETIME is that count minus the
    // offset of 1601. The sequence drops the two variant bits (0x8123 & 0x3FFF = 0x0123), and node
    // is the last six bytes.
    ASSERT_TRUE(kq::guid_to_filetime(ft, sequence, node, v1_guid()));
    EXPECT_EQ(ft, jan15_2024_ft);
    EXPECT_EQ(sequence, 0x0123);
    EXPECT_EQ(node, (byte_array{1, 2, 3, 4, 5, 6}));

    auto random = v1_guid();
    random.at(7) = 0x41;  // version 4
    // Any version other than 1 fails and clears ft, sequence and node.
    EXPECT_FALSE(kq::guid_to_filetime(ft, sequence, node, random));
    EXPECT_EQ(ft, 0);
    EXPECT_EQ(sequence, 0);
    EXPECT_TRUE(node.empty());

    // The 60-bit timestamp of 1601-01-01 exactly.
    const std::array<uint8, 16> start{0x00, 0xC0, 0x42, 0x3E, 0xF3, 0x6B, 0x14, 0x10};
    ASSERT_TRUE(kq::guid_to_filetime(ft, sequence, node, start));
    EXPECT_EQ(ft, 0);
    auto before = start;
    before.at(0) = 0xFF;
    before.at(1) = 0xBF;
    // A timestamp below the 1601 point would give a negative FILETIME, so the call fails.
    EXPECT_FALSE(kq::guid_to_filetime(ft, sequence, node, before));
}

TEST(GuidTimestamp, BufferFormFindsTheGuidAndStaysInside) {
    int64 ft = 0;
    uint16 sequence = 0;
    byte_array node;
    const auto guid = v1_guid();
    byte_array braced;
    braced.reserve(1 + guid.size());  // no growth inside insert: GCC 12 -Warray-bounds alarm
    braced.push_back('{');
    braced.insert(braced.end(), guid.begin(), guid.end());
    // A '{' at the offset is stepped over before the 16 GUID bytes are read.
    ASSERT_TRUE(kq::guid_to_filetime(ft, sequence, node, braced, 0));
    EXPECT_EQ(ft, jan15_2024_ft);
    byte_array padded;
    padded.reserve(4 + guid.size());
    padded.assign(4, 0xAA);
    padded.insert(padded.end(), guid.begin(), guid.end());
    ASSERT_TRUE(kq::guid_to_filetime(ft, sequence, node, padded, 4));
    EXPECT_EQ(ft, jan15_2024_ft);
    // The call fails when fewer than 16 bytes remain after the offset, when the offset is past the
    // end, or when the buffer is shorter than a GUID.
    EXPECT_FALSE(kq::guid_to_filetime(ft, sequence, node, padded, 5));  // 15 bytes left
    EXPECT_FALSE(kq::guid_to_filetime(ft, sequence, node, padded, 0xFFFFFFF0));
    EXPECT_FALSE(kq::guid_to_filetime(ft, sequence, node, byte_array(7, 0x11), 0));
    const byte_array exact(guid.begin(), guid.end());
    ASSERT_TRUE(kq::guid_to_filetime(ft, sequence, node, exact, 0));
    for (std::size_t cut = 0; cut < exact.size(); ++cut) {
        const byte_array shorter(exact.begin(), exact.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_FALSE(kq::guid_to_filetime(ft, sequence, node, shorter, 0)) << cut;
    }
}

}  // namespace

}  // namespace time_conversions_test
