/*
 * Checks that resolve_alias rewrites text through the two maps held in cmd_params: m_aliases,
 * which must match the whole text, and m_alias_paths, whose keys act as path prefixes. It also
 * checks that the result is both returned and written into the out string.
 */
#include "text/extras/alias_resolution.h"

#include <gtest/gtest.h>

#include <string>

#include "cmdline/cmd_params.h"

namespace alias_resolution_test {

namespace {

struct alias_case {
    const char* name;
    const char* text;
    const char* resolved;
};

// Alias keys are lower case, so "C:/X" matching "c:/x" shows that the comparison ignores case.
// "c:/data/f.txt" gives "/d/f.txt", so "c:/data/" wins over "c:/". "c:/" stays as it is because
// the key is not shorter than the text.
const alias_case alias_cases[] = {
    {"whole_text_alias_any_case", "C:/X", "/mnt/x"},
    {"longer_key_tried_first", "c:/data/f.txt", "/d/f.txt"},
    {"shorter_key", "C:/Users/f.txt", "/c/Users/f.txt"},
    {"key_anywhere_drops_the_head", "\\\\?\\c:/data/f", "/d/f"},
    {"key_not_shorter_than_text", "c:/", "c:/"},
    {"no_match", "q", "q"},
    {"empty", "", ""},
};

class ResolveAlias : public ::testing::TestWithParam<alias_case> {};

TEST_P(ResolveAlias, RewritesThroughTheOptionMaps) {
    cmd_params options(0, false);
    options.m_aliases = {{"c:/x", "/mnt/x"}};
    options.m_alias_paths = {{"c:/", "/c/"}, {"c:/data/", "/d/"}};
    // out starts as "stale", so equality with the result shows that it is replaced, not appended
    // to.
    std::string out = "stale";
    EXPECT_EQ(resolve_alias(options, out, GetParam().text), GetParam().resolved);
    EXPECT_EQ(out, GetParam().resolved);
}

INSTANTIATE_TEST_SUITE_P(Cases, ResolveAlias, ::testing::ValuesIn(alias_cases),
                         [](const auto& p) { return std::string(p.param.name); });

// With both maps empty, the text comes back unchanged.
TEST(ResolveAliasWithoutMaps, ReturnsTheTextAsItIs) {
    const cmd_params options(0, false);
    std::string out;
    EXPECT_EQ(resolve_alias(options, out, "C:/X"), "C:/X");
}

}  // namespace

}  // namespace alias_resolution_test
