/*
 * Tests base64_encode against the RFC 4648 vectors. It also checks where line breaks go under the
 * wrap and CRLF flags, that the output decodes back through base64_decode, and that empty,
 * negative or null input is refused. The arguments after the output vector are wrap_lines,
 * append-NUL and crlf, as the tests use them.
 */
#include "text/extras/base64_encode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/base64_text.h"

namespace base64_encode_test {

namespace {

// Copies each char of the text into one byte, including embedded NULs.
std::vector<uint8> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

// The output as runs of characters and "|" for each "\r\n": "76|4|".
std::string layout(const std::vector<char>& out) {
    std::string shape;
    std::size_t run = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        // A "\r" counts as a break only when a "\n" follows it inside the vector; a lone "\r" is
        // counted as part of the run.
        if (out[i] == '\r' && i + 1 < out.size() && out[i + 1] == '\n') {
            // An empty run prints no number, so a break straight after another one shows as "||".
            shape += (run > 0 ? std::to_string(run) : "") + "|";
            run = 0;
            ++i;
            continue;
        }
        ++run;
    }
    // A run with no break after it ends the shape as a bare number, so "80" means no final break
    // was written.
    return run > 0 ? shape + std::to_string(run) : shape;
}

struct vector_case {
    const char* name;
    std::string input;
    std::string expected;
};

// RFC 4648 section 10.
const vector_case vector_cases[] = {
    {"F", "f", "Zg=="},           {"Fo", "fo", "Zm8="},         {"Foo", "foo", "Zm9v"},
    {"Foob", "foob", "Zm9vYg=="}, {"Fooba", "fooba", "Zm9vYmE="}, {"Foobar", "foobar", "Zm9vYmFy"},
    {"HighBytes", "\xFB\xFF\xBF", "+/+/"},
};

class Base64Encode : public ::testing::TestWithParam<vector_case> {};

TEST_P(Base64Encode, MatchesTheStandard) {
    const vector_case& c = GetParam();
    const std::vector<uint8> input = bytes_of(c.input);
    std::vector<char> out;
    // All three flags are off, so the output must be exactly the padded characters, with no break
    // and no NUL.
    ASSERT_TRUE(base64_encode(input.data(), static_cast<int32>(input.size()), out, false, false,
                              false));
    EXPECT_EQ(std::string(out.begin(), out.end()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, Base64Encode, ::testing::ValuesIn(vector_cases),
                         [](const auto& p) { return std::string(p.param.name); });

struct layout_case {
    const char* name;
    std::size_t length;
    bool wrap_lines;
    bool crlf;
    std::string expected;
};

// The input is 3 bytes per 4 characters. 57 bytes give 76 characters, one full line. 60 bytes give
// 80 characters, a 76-character line plus 4. 115 bytes make 38 groups plus 1 byte, so 39 groups
// and 156 characters, which gives 76, 76 and 4.
const layout_case layout_cases[] = {
    // A full last line still gets the final break: two in a row.
    {"FullLineBothFlags", 57, true, true, "76||"},
    {"LineAndRestBothFlags", 60, true, true, "76|4|"},
    {"TwoLinesAndPadding", 115, true, true, "76|76|4|"},
    {"CrlfAloneBreaksOnlyAtEnd", 60, false, true, "80|"},
    {"WrapAloneWritesNoBreak", 60, true, false, "80"},
    {"NoFlags", 3, false, false, "4"},
};

class Base64EncodeLines : public ::testing::TestWithParam<layout_case> {};

TEST_P(Base64EncodeLines, BreaksWhereTheFlagsSay) {
    const layout_case& c = GetParam();
    // The byte value does not matter here; only the lengths of the runs between breaks are
    // checked.
    const std::vector<uint8> input(c.length, 0x41);
    std::vector<char> out;
    ASSERT_TRUE(base64_encode(input.data(), static_cast<int32>(input.size()), out, c.wrap_lines,
                              false, c.crlf));
    EXPECT_EQ(layout(out), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, Base64EncodeLines, ::testing::ValuesIn(layout_cases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(Base64EncodeLines, EveryByteValueDecodesBack) {
    std::vector<uint8> input;
    // Since 7 is odd, i*7 mod 256 reaches all 256 values over any 256 steps. 769 bytes leave 1
    // byte over after the groups of 3, so the output also ends in padding.
    for (int i = 0; i < 256 * 3 + 1; ++i) {
        input.push_back(static_cast<uint8>(i * 7));
    }
    std::vector<char> out;
    ASSERT_TRUE(
        base64_encode(input.data(), static_cast<int32>(input.size()), out, true, false, true));
    byte_array decoded;
    // Equality after decoding needs the decoder to skip the "\r\n" breaks that wrap and crlf
    // inserted.
    ASSERT_TRUE(base64_decode(out.data(), out.size(), decoded));
    EXPECT_EQ(decoded, input);
}

TEST(Base64EncodeLines, NulAppendedLastAndEmptyInputRefused) {
    const std::vector<uint8> input = bytes_of("fo");
    // out starts with 'x', so the expected 7 characters show that it is replaced. The NUL comes
    // after the final "\r\n".
    std::vector<char> out = {'x'};
    ASSERT_TRUE(base64_encode(input.data(), 2, out, true, true, true));
    EXPECT_EQ(std::string(out.begin(), out.end()), std::string("Zm8=\r\n\0", 7));

    // A zero length is refused, and out is emptied as well.
    EXPECT_FALSE(base64_encode(input.data(), 0, out, false, false, false));
    EXPECT_TRUE(out.empty());
    // out is refilled so that the negative-length case is shown to clear it too.
    out = {'x'};
    EXPECT_FALSE(base64_encode(input.data(), -5, out, false, false, false));
    EXPECT_TRUE(out.empty());
    // Null data is refused even with a positive length.
    EXPECT_FALSE(base64_encode(nullptr, 2, out, false, false, false));
}

}  // namespace

}  // namespace base64_encode_test
