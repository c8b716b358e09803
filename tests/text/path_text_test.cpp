/*
 * Checks the path splitting, trailing-slash and newline stripping, and locale name helpers from
 * text/path_text.h with table-driven gtest cases. Each split case runs the narrow function first.
 * It then widens the same ASCII path byte by byte and requires the wide variant to return the
 * widened narrow results, so the two forms must agree row by row. Outputs are preset to stale text
 * where a test checks that a call replaces them, or to kept text where a failing wide call must
 * leave them alone.
 */
#include "text/path_text.h"

#include <gtest/gtest.h>

#include <string>

namespace path_text_test {

namespace {

// One row of the split table: name becomes the gtest case suffix, and directory and file_name are
// the exact outputs split_path must give for path.
struct split_case {
    const char* name;
    const char* path;
    const char* directory;
    const char* file_name;
};

// A path with no separator, or whose only separator is at index 0, gets "." as directory and keeps
// the whole path as file name. A backslash decides the split even when a slash follows it, so
// "x/y\z/w" gives "x/y" and "z/w". A leading backslash makes a later slash count for nothing. A
// trailing slash leaves an empty file name.
const split_case split_cases[] = {
    {"AbsolutePath", "/usr/bin/tool", "/usr/bin", "tool"},
    {"BareName", "tool", ".", "tool"},
    {"SlashAtIndexZero", "/tool", ".", "/tool"},
    {"ParentKeptOnFolder", "a/b/..", "a/b//..", "."},
    {"BackslashParent", "a\\b\\..", "a\\b\\..", "."},
    {"WindowsPath", "D:\\dir\\f.db", "D:\\dir", "f.db"},
    {"TrailingSlash", "a/b/", "a/b", ""},
    {"BackslashWinsOverSlash", "x/y\\z/w", "x/y", "z/w"},
    {"SlashIgnoredBesideLeadingBackslash", "\\a/b", ".", "\\a/b"},
};

class SplitPath : public ::testing::TestWithParam<split_case> {};

// Copying each char into a wchar_t widens exactly only for ASCII, and every path in split_cases is
// ASCII.
TEST_P(SplitPath, NarrowAndWideAgree) {
    const split_case& c = GetParam();
    std::string directory;
    std::string file_name;
    // ASSERT ends the case if the split fails, so the comparisons never read outputs of a failed
    // call.
    ASSERT_TRUE(split_path(c.path, directory, file_name));
    EXPECT_EQ(directory, c.directory);
    EXPECT_EQ(file_name, c.file_name);

    const std::string path(c.path);
    std::wstring wide_directory;
    std::wstring wide_file;
    ASSERT_TRUE(wsplit_path(std::wstring(path.begin(), path.end()), wide_directory, wide_file));
    EXPECT_EQ(wide_directory, std::wstring(directory.begin(), directory.end()));
    EXPECT_EQ(wide_file, std::wstring(file_name.begin(), file_name.end()));
}

// The lambda names each instantiated case after its name field, so names must be unique and valid
// gtest identifiers.
INSTANTIATE_TEST_SUITE_P(Cases, SplitPath, ::testing::ValuesIn(split_cases),
                         [](const auto& test_info) { return std::string(test_info.param.name); });

// A row for split_file_name: the extension is the text after the last dot of the file name and
// base_name is the text before it. So archive.tar.gz gives archive.tar and gz, and .profile gives
// an empty base.
struct file_name_case {
    const char* name;
    const char* path;
    const char* directory;
    const char* base_name;
    const char* extension;
};

const file_name_case file_name_cases[] = {
    {"TwoExtensions", "/x/archive.tar.gz", "/x", "archive.tar", "gz"},
    {"NoExtension", "/x/README", "/x", "README", ""},
    {"DotFile", "/x/.profile", "/x", "", "profile"},
    {"SlashAtIndexZero", "/tool", ".", "/tool", ""},
};

class SplitFileName : public ::testing::TestWithParam<file_name_case> {};

TEST_P(SplitFileName, FolderBaseAndExtension) {
    const file_name_case& c = GetParam();
    // Preset to stale, so an empty expected output shows the call overwrote its argument rather
    // than leaving it.
    std::string directory = "stale";
    std::string base_name = "stale";
    std::string extension = "stale";
    ASSERT_TRUE(split_file_name(c.path, directory, base_name, extension));
    EXPECT_EQ(directory, c.directory);
    EXPECT_EQ(base_name, c.base_name);
    EXPECT_EQ(extension, c.extension);

    const std::string path(c.path);
    std::wstring wide_directory;
    std::wstring wide_base = L"stale";
    std::wstring wide_extension = L"stale";
    // Only base and extension are compared for the wide call; wide_directory is not checked here.
    ASSERT_TRUE(split_file_name_w(std::wstring(path.begin(), path.end()), wide_directory,
                                  wide_base, wide_extension));
    EXPECT_EQ(wide_base, std::wstring(base_name.begin(), base_name.end()));
    EXPECT_EQ(wide_extension, std::wstring(extension.begin(), extension.end()));
}

INSTANTIATE_TEST_SUITE_P(Cases, SplitFileName, ::testing::ValuesIn(file_name_cases),
                         [](const auto& test_info) { return std::string(test_info.param.name); });

// Empty input makes split_path fail and clears both of its outputs, while a failing
// split_file_name_w leaves its directory output as it was; null C strings fail as well.
TEST(SplitPathInput, EmptyAndNullPaths) {
    std::string directory = "stale";
    std::string file_name = "stale";
    EXPECT_FALSE(split_path("", directory, file_name));
    EXPECT_TRUE(directory.empty() && file_name.empty());
    EXPECT_FALSE(split_path_cstr(nullptr, directory, file_name));
    std::string base;
    std::string extension;
    EXPECT_FALSE(split_file_name(nullptr, directory, base, extension));
    std::wstring wide_directory = L"kept";
    std::wstring wide_base;
    std::wstring wide_extension;
    EXPECT_FALSE(split_file_name_w(L"", wide_directory, wide_base, wide_extension));
    EXPECT_EQ(wide_directory, L"kept");
}

// strip_trailing_slashes returns false when nothing is left, so "/" empties and gives false, while
// mixed trailing slashes and backslashes are all cut. strip_trailing_newlines returns how many CR
// and LF characters it cut from the end: 3 for "a\r\n\r", and 0 when the only newline is inside
// the text.
TEST(PathStrip, SlashesAndLineEnds) {
    std::string root = "/";
    EXPECT_FALSE(strip_trailing_slashes(root));
    EXPECT_TRUE(root.empty());
    std::string path = "a/b/\\/";
    EXPECT_TRUE(strip_trailing_slashes(path));
    EXPECT_EQ(path, "a/b");
    std::wstring wide = L"c:\\x\\";
    EXPECT_TRUE(strip_trailing_slashes_w(wide));
    EXPECT_EQ(wide, L"c:\\x");

    std::string line = "a\r\n\r";
    EXPECT_EQ(strip_trailing_newlines(line), 3);
    EXPECT_EQ(line, "a");
    std::string inner = "a\nb";
    EXPECT_EQ(strip_trailing_newlines(inner), 0);
}

// "C" is a locale every C runtime provides, while a made-up name and null must both be rejected.
TEST(LocaleName, ClassicNamesOnly) {
    EXPECT_TRUE(is_locale_name("C"));
    EXPECT_FALSE(is_locale_name("no_such_locale.XYZ"));
    EXPECT_FALSE(is_locale_name(nullptr));
}

}  // namespace

}  // namespace path_text_test
