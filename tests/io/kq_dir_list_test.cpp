/*
 * Tests the kqportdir listing functions on real folders: matching by name pattern, the raw
 * list_dir with its depth and error output, the narrow and wide wrappers, "*" components inside
 * paths, and the prefix flags of dir_entry. Since readdir order belongs to the file system, most
 * checks turn a listing into a set of "path|name|D or F|depth" keys through as_set. The DirListing
 * fixture gives every test the same small folder, and cwd_guard lets a test list relative paths
 * from inside it. In the expected keys a file is listed at depth 0 under its own name, and a
 * folder at depth 1 with an empty name and a path ending in "/".
 */
#include "io/kq_dir_list.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <sstream>
#include <string>

#include "io/io_test_support.h"
#include "io/path_codec.h"
#include "io/uni_fileio.h"

namespace kq_dir_list_test {

namespace {

using velk_test::temp_dir;
using velk_test::write_file;

using entry_set = std::set<std::string>;

// Builds the key for one entry, e.g. "T/a.txt|a.txt|F|0" for a file or "T/d/||D|1" for a folder.
std::string describe(const std::string& path, const std::string& name, bool folder, int depth) {
    std::string out = path;
    out += '|';
    out += name;
    out += folder ? "|D|" : "|F|";
    out += std::to_string(depth);
    return out;
}

// readdir order is the file system's: listings are compared as sets of
// "path|name|folder|depth".
entry_set as_set(const kqportdir::dir_listing& listed) {
    entry_set out;
    for (const auto& e : listed) {
        out.insert(describe(e.m_path, e.m_name, e.m_is_folder, e.m_depth));
    }
    return out;
}

// Wide entries are turned back into narrow text, so that wide and narrow listings compare against
// the same keys; a failed conversion is reported, and the entry is still added with what came out.
entry_set as_set(const kqportdir::dir_listing_w& listed) {
    entry_set out;
    for (const auto& e : listed) {
        std::string path;
        std::string name;
        EXPECT_TRUE(uni::wide_path_to_narrow(e.m_path, path));
        EXPECT_TRUE(uni::wide_path_to_narrow(e.m_name, name));
        out.insert(describe(path, name, e.m_is_folder, e.m_depth));
    }
    return out;
}

// Moves the process into a folder for the length of a scope and moves it back in the destructor.
class cwd_guard {
public:
    explicit cwd_guard(const std::string& to) {
        char buffer[4096] = {};
        // If getcwd fails, for example on a path longer than the 4096-byte buffer, the destructor
        // goes back to "/" instead.
        m_back = ::getcwd(buffer, sizeof(buffer)) != nullptr ? buffer : "/";
        // moved() reports this result; the destructor tries to go back even when the move failed.
        m_moved = ::chdir(to.c_str()) == 0;
    }
    ~cwd_guard() { (void)!::chdir(m_back.c_str()); }
    cwd_guard(const cwd_guard&) = delete;
    cwd_guard& operator=(const cwd_guard&) = delete;
    [[nodiscard]] bool moved() const { return m_moved; }

private:
    std::string m_back;
    bool m_moved = false;
};

// a.txt, B.TXT, c.log, abc (no extension), ABC.Dat, sub-folder d with a file, link l -> d.
class DirListing : public ::testing::Test {
protected:
    // Five files whose names differ in case and extension, so that the pattern tests can show
    // which parts are compared and how.
    void SetUp() override {
        for (const char* name : {"a.txt", "B.TXT", "c.log", "abc", "ABC.Dat"}) {
            write_file(m_tmp.file(name), "x");
        }
        ASSERT_EQ(::mkdir(m_tmp.file("d").c_str(), 0700), 0);
        write_file(m_tmp.file("d/inner.txt"), "y");
        // l points at d; lstat reports the link itself, so listings treat it as a file.
        ASSERT_EQ(::symlink(m_tmp.file("d").c_str(), m_tmp.file("l").c_str()), 0);
    }
    // The trailing slash lets the helpers below join dir() and a name directly, which matches the
    // paths list_dir_pattern produces.
    [[nodiscard]] std::string dir() const { return m_tmp.path() + "/"; }
    [[nodiscard]] std::string folder_entry(const std::string& name) const {
        return dir() + name + "/||D|1";
    }
    [[nodiscard]] std::string file_entry(const std::string& name) const {
        return dir() + name + "|" + name + "|F|0";
    }

    temp_dir m_tmp;
};

TEST_F(DirListing, ExtensionPatternKeepsMatchesAndFolders) {
    // out starts with a stale entry that is missing from the result, so list_dir_pattern replaces
    // the listing instead of adding to it.
    kqportdir::dir_listing out = {kqportdir::dir_entry("stale", "", false, 0)};
    // The folder is given without a trailing slash; the paths in the result still carry one
    // between the folder and the name.
    kqportdir::list_dir_pattern(m_tmp.path(), "*.TXT", out);
    // The link to d is listed as a file (lstat) and has no extension: dropped.
    EXPECT_EQ(as_set(out),
              (entry_set{file_entry("a.txt"), file_entry("B.TXT"), folder_entry("d")}));
}

TEST_F(DirListing, BaseNamePatternAndEverything) {
    kqportdir::dir_listing out;
    // A pattern without a dot is matched against the base name, ignoring case: "abc" keeps abc and
    // ABC.Dat, and d is kept because it is a folder.
    kqportdir::list_dir_pattern(dir(), "abc", out);
    EXPECT_EQ(as_set(out),
              (entry_set{file_entry("abc"), file_entry("ABC.Dat"), folder_entry("d")}));

    // An empty pattern keeps all seven entries: the five files, the folder d and the link l.
    kqportdir::list_dir_pattern(dir(), "", out);
    EXPECT_EQ(out.size(), 7U);
    const auto link =
        std::find_if(out.begin(), out.end(), [](const auto& e) { return e.m_name == "l"; });
    ASSERT_NE(link, out.end());
    EXPECT_FALSE(link->m_is_folder);

    // A file without an extension matches only the extension "*".
    kqportdir::list_dir_pattern(dir(), "abc.", out);
    EXPECT_EQ(as_set(out),
              (entry_set{file_entry("abc"), file_entry("ABC.Dat"), folder_entry("d")}));
    // The extension is compared ignoring case: "*.dat" keeps ABC.Dat.
    kqportdir::list_dir_pattern(dir(), "*.dat", out);
    EXPECT_EQ(as_set(out), (entry_set{file_entry("ABC.Dat"), folder_entry("d")}));
}

TEST_F(DirListing, ListDirRawAndFoldersOnly) {
    kqportdir::dir_listing out;
    // With these flags only folders come back; the single entry is d.
    EXPECT_TRUE(kqportdir::list_dir(dir(), out, 3, true, false));
    ASSERT_EQ(out.size(), 1U);
    // In this raw form a folder's path ends in a backslash instead of the forward slash used by
    // list_dir_pattern.
    EXPECT_EQ(out[0].m_path, dir() + "d\\");
    // The depth is the 3 passed in plus one.
    EXPECT_EQ(out[0].m_depth, 4);
    // A missing folder returns false and leaves the earlier entry in out.
    EXPECT_FALSE(kqportdir::list_dir(dir() + "missing/", out, 0, false, true));
    EXPECT_EQ(out.size(), 1U);

    const std::string empty = m_tmp.file("empty/");
    ASSERT_EQ(::mkdir(empty.c_str(), 0700), 0);
    // An empty folder also returns false; the error output below tells it apart from a folder that
    // cannot be read.
    EXPECT_FALSE(kqportdir::list_dir(empty, out, 0, false, true));
}

// An empty folder and one that cannot be read both list nothing; only the error tells a walk
// that the second holds files it never saw.
TEST_F(DirListing, ListDirSaysWhyNothingWasListed) {
    write_file(m_tmp.file("plain"), "x");
    ASSERT_EQ(::mkdir(m_tmp.file("empty").c_str(), 0700), 0);
    // Each case gives the folder, the expected return value and the errno expected in the error
    // output.
    const struct {
        std::string folder;
        bool listed;
        int error;
    } cases[] = {
        {dir(), true, 0},
        {m_tmp.file("empty/"), false, 0},
        {m_tmp.file("missing/"), false, ENOENT},
        {m_tmp.file("plain/"), false, ENOTDIR},
    };
    for (const auto& c : cases) {
        kqportdir::dir_listing out;
        // error starts at -1 so that every case shows list_dir really wrote it, including the 0
        // for success and for the empty folder.
        int error = -1;
        EXPECT_EQ(kqportdir::list_dir(c.folder, out, 0, false, true, &error), c.listed) << c.folder;
        EXPECT_EQ(error, c.error) << c.folder;
    }
}

TEST_F(DirListing, WideWrappersAndPaths) {
    // The wide call adds to the kept entry: kept, c.log and the folder d make three.
    kqportdir::dir_listing_w wide = {kqportdir::dir_entry_w(L"kept", L"", false, 0)};
    kqportdir::list_dir_pattern_w(uni::narrow_path_to_wide(m_tmp.path()), L"*.log", wide);
    ASSERT_EQ(wide.size(), 3U);  // not emptied first
    EXPECT_EQ(wide[0].m_path, L"kept");

    std::vector<std::string> paths;
    // With false only the two .txt files come back; folder d is not added as a path.
    kqportdir::list_paths(dir(), "*.txt", paths, false);
    EXPECT_EQ(paths.size(), 2U);
    // The cstr form adds three to the two already in paths, the two files and d, so it appends and
    // keeps folders.
    kqportdir::list_paths_cstr(dir().c_str(), "*.txt", paths);
    EXPECT_EQ(paths.size(), 5U);
    // list_folder_cstr adds all seven entries to the five held, giving 12.
    kqportdir::list_folder_cstr(dir().c_str(), paths);
    EXPECT_EQ(paths.size(), 12U);

    std::vector<std::string> subs;
    // Only the real folder d is a subfolder, with a trailing "/"; the link l is not counted.
    kqportdir::list_subfolders(dir(), subs);
    EXPECT_EQ(subs, std::vector<std::string>{dir() + "d/"});
    std::vector<std::string> files = {"stale"};
    kqportdir::list_files_only(dir(), files);
    EXPECT_EQ(files.size(), 6U);

    std::vector<std::wstring> wide_files;
    // Three entries: the two .txt files and the folder d, which is kept as in list_dir_pattern.
    kqportdir::list_files_w(uni::narrow_path_to_wide(dir()), L"*.txt", wide_files);
    EXPECT_EQ(wide_files.size(), 3U);
    // clear_list empties the vector and returns false, like clear_text.
    EXPECT_FALSE(kqportdir::clear_list(files));
    EXPECT_TRUE(files.empty());
}

TEST_F(DirListing, PrintListingInHex) {
    std::ostringstream text;
    // One line per entry, a zero-padded index, a colon, then the full path.
    kqportdir::print_listing(m_tmp.file("d"), text);
    EXPECT_EQ(text.str(), "000: " + m_tmp.file("d/inner.txt") + "\n");
    text.str("");
    // print_listing leaves the stream in hex, so 255 is printed as ff.
    text << 255;  // the stream keeps its hex setting
    EXPECT_EQ(text.str(), "ff");
}

// "-enumdir ." and "-enumdir evidence" give folder texts without any separator: entries
// must still be real paths.
TEST_F(DirListing, RelativeFoldersGetForwardSlashes) {
    // The guard moves the whole test process and brings it back at the end of the scope; nothing
    // runs in a child here.
    const cwd_guard guard(m_tmp.path());
    ASSERT_TRUE(guard.moved());
    kqportdir::dir_listing_w here;
    // Seven entries, each path built as "./" plus the name, with a forward slash since "." itself
    // has no separator.
    kqportdir::list_dir_pattern_w(L".", L"*.*", here);
    EXPECT_EQ(here.size(), 7U);
    for (const auto& e : here) {
        EXPECT_EQ(e.m_path.rfind(L"./", 0), 0U);
    }
    kqportdir::dir_listing_w sub;
    // Only d's one file is listed, and its path starts with the relative "d/".
    kqportdir::list_dir_pattern_w(L"d", L"*.*", sub);
    EXPECT_EQ(as_set(sub), (entry_set{"d/inner.txt|inner.txt|F|0"}));
}

// Names written by other systems need not be UTF-8; they must be listed and open.
TEST(DirListingNames, NonUtf8NamesAreListedAndOpen) {
    temp_dir tmp;
    // The file and folder names hold raw bytes, not a text encoding that the wide conversion would
    // recognize.
    const std::string file_name = "f\xff\xfe.db";
    const std::string folder_name = "d\xff";
    write_file(tmp.file(file_name), "SQLite");
    ASSERT_EQ(::mkdir(tmp.file(folder_name).c_str(), 0700), 0);

    kqportdir::dir_listing_w out;
    kqportdir::list_dir_pattern_w(uni::narrow_path_to_wide(tmp.path()), L"*.db", out);
    // The expected keys use the exact bytes that were written, and the folder appears although it
    // does not match "*.db", because folders are always kept.
    EXPECT_EQ(as_set(out), (entry_set{tmp.file(file_name) + "|" + file_name + "|F|0",
                                      tmp.file(folder_name) + "/||D|1"}));
    for (const auto& e : out) {
        if (!e.m_is_folder) {
            uni::fileio file;
            // The wide path taken from the listing must open the same file: 6 is the length of the
            // "SQLite" written above.
            ASSERT_TRUE(file.open(e.m_path, false, false, false));
            EXPECT_EQ(file.size(), 6U);
        }
    }
}

TEST(DirListingNames, DanglingLinkIsAFile) {
    temp_dir tmp;
    // The link's target does not exist; lstat still describes the link itself, so the entry is
    // listed as a file.
    ASSERT_EQ(::symlink("/no/such/target", tmp.file("dangling").c_str()), 0);
    kqportdir::dir_listing out;
    kqportdir::list_dir_pattern(tmp.path(), "", out);
    ASSERT_EQ(out.size(), 1U);
    EXPECT_FALSE(out[0].m_is_folder);
}

// T/*/logs: the logs folder of every sub-folder that has one, nothing from the others.
TEST(DirWildcards, StarComponentListsEverySubfolder) {
    temp_dir tmp;
    for (const char* d : {"u1", "u1/logs", "u2", "u2/logs", "u3"}) {
        ASSERT_EQ(::mkdir(tmp.file(d).c_str(), 0700), 0);
    }
    write_file(tmp.file("u1/logs/a.log"), "1");
    write_file(tmp.file("u2/logs/b.log"), "2");
    write_file(tmp.file("u3/c.log"), "3");
    write_file(tmp.file("top.log"), "4");

    kqportdir::dir_listing out;
    // "*" stands for each folder of the temporary folder: u1 and u2 give their logs files, u3 has
    // no logs folder and gives nothing, and top.log above the "*" is not listed.
    kqportdir::list_dir_pattern(tmp.path() + "/*/logs", "*.log", out);
    EXPECT_EQ(as_set(out), (entry_set{tmp.file("u1/logs/a.log") + "|a.log|F|0",
                                      tmp.file("u2/logs/b.log") + "|b.log|F|0"}));

    std::vector<std::string> expanded;
    // The order of readdir is not fixed, so the result is sorted before it is compared.
    EXPECT_TRUE(kqportdir::expand_wildcard_path((tmp.path() + "/*/logs").c_str(), expanded));
    std::sort(expanded.begin(), expanded.end());
    // Only "*" is resolved: what follows it is not checked here.
    EXPECT_EQ(expanded, (std::vector<std::string>{tmp.file("u1/logs"), tmp.file("u2/logs"),
                                                  tmp.file("u3/logs")}));
    std::vector<std::wstring> wide;
    // "x" does not exist under any u folder, and still each of the three gives one path.
    EXPECT_TRUE(
        kqportdir::expand_wildcard_path_w(uni::narrow_path_to_wide(tmp.path() + "/*/x"), wide));
    EXPECT_EQ(wide.size(), 3U);
    std::ostringstream printed;
    // A path without "*" is printed as it is, on one line.
    kqportdir::print_wildcard_expansion(tmp.path() + "/u1", printed);
    EXPECT_EQ(printed.str(), tmp.file("u1") + "\n");
}

TEST(DirWildcards, ParentThatCannotBeListedEmptiesTheEntry) {
    std::vector<std::string> list = {"/no/such/*/x", "", "/plain"};
    // The first entry's parent cannot be listed, so it is emptied; the empty entry and "/plain"
    // stay as they were.
    EXPECT_TRUE(kqportdir::expand_dir_wildcards(list, true));
    EXPECT_EQ(list, (std::vector<std::string>{"", "", "/plain"}));
    // No entry holds "*" any more, and the second call returns false.
    EXPECT_FALSE(kqportdir::expand_dir_wildcards(list, true));
}

// A real folder named "*" brings the marker back with every expansion: the listing must
// still end.
TEST(DirWildcards, FolderNamedStarEnds) {
    temp_dir tmp;
    // A real folder named "*" is what the wildcard marker matches, so each expansion brings back a
    // path with "*" in it.
    ASSERT_EQ(::mkdir(tmp.file("*").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(tmp.file("*/logs").c_str(), 0700), 0);
    write_file(tmp.file("*/logs/a.log"), "1");
    kqportdir::dir_listing out;
    kqportdir::list_dir_pattern(tmp.path() + "/*/logs", "", out);
    std::vector<std::string> expanded;
    EXPECT_TRUE(kqportdir::expand_wildcard_path((tmp.path() + "/*/logs").c_str(), expanded));
    // Exactly one path results: the real folder "*" and its logs folder.
    EXPECT_EQ(expanded, std::vector<std::string>{tmp.file("*/logs")});
}

TEST(DirEntry, PrefixFlags) {
    // The long prefix is set when "\\?\" is followed by a path.
    EXPECT_TRUE(kqportdir::dir_entry("\\\\?\\C:\\x", "x", false, 0).m_long_prefix);
    // The bare prefix with nothing after it does not count.
    EXPECT_FALSE(kqportdir::dir_entry("\\\\?\\", "", false, 0).m_long_prefix);
    // A UNC path starts with two backslashes but has no "?" and so does not set the flag.
    EXPECT_FALSE(kqportdir::dir_entry("\\\\srv\\share", "", false, 0).m_long_prefix);

    const kqportdir::dir_entry_w unc(L"\\\\srv\\share\\x", L"x", false, 0);
    EXPECT_FALSE(unc.m_long_prefix);
    // A GLOBALROOT path sets m_globalroot as well as the long prefix.
    const std::wstring vss = L"\\\\?\\GLOBALROOT\\Device\\HarddiskVolumeShadowCopy1\\x";
    kqportdir::dir_entry_w shadow(vss, L"x", true, 2);
    EXPECT_TRUE(shadow.m_long_prefix);
    EXPECT_TRUE(shadow.m_globalroot);
    // A drive path under the long prefix is not a GLOBALROOT path.
    EXPECT_FALSE(kqportdir::dir_entry_w(L"\\\\?\\C:\\x", L"", false, 0).m_globalroot);

    shadow.clear();
    EXPECT_TRUE(shadow.m_path.empty());
    EXPECT_FALSE(shadow.m_globalroot);
    EXPECT_FALSE(shadow.m_is_folder);
    EXPECT_EQ(shadow.m_depth, 0);
    EXPECT_TRUE(shadow.m_long_prefix);  // clear keeps it

    shadow.assign(kqportdir::dir_entry("\\\\?\\C:\\y", "y", true, 3));
    // assign widens the narrow path and copies the folder flag and the depth.
    EXPECT_EQ(shadow.m_path, L"\\\\?\\C:\\y");
    EXPECT_TRUE(shadow.m_is_folder);
    EXPECT_EQ(shadow.m_depth, 3);
    EXPECT_TRUE(shadow.m_long_prefix);  // not copied: still the old value
}

}  // namespace

}  // namespace kq_dir_list_test
