#include "sqlite/record_values.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sqlite/value_code.h"

namespace record_values_test {

namespace {

using strings = std::vector<std::string>;
using codes_t = std::vector<uint32>;

constexpr uint32 cut = value_code::cut_flag;

TEST(DecodeRecordValues, DecodesWholeRecords) {
    codes_t codes{value_code::integer, value_code::text, value_code::null, value_code::one,
                  value_code::real};
    const codes_t sizes{1, 3, 0, 0, 8};
    const uint8 content[] = {0xff, 'a', 'b', 'c', 0x3f, 0xf8, 0, 0, 0, 0, 0, 0};
    strings values;
    bool truncated = false;
    ASSERT_TRUE(decode_record_values(values, content, sizeof content, codes, sizes, nullptr, true,
                                     text_encoding::utf8, truncated));
    EXPECT_EQ(values, (strings{"-1", "abc", "", "1", "1.5"}));
    EXPECT_FALSE(truncated);
}

// A carved record of a UTF-16 database: its texts in the database's byte order, its blob as
// bytes; a text cut by the end keeps its whole units (the 4 bytes of an overflow page number
// and an odd byte left out).
TEST(DecodeRecordValues, Utf16TextsInTheirByteOrderBlobsAsBytes) {
    const codes_t sizes{4, 2, 14};
    const uint8 be[] = {0, 'h', 0, 'i', 'O', 'K', 0, 'a', 0, 'b', 0, 'c', 0, 'd', 0};
    const uint8 le[] = {'h', 0, 'i', 0, 'O', 'K', 'a', 0, 'b', 0, 'c', 0, 'd', 0, 0};
    for (const auto& [encoding, content] :
         {std::pair{text_encoding::utf16be, be}, std::pair{text_encoding::utf16le, le}}) {
        codes_t codes{value_code::text, value_code::blob, value_code::text};
        strings values;
        bool allow = true;
        ASSERT_TRUE(decode_record_values(values, content, sizeof be, codes, sizes, nullptr, true,
                                         encoding, allow));
        // 9 bytes left for the 14-byte text: 5 kept, the units "ab".
        EXPECT_EQ(values, (strings{"hi", "OK", "ab"}));
        EXPECT_EQ(codes[2], value_code::text | cut);
        EXPECT_FALSE(allow);
    }
}

TEST(DecodeRecordValues, ShortDataNeedsPermission) {
    codes_t codes{value_code::text};
    const codes_t sizes{10};
    const uint8 content[] = {'a', 'b'};
    strings values;
    bool allow = false;
    EXPECT_FALSE(decode_record_values(values, content, 2, codes, sizes, nullptr, true,
                                      text_encoding::utf8, allow));
    EXPECT_FALSE(decode_record_values(values, nullptr, 0, codes, sizes, nullptr, true,
                                      text_encoding::utf8, allow));
    // Content sizes are summed in 64 bits: two huge sizes do not wrap into a small total.
    codes_t two{value_code::blob, value_code::blob};
    const codes_t huge{0xffffffffu, 3};
    EXPECT_FALSE(decode_record_values(values, content, 2, two, huge, nullptr, true,
                                      text_encoding::utf8, allow));
    const codes_t mismatched{1, 2};
    allow = true;
    EXPECT_FALSE(decode_record_values(values, content, 2, codes, mismatched, nullptr, true,
                                      text_encoding::utf8, allow));
}

TEST(DecodeRecordValues, CutValueKeepsItsBytesLessThePageNumber) {
    // A 20-byte text with 10 bytes left: its first 6 bytes, cut-marked; nothing later needs
    // bytes, so the record is not truncated.
    codes_t codes{value_code::text};
    const codes_t sizes{20};
    const uint8 content[] = {'0', '1', '2', '3', '4', '5', 0, 0, 0, 9};
    strings values;
    bool allow = true;
    ASSERT_TRUE(decode_record_values(values, content, sizeof content, codes, sizes, nullptr, true,
                                     text_encoding::utf8, allow));
    EXPECT_EQ(values, (strings{"012345"}));
    EXPECT_EQ(codes[0], value_code::text | cut);
    EXPECT_FALSE(allow);
}

TEST(DecodeRecordValues, LaterColumnWithNothingLeftTruncatesTheRest) {
    codes_t codes{value_code::integer, value_code::text, value_code::integer, value_code::null};
    const codes_t sizes{2, 8, 1, 0};
    const uint8 content[] = {0x01, 0x00, 'a', 'b', 'c'};
    strings values;
    bool allow = true;
    ASSERT_TRUE(decode_record_values(values, content, sizeof content, codes, sizes, nullptr, true,
                                     text_encoding::utf8, allow));
    // The cut text takes all remaining bytes (3, fewer than 5: none kept), so the integer
    // after it finds nothing: it and every later column are empty and cut-marked.
    EXPECT_EQ(values, (strings{"256", "", "", ""}));
    EXPECT_EQ(codes, (codes_t{value_code::integer, value_code::text | cut,
                              value_code::integer | cut, value_code::null | cut}));
    EXPECT_TRUE(allow);
}

TEST(DecodeRecordValues, AnEmptyLastValueIsNotATruncation) {
    codes_t codes{value_code::integer, value_code::text, value_code::blob};
    const codes_t sizes{1, 0, 0};
    const uint8 content[] = {0x07};
    strings values;
    bool allow = false;
    ASSERT_TRUE(decode_record_values(values, content, 1, codes, sizes, nullptr, true,
                                     text_encoding::utf8, allow));
    EXPECT_EQ(values, (strings{"7", "", ""}));
    EXPECT_FALSE(allow);
    EXPECT_EQ(codes, (codes_t{value_code::integer, value_code::text, value_code::blob}));
}

TEST(DecodeRecordValues, BlobsAsRawBytesOrHexView) {
    codes_t codes{value_code::blob};
    const codes_t sizes{3};
    const uint8 content[] = {'\r', 'A', 0};
    strings values;
    bool allow = false;
    ASSERT_TRUE(decode_record_values(values, content, 3, codes, sizes, nullptr, true,
                                     text_encoding::utf8, allow));
    EXPECT_EQ(values[0], std::string("\rA\0", 3));
    ASSERT_TRUE(decode_record_values(values, content, 3, codes, sizes, nullptr, false,
                                     text_encoding::utf8, allow));
    EXPECT_EQ(values[0], "0d 41 00 " + std::string(40, ' ') + " .A.\n");
}

TEST(DecodeRecordValues, DumpLines) {
    codes_t codes{value_code::integer, value_code::null, value_code::blob};
    const codes_t sizes{1, 0, 2};
    const uint8 content[] = {0x05, 'x', 'y'};
    strings values;
    bool allow = false;
    std::ostringstream dump;
    ASSERT_TRUE(decode_record_values(values, content, 3, codes, sizes, &dump, true,
                                     text_encoding::utf8, allow));
    EXPECT_EQ(dump.str(), "val:0x01 : 5\nnul:0x00 : -\nblb:0x02 : xy\n");
}

// A record whose bytes end early (an overflow chain cut short): the text or blob the end
// falls in keeps what it has and is cut-marked; every later value needing content is emptied
// without the mark (nothing of it was read to go on elsewhere).
// Header of 5 bytes; an integer of 2 bytes, a text of 10, a NULL, an integer of 4.
struct cut_case {
    const char* name;
    uint64 available;  // record bytes from the header's first
    bool cut_expected;
    strings values;
    codes_t codes;
};

class MarkRecordCut : public ::testing::TestWithParam<cut_case> {};

TEST_P(MarkRecordCut, CutsWhereTheBytesEnd) {
    const cut_case& c = GetParam();
    strings values{"7", "0123456", "", "99"};  // as decoded from what there was
    codes_t codes{value_code::integer, value_code::text, value_code::null, value_code::integer};
    const codes_t sizes{2, 10, 0, 4};
    EXPECT_EQ(mark_record_cut(values, codes, sizes, 5, c.available), c.cut_expected);
    EXPECT_EQ(values, c.values);
    EXPECT_EQ(codes, c.codes);
}

constexpr uint32 int_code = value_code::integer;
constexpr uint32 text_code = value_code::text;
constexpr uint32 null_code = value_code::null;
const cut_case cut_cases[] = {
    {"whole", 21, false, {"7", "0123456", "", "99"}, {int_code, text_code, null_code, int_code}},
    {"inside_the_text",
     14,
     true,
     {"7", "0123456", "", ""},
     {int_code, text_code | cut, null_code, int_code}},
    {"after_the_text",
     19,
     true,
     {"7", "0123456", "", ""},
     {int_code, text_code, null_code, int_code}},
    {"at_the_text", 7, true, {"7", "", "", ""}, {int_code, text_code, null_code, int_code}},
    {"inside_an_integer", 6, true, {"", "", "", ""}, {int_code, text_code, null_code, int_code}},
};
// A carved record of which only the first `own` content bytes are its own. Contents: an
// integer of 2 bytes, a text of 6, the constant 0, an integer of 1.
struct own_case {
    const char* name;
    uint64 own;
    bool overflow;
    bool cut_expected;
    strings values;
    codes_t codes;
};

class DecodeOwnValues : public ::testing::TestWithParam<own_case> {};

TEST_P(DecodeOwnValues, NoValueTakesBytesPastItsOwn) {
    const own_case& c = GetParam();
    const uint8 content[] = {0x01, 0x02, 'a', 'b', 'c', 'd', 'e', 'f', 0x07, 0xEE, 0xEE};
    codes_t codes{value_code::integer, value_code::text, value_code::zero, value_code::integer};
    const codes_t sizes{2, 6, 0, 1};
    strings values;
    EXPECT_EQ(decode_own_values(values, codes, sizes, kq::byte_reader(content, sizeof content),
                                c.own, c.overflow, text_encoding::utf8),
              c.cut_expected);
    EXPECT_EQ(values, c.values);
    EXPECT_EQ(codes, c.codes);
}

constexpr uint32 zero_code = value_code::zero;
const own_case own_cases[] = {
    // The bytes past the record's own (0xEE) are never read.
    {"whole", 9, false, false, {"258", "abcdef", "0", "7"}, {int_code, text_code, zero_code, int_code}},
    // Its own bytes up to the other cell, with the mark of a value that ends there.
    {"text_crosses_another_cell", 5, false, true, {"258", "abc", "", ""},
     {int_code, text_code | value_code::own_end_flag, zero_code, int_code}},
    {"text_starts_at_another_cell", 2, false, true, {"258", "", "", ""},
     {int_code, text_code, zero_code, int_code}},
    {"text_goes_on_in_overflow", 5, true, true, {"258", "abc", "", ""},
     {int_code, text_code | cut, zero_code, int_code}},
    {"integer_crosses", 1, true, true, {"", "", "", ""},
     {int_code, text_code, zero_code, int_code}},
    {"last_integer_crosses", 8, false, true, {"258", "abcdef", "0", ""},
     {int_code, text_code, zero_code, int_code}},
    {"nothing_own", 0, false, true, {"", "", "", ""}, {int_code, text_code, zero_code, int_code}},
};
INSTANTIATE_TEST_SUITE_P(Cases, DecodeOwnValues, ::testing::ValuesIn(own_cases),
                         [](const auto& p) { return std::string(p.param.name); });

std::string cut_case_name(const ::testing::TestParamInfo<cut_case>& param) {
    return param.param.name;
}
INSTANTIATE_TEST_SUITE_P(Cases, MarkRecordCut, ::testing::ValuesIn(cut_cases), cut_case_name);

}  // namespace

}  // namespace record_values_test
