/*
 * Checks that parse_percent_template cuts a text into literal pieces and placeholders and records
 * where each placeholder landed. Each table row gives the text, the expected return, the piece
 * list, and two multimaps from a placeholder's number or character to its index in that list. In
 * every case the list starts with a literal piece, so placeholders sit at odd indexes. A number
 * takes at most two digits, and a zero after the first digit ends it, while "%0" and "%%" count as
 * character placeholders.
 */
#include "text/extras/percent_template.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace percent_template_test {

namespace {

using pieces = std::vector<std::string>;
using number_map = std::multimap<int, int>;
using char_map = std::multimap<char, int>;

// One parse case. The multimaps let the same number appear twice, as "%1-%1" records 1 at indexes
// 1 and 3.
struct template_case {
    const char* name;
    const char* text;
    bool result;
    pieces expected;
    number_map numbers;
    char_map characters;
};

// Worked cases: "a%12b" gives "a", "%12", "b" with 12 at index 1, while "%123" stops after two
// digits and leaves "3" as text. A trailing lone "%" is dropped, and only empty text returns
// false.
const template_case template_cases[] = {
    {"zero_ends_the_number", "%10", true, {"", "%1", "0"}, {{1, 1}}, {}},
    {"number_and_character",
     "Copy %1 to %t",
     true,
     {"Copy ", "%1", " to ", "%t"},
     {{1, 1}},
     {{'t', 3}}},
    {"touching_placeholders", "%1%2", true, {"", "%1", "", "%2"}, {{1, 1}, {2, 3}}, {}},
    {"two_digits", "a%12b", true, {"a", "%12", "b"}, {{12, 1}}, {}},
    {"three_digits", "%123", true, {"", "%12", "3"}, {{12, 1}}, {}},
    {"percent_zero_is_character", "%0x", true, {"", "%0", "x"}, {}, {{'0', 1}}},
    {"double_percent_is_character", "a%%b", true, {"a", "%%", "b"}, {}, {{'%', 1}}},
    {"repeated_number", "%1-%1", true, {"", "%1", "-", "%1"}, {{1, 1}, {1, 3}}, {}},
    {"trailing_percent_dropped", "abc%", true, {"abc"}, {}, {}},
    {"lone_percent", "%", true, {""}, {}, {}},
    {"no_placeholder", "plain", true, {"plain"}, {}, {}},
    {"empty", "", false, {}, {}, {}},
};

class ParsePercentTemplate : public ::testing::TestWithParam<template_case> {};

TEST_P(ParsePercentTemplate, CutsIntoPieces) {
    const template_case& c = GetParam();
    // The outputs are seeded with stale entries to show that the parser replaces rather than
    // appends, since no expectation holds "stale", 9 or 'z'.
    pieces list = {"stale"};
    number_map numbers = {{9, 9}};
    char_map characters = {{'z', 9}};
    EXPECT_EQ(parse_percent_template(list, numbers, characters, c.text), c.result);
    EXPECT_EQ(list, c.expected);
    EXPECT_EQ(numbers, c.numbers);
    EXPECT_EQ(characters, c.characters);
}

INSTANTIATE_TEST_SUITE_P(Cases, ParsePercentTemplate, ::testing::ValuesIn(template_cases),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace

}  // namespace percent_template_test
