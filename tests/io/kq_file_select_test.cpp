/*
 * Tests the kqportdir selection helpers: wildcard lookup in a folder, pruning a list of paths by
 * size, extension, time and byte patterns, and building relative paths. The FindFilesMatching
 * fixture fills a temporary folder for each test. Its find wrapper also checks that the returned
 * flag agrees with the result and that a prefilled stale entry is gone. FilterFilesByContent
 * writes dot-filled files with a marker at a chosen offset, and its keep helper returns the list
 * that filter_files_by_content prunes in place. The relative path cases come from a table, one
 * test per row, named after the row.
 */
#include "io/kq_file_select.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "io/io_test_support.h"

namespace kq_file_select_test {

namespace {

using velk_test::run_in_child;
using velk_test::temp_dir;
using velk_test::write_file;

using name_map = std::map<std::string, std::string>;

class FindFilesMatching : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"rep.txt", "Report.TXT", "rep12.txt", "rep.log", "xrep1.txt"}) {
            write_file(m_dir.file(name), "x");
        }
        // This folder's name matches the same patterns as the files, so it shows that only files
        // are returned.
        std::filesystem::create_directory(m_dir.file("rep9.txt"));
    }

    name_map find(const std::string& pattern) {
        // out starts with a stale entry. Because found must equal !out.empty(), a miss shows that
        // the call clears out before filling it.
        name_map out{{"stale", "entry"}};
        const bool found = kqportdir::find_files_matching(m_dir.file(pattern), out);
        EXPECT_EQ(found, !out.empty());
        return out;
    }

    temp_dir m_dir;
};

TEST_F(FindFilesMatching, QuestionMarkRunsAndExactNames) {
    // Keys are the lowercased names and values the real paths. rep.txt matches with nothing in
    // place of the question marks, rep12.txt with two characters and Report.TXT with three;
    // xrep1.txt and rep.log do not match.
    EXPECT_EQ(find("rep??.txt"), (name_map{{"rep.txt", m_dir.file("rep.txt")},
                                           {"report.txt", m_dir.file("Report.TXT")},
                                           {"rep12.txt", m_dir.file("rep12.txt")}}));
    // An exact name matches regardless of case and is still keyed in lowercase.
    EXPECT_EQ(find("REPORT.txt"), (name_map{{"report.txt", m_dir.file("Report.TXT")}}));
    EXPECT_TRUE(find("rep?").empty());
    EXPECT_TRUE(find("rep9.txt").empty());  // a folder never matches
    name_map out;
    // An empty pattern returns false.
    EXPECT_FALSE(kqportdir::find_files_matching("", out));
}

// A pattern without a folder looks in the current one, listed as "./".
TEST_F(FindFilesMatching, PatternWithoutFolderListsTheCurrentOne) {
    const int status = run_in_child([&] {
        if (::chdir(m_dir.path().c_str()) != 0) {
            return 10;
        }
        name_map out;
        // The match is reported with a "./" prefix because the pattern named no folder.
        return kqportdir::find_files_matching("rep1?.txt", out) &&
                       out == name_map{{"rep12.txt", "./rep12.txt"}}
                   ? 0
                   : 1;
    });
    EXPECT_EQ(status, 0);
}

// Files with a marker at chosen offsets, for the content searches.
class FilterFilesByContent : public ::testing::Test {
protected:
    std::string make(const std::string& name, std::size_t size, std::size_t at,
                     const std::string& marker) {
        // A file of dots with the marker written over it at offset at. An empty marker leaves only
        // dots, for the size tests.
        std::string bytes(size, '.');
        if (!marker.empty()) {
            bytes.replace(at, marker.size(), marker);
        }
        write_file(m_dir.file(name), bytes);
        return m_dir.file(name);
    }

    std::vector<std::string> keep(std::vector<std::string> paths,
                                  const std::vector<kqportdir::content_filter>& filters) {
        (void)kqportdir::filter_files_by_content(paths, filters);  // paths tell the result
        return paths;
    }

    temp_dir m_dir;
};

// Only the size bounds are set; every other field keeps its default.
kqportdir::content_filter sized(uint64 low, uint64 high) {
    kqportdir::content_filter filter;
    filter.m_min_size = low;
    filter.m_max_size = high;
    return filter;
}

const byte_array marker{'M', 'A', 'R', 'K'};

TEST_F(FilterFilesByContent, ListsSizesAndExtensions) {
    const std::string small = make("small.txt", 50, 0, "");
    const std::string mid = make("mid.txt", 150, 0, "");
    const std::string upper = make("upper.TXT", 120, 0, "");
    const std::string big = make("big.txt", 250, 0, "");
    const std::vector<std::string> all{small, mid, upper, big, m_dir.file("missing")};

    std::vector<std::string> paths = all;
    // An empty filter list keeps every path, even the missing file, and returns true. An empty
    // path list returns false.
    EXPECT_TRUE(kqportdir::filter_files_by_content(paths, {}));
    EXPECT_EQ(paths, all);
    std::vector<std::string> none;
    EXPECT_FALSE(kqportdir::filter_files_by_content(none, {sized(0, 1000)}));

    // A range of 100 to 200 keeps mid (150 bytes) and upper (120 bytes). It drops small (50), big
    // (250) and the missing file.
    EXPECT_EQ(keep(all, {sized(100, 200)}), (std::vector<std::string>{mid, upper}));
    kqportdir::content_filter text = sized(0, 1000);
    text.m_extension = L"txt";
    // The extension compare is case-sensitive here, so upper.TXT is dropped.
    EXPECT_EQ(keep(all, {text}), (std::vector<std::string>{small, mid, big}));
    // Each filter must pass. The text filter keeps small, mid and big, and the size filter keeps
    // mid, upper and big, so only mid and big keep.
    EXPECT_EQ(keep(all, {text, sized(100, 1000)}), (std::vector<std::string>{mid, big}));
    EXPECT_TRUE(keep(all, {sized(0, 0)}).empty());  // a maximum of 0 lets only empty files by
    kqportdir::content_filter future = sized(0, 1000);
    // With the time threshold at the largest value, no file is kept.
    future.m_time_threshold = ~uint64{0};
    EXPECT_TRUE(keep(all, {future}).empty());
}

TEST_F(FilterFilesByContent, PatternsInRangeSectorsAndTail) {
    // The marker here covers bytes 0x3FFE to 0x4001, across the 0x4000 border.
    const std::string across = make("across", 0x8000, 0x3FFE, "MARK");  // over a block border
    const std::string sector = make("sector", 4096, 1024, "MARK");
    const std::string late = make("late", 4096, 1024 + 300, "MARK");  // past the sector window
    const std::string tail = make("tail", 0x5000, 0x5000 - 10, "MARK");
    const std::vector<std::string> all{across, sector, late, tail};

    kqportdir::content_filter range = sized(0, ~uint64{0});
    range.m_range_pattern = marker;
    range.m_range_end = 0x4800;
    // With the range ending at 0x4800, the matches ending at 0x4002, 1028 and 1328 are kept. The
    // match in tail, at 0x4FF6, is not.
    EXPECT_EQ(keep(all, {range}), (std::vector<std::string>{across, sector, late}));
    range.m_range_end = 0x4001;  // the match would end past the range
    // The match in across has its last byte at 0x4001, which is not before the range end, so
    // across drops out.
    EXPECT_EQ(keep(all, {range}), (std::vector<std::string>{sector, late}));

    kqportdir::content_filter sectors = sized(0, ~uint64{0});
    sectors.m_sector_pattern = marker;
    sectors.m_sector_length = 100;
    // Only sector keeps. Its MARK starts at 1024, a multiple of 512, while late's starts 300 bytes
    // further on, past a 100-byte window.
    EXPECT_EQ(keep(all, {sectors}), (std::vector<std::string>{sector}));
    sectors.m_sector_length = 512;  // outside 1 to 511
    EXPECT_TRUE(keep(all, {sectors}).empty());

    kqportdir::content_filter tails = sized(0, ~uint64{0});
    tails.m_tail_pattern = marker;
    tails.m_tail_length = 16;
    // tail keeps, because its MARK starts 10 bytes before the end, inside the last 16. The other
    // markers lie far from the end of their files.
    EXPECT_EQ(keep(all, {tails}), (std::vector<std::string>{tail}));
    tails.m_tail_length = 0x4000;
    // A tail length of 0x4000 keeps nothing, not even tail, whose marker lies in its last 16
    // bytes.
    EXPECT_TRUE(keep(all, {tails}).empty());

    // Every pattern of a filter must be found.
    kqportdir::content_filter both = sectors;
    both.m_sector_length = 100;
    both.m_tail_pattern = marker;
    both.m_tail_length = 16;
    // sector passes the sector test, but its marker lies 3068 bytes before the end, outside the
    // last 16, so it fails. tail fails the sector test.
    EXPECT_TRUE(keep(all, {both}).empty());
    both.m_tail_length = 0x3FFF;
    // A 0x3FFF tail covers the whole 4096-byte sector file, so both patterns are found.
    EXPECT_EQ(keep(all, {both}), (std::vector<std::string>{sector}));
}

// maximum is the length limit passed on; result and out are the expected return value and output.
struct relative_case {
    const char* name;
    const char* base;
    const char* target;
    int maximum;
    bool result;
    const char* out;
};

// For example, SiblingFolders shares /a, climbs b and c with two "../" and then adds x/y.
// ResultTooLong would need four "../" plus xyz, 15 characters, over the limit of 10. InputTooLong
// fails because "/a/b/c" already has 6 characters.
const relative_case relative_cases[] = {
    {"SiblingFolders", "/a/b/c", "/a/x/y", 260, true, "../../x/y"},
    {"Below", "/a/b/c", "/a/b/c/d", 260, true, "d"},
    {"BelowWithSlash", "/a/b/c/", "/a/b/c/d/e", 260, true, "d/e"},
    {"OtherRoot", "/a/b/c", "C:/x/y", 260, true, "C:/x/y"},
    {"NoSharedFirstComponent", "/ab/c", "/xy/z", 260, true, "../../xy/z"},
    {"SharedTextNotComponent", "/ab/cd", "/ab/cdx/y", 260, true, "../cdx/y"},
    {"Above", "/a/b/c/d", "/a/b", 260, true, "../../"},
    {"Same", "/a/b/c", "/a/b/c", 260, true, "."},
    {"Backslashes", "C:\\a\\b", "C:\\a\\x\\y", 260, true, "../x\\y"},
    {"TooShort", "/a/", "/a/b/c", 260, false, ""},
    {"InputTooLong", "/a/b/c", "/a/x/y", 5, false, ""},
    {"ResultTooLong", "/a/b/c/d/e", "/a/xyz", 10, false, ""},
};

class MakeRelativePath : public ::testing::TestWithParam<relative_case> {};

TEST_P(MakeRelativePath, Cases) {
    const relative_case& c = GetParam();
    // out starts stale, so each row also checks that it is replaced, and that it is emptied when
    // the call fails.
    std::string out = "stale";
    EXPECT_EQ(kqportdir::make_relative_path(out, c.base, c.target, c.maximum), c.result);
    EXPECT_EQ(out, c.out);
}

// The name generator uses each row's name as the test name.
INSTANTIATE_TEST_SUITE_P(Table, MakeRelativePath, ::testing::ValuesIn(relative_cases),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace

}  // namespace kq_file_select_test
