/*
 * Tests the kqportdir helpers that remove, rename and move files, using real files in a temporary
 * folder. Each test builds its files with write_file, calls a helper, then reads the files back to
 * check both what moved and what stayed put. Where a relative path is needed, the directory change
 * happens inside the lambda given to run_in_child, and the lambda's return value comes back as the
 * status. A rule checked throughout is that no helper writes over a name that already exists, and
 * that a failed call leaves the source file as it was.
 */
#include "io/kq_file_move.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "io/io_test_support.h"

namespace kq_file_move_test {

namespace {

using velk_test::file_size;
using velk_test::read_file;
using velk_test::run_in_child;
using velk_test::temp_dir;
using velk_test::write_file;

namespace fs = std::filesystem;

// Mend: relative paths reach the system unchanged; quotes are part of the name.
TEST(RemoveAndRename, PathsAreTakenAsGiven) {
    temp_dir dir;
    write_file(dir.file("a'b'c"), "quoted");
    write_file(dir.file("a b c"), "blanks");
    write_file(dir.file("-x"), "dash");
    // The lambda returns 10 if chdir fails. Otherwise it adds 1 for a failed remove and 2 for a
    // failed rename, so 0 means both worked and 3 means both failed.
    const int status = run_in_child([&] {
        if (::chdir(dir.path().c_str()) != 0) {
            return 10;
        }
        return (kqportdir::remove_file("a'b'c") ? 0 : 1) +
               (kqportdir::rename_file("-x", "\"y\"", true) ? 0 : 2);
    });
    EXPECT_EQ(status, 0);
    // A size of -1 is what the test expects for a path that no longer exists, which confirms the
    // quoted name was removed.
    EXPECT_EQ(file_size(dir.file("a'b'c")), -1);
    EXPECT_EQ(read_file(dir.file("a b c")), "blanks");
    EXPECT_EQ(read_file(dir.file("\"y\"")), "dash");
    // An empty path, a missing file and a path with an embedded NUL byte all fail. The NUL case
    // must not be cut short to "a b c", which the check after them confirms.
    EXPECT_FALSE(kqportdir::remove_file(""));
    EXPECT_FALSE(kqportdir::remove_file(dir.file("gone")));
    EXPECT_FALSE(kqportdir::remove_file(dir.file("a b c") + std::string(1, '\0') + "x"));
    EXPECT_EQ(read_file(dir.file("a b c")), "blanks");
}

// Mend: a rename never replaces an existing file.
TEST(RemoveAndRename, RenameNeverReplaces) {
    temp_dir dir;
    write_file(dir.file("from"), "one");
    write_file(dir.file("to"), "two");
    // Both calls refuse because "to" exists. rename_no_replace reports this as name_taken rather
    // than as a plain false.
    EXPECT_FALSE(kqportdir::rename_file(dir.file("from"), dir.file("to"), false));
    EXPECT_EQ(kqportdir::rename_no_replace(dir.file("from"), dir.file("to")),
              kqportdir::rename_outcome::name_taken);
    // An empty wide source path fails before anything is touched.
    EXPECT_FALSE(kqportdir::rename_file_w(L"", L"x"));
    EXPECT_EQ(read_file(dir.file("from")), "one");
    EXPECT_EQ(read_file(dir.file("to")), "two");
    // The new name holds bytes that are no UTF-8, so the rename must pass the narrow bytes through
    // unchanged.
    const std::string odd = dir.file(std::string("\xff\xfe name"));
    ASSERT_TRUE(kqportdir::rename_file(dir.file("from"), odd, false));
    EXPECT_EQ(read_file(odd), "one");
}

TEST(MoveIntoNamedFolder, MovesOnceIntoTheFolderNamedAfterTheFile) {
    temp_dir dir;
    fs::create_directory(dir.file("d"));
    write_file(dir.file("d/report.txt"), "r");
    std::string out = "stale";
    // With no parts, report.txt goes into a new folder d/report, named after the file without its
    // extension, and out is overwritten with the new path.
    ASSERT_TRUE(kqportdir::move_into_named_folder(out, dir.file("d/report.txt"), {}, false));
    EXPECT_EQ(out, dir.file("d/report/report.txt"));
    EXPECT_EQ(read_file(out), "r");
    // The file already sits in a folder named after it, so a second move fails, and out is cleared
    // rather than left holding the earlier path.
    EXPECT_FALSE(
        kqportdir::move_into_named_folder(out, dir.file("d/report/report.txt"), {}, false));
    EXPECT_TRUE(out.empty());

    fs::create_directory(dir.file("d/a.b"));
    write_file(dir.file("d/a.b/c"), "c");
    // A file with no extension inside a folder whose name has a dot fails, and so does a missing
    // source; c stays where it was.
    EXPECT_FALSE(kqportdir::move_into_named_folder(out, dir.file("d/a.b/c"), {}, false));
    EXPECT_FALSE(kqportdir::move_into_named_folder(out, dir.file("d/missing.txt"), {}, false));
    EXPECT_EQ(read_file(dir.file("d/a.b/c")), "c");
}

TEST(MoveIntoNamedFolder, SiblingsFollowByTheReducedName) {
    temp_dir dir;
    fs::create_directory(dir.file("d"));
    for (const char* name : {"case_report.txt", "case.log", "case-notes", "other.txt"}) {
        write_file(dir.file(std::string("d/") + name), name);
    }
    std::string out;
    ASSERT_TRUE(
        kqportdir::move_into_named_folder(out, dir.file("d/case_report.txt"), {"_REPORT"}, true));
    EXPECT_EQ(read_file(dir.file("d/case_report/case.log")), "case.log");
    EXPECT_EQ(read_file(dir.file("d/case_report/case-notes")), "case-notes");
    EXPECT_EQ(read_file(dir.file("d/other.txt")), "other.txt");

    // Mend: parts that empty the base move no sibling at all.
    fs::create_directory(dir.file("e"));
    write_file(dir.file("e/zulu.txt"), "z");
    write_file(dir.file("e/sibling"), "s");
    // "ZULU" takes away the whole base zulu and leaves an empty reduced name, so the sibling file
    // stays in e.
    ASSERT_TRUE(kqportdir::move_into_named_folder(out, dir.file("e/zulu.txt"), {"ZULU"}, true));
    EXPECT_EQ(read_file(dir.file("e/sibling")), "s");
}

// Mend: a sibling that cannot move (its name is taken in the new folder) fails the move.
TEST(MoveIntoNamedFolder, FailedSiblingMoveFails) {
    temp_dir dir;
    fs::create_directories(dir.file("d/zulu"));
    write_file(dir.file("d/zulu.txt"), "z");
    write_file(dir.file("d/zulu.log"), "new");
    write_file(dir.file("d/zulu/zulu.log"), "old");
    std::string out;
    // zulu.log would land on the existing d/zulu/zulu.log, so the whole call returns false and
    // neither log file changes.
    EXPECT_FALSE(kqportdir::move_into_named_folder(out, dir.file("d/zulu.txt"), {}, true));
    EXPECT_EQ(read_file(dir.file("d/zulu/zulu.log")), "old");
    EXPECT_EQ(read_file(dir.file("d/zulu.log")), "new");
}

TEST(MoveIntoFolder, MovesUnderItsOwnNameNeverOverAnother) {
    temp_dir dir;
    write_file(dir.file("f.txt"), "new");
    std::string out = "stale";
    // The folder x/y does not exist yet; both levels are created, and f.txt lands there under its
    // own name.
    ASSERT_TRUE(kqportdir::move_into_folder(out, dir.file("x/y"), dir.file("f.txt")));
    EXPECT_EQ(out, dir.file("x/y/f.txt"));
    EXPECT_EQ(read_file(out), "new");

    write_file(dir.file("f.txt"), "second");
    // A second f.txt would replace x/y/f.txt, so the move is refused and both files keep their
    // content.
    EXPECT_FALSE(kqportdir::move_into_folder(out, dir.file("x/y"), dir.file("f.txt")));
    EXPECT_EQ(read_file(dir.file("f.txt")), "second");
    EXPECT_EQ(read_file(dir.file("x/y/f.txt")), "new");

    write_file(dir.file("blocker"), "file");  // a file where the folder should be
    // A plain file standing where a folder level must be created blocks the move, and a missing
    // source fails too.
    EXPECT_FALSE(kqportdir::move_into_folder(out, dir.file("blocker/sub"), dir.file("f.txt")));
    EXPECT_FALSE(kqportdir::move_into_folder(out, dir.file("x"), dir.file("missing")));
    EXPECT_EQ(read_file(dir.file("f.txt")), "second");
}

}  // namespace

}  // namespace kq_file_move_test
