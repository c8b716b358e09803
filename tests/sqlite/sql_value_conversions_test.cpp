/*
 * Checks the value conversion helpers: text forms that drop breaks and indents, read 16-byte blobs
 * as GUIDs, or show bytes as hex or escapes; the number parsers; the tests for whether a text is a
 * real as the library writes one, and its whole number; GUID, string and byte-vector helpers; and
 * text_from_chars, which reads UTF-16 only when the bytes look like it. The text forms run from
 * one parameter table through run_text_case.
 */
#include "sqlite/sql_value_conversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "sqlite/library_real_text.h"
#include "text/guid16.h"

namespace sql_value_conversions_test {

namespace {

const uint8* bytes_of(const std::string& text) {
    return reinterpret_cast<const uint8*>(text.data());  // test-only view of literal bytes
}

int length_of(const std::string& text) { return static_cast<int>(text.size()); }

// ---- Text from bytes and blobs, one table ----

enum class text_form { bytes_all_flags, bytes_no_flags, blob, display_hex, display_text };

struct text_case {
    const char* name;
    text_form form;
    std::string input;
    std::string expected;
    bool flag;  // stopped (bytes, blob) or has-NUL (display)
};

// out starts as "stale" and flag as the opposite of the expected value, so each case proves the
// function sets both.
std::string run_text_case(const text_case& c, bool& flag) {
    std::string out = "stale";
    flag = !c.flag;
    switch (c.form) {
        case text_form::bytes_all_flags:
            return text_from_bytes(out, &flag, bytes_of(c.input), length_of(c.input), true, true,
                                   true);
        case text_form::bytes_no_flags:
            return text_from_bytes(out, &flag, bytes_of(c.input), length_of(c.input), false, false,
                                   false);
        case text_form::blob:
            return blob_to_text(out, &flag, bytes_of(c.input), length_of(c.input));
        case text_form::display_hex:
            return blob_to_display_text(out, &flag, bytes_of(c.input), length_of(c.input), true);
        case text_form::display_text:
            return blob_to_display_text(out, &flag, bytes_of(c.input), length_of(c.input), false);
    }
    // Reached only for a value outside the five forms, and then returns the stale text.
    return out;
}

// Sixteen printable bytes, 0x41 to 0x50, read as a GUID: the first four bytes reversed, then two
// reversed pairs, then eight in order, giving 44434241-4645-4847-494a-4b4c4d4e4f50.
const std::string printable16 = "ABCDEFGHIJKLMNOP";

// With all flags, the first input drops the break, the tab and the indent after the break, then
// stops at the NUL, giving "ab" with the stop flag. A blank not after a break, as in "a b", is
// kept.
const text_case text_cases[] = {
    {"BytesDropBreakTabAndIndent", text_form::bytes_all_flags, std::string("a\r\n\t  b\0c", 9),
     "ab", true},
    {"BytesKeepBlankNotAfterBreak", text_form::bytes_all_flags, "a b\tc\nd", "a bcd", false},
    // A tab does not end the indent after a break; the first kept byte does.
    {"BytesIndentSpansTabs", text_form::bytes_all_flags, "a\n\t \t b c\r\n", "ab c", false},
    {"BytesLeadingBreakAndIndent", text_form::bytes_all_flags, "\r\n  x  y", "x  y", false},
    {"BytesBlankBeforeBreakKept", text_form::bytes_all_flags, "a \nb", "a b", false},
    // Longer than a few machine words, with the bytes acted on at word edges and in between,
    // and a control byte that is kept.
    {"BytesLongTextAcrossWords", text_form::bytes_all_flags,
     std::string("0123456\n  \t89abcdef\x01ghijklmn\topqrstuvwxyz\r\n\0tail", 48),
     "012345689abcdef\x01ghijklmnopqrstuvwxyz", true},
    {"BytesNoFlagsKeepEverything", text_form::bytes_no_flags, std::string("a\r\n\0b", 5),
     std::string("a\r\n\0b", 5), false},
    {"BlobSixteenPrintableBytesIsGuid", text_form::blob, printable16,
     "44434241-4645-4847-494a-4b4c4d4e4f50", false},
    {"BlobControlByteGivesHexPairs", text_form::blob, "ab\x01", "61-62-01", false},
    {"BlobStopsAtNulBeforeControlByte", text_form::blob, std::string("ab\0\x01", 4), "ab", true},
    {"BlobDropsBreaksAndIndent", text_form::blob, "one\r\n  two\tthree!", "onetwothree!", false},
    {"BlobHighBytesAreText", text_form::blob, "Gr\xc3\xbc\xc3\x9f", "Gr\xc3\xbc\xc3\x9f", false},
    {"DisplayHexPairs", text_form::display_hex, "A\n", "41 0a", false},
    {"DisplayTextEscapesControls", text_form::display_text, "A\n", "A\\x0a", false},
    {"DisplayNulIsFlaggedAndShown", text_form::display_text, std::string("\0z", 2), "\\x00z", true},
    {"DisplaySixteenBytesIsGuid", text_form::display_text, printable16,
     "44434241-4645-4847-494a-4b4c4d4e4f50", false},
};

class TextFromRawBytes : public ::testing::TestWithParam<text_case> {};

TEST_P(TextFromRawBytes, Converts) {
    const text_case& c = GetParam();
    bool flag = false;
    EXPECT_EQ(run_text_case(c, flag), c.expected);
    // The flag must match the row as well as the text.
    EXPECT_EQ(flag, c.flag);
}

INSTANTIATE_TEST_SUITE_P(Cases, TextFromRawBytes, ::testing::ValuesIn(text_cases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(TextFromRawBytes, NullOrEmptyInputGivesEmptyText) {
    std::string out = "stale";
    bool flag = true;
    // A null pointer gives empty text and clears the flag, whatever the count.
    EXPECT_EQ(text_from_bytes(out, &flag, nullptr, 5, true, true, true), "");
    EXPECT_FALSE(flag);
    EXPECT_EQ(text_from_bytes(out, nullptr, bytes_of("abc"), 0, true, true, true), "");
    // A count of 0 or below gives empty text, and a null flag pointer is allowed.
    EXPECT_EQ(text_from_bytes(out, nullptr, bytes_of("abc"), -1, true, true, true), "");
    flag = true;
    EXPECT_EQ(blob_to_text(out, &flag, nullptr, 3), "");
    EXPECT_FALSE(flag);
    EXPECT_EQ(blob_to_text(out, nullptr, bytes_of("abc"), 0), "");
    // For display text, a null pointer or a count of 0 or -2 gives empty text; only -1 has a
    // meaning of its own.
    EXPECT_EQ(blob_to_display_text(out, nullptr, nullptr, 4, true), "");
    EXPECT_EQ(blob_to_display_text(out, nullptr, bytes_of("abc"), 0, true), "");
    EXPECT_EQ(blob_to_display_text(out, nullptr, bytes_of("abc"), -2, true), "");
}

// A count of -1 previews a NUL-terminated text: its first byte gives the count (1 to 8,
// else 6), and the preview never reads past the terminator. The buffers here hold exactly
// the text and its terminator, so ASan catches any read beyond.
TEST(TextFromRawBytes, TerminatedPreviewStopsAtTheTerminator) {
    struct preview_case {
        std::string text;
        std::string expected;
    };
    // "\x03ABCD" announces 3 and shows 03 41 42. "ABCDEFGH" starts with 0x41, outside 1 to 8, so 6
    // bytes show. The empty text shows nothing and gets no ellipsis.
    const preview_case cases[] = {
        {"", ""},
        {"\x03\x41\x42\x43\x44", "03 41 42..."},
        {"\x08\x41", "08 41..."},  // announces 8 bytes, holds 2
        {"ABCDEFGH", "41 42 43 44 45 46..."},
        {"AB", "41 42..."},
    };
    for (const preview_case& c : cases) {
        std::vector<uint8> exact(c.text.begin(), c.text.end());
        // The terminator is the last byte of the buffer, so any read past it leaves the
        // allocation.
        exact.push_back(0);
        std::string out = "stale";
        bool has_nul = true;
        EXPECT_EQ(blob_to_display_text(out, &has_nul, exact.data(), -1, false), c.expected)
            << c.expected;
        // The terminator does not count as a NUL in the text.
        EXPECT_FALSE(has_nul);
    }
}

// ---- Numbers, identifiers and byte vectors ----

TEST(ValueConversions, NumbersFollowTheParsers) {
    uint64 u64 = 7;
    // A 0x prefix is read as hexadecimal.
    EXPECT_EQ(uint64_from_text(u64, "0x1F"), 31U);
    EXPECT_EQ(uint64_from_text(u64, "133232596135897932"), 133232596135897932U);
    EXPECT_EQ(uint64_from_text(u64, nullptr), 0U);
    EXPECT_EQ(uint64_from_text(u64, "1 2"), 0U) << "a blank after the number is refused";
    uint8 u8 = 7;
    // 300 does not fit in 8 bits and wraps: 300 - 256 = 44.
    EXPECT_EQ(uint8_from_text(u8, "300"), 44);
    EXPECT_EQ(uint8_from_text(u8, ""), 0);
    int64 i64 = 7;
    EXPECT_EQ(int64_from_text(i64, "-9000000000"), -9000000000);
    EXPECT_EQ(int64_from_text(i64, nullptr), 0);
    int32 i32 = 7;
    EXPECT_EQ(int32_from_text(i32, "-17"), -17);
    EXPECT_EQ(int32_from_text(i32, nullptr), 0);
    // The string forms read prefixes too: 0x10 is 16, and o17 is octal 15.
    EXPECT_EQ(int32_from_string(i32, "0x10"), 16);
    EXPECT_EQ(uint64_from_string(u64, "o17"), 15U);
    double d = 7.0;
    EXPECT_DOUBLE_EQ(double_from_string(d, "2.5e3"), 2500.0);
    // Empty text gives 0.0.
    EXPECT_DOUBLE_EQ(double_from_string(d, ""), 0.0);
}

// ---- Reals in integer columns, one table ----

struct real_text_case {
    const char* name;
    const char* text;
    bool real;   // is_library_real_text
    bool whole;  // whole_number_of_real_text
    int64 number;
};

// From 10^15 up the text has an exponent and only 15 digits, so no whole number is given. A
// sign-less exponent, missing digits on either side of the point, leading blanks, trailing text
// and NaN are not read as the library's real text.
const real_text_case real_text_cases[] = {
    {"half", "2.5", true, false, 0},
    {"whole", "2.0", true, true, 2},
    {"negative_whole", "-7.0", true, true, -7},
    {"minus_zero_is_written_zero", "0.0", true, true, 0},
    {"negative_fraction", "-0.25", true, false, 0},
    {"an_id_and_a_half", "8589934591.5", true, false, 0},
    {"largest_exact_whole", "999999999999999.0", true, true, 999999999999999},
    // From 10^15 the library writes an exponent and 15 digits: the whole number is rounded.
    {"ten_to_15", "1.0e+15", true, false, 0},
    {"rounded_whole", "1.23456789012346e+17", true, false, 0},
    {"small", "1.0e-05", true, false, 0},
    {"inf", "Inf", true, false, 0},
    {"minus_inf", "-Inf", true, false, 0},
    {"integer", "2", false, false, 0},
    {"negative_integer", "-2", false, false, 0},
    {"empty", "", false, false, 0},
    {"no_digits_after_point", "2.", false, false, 0},
    {"no_digits_before_point", ".5", false, false, 0},
    {"exponent_without_sign", "1.0e15", false, false, 0},
    {"text_after", "2.5x", false, false, 0},
    {"blank_before", " 2.5", false, false, 0},
    {"nan", "NaN", false, false, 0},
};

class RealText : public ::testing::TestWithParam<real_text_case> {};

TEST_P(RealText, ReadsAsTheLibraryCompares) {
    const real_text_case& c = GetParam();
    EXPECT_EQ(is_library_real_text(c.text), c.real);
    // number starts at 7, so each case shows it is written, with 0 when the text is no whole
    // number.
    int64 number = 7;
    EXPECT_EQ(whole_number_of_real_text(c.text, number), c.whole);
    EXPECT_EQ(number, c.number);
}

INSTANTIATE_TEST_SUITE_P(Cases, RealText, ::testing::ValuesIn(real_text_cases),
                         [](const auto& p) { return std::string(p.param.name); });

// Every real the library writes is known for a real, and its whole number is the value's
// own wherever its text keeps the value exactly.
TEST(RealText, EveryLibraryTextOfARealIsOne) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    const std::vector<double> values = {0.0,  -0.0, 1.0,   -1.0,    4096.0,   7e9,     -7e9,
                                        1e14, 2.5,  0.1,   1.0 / 3, 1e-5,     -1234.5, 1e15,
                                        1e16, 1e21, 1e308, 5e-324,  2.5e-300, inf,     -inf};
    for (const double value : values) {
        const std::string text = library_real_text(value);
        EXPECT_TRUE(is_library_real_text(text)) << text;
        int64 number = 0;
        const bool whole =
            std::isfinite(value) && std::trunc(value) == value && std::fabs(value) < 1e15;
        EXPECT_EQ(whole_number_of_real_text(text, number), whole) << text;
        EXPECT_EQ(number, whole ? static_cast<int64>(value) : 0) << text;
    }
}

TEST(ValueConversions, GuidsFromBytesAndStrings) {
    guid16 id;
    // Filling with 0xEE first shows that a null source clears the bytes rather than leaving them.
    id.bytes.fill(0xEE);
    EXPECT_EQ(guid_to_string(guid_from_bytes(id, printable16.data())),
              "44434241-4645-4847-494a-4b4c4d4e4f50");
    EXPECT_TRUE(guid_is_null(guid_from_bytes(id, nullptr)));
    id.bytes.fill(0xEE);
    // Fifteen characters are too few for a GUID and give a null one; characters after the
    // sixteenth are ignored.
    EXPECT_TRUE(guid_is_null(guid_from_string(id, printable16.substr(0, 15))));
    EXPECT_EQ(guid_to_string(guid_from_string(id, printable16 + "tail")),
              "44434241-4645-4847-494a-4b4c4d4e4f50");
}

TEST(ValueConversions, StringsAndByteVectors) {
    std::string out = "stale";
    EXPECT_EQ(assign_cstr(out, "abc"), "abc");
    // A null C string gives empty text.
    EXPECT_EQ(assign_cstr(out, nullptr), "");
    // The explicit length keeps the embedded NUL.
    EXPECT_EQ(assign_string(out, std::string("a\0b", 3)), std::string("a\0b", 3));
    // The stale element 9 must be replaced by the text's bytes, without a terminator.
    byte_array bytes{9};
    EXPECT_EQ(bytes_from_text(bytes, "AB"), (byte_array{0x41, 0x42}));
    // A null text gives an empty vector.
    EXPECT_EQ(bytes_from_text(bytes, nullptr), byte_array{});
    EXPECT_EQ(bytes_from_string(bytes, std::string("\0\xff", 2)), (byte_array{0x00, 0xff}));
}

TEST(ValueConversions, TextFromCharsReadsUtf16WhenItLooksLikeIt) {
    std::string out = "stale";
    // Without the UTF-16 flag the whole C string comes back; the count 2 does not cut it.
    EXPECT_EQ(text_from_chars(out, "plain", 2, false), "plain");
    EXPECT_EQ(text_from_chars(out, nullptr, 4, true), "");
    // Empty text gives empty output even when UTF-16 is allowed.
    EXPECT_EQ(text_from_chars(out, "", 4, true), "");
    const std::string utf16("H\0i\0\xfc\0", 6);  // "Hiü" in UTF-16LE, no terminator
    // H, i and 0xfc, each followed by a zero byte, read as UTF-16LE; the 0xfc code unit becomes
    // the two UTF-8 bytes c3 bc.
    EXPECT_EQ(text_from_chars(out, utf16.data(), 6, true), "Hi\xc3\xbc");
    EXPECT_EQ(text_from_chars(out, utf16.data(), 3, true), "H") << "an odd byte is dropped";
    // Bytes without zero high bytes are read as narrow text, which stops at the NUL.
    EXPECT_EQ(text_from_chars(out, "abc\0def", 7, true), "abc");
    // As narrow text the count cuts the result to four of the six bytes.
    EXPECT_EQ(text_from_chars(out, "abcdef", 4, true), "abcd");
    EXPECT_EQ(text_from_chars(out, "a", 2, true), "a") << "two bytes are never UTF-16";
}

}  // namespace

}  // namespace sql_value_conversions_test
