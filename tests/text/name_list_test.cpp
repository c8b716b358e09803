/*
 * Checks print_name_list, which writes the names of a list of values to a stream under a flags
 * word that picks the separator, the letter case, and whether earlier stream contents stay. The
 * list ends at a 0 entry, or the low bits of the flags give a count. Also checks sanitize_name,
 * which reduces text to name characters. name_of gives fixed names for 1 to 4, an empty name for
 * 4, and "x" plus the number for any other value.
 */
#include "text/name_list.h"

#include <gtest/gtest.h>

namespace name_list_test {

namespace {

std::string name_of(int v) {
    switch (v) {
        case 1:
            return "alpha";
        case 2:
            return "beta";
        case 3:
            return "Gamma";
        case 4:
            return "";
        default:
            return std::string(1, 'x').append(std::to_string(v));
    }
}

struct name_list_case {
    const char* name;
    uint32 flags;
    std::vector<int> values;  // always followed by a 0 entry
    std::string expected;
};

class PrintNameList : public ::testing::TestWithParam<name_list_case> {};

TEST_P(PrintNameList, WritesNamesAsFlagsSay) {
    const name_list_case& c = GetParam();
    std::vector<int> values = c.values;
    // Appends the 0 that ends every list.
    values.push_back(0);
    std::stringstream out;
    // Every case except KeepStream expects this "old" to be gone.
    out << "old";
    print_name_list(out, c.flags, name_of, values.data());
    EXPECT_EQ(out.str(), c.expected);
}

// When several separator or case bits are set, one of them wins, as the case names say. An empty
// name still gets its separators. A list of more than ten values prints nothing, and so does a
// given count whose range reaches the ending 0.
const name_list_case name_list_cases[] = {
    {"CapitaliseEachWithDot", 0x20000000 | 0x01000000 | 2, {1, 2}, "Alpha.Beta"},
    {"CountedUpToZero", 0x00200000, {1, 2, 3}, "alpha|beta|Gamma"},
    {"NoSeparator", 0, {1, 2}, "alphabeta"},
    {"UnderscoreWinsOverOthers", 0x10000000 | 0x80000000 | 0x00200000, {1, 2}, "alpha_beta"},
    {"BlankWinsOverDot", 0x80000000 | 0x01000000, {1, 2}, "alpha beta"},
    {"SlashThenBackslash", 0x02000000 | 0x04000000, {1, 2}, "alpha/beta"},
    {"Backslash", 0x04000000 | 0x00200000, {1, 2}, "alpha\\beta"},
    {"UpperCase", 0x08000000 | 0x00200000, {1, 3}, "ALPHA|GAMMA"},
    {"LowerCase", 0x00800000 | 0x00200000, {1, 3}, "alpha|gamma"},
    {"CapitaliseWinsOverUpper", 0x20000000 | 0x08000000 | 0x00200000, {1, 2}, "Alpha|Beta"},
    {"CapitaliseFirstOnly", 0x40000000 | 0x08000000 | 0x00200000, {1, 2}, "Alpha|BETA"},
    {"EmptyNameKeepsSeparator", 0x20000000 | 0x00200000, {1, 4, 2}, "Alpha||Beta"},
    {"KeepStream", 0x00400000 | 0x00200000, {1}, "oldalpha"},
    {"GivenCountHoldingZero", 0x00200000 | 3, {1, 2}, ""},
    {"NoValues", 0x00200000, {}, ""},
    {"TenCounted",
     0,
     {1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
     "alphaalphaalphaalphaalphaalphaalphaalphaalphaalpha"},
    {"ElevenCounted", 0, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, PrintNameList, ::testing::ValuesIn(name_list_cases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(PrintNameListInput, NullValuesWriteNothing) {
    std::stringstream out;
    out << "old";
    print_name_list(out, 0x00200000, name_of, nullptr);
    // A null list still clears the stream's earlier contents.
    EXPECT_EQ(out.str(), "");
    // A given count of 2 reads only two values, whatever follows.
    const int values[] = {1, 2, 77};
    // The low bits give a count of 2, and the flag added here picks '.' as the separator.
    print_name_list(out, 2 | 0x01000000, name_of, values);
    EXPECT_EQ(out.str(), "alpha.beta");
}

TEST(SanitizeName, KeepsNameCharactersAndCollapsesRuns) {
    std::string out = "stale";
    // Each run of characters other than letters, digits, '-', '.' and '_' becomes one '_', and
    // runs at either end are dropped; bytes of multi-byte UTF-8 characters count as such
    // characters, so "été" keeps only "t".
    EXPECT_EQ(sanitize_name(out, "  my file!.csv "), "my_file_.csv");
    EXPECT_EQ(sanitize_name(out, "a//b::c"), "a_b_c");
    EXPECT_EQ(sanitize_name(out, "-._09AZaz"), "-._09AZaz");
    EXPECT_EQ(sanitize_name(out, "\xc3\xa9t\xc3\xa9"), "t");
    EXPECT_EQ(sanitize_name(out, "!!!"), "");
}

}  // namespace

}  // namespace name_list_test
