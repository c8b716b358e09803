/*
 * Checks readers of NUL-separated string blocks: utf16_multi_to_wlist and utf16_multi_to_wlist_all
 * turn UTF-16 units into wide strings, and multi_string_to_list appends byte strings. Each block
 * is copied by exact into a heap array of its exact size, so a read past the given count shows in
 * the sanitizer build. The cases pin how byte counts, odd or negative counts and empty items are
 * handled.
 */
#include "text/extras/multi_string_lists.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace multi_string_lists_test {

namespace {

using wide_list = std::vector<std::wstring>;

// Units or bytes in a heap block of exactly their size, so that the sanitizer catches a read
// past the end.
template <typename Unit>
std::unique_ptr<Unit[]> exact(const std::vector<Unit>& items) {
    auto block = std::make_unique<Unit[]>(items.size());
    std::copy(items.begin(), items.end(), block.get());
    return block;
}

// Five units, 10 bytes: "a", an empty item between the two NULs, then "b".
const std::vector<uint16_t> a_nul_nul_b_nul = {'a', 0, 0, 'b', 0};

struct wlist_case {
    const char* name;
    std::vector<uint16_t> units;
    int32 byte_count;
    bool stop_at_empty;
    wide_list expected;
};

// Counts are in bytes, so 9 covers four whole units ('a', 0, 0, 'b') and still gives "a" and "b".
// An empty item after the first is skipped, or ends the list when stop_at_empty is set, while a
// leading NUL yields an empty first item. -1 reads only the first string, and 0 or another
// negative count gives nothing. Surrogates are copied unit by unit into wchar_t, not combined.
const wlist_case wlist_cases[] = {
    {"SkipsEmptyItems", a_nul_nul_b_nul, 10, false, {L"a", L"b"}},
    {"EmptyItemStops", a_nul_nul_b_nul, 10, true, {L"a"}},
    {"OddCountReadsWholeUnits", a_nul_nul_b_nul, 9, false, {L"a", L"b"}},
    {"FirstStringOnly", a_nul_nul_b_nul, -1, false, {L"a"}},
    {"LeadingNulGivesEmptyItem", {0, 'a', 0}, 6, false, {L"", L"a"}},
    {"NoFinalNul", {'a', 0, 'b', 'c'}, 8, false, {L"a", L"bc"}},
    {"CountZero", a_nul_nul_b_nul, 0, false, {}},
    {"OtherNegativeCount", a_nul_nul_b_nul, -2, false, {}},
    {"SurrogatesNotPaired", {0xD83D, 0xDE00, 0}, 6, false, {{wchar_t{0xD83D}, wchar_t{0xDE00}}}},
};

class Utf16MultiToWlist : public ::testing::TestWithParam<wlist_case> {};

TEST_P(Utf16MultiToWlist, ListsTheStrings) {
    const wlist_case& c = GetParam();
    const auto block = exact(c.units);
    // The stale entry must be gone afterwards, so the output is replaced, not appended to.
    wide_list out = {L"stale"};
    utf16_multi_to_wlist(block.get(), out, c.byte_count, c.stop_at_empty);
    EXPECT_EQ(out, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, Utf16MultiToWlist, ::testing::ValuesIn(wlist_cases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(Utf16MultiToWlist, FirstStringOnlyWithoutNulGivesNothing) {
    // -1 measures the first string with the capped length, which finds no NUL here.
    const std::vector<uint16_t> units(600, 'x');
    wide_list out;
    utf16_multi_to_wlist(units.data(), out, -1, false);
    EXPECT_TRUE(out.empty());
}

TEST(Utf16MultiToWlistAll, KeepsEveryItem) {
    const auto block = exact(a_nul_nul_b_nul);
    wide_list out;
    // The _all reader keeps the empty item. 0xFFFFFFFF gives only the first string, like -1 above,
    // while 0 fails and empties the output, and a null block fails.
    EXPECT_TRUE(utf16_multi_to_wlist_all(out, block.get(), 10));
    EXPECT_EQ(out, (wide_list{L"a", L"", L"b"}));
    EXPECT_TRUE(utf16_multi_to_wlist_all(out, block.get(), 0xFFFFFFFF));
    EXPECT_EQ(out, (wide_list{L"a"}));
    EXPECT_FALSE(utf16_multi_to_wlist_all(out, block.get(), 0));
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(utf16_multi_to_wlist_all(out, nullptr, 10));
}

TEST(Utf16MultiToWlist, NoByteCountReadsPastItsUnits) {
    const std::vector<uint16_t> units = {'a', 0, 0, 'b', 'c', 0, 'd'};
    // Byte counts run 0 to 14, each block holding bytes/2 units, so an odd count names half a unit
    // past the block.
    for (uint32 bytes = 0; bytes <= 2 * units.size(); ++bytes) {
        const auto block = exact(std::vector<uint16_t>(units.begin(), units.begin() + bytes / 2));
        wide_list out;
        for (const bool stop : {false, true}) {
            utf16_multi_to_wlist(block.get(), out, static_cast<int32>(bytes), stop);
            // The size checks are loose bounds: "a", "bc" and "d" are the most nonempty items,
            // four with the empty one kept by _all.
            EXPECT_LE(out.size(), 3U);
        }
        (void)utf16_multi_to_wlist_all(out, block.get(), bytes);  // the bounds are the test
        EXPECT_LE(out.size(), 4U);
    }
}

TEST(MultiStringToList, AppendsEveryItemWithHighBytes) {
    const std::vector<uint8> bytes = {'a', 0, 0xE9, 'b', 0};
    const auto block = exact(bytes);
    std::vector<std::string> out = {"x"};
    // Items are appended after the existing "x", and the high byte 0xE9 stays as it is; -1 reads
    // only the first string.
    multi_string_to_list(block.get(), out, 5);
    EXPECT_EQ(out, (std::vector<std::string>{"x", "a", "\xE9" "b"}));
    out.clear();
    multi_string_to_list(block.get(), out, -1);
    EXPECT_EQ(out, (std::vector<std::string>{"a"}));
}

TEST(MultiStringToList, EmptyItemsKeptAndNoFinalNulNeeded) {
    const auto doubled = exact(std::vector<uint8>{'a', 0, 0});
    std::vector<std::string> out;
    // Unlike the UTF-16 reader, the empty item after "a" is kept, and a last item needs no final
    // NUL.
    multi_string_to_list(doubled.get(), out, 3);
    EXPECT_EQ(out, (std::vector<std::string>{"a", ""}));
    const auto open = exact(std::vector<uint8>{'a', 0, 'b'});
    out.clear();
    multi_string_to_list(open.get(), out, 3);
    EXPECT_EQ(out, (std::vector<std::string>{"a", "b"}));
    // A zero count, a null block and a negative count other than -1 add nothing, so the two items
    // remain.
    multi_string_to_list(open.get(), out, 0);
    multi_string_to_list(nullptr, out, 3);
    multi_string_to_list(open.get(), out, -9);
    EXPECT_EQ(out.size(), 2U);
}

}  // namespace

}  // namespace multi_string_lists_test
