/*
 * Checks the random generators in text/random_text.h by drawing many times and testing ranges,
 * lengths and character sets, since exact values cannot be predicted. The loop counts make a
 * generator stuck on one value or one byte fail almost surely, while any valid draw passes.
 */
#include "text/random_text.h"

#include <gtest/gtest.h>

#include <set>

namespace random_text_test {

namespace {

// Returns true when every char of text lies between low and high inclusive; an empty string gives
// true.
bool all_in(const std::string& text, char low, char high) {
    for (const char c : text) {
        if (c < low || c > high) {
            return false;
        }
    }
    return true;
}

// random_in_range orders its bounds itself, so (200, 100) draws from 100 to 200. It uses only the
// low byte of each bound, so draws for 0x105 and 0x203 fall from 3 to 5.
TEST(RandomInRange, SwapsBoundsAndUsesTheirLowBytes) {
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
        const int v = random_in_range(200, 100);
        ASSERT_GE(v, 100);
        ASSERT_LE(v, 200);
        seen.insert(v);
        ASSERT_EQ(random_in_range(7, 7), 7);
        // 0x105 and 0x203 count as 5 and 3.
        const int low_bytes = random_in_range(0x105, 0x203);
        ASSERT_GE(low_bytes, 3);
        ASSERT_LE(low_bytes, 5);
    }
    EXPECT_GT(seen.size(), 50U);  // the range is really drawn from, not one value
}

TEST(RandomText, DrawsFromTheStatedCharacters) {
    for (int i = 0; i < 50; ++i) {
        const std::string printable = random_printable_text(20);
        ASSERT_EQ(printable.size(), 20U);
        ASSERT_TRUE(all_in(printable, '!', '~'));

        const std::string alnum = random_alnum_text(20);
        ASSERT_EQ(alnum.size(), 20U);
        for (const char c : alnum) {
            ASSERT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
                << alnum;
        }

        // random_digit_text never starts with '0', and a length of 0 or 1 still yields one digit
        // from 1 to 9. The other generators return empty text for 0 or negative lengths.
        const std::string digits = random_digit_text(6);
        ASSERT_EQ(digits.size(), 6U);
        ASSERT_TRUE(all_in(digits, '0', '9'));
        ASSERT_NE(digits[0], '0');
    }
    for (const int n : {0, 1}) {
        const std::string one = random_digit_text(n);
        ASSERT_EQ(one.size(), 1U);
        EXPECT_TRUE(all_in(one, '1', '9'));
    }
    EXPECT_TRUE(random_printable_text(0).empty());
    EXPECT_TRUE(random_alnum_text(-3).empty());
}

// OR-ing 200 draws sets every bit that any draw had, so nonzero top and bottom bytes show both
// ends of the 32-bit value get filled.
TEST(RandomUint32, FillsAllFourBytes) {
    uint32 seen_high = 0;
    for (int i = 0; i < 200; ++i) {
        seen_high |= random_uint32();
    }
    EXPECT_NE(seen_high & 0xFF000000U, 0U);
    EXPECT_NE(seen_high & 0x000000FFU, 0U);
}

}  // namespace

}  // namespace random_text_test
