/*
 * Checks in-place expansion of %NAME% references from the process environment, in narrow and wide
 * text, and the shadow-copy device prefix forms. The fixture sets and clears the variables before
 * each test, including values that refer to each other or to themselves. This lets the cases check
 * that loops end, that unset names stay, and that length limits hold.
 */
#include "text/env_expand.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "io/path_codec.h"

namespace env_expand_test {

namespace {

// 46 characters, the length that vss_prefix_length reports.
const std::string vss_prefix = "\\\\?\\GLOBALROOT\\Device\\HarddiskVolumeShadowCopy";

class ExpandEnvVars : public ::testing::Test {
protected:
    // Each setenv overwrites any old value; VSS is cleared in three spellings so that the VSS
    // cases fall back to the built-in prefix rather than a leftover value.
    void SetUp() override {
        ::setenv("HOME", "/home/u", 1);
        ::setenv("C", "%HOME%/c", 1);
        ::setenv("A", "%B%", 1);
        ::setenv("B", "%A%", 1);
        ::setenv("S", "a%S%b", 1);
        ::setenv("LONG", std::string(4100, 'x').c_str(), 1);
        ::unsetenv("NOPE");
        ::unsetenv("VSS");
        ::unsetenv("vss");
        ::unsetenv("vSs");
    }
};

struct expand_case {
    const char* name;
    std::string text;
    bool allow_vss;
    std::string expected;
};

// For example, UnmatchedAfterReference replaces %HOME% and leaves %x, which has no closing %.
// TooLongStays would grow to 4090 + 7 = 4097 bytes and is left as written. SelfLoopEnds expands S
// once and keeps the inner %S%.
const expand_case expand_cases[] = {
    {"Simple", "%HOME%/x", false, "/home/u/x"},
    {"ValueReferringToAnother", "%C%", false, "/home/u/c"},
    {"UnsetStays", "%NOPE%/x", true, "%NOPE%/x"},
    {"TrailingPercent", "50%", true, "50%"},
    {"SinglePercentInside", "a%b", true, "a%b"},
    {"EmptyName", "%%", true, "%%"},
    {"UnmatchedAfterReference", "%HOME%%x", false, "/home/u%x"},
    {"VssAllowed", "%VSS%1", true, vss_prefix + "1"},
    {"VssAnyCase", "%vSs%1\\x", true, vss_prefix + "1\\x"},
    {"VssNotAllowed", "%VSS%1", false, "%VSS%1"},
    {"MutualLoopEnds", "%A%", false, "%A%"},
    {"LoopDoesNotStopOthers", "%A%/%HOME%", false, "%A%//home/u"},
    {"SelfLoopEnds", "%S%", false, "a%S%b"},
    // A path of 600 bytes is expanded: the limit is the system's longest path, not less.
    {"LongPathExpands", std::string(600, '.') + "%HOME%", false, std::string(600, '.') + "/home/u"},
    {"TooLongStays", std::string(4090, '.') + "%HOME%", false, std::string(4090, '.') + "%HOME%"},
    {"GrowthPastLimitStops", "%LONG%%HOME%", false, std::string(4100, 'x') + "%HOME%"},
};

class ExpandEnvVarsCases : public ExpandEnvVars,
                           public ::testing::WithParamInterface<expand_case> {};

TEST_P(ExpandEnvVarsCases, ExpandsInPlaceAndReturnsACopy) {
    const expand_case& c = GetParam();
    std::string text = c.text;
    // The expanded text must come back both as the result and in the argument.
    EXPECT_EQ(expand_env_vars(text, c.allow_vss), c.expected);
    EXPECT_EQ(text, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ExpandEnvVarsCases, ::testing::ValuesIn(expand_cases),
                         [](const auto& test_info) { return std::string(test_info.param.name); });

TEST_F(ExpandEnvVars, SetVssVariableWinsOverThePrefix) {
    ::setenv("VSS", "/mnt/shadow", 1);
    std::string text = "%VSS%1";
    // A set VSS variable is used as it stands instead of the built-in prefix.
    EXPECT_EQ(expand_env_vars(text, true), "/mnt/shadow1");
    ::unsetenv("VSS");
}

// A value that is not UTF-8 must not empty the caller's wide path.
TEST_F(ExpandEnvVars, WideTextKeepsBytesThatAreNotUtf8) {
    ::setenv("BAD", "\xff", 1);
    std::wstring text = L"%BAD%/%HOME%/%VSS%";
    // The 0xFF byte comes back as U+DCFF, which is 0xDC00 plus the byte, and %VSS% is left as
    // written here.
    const std::wstring expected = std::wstring(1, static_cast<wchar_t>(0xDCFF)) + L"//home/u/%VSS%";
    EXPECT_EQ(wexpand_env_vars(text), expected);
    EXPECT_EQ(text, expected);
}

TEST(VssPrefix, FormsAndLength) {
    // The first flag lowercases and the second adds the \\?\GLOBALROOT lead-in, as the three forms
    // below show.
    EXPECT_EQ(vss_device_prefix(false, true), vss_prefix);
    EXPECT_EQ(vss_prefix_length(), 46);
    EXPECT_EQ(vss_device_prefix(false, true).size(), 46U);
    EXPECT_EQ(vss_device_prefix(false, false), "\\Device\\HarddiskVolumeShadowCopy");
    EXPECT_EQ(vss_device_prefix(true, false), "\\device\\harddiskvolumeshadowcopy");
}

}  // namespace

}  // namespace env_expand_test
