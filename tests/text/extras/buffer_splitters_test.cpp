/*
 * Tests two splitters over raw bytes. split_at_pair cuts a buffer at a two-byte separator, appends
 * the pieces and returns how many bytes it walked. lines_with_keyword collects the lines that
 * begin with a keyword, ignoring case, and reports whether any line matched. For
 * lines_with_keyword, one "\r\n" anywhere makes that the line end, and the buffer's last byte
 * counts as a terminator that is never read.
 */
#include "text/extras/buffer_splitters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace buffer_splitters_test {

namespace {

using list = std::vector<std::string>;

byte_array bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

struct pair_case {
    const char* name;
    std::string text;
    // The low byte is matched first, so 0x0A0D means "\r" followed by "\n".
    uint16 separator;
    bool trim;
    list expected;
};

class SplitAtPair : public ::testing::TestWithParam<pair_case> {};

TEST_P(SplitAtPair, LowByteThenHighByte) {
    const pair_case& c = GetParam();
    const byte_array bytes = bytes_of(c.text);
    // out already holds "kept", so the expected list shows that pieces are appended after earlier
    // contents.
    list out{"kept"};
    // The return value is the full byte count in every case, including buffers with no separator
    // in them.
    EXPECT_EQ(split_at_pair(bytes.data(), static_cast<int32>(bytes.size()), c.separator, out,
                            c.trim),
              static_cast<int32>(bytes.size()));
    list expected{"kept"};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    EXPECT_EQ(out, expected);
}

// trim strips blanks around each piece. Empty pieces, whether from a leading separator or from
// back-to-back separators, are never appended. "\n\r" is not the pair, because the order of the
// bytes matters.
const pair_case pair_cases[] = {
    {"CrLfTrimmed", "ab\r\n cd \r\n", 0x0A0D, true, {"ab", "cd"}},
    {"CrLfUntrimmed", "ab\r\n cd \r\n", 0x0A0D, false, {"ab", " cd "}},
    {"LfCrIsNoMatch", "ab\n\rcd", 0x0A0D, false, {"ab\n\rcd"}},
    {"SeparatorFirst", "\r\nab", 0x0A0D, false, {"ab"}},
    // The separator's first byte as the buffer's last byte is plain text.
    {"FirstByteLast", "ab\r", 0x0A0D, false, {"ab\r"}},
    {"Utf16Nul", std::string("a\0\0b", 4), 0x0000, false, {"a", "b"}},
    {"OnlySeparators", "\r\n\r\n", 0x0A0D, true, {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, SplitAtPair, ::testing::ValuesIn(pair_cases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(SplitAtPair, NoBytesWalksNothing) {
    list out;
    const uint8 byte = 'a';
    // Null data returns 0 and adds nothing, whatever length is given.
    EXPECT_EQ(split_at_pair(nullptr, 4, 0x0A0D, out, true), 0);
    EXPECT_EQ(split_at_pair(&byte, 0, 0x0A0D, out, true), 0);
    // A single byte with no separator becomes one piece, and 1 byte is reported walked.
    EXPECT_EQ(split_at_pair(&byte, 1, 0x0A0D, out, true), 1);
    EXPECT_EQ(out, list{"a"});
}

struct keyword_case {
    const char* name;
    std::string text;  // the terminating NUL is added by the test and counted in the length
    const char* keyword;
    bool all;
    bool ok;
    list expected;
};

class LinesWithKeyword : public ::testing::TestWithParam<keyword_case> {};

TEST_P(LinesWithKeyword, LinesThatBeginWithTheKeyword) {
    const keyword_case& c = GetParam();
    // The NUL appended here is the byte that lines_with_keyword leaves unread.
    const std::string buffer = c.text + '\0';
    list out;
    // The bool result must be true only when at least one line was collected.
    EXPECT_EQ(lines_with_keyword(buffer.data(), static_cast<int32>(buffer.size()), c.keyword, out,
                                 c.all),
              c.ok);
    EXPECT_EQ(out, c.expected);
}

// "HOST:" matching "Host:" and "host:" shows that case is ignored; all=false stops after the first
// match. A last line without a break is taken only when some break exists. "key=1" alone, with no
// break, yields nothing, and a line shorter than the keyword never matches.
const keyword_case keyword_cases[] = {
    {"AllCrLf", "Host: a\r\nhost: b\r\nX", "HOST:", true, true, {"Host: a", "host: b"}},
    {"FirstOnly", "Host: a\r\nhost: b\r\nX", "host:", false, true, {"Host: a"}},
    {"LfLines", "x\nkey=1\nkey=2", "KEY", true, true, {"key=1", "key=2"}},
    // One "\r\n" makes it the line end: a lone "\n" then stays inside a line.
    {"CrLfWinsOverLf", "a\nkey\r\nkey2", "key", true, true, {"key2"}},
    {"LastLineWithoutBreak", "a\r\nkey", "key", true, true, {"key"}},
    {"OneLineNoBreak", "key=1", "key", true, false, {}},
    {"KeywordLongerThanLine", "ke\r\nk", "key", true, false, {}},
    {"NoMatch", "a\r\nb\r\n", "key", true, false, {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, LinesWithKeyword, ::testing::ValuesIn(keyword_cases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(LinesWithKeyword, TheLastByteIsNeverRead) {
    // Without a NUL the length still covers one byte less: "\n" there is not seen.
    const byte_array bytes = bytes_of("key\r");
    const std::string text(bytes.begin(), bytes.end());
    list out;
    // The length 4 covers "key\r", but only "key" is read, so no line break is seen and nothing
    // matches.
    EXPECT_FALSE(lines_with_keyword(text.data(), 4, "key", out, true));
    EXPECT_FALSE(lines_with_keyword(text.data(), 1, "k", out, true));
    EXPECT_FALSE(lines_with_keyword(text.data(), 0, "k", out, true));
    // A null buffer is refused, and so is a null keyword on the next line.
    EXPECT_FALSE(lines_with_keyword(nullptr, 4, "k", out, true));
    EXPECT_FALSE(lines_with_keyword(text.data(), 4, nullptr, out, true));
    // None of the refused calls added anything to out.
    EXPECT_TRUE(out.empty());
}

}  // namespace

}  // namespace buffer_splitters_test
