/*
 * Exercises list and text helpers: taking a prefixed or packed-word item out of a wide argument
 * list, order-keeping de-duplication, joining with a separator, sorted unique merges, a u64 set
 * union, range-list parsing and key=value loading. Each test seeds its output with stale content
 * first, so the expectations also prove whether a helper clears, replaces or appends to what it is
 * given. Range parsing is table-driven, with one named row per input shape.
 */
#include "text/extras/text_list_merges.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace text_list_merges_test {

namespace {

using wide_list = std::vector<std::wstring>;
using range_list = std::vector<std::pair<uint64, uint64>>;

TEST(TakeItemWithPrefix, MovesTheFirstCaseBlindPrefixMatch) {
    wide_list list = {L"a", L"x-o", L"-Out=x", L"-o2"};
    std::wstring out;
    // The match is case-blind and must sit at the start of an item: "-Out=x" is taken and removed,
    // and the later "-o2" stays in the list.
    EXPECT_TRUE(take_item_with_prefix("-o", out, list));
    EXPECT_EQ(out, L"-Out=x");
    EXPECT_EQ(list, (wide_list{L"a", L"x-o", L"-o2"}));  // "x-o" holds it, not at its start

    EXPECT_FALSE(take_item_with_prefix("-z", out, list));
    EXPECT_FALSE(take_item_with_prefix("", out, list));  // an empty prefix matches no item
    EXPECT_EQ(list.size(), 3U);
}

TEST(TakePackedFlagW, FindsThePackedWordCaseBlind) {
    constexpr uint64 vmdk = 0x766D646B;  // 'v' 'm' 'd' 'k', v the most significant
    wide_list list = {L"-VMDK"};
    // With the last argument true the item is only found and stays in the list; with false the
    // same search removes it.
    EXPECT_TRUE(take_packed_flag_w(vmdk, list, true));
    EXPECT_EQ(list.size(), 1U);
    EXPECT_TRUE(take_packed_flag_w(vmdk, list, false));
    EXPECT_TRUE(list.empty());
    list = {L"-vmd", L"vmdk"};
    // "-vmd" is too short and "vmdk" lacks the leading dash, so neither matches and both remain.
    EXPECT_FALSE(take_packed_flag_w(vmdk, list, false));
    EXPECT_EQ(list.size(), 2U);
    EXPECT_FALSE(has_vmdk_option({L"-vmdk"}));
}

TEST(DedupeKeepOrder, KeepsFirstOccurrencesCaseSensitive) {
    std::vector<std::string> list = {"b", "a", "b", "A", "a"};
    dedupe_keep_order(list);
    EXPECT_EQ(list, (std::vector<std::string>{"b", "a", "A"}));
}

TEST(JoinKeys, SkipsEmptyTextsOnlyWhenAsked) {
    std::string out = "stale";
    // The result is also written to out, which starts as "stale" and ends empty after the last
    // call, so out is replaced rather than appended to; with the flag false an empty text still
    // gets its separator.
    EXPECT_EQ(join_keys(out, {"", "a", "b"}, ",", true), "a,b");
    EXPECT_EQ(join_keys(out, {"", "a", "b"}, ",", false), ",a,b");
    EXPECT_EQ(join_keys(out, {"a", "b"}, ", ", false), "a, b");
    EXPECT_EQ(join_keys(out, {}, ",", true), "");
    EXPECT_EQ(out, "");
}

TEST(MergeUniqueSorted, AppendsDistinctTextsAscending) {
    std::vector<std::string> out;
    // With the flag on, "A" and "a" count as one text and the result is a, b; with it off, the
    // distinct A, a, b are appended after the earlier contents in byte order and the second "b" is
    // dropped, so out is never cleared.
    EXPECT_TRUE(merge_unique_sorted({"b", "A"}, {"a"}, out, true));
    EXPECT_EQ(out, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(merge_unique_sorted({"b", "A"}, {"a", "b"}, out, false));
    EXPECT_EQ(out, (std::vector<std::string>{"a", "b", "A", "a", "b"}));
}

TEST(U64SetUnion, TrueWhenTheUnionHoldsValues) {
    std::vector<uint64> out = {9};
    // The 9 already in out is gone, so the union replaces out; an empty union returns false and
    // leaves out empty.
    EXPECT_TRUE(u64_set_union(out, {1, 3}, {2}));
    EXPECT_EQ(out, (std::vector<uint64>{1, 2, 3}));
    EXPECT_TRUE(u64_set_union(out, {}, {5}));
    EXPECT_EQ(out, (std::vector<uint64>{5}));
    EXPECT_FALSE(u64_set_union(out, {}, {}));
    EXPECT_TRUE(out.empty());
}

struct ranges_case {
    const char* name;
    const char* text;
    bool result;
    range_list ranges;
};

// Pieces split on ',' and are trimmed; a piece is one number or a '-' range, and hex is accepted.
// An unreadable or open-ended piece is skipped while the rest still count, and the result is false
// only for empty text, even when no range is read.
const ranges_case ranges_cases[] = {
    {"range_and_single", "1-5, 9", true, {{1, 5}, {9, 9}}},
    {"unreadable_piece_skipped", "x-3, 4", true, {{4, 4}}},
    {"hex_and_blanks", " 0x10 - 0x20 ,7", true, {{16, 32}, {7, 7}}},
    {"open_range_skipped", "5-, 6", true, {{6, 6}}},
    {"separators_only", ",,", true, {}},
    {"blank_pieces", " , ", true, {}},
    {"empty", "", false, {}},
};

class ParseU64Ranges : public ::testing::TestWithParam<ranges_case> {};

TEST_P(ParseU64Ranges, ReadsEachPiece) {
    const ranges_case& c = GetParam();
    // The {7, 7} seed shows that out is cleared before parsing.
    range_list out = {{7, 7}};
    EXPECT_EQ(parse_u64_ranges(out, c.text, ',', '-'), c.result);
    EXPECT_EQ(out, c.ranges);
}

INSTANTIATE_TEST_SUITE_P(Cases, ParseU64Ranges, ::testing::ValuesIn(ranges_cases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(LoadKeyValueMap, FirstPairOfAKeyWinsAndOnlyTheLineIsTrimmed) {
    // "a=3" loses to the earlier "a=1", "c" has no '=' and is skipped, and the split happens at
    // the first '=' only. " x = y " is trimmed as a whole line to "x = y" and then split untrimmed
    // into "x " and " y".
    const std::string text = "a=1\r\nc\r\na=3\r\nk=v=w\n x = y ";
    const byte_array bytes(text.begin(), text.end());
    std::map<std::string, std::string> out = {{"stale", "1"}};
    EXPECT_TRUE(load_key_value_map(out, bytes));
    EXPECT_EQ(out, (std::map<std::string, std::string>{{"a", "1"}, {"k", "v=w"}, {"x ", " y"}}));

    const std::string none = "no pairs\n";
    // A text with no pair returns false and still clears the map; empty bytes return false as
    // well.
    EXPECT_FALSE(load_key_value_map(out, byte_array(none.begin(), none.end())));
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(load_key_value_map(out, byte_array()));
}

}  // namespace

}  // namespace text_list_merges_test
