/*
 * Tests expand_tabs and expand_tabs_utf16 from text/tab_expand.h, which replace each tab with
 * blanks up to the next multiple of the tab width, counting columns from the start of each line.
 * Narrow cases run from a parameterized table, and separate tests cover text without tabs, the
 * UTF-16 switch and odd-length UTF-16 buffers. A call that finds nothing to expand returns false
 * and leaves its output untouched.
 */
#include "text/tab_expand.h"

#include <gtest/gtest.h>

namespace tab_expand_test {

namespace {

using namespace std::string_literals;

// Builds UTF-16LE from ASCII by following each byte with a zero byte; this is exact only for ASCII
// input.
std::string utf16le(const std::string& text) {
    std::string out;
    for (const char c : text) {
        out += c;
        out += '\0';
    }
    return out;
}

// A width of 0 is treated as 4, as the WidthZeroMeansFour row checks.
struct tab_case {
    const char* name;
    std::string text;
    uint32 width;
    std::string expanded;
};

class ExpandTabs : public ::testing::TestWithParam<tab_case> {};

// In "abc\td" the tab sits at column 3 and the next stop is 4, so one blank replaces it. In
// "abcd\te" the tab is already on a stop, so it gets a full 4 blanks and e lands at column 8.
TEST_P(ExpandTabs, ReplacesEveryTab) {
    const tab_case& c = GetParam();
    std::string out = "stale";
    ASSERT_TRUE(
        expand_tabs(c.text.data(), static_cast<uint32>(c.text.size()), c.width, out, false));
    EXPECT_EQ(out, c.expanded);
}

// Tab stops at every multiple of the width, counted from the line start.
const tab_case tab_cases[] = {
    {"LeadingTab", "\tx", 4, "    x"},
    {"TwoLeadingTabs", "\t\tx", 4, std::string(8, ' ') + "x"},
    {"WidthZeroMeansFour", "\tx", 0, "    x"},
    {"MidLineTab", "ab\tc", 4, "ab  c"},
    {"TrailingTab", "ab\t", 4, "ab  "},
    {"TabRightBeforeAStop", "abc\td", 4, "abc d"},
    {"TabOnAStop", "abcd\te", 4, "abcd    e"},
    {"TabsAfterTabs", "a\tb\tc", 4, "a   b   c"},
    {"CrLfLineStart", "x\r\n\ty", 4, "x\r\n    y"},
    // Columns start again on each line.
    {"AdjustmentResetsPerLine", "\tx\n\ty", 4, "    x\n    y"},
    {"SecondLineMidTab", "abcdef\ngh\ti", 4, "abcdef\ngh  i"},
    {"CrOnlyLines", "a\rb\tc", 8, "a\rb" + std::string(7, ' ') + "c"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ExpandTabs, ::testing::ValuesIn(tab_cases),
                         [](const auto& p) { return std::string(p.param.name); });

// Text without tabs, a null pointer and a zero length all return false without writing out, so
// "stale" survives every call.
TEST(ExpandTabsInput, TextWithoutTabsLeavesOutAsItWas) {
    std::string out = "stale";
    EXPECT_FALSE(expand_tabs("no tabs", 7, 4, out, false));
    EXPECT_FALSE(expand_tabs(nullptr, 7, 4, out, false));
    EXPECT_FALSE(expand_tabs("\t", 0, 4, out, false));
    EXPECT_EQ(out, "stale");
}

// With the switch on, the bytes are read as UTF-16 units and each blank is written as the two
// bytes 0x20 0x00.
TEST(ExpandTabsInput, Utf16SwitchWritesWideBlanks) {
    const std::string text = utf16le("\tA");
    std::string out;
    ASSERT_TRUE(expand_tabs(text.data(), static_cast<uint32>(text.size()), 4, out, true));
    EXPECT_EQ(out, utf16le("    A"));
    // Without the switch the same bytes are narrow text: the tab byte alone is replaced.
    ASSERT_TRUE(expand_tabs(text.data(), static_cast<uint32>(text.size()), 4, out, false));
    EXPECT_EQ(out, "    \0A\0"s);
}

// Only a 09 00 pair at an even offset is a tab unit, and the odd trailing byte 0x7f is copied as
// it is. The CR LF resets the column, so the second tab expands to four full blanks.
TEST(ExpandTabsUtf16, FindsWholeUnitsAndKeepsAnOddLastByte) {
    std::string text = utf16le("ab\tc\r\n\td");
    text += '\x7f';
    std::string out;
    ASSERT_TRUE(expand_tabs_utf16(text.data(), static_cast<uint32>(text.size()), 4, out));
    EXPECT_EQ(out, utf16le("ab  c\r\n    d") + "\x7f");
    // A 09 00 pair across two units is no tab.
    const std::string shifted = "A\x09\x00\x42"s;
    EXPECT_FALSE(expand_tabs_utf16(shifted.data(), static_cast<uint32>(shifted.size()), 4, out));
}

}  // namespace

}  // namespace tab_expand_test
