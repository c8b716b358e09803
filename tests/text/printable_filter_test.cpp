/*
 * Tests the byte filters in text/printable_filter.h that keep printable ASCII and replace, drop or
 * stop at other bytes. printable_text writes into its out argument and returns false for a null
 * buffer or a count of zero or less. The byte_array helpers only test or measure a vector of
 * bytes.
 */
#include "text/printable_filter.h"

#include <gtest/gtest.h>

namespace printable_filter_test {

namespace {

using namespace std::string_literals;

TEST(PrintableText, ReplacesOrDropsOtherBytes) {
    const std::string input =
        "a\x01"
        "b\xe9"s;
    std::string out;
    // With '?' as replacement, each non-printable byte, here 0x01 and 0xE9, becomes one '?'. With
    // '\0' as replacement the same bytes are dropped, so the output is "ab".
    ASSERT_TRUE(printable_text(out, input.data(), 4, false, '?'));
    EXPECT_EQ(out, "a?b?");
    ASSERT_TRUE(printable_text(out, input.data(), 4, false, '\0'));
    EXPECT_EQ(out, "ab");

    const std::string lines = "x\r\ny\tz\0after"s;
    // With the line switch on, CR and LF pass through while the tab is still replaced, and the NUL
    // ends the scan, so "after" never appears.
    ASSERT_TRUE(printable_text(out, lines.data(), static_cast<int>(lines.size()), true, '.'));
    EXPECT_EQ(out, "x\r\ny.z");  // stops at the NUL
    // With the switch off, CR and LF are replaced too, so the first 3 bytes give "x..".
    ASSERT_TRUE(printable_text(out, lines.data(), 3, false, '.'));
    EXPECT_EQ(out, "x..");

    out = "stale";
    // A null buffer fails and also empties out, so no stale text is left behind.
    EXPECT_FALSE(printable_text(out, nullptr, 4, false, '?'));
    EXPECT_EQ(out, "");
    EXPECT_FALSE(printable_text(out, "abc", 0, false, '?'));
    EXPECT_FALSE(printable_text(out, "abc", -2, false, '?'));
}

// printable_prefix_text copies at most count leading printable bytes into out and returns how many
// it copied, stopping at the first other byte. "abc\x01def" with count 10 gives 3.
TEST(PrintablePrefixText, TakesLeadingPrintableUpToCount) {
    std::string out = "stale";
    EXPECT_EQ(printable_prefix_text("abc\x01"
                                    "def",
                                    out, 10),
              3);
    EXPECT_EQ(out, "abc");
    EXPECT_EQ(printable_prefix_text("abcdef", out, 2), 2);
    EXPECT_EQ(out, "ab");
    EXPECT_EQ(printable_prefix_text("", out, 5), 0);
    EXPECT_EQ(printable_prefix_text(nullptr, out, 5), 0);
    EXPECT_EQ(printable_prefix_text("abc", out, 0), 0);
    EXPECT_EQ(out, "");
}

// byte_array_is_text accepts tab, CR and LF but rejects NUL, bytes from 0x80 and an empty array.
// byte_array_printable_prefix counts only the leading run from space to tilde, so the tab in
// "ab\tc" ends the count at 2.
TEST(ByteArrayText, TextTestAndPrintablePrefix) {
    EXPECT_FALSE(byte_array_is_text({}));
    EXPECT_TRUE(byte_array_is_text({'a', '\t', 'b', '\r', '\n'}));
    EXPECT_FALSE(byte_array_is_text({'a', 0x00}));
    EXPECT_FALSE(byte_array_is_text({'a', 0x80}));

    EXPECT_EQ(byte_array_printable_prefix({'a', 'b', '\t', 'c'}), 2);
    EXPECT_EQ(byte_array_printable_prefix({}), 0);
    EXPECT_EQ(byte_array_printable_prefix({' ', '~'}), 2);
}

}  // namespace

}  // namespace printable_filter_test
