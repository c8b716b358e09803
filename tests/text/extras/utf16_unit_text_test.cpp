/*
 * Checks conversions from UTF-16 units and Latin-1 bytes into UTF-8, lower-cased wide text, and CR
 * LF unit vectors. The per-unit table covers the one-, two- and three-byte encoding boundaries and
 * a NUL, and the other tests check byte counting, terminator handling, length caps and null input.
 */
#include "text/extras/utf16_unit_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/utf16_text.h"

namespace utf16_unit_text_test {

namespace {

struct unit_case {
    const char* name;
    uint16_t unit;
    std::string expected;
};

// NUL yields one zero byte, not an empty string; 0x7FF and 0x800 sit on either side of the
// two-to-three-byte boundary.
const unit_case unit_cases[] = {
    {"Ascii", 0x41, "A"},
    {"Nul", 0x00, std::string(1, '\0')},
    {"TwoBytes", 0xE9, "\xC3\xA9"},
    {"LastTwoByte", 0x7FF, "\xDF\xBF"},
    {"FirstThreeByte", 0x800, "\xE0\xA0\x80"},
    {"Euro", 0x20AC, "\xE2\x82\xAC"},
    // Surrogates are encoded alone, never paired.
    {"HighSurrogate", 0xD83D, "\xED\xA0\xBD"},
    {"Top", 0xFFFF, "\xEF\xBF\xBF"},
};

class Utf16UnitToUtf8 : public ::testing::TestWithParam<unit_case> {};

TEST_P(Utf16UnitToUtf8, EncodesOneUnit) {
    EXPECT_EQ(utf16_unit_to_utf8(GetParam().unit), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, Utf16UnitToUtf8, ::testing::ValuesIn(unit_cases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(Latin1ToUtf8, OneByteAgreesWithTheTextForm) {
    EXPECT_EQ(latin1_to_utf8('\x41'), "A");
    EXPECT_EQ(latin1_to_utf8('\xE9'), "\xC3\xA9");
    EXPECT_EQ(latin1_to_utf8('\0'), std::string(1, '\0'));
    // For every nonzero byte, the single-char overload must match the NUL-terminated text
    // overload; 0 is skipped because it would end the text form at once.
    for (int b = 1; b < 256; ++b) {
        const uint8_t text[] = {static_cast<uint8_t>(b), 0};
        EXPECT_EQ(latin1_to_utf8(static_cast<char>(b)), latin1_to_utf8(text)) << b;
    }
}

TEST(Utf16ToUtf8WithCount, CountsBytesReadNeverTheNul) {
    const std::vector<uint16_t> units = {0x68, 0xE9, 0, 0x78};
    std::string out = "stale";
    int32 consumed = -7;
    // A count of -1 reads up to the NUL, and consumed counts bytes, so two units give 4; out is
    // replaced, not appended to.
    utf16_to_utf8_with_count(units.data(), out, consumed, -1);
    EXPECT_EQ(out, "h\xC3\xA9");
    EXPECT_EQ(consumed, 4);
    utf16_to_utf8_with_count(units.data(), out, consumed, 3);  // odd: one whole unit
    EXPECT_EQ(out, "h");
    EXPECT_EQ(consumed, 2);
    utf16_to_utf8_with_count(nullptr, out, consumed, 8);
    EXPECT_EQ(out, "");
    EXPECT_EQ(consumed, 0);
}

TEST(Utf16ToLowerWstring, StopsAtNulOrTheCap) {
    const std::vector<uint16_t> mixed = {'A', 'b', 'C', 0, 'D'};
    EXPECT_EQ(utf16_to_lower_wstring(mixed.data()), L"abc");
    const std::vector<uint16_t> unterminated(800, 'Q');
    // Without a terminator, reading stops at 768 units, well inside the 800 allocated.
    EXPECT_EQ(utf16_to_lower_wstring(unterminated.data()), std::wstring(768, L'q'));
    const std::vector<uint16_t> surrogate = {0xD83D, 0};
    EXPECT_EQ(utf16_to_lower_wstring(surrogate.data()), std::wstring(1, wchar_t{0xD83D}));
    EXPECT_EQ(utf16_to_lower_wstring(nullptr), L"");
}

TEST(Utf16CrlfFromText, LineFeedsBecomeCrLf) {
    std::vector<uint16_t> out = {9, 9};
    const char* text = "a\nb";
    // Each '\n' becomes CR LF, a terminating 0 is appended, out's old contents are replaced, and
    // the returned pointer is out's first unit.
    const uint16_t* first = utf16_crlf_from_text(out, &text);
    EXPECT_EQ(out, (std::vector<uint16_t>{'a', 0x0D, 0x0A, 'b', 0}));
    EXPECT_EQ(first, out.data());

    const char* empty = "";
    // An empty text, or no text pointer at all, returns null and leaves out empty.
    EXPECT_EQ(utf16_crlf_from_text(out, &empty), nullptr);
    EXPECT_TRUE(out.empty());
    out = {9};
    EXPECT_EQ(utf16_crlf_from_text(out, nullptr), nullptr);
    EXPECT_TRUE(out.empty());
}

}  // namespace

}  // namespace utf16_unit_text_test
