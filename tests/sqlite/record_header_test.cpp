/*
 * Tests the SQLite record-header readers on hand-built bytes. parse_record_header_all reads a
 * header-size varint and then maps each serial-type varint to a value code and a content size.
 * parse_record_header reads serial types with no size byte, needs exactly the given column count
 * and reports the bytes it used. check_payload_length compares a cell's payload varint with the
 * record's total size.
 */
#include "sqlite/record_header.h"

#include <gtest/gtest.h>

#include <vector>

#include "sqlite/value_code.h"

namespace record_header_test {

namespace {

using codes_t = std::vector<uint32>;

TEST(ParseRecordHeaderAll, MapsEverySerialTypeOfTheHeader) {
    // Header of 4 bytes: int8, real, 5-byte text; then content that is not looked at.
    const uint8 bytes[] = {0x04, 0x01, 0x07, 0x17, 0xaa, 0xbb};
    uint32 header_size = 0;
    codes_t codes;
    codes_t sizes;
    ASSERT_TRUE(parse_record_header_all(header_size, codes, sizes, bytes, sizeof bytes));
    EXPECT_EQ(header_size, 4u);
    // Serial types 1, 7 and 0x17 = 23 give int8, real and text; the text size is (23 - 13) / 2 =
    // 5.
    EXPECT_EQ(codes, (codes_t{value_code::integer, value_code::real, value_code::text}));
    EXPECT_EQ(sizes, (codes_t{1, 8, 5}));
}

TEST(ParseRecordHeaderAll, RefusesWhatHoldsNoSerialType) {
    uint32 header_size = 9;
    // The outputs are filled first, so the check below shows that a refused header clears them.
    codes_t codes{1};
    codes_t sizes{1};
    // A header size of 1 covers only the size byte itself, which leaves no serial types.
    const uint8 only_size[] = {0x01, 0x05};
    EXPECT_FALSE(parse_record_header_all(header_size, codes, sizes, only_size, 2));
    EXPECT_TRUE(codes.empty());
    EXPECT_FALSE(parse_record_header_all(header_size, codes, sizes, nullptr, 4));
    EXPECT_FALSE(parse_record_header_all(header_size, codes, sizes, only_size, 0));
    // A header size reading negative in its low 32 bits gives no header at all.
    const uint8 negative_size[] = {0x88, 0x80, 0x80, 0x80, 0x00, 0x01};
    EXPECT_FALSE(parse_record_header_all(header_size, codes, sizes, negative_size, 6));
}

TEST(ParseRecordHeaderAll, StopsAtANegativeSerialType) {
    // Header size 8, then type 1, then the varint 8 << 28 = 0x80000000, which is negative as
    // int32.
    const uint8 bytes[] = {0x08, 0x01, 0x88, 0x80, 0x80, 0x80, 0x00, 0x01, 0x05};
    uint32 header_size = 0;
    codes_t codes;
    codes_t sizes;
    ASSERT_TRUE(parse_record_header_all(header_size, codes, sizes, bytes, sizeof bytes));
    EXPECT_EQ(codes, (codes_t{value_code::integer}));
}

TEST(ParseRecordHeaderAll, HeaderCutByTheDataKeepsWhatIsThere) {
    const uint8 bytes[] = {0x06, 0x01, 0x02};  // claims 5 types, holds 2
    uint32 header_size = 0;
    codes_t codes;
    codes_t sizes;
    ASSERT_TRUE(parse_record_header_all(header_size, codes, sizes, bytes, sizeof bytes));
    EXPECT_EQ(header_size, 6u);
    EXPECT_EQ(sizes, (codes_t{1, 2}));
}

TEST(ParseRecordHeader, NeedsExactlyTheColumnCount) {
    const uint8 two[] = {0x01, 0x0f};
    int32 consumed = 0;
    codes_t codes;
    codes_t sizes;
    // Only two serial types are present, so asking for three columns fails.
    EXPECT_FALSE(parse_record_header(consumed, codes, sizes, two, 2, 4096, 3));
    ASSERT_TRUE(parse_record_header(consumed, codes, sizes, two, 2, 4096, 2));
    EXPECT_EQ(consumed, 2);
    EXPECT_EQ(sizes, (codes_t{1, 1}));
    const uint8 wide[] = {0x81, 0x0f, 0x09, 0x00};
    // The varint 0x81 0x0f is (1 << 7) | 0x0f = 143, a text, and 0x09 is a constant of size 0.
    ASSERT_TRUE(parse_record_header(consumed, codes, sizes, wide, 4, 4096, 2));
    EXPECT_EQ(consumed, 3);
    EXPECT_EQ(sizes, (codes_t{(143 - 13) / 2, 0}));
    EXPECT_FALSE(parse_record_header(consumed, codes, sizes, wide, 4, 4096, 0));
}

TEST(CheckPayloadLength, ComparesThePayloadVarintWithTheRecord) {
    // Cell: payload 5, rowid 7, record [03 01 0f aa bb] (header 3, int8, 1-byte text).
    const uint8 cell[] = {0x05, 0x07, 0x03, 0x01, 0x0f, 0xaa, 0xbb};
    const kq::byte_reader view(cell, sizeof cell);
    uint64 payload = 0;
    uint64 sum = 0;
    // The payload 5 equals the 3-byte header plus the 1-byte int8 plus the 1-byte text.
    EXPECT_TRUE(check_payload_length(payload, sum, view, 2, 5, 3));
    EXPECT_EQ(payload, 5u);
    EXPECT_EQ(sum, 5u);
    const uint8 wrong[] = {0x06, 0x07, 0x03, 0x01, 0x0f, 0xaa, 0xbb};
    // Payload varint 6 disagrees with the record's 5 bytes.
    EXPECT_FALSE(check_payload_length(payload, sum, kq::byte_reader(wrong, 7), 2, 5, 3));
    // A record at the very start has no payload varint before it to agree with.
    EXPECT_FALSE(check_payload_length(payload, sum, view, 0, 7, 5));
}

}  // namespace

}  // namespace record_header_test
