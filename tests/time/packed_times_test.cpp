/*
 * Packs up to eight 64-bit times into one group and decodes them again, and pins down the byte
 * layout. Byte 0 holds the count minus one in bits 0-2, the base index in bits 3-5 and a
 * milliseconds flag in bit 6. Bytes 1-7 and the low nibble of byte 8 hold the 60-bit base, bits
 * 4-6 of byte 8 hold the width minus one, and each other time follows as one distance below the
 * base. pack_time_set appends the group and returns its size, or returns 0 and appends nothing.
 * decode_packed_times replaces its output and returns the bytes consumed, or 0 on short or null
 * input.
 */
#include "time/packed_times.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace packed_times_test {

namespace {

// The six ArrivalTimes of the real database's notifications (Order 1 to 6); the last is the
// largest and so the base.
const std::vector<uint64> arrival_times = {
    132521874959025799, 132521874975745484, 132521874989808470,
    132521875017307381, 132521875029962252, 132521875099520261,
};

// The base 1000 is the largest time and sits at index 0, so byte 0 is 0x01 for two times. The one
// distance, 1000 - 900 = 100 (0x64), fits one byte, which gives 9 + 1 = 10 bytes.
TEST(PackTimeSet, TwoTimesInTicks) {
    byte_array out = {0xAA};  // the group is appended
    EXPECT_EQ(kq::pack_time_set({1000, 900}, out, false), 10);
    // Byte 8 is zero here: a width field of 0 means one byte, and the base has no bits from 56 up.
    EXPECT_EQ(out, (byte_array{0xAA, 0x01, 0xe8, 0x03, 0, 0, 0, 0, 0, 0, 0x64}));
}

// Each refusal holds in both units and leaves the buffer exactly as it was.
TEST(PackTimeSet, RefusesWithoutAppending) {
    const std::vector<std::vector<uint64>> refused = {
        {},
        {1, 2, 3, 4, 5, 6, 7, 8, 9},
        {1ULL << 60, 5},                        // the base does not fit 60 bits
        {UINT64_MAX, static_cast<uint64>(-5)},  // every time negative: a negative base
        {5, static_cast<uint64>(-1)},           // a negative time below a positive base
    };
    // The cases are no times, nine times (more than three count bits can hold), a base too wide,
    // and times that read as negative int64 values.
    for (const std::vector<uint64>& times : refused) {
        byte_array out = {0x11};
        EXPECT_EQ(kq::pack_time_set(times, out, false), 0) << times.size();
        EXPECT_EQ(kq::pack_time_set(times, out, true), 0) << times.size();
        EXPECT_EQ(out, byte_array{0x11});
    }
}

TEST(PackTimeSet, RealArrivalTimesInTicksRoundTripExactly) {
    byte_array group;
    // Six times at width 4 take 9 + 5 * 4 = 29 bytes.
    ASSERT_EQ(kq::pack_time_set(arrival_times, group, false), 29);
    ASSERT_EQ(group.size(), 29u);
    EXPECT_EQ(group[0], 0x2D);  // six times, base index 5
    EXPECT_EQ(group[8], 0x31);  // width 4, base bits 56-59 = 1
    // The leftover 42 checks that decoding replaces the output rather than appending to it.
    std::vector<uint64> back = {42};
    EXPECT_EQ(kq::decode_packed_times(group.data(), 29, back), 29u);
    EXPECT_EQ(back, arrival_times);
}

TEST(PackTimeSet, RealArrivalTimesInMillisecondsComeBackWithinOneMillisecond) {
    byte_array group;
    // In milliseconds the distances shrink by 10000 and fit width 2, so the group is 9 + 5 * 2 =
    // 19 bytes. Byte 0 gains bit 6: 0x2D | 0x40 = 0x6D.
    ASSERT_EQ(kq::pack_time_set(arrival_times, group, true), 19);
    EXPECT_EQ(group[0], 0x6D);
    EXPECT_EQ(group[8], 0x11);  // width 2
    std::vector<uint64> back;
    ASSERT_EQ(kq::decode_packed_times(group.data(), 19, back), 19u);
    ASSERT_EQ(back.size(), arrival_times.size());
    // Distances are kept in whole milliseconds, so each time comes back at most one millisecond
    // (10000 ticks) after its original and never before it.
    for (std::size_t i = 0; i < back.size(); ++i) {
        EXPECT_LE(arrival_times[i], back[i]) << i;
        EXPECT_LT(back[i], arrival_times[i] + 10000) << i;
    }
}

// The first byte is the count minus one plus the base index times 8. For {0, 100, 3} the count is
// 3 and the index is 1, so 2 + 8 = 0x0A. For eight rising times, 7 + 7 * 8 = 0x3F.
TEST(PackTimeSet, BaseChoiceAndZeros) {
    const struct {
        std::vector<uint64> times;
        uint8 first_byte;
    } cases[] = {
        {{7, 7}, 0x01},       // first of equal maxima
        {{0, 100, 3}, 0x0A},  // index 1
        {{0, 0, 0}, 0x02},    // all zero: index 0, base 0
        {{12345}, 0x00},      // one time, no distances
        {{1, 2, 3, 4, 5, 6, 7, 8}, 0x3F},
    };
    for (const auto& c : cases) {
        byte_array group;
        const uint16 size = kq::pack_time_set(c.times, group, false);
        // Every distance here fits one byte, so the size is 9 plus one byte per time other than
        // the base.
        ASSERT_EQ(size, 9 + (c.times.size() - 1)) << c.times.size();
        EXPECT_EQ(group[0], c.first_byte);
        std::vector<uint64> back;
        EXPECT_EQ(kq::decode_packed_times(group.data(), size, back), size);
        EXPECT_EQ(back, c.times);
    }
}

// One width threshold: a distance in the chosen unit and the number of bytes it must get.
struct width_case {
    const char* name;
    uint64 delta;
    bool milliseconds;
    std::size_t width;
};

// Widths step through 1, 2, 4, 6 and 8 bytes, using the largest value of each width and the first
// value that needs the next one.
const width_case width_cases[] = {
    {"ff", 0xFF, false, 1},
    {"100", 0x100, false, 2},
    {"ffff", 0xFFFF, false, 2},
    {"10000", 0x10000, false, 4},
    {"below_2_32", (1ULL << 32) - 1, false, 4},
    {"2_32", 1ULL << 32, false, 6},
    {"below_2_48", (1ULL << 48) - 1, false, 6},
    {"2_48", 1ULL << 48, false, 8},
    {"ms_ff", 0xFF, true, 1},
    {"ms_100", 0x100, true, 2},
    {"ms_10000", 0x10000, true, 4},
    {"ms_2_32", 1ULL << 32, true, 6},
};

class PackedWidth : public ::testing::TestWithParam<width_case> {};

TEST_P(PackedWidth, GrowsAtItsThresholdAndRoundTrips) {
    const width_case& c = GetParam();
    // Bit 59 puts part of the base into the nibble in byte 8 while the base still fits in 60 bits.
    const uint64 base = (1ULL << 59) + 0x123456789;
    const uint64 unit = c.milliseconds ? 10000 : 1;
    // A distance and a zero distance: the wide one sets the width of both.
    const std::vector<uint64> times = {base - c.delta * unit, base, base};
    byte_array group;
    const uint16 size = kq::pack_time_set(times, group, c.milliseconds);
    ASSERT_EQ(size, 9 + 2 * c.width);
    // Bits 4-6 of byte 8 hold the width minus one, and the writer leaves bit 7 clear.
    EXPECT_EQ(((group[8] >> 4) & 7) + 1u, c.width);
    EXPECT_EQ(group[8] & 0x80, 0);
    std::vector<uint64> back;
    ASSERT_EQ(kq::decode_packed_times(group.data(), size, back), size);
    EXPECT_EQ(back, times);
}

INSTANTIATE_TEST_SUITE_P(Cases, PackedWidth, ::testing::ValuesIn(width_cases),
                         [](const auto& p) { return std::string(p.param.name); });

// Every prefix shorter than the full group, and a null buffer, decode to nothing and empty an
// output that had values in it.
TEST(DecodePackedTimes, AGroupCutShortGivesNothing) {
    byte_array group;
    ASSERT_EQ(kq::pack_time_set(arrival_times, group, false), 29);
    for (uint32 length = 0; length < 29; ++length) {
        std::vector<uint64> out = {1, 2};
        const byte_array cut(group.begin(), group.begin() + length);
        EXPECT_EQ(kq::decode_packed_times(cut.data(), length, out), 0u) << length;
        EXPECT_TRUE(out.empty()) << length;
    }
    std::vector<uint64> out = {1};
    EXPECT_EQ(kq::decode_packed_times(nullptr, 29, out), 0u);
    EXPECT_TRUE(out.empty());
}

// These groups are built by hand in forms the writer never produces. Fewer than nine header bytes
// give 0, and a group whose count asks for more distances than the bytes hold also gives 0.
TEST(DecodePackedTimes, ReadsWhatTheWriterNeverWrites) {
    const uint64 base = 0x0F00000000001000;  // 60 bits: bits 56-59 in the top byte
    const struct {
        const char* name;
        byte_array group;
        uint32 consumed;
        std::vector<uint64> times;
    } cases[] = {
        // Width 3: both distances are passed over.
        {"width_3", {0x02, 0x00, 0x10, 0, 0, 0, 0, 0, 0x2F, 1, 0, 0, 2, 0, 0}, 15, {base}},
        // Bit 7 marks milliseconds too.
        {"bit_7_ms", {0x81, 0x00, 0x10, 0, 0, 0, 0, 0, 0x0F, 0x01}, 10, {base, base - 10000}},
        // Base index 5 of two entries: both are distances, no base.
        {"base_past_count",
         {0x29, 0x00, 0x10, 0, 0, 0, 0, 0, 0x0F, 0x01, 0x02},
         11,
         {base - 1, base - 2}},
        {"base_past_count_cut", {0x29, 0x00, 0x10, 0, 0, 0, 0, 0, 0x0F, 0x01}, 0, {}},
        // Width 8 distance above the base wraps modulo 2^64 (no overflow).
        {"wrap",
         {0x01, 0x00, 0x10, 0, 0, 0, 0, 0, 0x7F, 0, 0x20, 0, 0, 0, 0, 0, 0xFF},
         17,
         {base, base - 0xFF00000000002000}},
        {"header_only", {0x00, 1, 0, 0, 0, 0, 0, 0, 0}, 9, {1}},
        {"eight_bytes", {0x00, 1, 0, 0, 0, 0, 0, 0}, 0, {}},
    };
    for (const auto& c : cases) {
        std::vector<uint64> out;
        EXPECT_EQ(kq::decode_packed_times(c.group.data(), static_cast<uint32>(c.group.size()), out),
                  c.consumed)
            << c.name;
        EXPECT_EQ(out, c.times) << c.name;
    }
}

}  // namespace

}  // namespace packed_times_test
