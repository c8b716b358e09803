/*
 * Tests the counted-text writers and the byte_array helpers. Counted text is a length prefix
 * followed by the bytes. A length below 128 takes one byte. Lengths 128 to 0x7FFF take two bytes,
 * with the top bit of the first byte set. Anything longer is refused and the buffer is left as it
 * was. The append flag decides whether bytes are added after the existing ones or the buffer is
 * cleared first. A list writes its item count in the same form, then each text.
 */
#include "text/byte_buffer.h"

#include <gtest/gtest.h>

#include <string>

namespace byte_buffer_test {

namespace {

struct counted_case {
    const char* name;
    std::size_t length;
    bool result;
    // Empty for a refused length, since nothing is written.
    byte_array prefix;  // the length bytes written before the text
};

void PrintTo(const counted_case& c, std::ostream* os) { *os << c.name; }

// For 300 = 0x012C, the high byte 0x01 gains the 0x80 bit and becomes 0x81, then 0x2C follows.
// 0x7FFF becomes 0xFF 0xFF, the largest value the form holds.
const counted_case counted_cases[] = {
    {"Empty", 0, true, {0x00}},
    {"OneByteMaximum", 127, true, {0x7F}},
    {"TwoByteMinimum", 128, true, {0x80, 0x80}},
    {"TwoByte300", 300, true, {0x81, 0x2C}},
    {"LargestExpressible", 0x7FFF, true, {0xFF, 0xFF}},
    {"TooLong", 0x8000, false, {}},
};

class AppendCountedText : public ::testing::TestWithParam<counted_case> {};

TEST_P(AppendCountedText, LengthFormAndText) {
    const counted_case& c = GetParam();
    const std::string text(c.length, 'q');
    // The 0xEE seed shows that append keeps the old bytes, and that a refused text adds nothing.
    byte_array buffer = {0xEE};
    EXPECT_EQ(append_counted_text(buffer, text, true), c.result);
    byte_array expected = {0xEE};
    if (c.result) {
        for (const uint8 b : c.prefix) {
            expected.push_back(b);
        }
        expected.resize(expected.size() + text.size(), 'q');
    }
    EXPECT_EQ(buffer, expected);
}

INSTANTIATE_TEST_SUITE_P(Lengths, AppendCountedText, ::testing::ValuesIn(counted_cases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(AppendCountedText, WithoutAppendTheBufferIsEmptiedFirst) {
    byte_array buffer = {1, 2, 3};
    EXPECT_TRUE(append_counted_text(buffer, "ab", false));
    // The old bytes 1, 2, 3 are dropped, leaving prefix 2 then the text.
    EXPECT_EQ(buffer, (byte_array{2, 'a', 'b'}));
}

TEST(AppendCountedTextList, CountThenEachText) {
    byte_array buffer = {9};
    EXPECT_TRUE(append_counted_text_list(buffer, {"a", "", "bc"}, false));
    // The count 3 comes first, then each length and its bytes. The empty string is just a 0.
    EXPECT_EQ(buffer, (byte_array{3, 1, 'a', 0, 2, 'b', 'c'}));
    // An empty list appends a lone count of 0.
    EXPECT_TRUE(append_counted_text_list(buffer, {}, true));
    EXPECT_EQ(buffer.back(), 0);
}

TEST(AppendCountedTextList, RefusesWhatTheFormCannotHoldAndAppendsNothing) {
    byte_array buffer = {9};
    // One over-long item refuses the whole list, so even the "a" before it is not written. A count
    // of 0x8000 items is refused the same way.
    EXPECT_FALSE(append_counted_text_list(buffer, {"a", std::string(0x8000, 'x')}, true));
    EXPECT_EQ(buffer, (byte_array{9}));
    EXPECT_FALSE(append_counted_text_list(buffer, std::vector<std::string>(0x8000), true));
    EXPECT_EQ(buffer, (byte_array{9}));
    // 0x7FFF empty strings give a two-byte count plus one zero byte each, 2 + 0x7FFF in total,
    // with the old 9 cleared.
    const std::vector<std::string> most(0x7FFF);
    EXPECT_TRUE(append_counted_text_list(buffer, most, false));
    EXPECT_EQ(buffer.size(), 2u + 0x7FFF);
}

TEST(ByteArray, AllocAssignEqualAndBlocks) {
    byte_array buffer = {1, 2, 3};
    // Old contents are dropped and the buffer becomes the requested size, all zeros.
    byte_array_alloc(buffer, 5);
    EXPECT_EQ(buffer, byte_array(5, 0));
    byte_array_alloc_16(buffer);
    EXPECT_EQ(buffer.size(), 16u);
    byte_array_alloc_20(buffer);
    EXPECT_EQ(buffer.size(), 20u);
    byte_array_alloc_32(buffer);
    EXPECT_EQ(buffer.size(), 32u);
    // A size beyond what a vector can hold leaves the buffer empty instead of throwing.
    byte_array_alloc(buffer, static_cast<std::size_t>(-1));
    EXPECT_TRUE(buffer.empty());
#ifndef __SANITIZE_ADDRESS__
    // A size no allocator can give leaves the buffer empty instead of throwing. (The address
    // sanitizer's allocator aborts on such a request instead of throwing, so it is not tried
    // there.)
    byte_array_alloc(buffer, static_cast<std::size_t>(-1) / 2);
    EXPECT_TRUE(buffer.empty());
#endif

    const char source[] = "xyz";
    byte_array_assign(buffer, source, 3);
    EXPECT_EQ(buffer, (byte_array{'x', 'y', 'z'}));
    EXPECT_TRUE(byte_array_equal(buffer, byte_array{'x', 'y', 'z'}));
    EXPECT_FALSE(byte_array_equal(buffer, byte_array{'x', 'y'}));
    EXPECT_FALSE(byte_array_equal(buffer, byte_array{'x', 'y', 'Z'}));
    // A null source empties the buffer.
    byte_array_assign(buffer, nullptr, 3);
    EXPECT_TRUE(buffer.empty());

    std::array<uint8, 16> block{};
    std::array<uint8, 16> source16{};
    source16.fill(0xA5);
    block16_copy_or_zero(block, source16.data());
    EXPECT_EQ(block, source16);
    // A null source zero-fills all 16 bytes.
    block16_copy_or_zero(block, nullptr);
    EXPECT_EQ(block, (std::array<uint8, 16>{}));
}

}  // namespace

}  // namespace byte_buffer_test
