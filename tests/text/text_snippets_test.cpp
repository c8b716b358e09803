/*
 * Checks ostream_erase_tail, which moves a stream's write position back by a count and, with
 * rebuild set, also cuts the stored text. Also checks extract_between_markers, which gives the
 * text between the first start marker and the end marker after it, found after an optional anchor.
 */
#include "text/text_snippets.h"

#include <gtest/gtest.h>

namespace text_snippets_test {

namespace {

TEST(OstreamEraseTail, WithoutRebuildLaterOutputOverwritesTheTail) {
    std::ostringstream out;
    out << "a, b, ";
    // Only the put position moves back 2, so str() still shows the old tail and the "!" overwrites
    // the ',' at index 4.
    ASSERT_TRUE(ostream_erase_tail(out, 2, false));
    EXPECT_EQ(out.str(), "a, b, ");  // the old tail stays until overwritten
    out << "!";
    EXPECT_EQ(out.str(), "a, b! ");
}

TEST(OstreamEraseTail, RebuildCutsTheText) {
    std::ostringstream out;
    out << "a, b, ";
    ASSERT_TRUE(ostream_erase_tail(out, 2, true));
    EXPECT_EQ(out.str(), "a, b");
    out << ";";
    EXPECT_EQ(out.str(), "a, b;");

    std::stringstream both;
    both << "xyz";
    // The count 10 is more than the 3 characters written, so the position goes back to the start
    // and the text becomes empty.
    ASSERT_TRUE(ostream_erase_tail(both, 10, true));  // more than was written: back to start
    EXPECT_EQ(both.str(), "");
    both << "q";
    EXPECT_EQ(both.str(), "q");
}

TEST(OstreamEraseTail, FailedStreamIsRefused) {
    std::ostringstream out;
    out << "abc";
    // Without rebuild, a count past the start rewinds to position 0, so "z" overwrites the 'a'.
    ASSERT_TRUE(ostream_erase_tail(out, 5, false));
    out << "z";
    EXPECT_EQ(out.str(), "zbc");
    out.setstate(std::ios::failbit);
    // A stream in a failed state is refused.
    EXPECT_FALSE(ostream_erase_tail(out, 1, true));
}

TEST(ExtractBetweenMarkers, TakesTextInsideFirstPairAfterAnchor) {
    std::string out = "stale";
    // The anchor "key" skips the "<x>" pair that comes before it.
    ASSERT_TRUE(extract_between_markers("<x> key <value> <other>", "key", "<", ">", out));
    EXPECT_EQ(out, "value");
    ASSERT_TRUE(extract_between_markers("<x> key", nullptr, "<", ">", out));
    EXPECT_EQ(out, "x");
    // A marker of several characters stays out of the result.
    ASSERT_TRUE(extract_between_markers("a=[[inner]] b", nullptr, "[[", "]]", out));
    EXPECT_EQ(out, "inner");

    // A missing anchor gives false and clears out; a missing marker or a null argument also gives
    // false.
    EXPECT_FALSE(extract_between_markers("<x>", "missing", "<", ">", out));
    EXPECT_EQ(out, "");
    EXPECT_FALSE(extract_between_markers("<x", nullptr, "<", ">", out));
    EXPECT_FALSE(extract_between_markers("x>", nullptr, "<", ">", out));
    EXPECT_FALSE(extract_between_markers(nullptr, nullptr, "<", ">", out));
    EXPECT_FALSE(extract_between_markers("<x>", nullptr, nullptr, ">", out));
    EXPECT_FALSE(extract_between_markers("<x>", nullptr, "<", nullptr, out));
}

}  // namespace

}  // namespace text_snippets_test
