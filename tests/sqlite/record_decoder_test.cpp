/*
 * Tests decode_record, which turns one record built by test_pages::record into a text per column
 * in values and a value code per column. It also fills side maps: blob_values keeps blob bytes and
 * time_values keeps columns taken as timestamps. The table cases cover each serial type, including
 * content cut short. Further tests cover text encodings, the hex view of blobs, a decoder reused
 * across records, timestamp annotation, a texts-only mode that drops the extras, and the dump
 * lines.
 */
#include "sqlite/record_decoder.h"

#include <gtest/gtest.h>

#include <string>

#include "sqlite/page_builder.h"
#include "sqlite/value_code.h"

namespace record_decoder_test {

namespace {

using test_pages::record;

// One column: its serial type, the bytes after the header, and the text and value code
// decode_record must give for it.
struct value_case {
    const char* name;
    uint64 type;
    byte_array content;  // what follows the header (may be shorter than the type asks)
    std::string text;
    uint32 code;
};

class DecodeRecordValue : public ::testing::TestWithParam<value_case> {};

TEST_P(DecodeRecordValue, GivesTheColumnText) {
    const value_case& c = GetParam();
    const byte_array rec = record({c.type}, c.content);
    record_decoder d;
    // Starts at -1 so the check below shows decode_record set it; it must equal the whole record
    // even when the content is shorter than the type asks.
    int32 consumed = -1;
    // No dump stream, 0 as the offset a dump would print, no time annotation, and true for raw
    // blobs, so a blob's text is its bytes rather than a hex view.
    ASSERT_TRUE(decode_record(d, consumed, nullptr, rec.data(), static_cast<uint32>(rec.size()),
                              4096, 0, false, true, text_encoding::utf8));
    ASSERT_EQ(d.values.size(), 1u);
    // A stored NaN gives empty text, while a real too short to read gives the text NaN; both keep
    // the real code.
    EXPECT_EQ(d.values[0], c.text);
    EXPECT_EQ(d.value_codes[0], c.code);
    EXPECT_EQ(consumed, static_cast<int32>(rec.size()));
}

// Serial types as in SQLite's record format: 1 to 6 are big-endian integers of 1, 2, 3, 4, 6 and 8
// bytes, 7 a big-endian double, 8 and 9 the constants 0 and 1, odd types from 13 text of (N-13)/2
// bytes and even types from 12 blobs of (N-12)/2 bytes, so 23 is five bytes of text. Worked cases:
// 0xff7f as an int16 is -129; an int32 cut to 0xfffe sign-extends those two bytes to -2; a real
// cut to four bytes is read as a float (0x3fc00000 is 1.5). Type 10 over ten bytes keeps the last
// eight, giving 0x1234 = 4660.
const value_case value_cases[] = {
    {"null", 0, {}, "", value_code::null},
    {"constant_zero", 8, {}, "0", value_code::zero},
    {"constant_one", 9, {}, "1", value_code::one},
    {"real_1_5", 7, {0x3f, 0xf8, 0, 0, 0, 0, 0, 0}, "1.5", value_code::real},
    {"real_zero_bytes", 7, byte_array(8, 0), "0.0", value_code::real},
    {"real_nan_reads_as_null", 7, {0x7f, 0xf8, 0, 0, 0, 0, 0, 0}, "", value_code::real},
    {"real_minus_2_25", 7, {0xc0, 0x02, 0, 0, 0, 0, 0, 0}, "-2.25", value_code::real},
    {"real_cut_to_four_is_single", 7, {0x3f, 0xc0, 0, 0}, "1.5", value_code::real},
    {"real_cut_to_three_is_nan", 7, {0x3f, 0xc0, 0}, "NaN", value_code::real},
    {"real_past_end", 7, {}, "NaN", value_code::real},
    {"int8_ff_is_minus_one", 1, {0xff}, "-1", value_code::integer},
    {"int16_minus_129", 2, {0xff, 0x7f}, "-129", value_code::integer},
    {"int24_max_negative", 3, {0x80, 0, 0}, "-8388608", value_code::integer},
    {"int32", 4, {0x00, 0xab, 0xcd, 0xef}, "11259375", value_code::integer},
    {"int48_takes_six", 5, {0x01, 0, 0, 0, 0, 0}, "1099511627776", value_code::integer},
    {"int64_min", 6, {0x80, 0, 0, 0, 0, 0, 0, 0}, "-9223372036854775808", value_code::integer},
    {"int_cut_extends_taken_bytes", 4, {0xff, 0xfe}, "-2", value_code::integer},
    {"int_past_end", 4, {}, "0", value_code::integer},
    {"reserved_10_keeps_last_8", 10, {0xff, 0xff, 0, 0, 0, 0, 0, 0, 0x12, 0x34}, "4660",
     value_code::integer},
    {"text", 23, {'h', 'e', 'l', 'l', 'o'}, "hello", value_code::text},
    {"text_cut_takes_what_is_left", 23, {'h', 'e'}, "he", value_code::text},
    {"empty_text", 13, {}, "", value_code::text},
    {"blob_raw", 18, {0, 0x0a, 0xff}, std::string("\0\n\xff", 3), value_code::blob},
};

INSTANTIATE_TEST_SUITE_P(Cases, DecodeRecordValue, ::testing::ValuesIn(value_cases),
                         [](const auto& p) { return std::string(p.param.name); });

// With raw blobs off, a blob's text is one hex line: 16 bytes in two groups of eight, then the
// printable characters, and " ..." when more bytes follow. Bytes that cannot be printed, CR and LF
// among them, show as dots, so the text never breaks.
TEST(DecodeRecord, BlobsShowAsOneHexLineWithoutLineBreaks) {
    byte_array bytes;
    // 0x41 to 0x51 makes 17 bytes, one more than a hex line shows.
    for (uint8 b = 0x41; b < 0x52; ++b) {
        bytes.push_back(b);
    }
    // 12 + 2 * 17 = 46 is the 17-byte blob, and 12 + 2 * 5 = 22 is the five-byte one whose bytes
    // are appended below.
    const byte_array rec = record({12 + 2 * 17, 12 + 2 * 5}, [&] {
        byte_array c = bytes;
        test_pages::append(c, {'\r', '\n', 1, 2, 3});
        return c;
    }());
    record_decoder d;
    int32 consumed = 0;
    ASSERT_TRUE(decode_record(d, consumed, nullptr, rec.data(), static_cast<uint32>(rec.size()),
                              4096, 0, false, false, text_encoding::utf8));
    EXPECT_EQ(d.values[0],
              "41 42 43 44 45 46 47 48  49 4a 4b 4c 4d 4e 4f 50  ABCDEFGHIJKLMNOP ...");
    // A short blob is padded to the width of a full hex line before its characters.
    EXPECT_EQ(d.values[1], "0d 0a 01 02 03                                    .....");
    // blob_values keeps each blob whole, keyed by column, however much its text shows.
    EXPECT_EQ(d.blob_values.at(0), bytes);
    EXPECT_EQ(d.blob_values.at(1), (byte_array{'\r', '\n', 1, 2, 3}));
}

TEST(DecodeRecord, Utf16TextBecomesUtf8) {
    // 13 + 2 * 6 = 25 is six bytes of text: 'G', U+00FC, and 0xD801, a high surrogate with no low
    // one after it.
    const byte_array rec = record({13 + 2 * 6}, {'G', 0, 0xfc, 0, 0x01, 0xd8});
    record_decoder d;
    int32 consumed = 0;
    ASSERT_TRUE(decode_record(d, consumed, nullptr, rec.data(), static_cast<uint32>(rec.size()),
                              4096, 0, false, true, text_encoding::utf16le));
    // G, u-umlaut, and an unpaired high surrogate kept as one character.
    ASSERT_EQ(d.values.size(), 1u);
    // U+00FC is 0xC3 0xBC in UTF-8; the bytes made for the lone surrogate are not checked.
    EXPECT_EQ(d.values[0].substr(0, 3), "G\xc3\xbc");
}

// One text column stored in each encoding, then a blob: the text is read in the encoding
// (UTF-16 in its byte order, up to a NUL unit, an odd last byte dropped), the blob's bytes
// stay what they are, and a decimal text of 18 characters is a timestamp in any encoding.
struct encoded_text_case {
    const char* name;
    text_encoding encoding;
    byte_array text;  // the stored text bytes
    std::string expected;
    uint32 expected_code;
};

class DecodeEncodedText : public ::testing::TestWithParam<encoded_text_case> {};

TEST_P(DecodeEncodedText, TextPerEncodingBlobAsBytes) {
    const encoded_text_case& c = GetParam();
    // The blob holds a NUL and a byte above 0x7f, so it would change if it were run through text
    // decoding.
    const byte_array blob{'<', 't', 0, 0xfc, '>'};
    byte_array content = c.text;
    content.insert(content.end(), blob.begin(), blob.end());
    // Text is type 13 + 2n and blob type 12 + 2n, for n stored bytes; the utf16le case's eight
    // bytes give type 29 and the blob type 22.
    const byte_array rec = record({13 + 2 * c.text.size(), 12 + 2 * blob.size()}, content);
    record_decoder d;
    int32 consumed = 0;
    ASSERT_TRUE(decode_record(d, consumed, nullptr, rec.data(), static_cast<uint32>(rec.size()),
                              4096, 0, false, true, c.encoding));
    ASSERT_EQ(d.values.size(), 2u);
    EXPECT_EQ(d.values[0], c.expected);
    EXPECT_EQ(d.value_codes[0], c.expected_code);
    // With raw blobs on, the blob's text is its exact five bytes, NUL included, in every encoding.
    EXPECT_EQ(d.values[1], std::string(blob.begin(), blob.end()));
    EXPECT_EQ(d.blob_values.at(1), blob);
}

// "Gü" and U+1F600 (a surrogate pair in UTF-16).
const encoded_text_case encoded_text_cases[] = {
    {"utf8",
     text_encoding::utf8,
     {'G', 0xc3, 0xbc, 0xf0, 0x9f, 0x98, 0x80},
     "G\xc3\xbc\xf0\x9f\x98\x80",
     value_code::text},
    {"utf16le",
     text_encoding::utf16le,
     {'G', 0, 0xfc, 0, 0x3d, 0xd8, 0x00, 0xde},
     "G\xc3\xbc\xf0\x9f\x98\x80",
     value_code::text},
    {"utf16be",
     text_encoding::utf16be,
     {0, 'G', 0, 0xfc, 0xd8, 0x3d, 0xde, 0x00},
     "G\xc3\xbc\xf0\x9f\x98\x80",
     value_code::text},
    {"utf16be_odd_last_byte", text_encoding::utf16be, {0, 'A', 0, 'B', 0}, "AB", value_code::text},
    {"utf16le_ends_at_nul", text_encoding::utf16le, {'A', 0, 0, 0, 'B', 0}, "A", value_code::text},
    {"utf16be_read_as_utf8",
     text_encoding::utf8,
     {0, 'A'},
     std::string("\0A", 2),
     value_code::text},
    // 132521874959025799: 2020-12-11 19:11:35.9025799 UTC as a FILETIME, 36 bytes of UTF-16.
    {"utf16be_time_text",
     text_encoding::utf16be,
     {0, '1', 0, '3', 0, '2', 0, '5', 0, '2', 0, '1', 0, '8', 0, '7', 0, '4',
      0, '9', 0, '5', 0, '9', 0, '0', 0, '2', 0, '5', 0, '7', 0, '9', 0, '9'},
     "132521874959025799",
     0x1013},
};

INSTANTIATE_TEST_SUITE_P(Cases, DecodeEncodedText, ::testing::ValuesIn(encoded_text_cases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(DecodeRecord, ColumnsPastTheEndReadAsEmptyForms) {
    // int32, real, text, blob declared; only two bytes of content present.
    const byte_array rec = record({4, 7, 23, 20}, {0x00, 0x05});
    record_decoder d;
    int32 consumed = 0;
    ASSERT_TRUE(decode_record(d, consumed, nullptr, rec.data(), static_cast<uint32>(rec.size()),
                              4096, 0, false, true, text_encoding::utf8));
    // An empty real reads as NaN; empty text and an empty blob read as empty strings.
    EXPECT_EQ(d.values, (std::vector<std::string>{"5", "NaN", "", ""}));
    EXPECT_EQ(consumed, static_cast<int32>(rec.size()));
    // None of these values is taken as a time.
    EXPECT_TRUE(d.time_values.empty());
}

TEST(DecodeRecord, HeaderFailuresAndReuse) {
    record_decoder d;
    // Starts at 9 so the check below shows that a header with no types sets it to 0.
    int32 consumed = 9;
    // A header size of 1 covers only its own size byte: no columns, and the call still succeeds.
    const uint8 no_types[] = {0x01};
    EXPECT_TRUE(decode_record(d, consumed, nullptr, no_types, 1, 4096, 0, false, true,
                              text_encoding::utf8));
    EXPECT_TRUE(d.values.empty());
    EXPECT_EQ(consumed, 0);
    // A header size of 9 with only three bytes given is refused.
    const uint8 header_past_end[] = {0x09, 0x01, 0x01};
    EXPECT_FALSE(decode_record(d, consumed, nullptr, header_past_end, 3, 4096, 0, false, true,
                               text_encoding::utf8));
    // A decoder reused for a second record holds only that record.
    const byte_array a = record({23, 16}, {'h', 'e', 'l', 'l', 'o', 1, 2});
    // Here the fifth argument is 0 instead of 4096. Record a has five bytes of text and a two-byte
    // blob (type 16); record b has only an int8, so any value or blob left over from a would show
    // below.
    ASSERT_TRUE(decode_record(d, consumed, nullptr, a.data(), static_cast<uint32>(a.size()), 0, 0,
                              false, true, text_encoding::utf8));
    const byte_array b = record({1}, {7});
    ASSERT_TRUE(decode_record(d, consumed, nullptr, b.data(), static_cast<uint32>(b.size()), 0, 0,
                              false, true, text_encoding::utf8));
    EXPECT_EQ(d.values, (std::vector<std::string>{"7"}));
    EXPECT_TRUE(d.blob_values.empty());
}

TEST(DecodeRecord, TimestampsAreRecognisedAndAnnotated) {
    // A FILETIME integer (2020-12-11 19:11:35.9025799 UTC), Unix seconds as a real, the
    // same FILETIME as 18 digits of text, and a small integer that is no time.
    const byte_array content{0x01, 0xd6, 0xcf, 0xf1, 0x71, 0xe6, 0xc6, 0x87,  // int64
                             0x41, 0xd7, 0xf4, 0xf1, 0x19, 0xc0, 0x00, 0x00,  // real
                             '1', '3', '2', '5', '2', '1', '8', '7', '4', '9', '5', '9', '0',
                             '2', '5', '7', '9', '9', 0x05};
    // Types 6 (int64), 7 (real), 49 (18 bytes of text, 13 + 36) and 1 (int8).
    const byte_array rec = record({6, 7, 13 + 2 * 18, 1}, content);
    record_decoder d;
    int32 consumed = 0;
    // The eighth argument, true here, asks for the time annotation seen in values[0].
    ASSERT_TRUE(decode_record(d, consumed, nullptr, rec.data(), static_cast<uint32>(rec.size()),
                              4096, 0, true, true, text_encoding::utf8));
    // The three times get codes other than the plain ones; the small integer keeps the plain
    // integer code 2.
    EXPECT_EQ(d.value_codes, (std::vector<uint32>{0x1012, 0x8014, 0x1013, 2}));
    // The integer and the text give the same FILETIME count; the real is marked in value_codes,
    // but its time_values entry is not checked.
    EXPECT_EQ(d.time_values.at(0), 132521874959025799u);
    EXPECT_EQ(d.time_values.at(2), 132521874959025799u);
    EXPECT_EQ(d.time_values.count(3), 0u);
    // The annotation is the UTC time to the millisecond in brackets: 35.9025799 s shows as .902,
    // cut rather than rounded.
    EXPECT_EQ(d.values[0], "132521874959025799 [2020-12-11 19:11:35.902]");
    EXPECT_EQ(d.values[3], "5");
}

TEST(DecodeRecord, WithoutExtrasOnlyTheTextsAreMade) {
    // The FILETIME of the test above as an integer and as text, and a 3-byte blob: the texts
    // are those of a full decode without annotation (raw blobs and hex views alike), with no
    // time mark, time value or kept blob.
    const byte_array content{0x01, 0xd6, 0xcf, 0xf1, 0x71, 0xe6, 0xc6, 0x87, '1', '3',
                             '2',  '5',  '2',  '1',  '8',  '7',  '4',  '9',  '5', '9',
                             '0',  '2',  '5',  '7',  '9',  '9',  'a',  0x00, 'b'};
    // Types 6 (int64), 49 (18 bytes of text) and 18 (a three-byte blob holding a NUL).
    const byte_array rec = record({6, 13 + 2 * 18, 12 + 2 * 3}, content);
    const auto length = static_cast<uint32>(rec.size());
    // Run with raw blobs and with the hex view, so both kinds of blob text are compared.
    for (const bool raw_blobs : {true, false}) {
        record_decoder full;
        record_decoder texts;
        int32 consumed = 0;
        // full: no annotation but all extras on, so time_values and blob_values fill.
        ASSERT_TRUE(decode_record(full, consumed, nullptr, rec.data(), length, 4096, 0, false,
                                  raw_blobs, text_encoding::utf8));
        ASSERT_EQ(full.time_values.size(), 2u);
        ASSERT_EQ(full.blob_values.size(), 1u);
        // texts: annotation is asked for, but the final false turns the extras off, and the
        // annotation with them, so its texts equal full's unannotated ones.
        ASSERT_TRUE(decode_record(texts, consumed, nullptr, rec.data(), length, 4096, 0, true,
                                  raw_blobs, text_encoding::utf8, false));
        EXPECT_EQ(texts.values, full.values) << raw_blobs;
        EXPECT_NE(texts.value_codes, full.value_codes);  // the time marks are gone
        EXPECT_EQ(texts.value_codes, (std::vector<uint32>{2, 3, 7}));  // integer, text, blob
        EXPECT_TRUE(texts.time_values.empty());
        EXPECT_TRUE(texts.blob_values.empty());
        // consumed covers the whole record in this mode too.
        EXPECT_EQ(consumed, static_cast<int32>(rec.size()));
    }
}

TEST(DecodeRecord, DumpWritesHeaderAndValueLines) {
    // Types 1 (int8), 15 (one byte of text) and 8 (constant 0, with no content), so the header is
    // 4 bytes: its size byte and three types.
    const byte_array rec = record({1, 15, 8}, {0x05, 'a'});
    record_decoder d;
    int32 consumed = 0;
    std::ostringstream dump;
    // 0x1234 is the offset printed at the head of the header line, as 00001234.
    ASSERT_TRUE(decode_record(d, consumed, &dump, rec.data(), static_cast<uint32>(rec.size()), 4096,
                              0x1234, false, true, text_encoding::utf8));
    // The header line lists the bytes each column takes, 0 for the constant. Each value line
    // repeats its tag with that size in hex, then gives the value text, and a blank line ends the
    // dump.
    EXPECT_EQ(dump.str(),
              "00001234 : header size  : 0x4, data sizes [val:1, str:1, cst0:0]\n"
              "val:0x01 : 5\nstr:0x01 : a\ncst:0x00 : 0\n\n");
}

}  // namespace

}  // namespace record_decoder_test
