/*
 * Tests the kqportdir file helpers against real files: folder creation, whole-file reads and
 * writes, opening FILE handles from wide paths, stat fields in Unix seconds and in FILETIME units,
 * the program path and stream sizes. Each test builds its files under a fresh temp_dir, calls the
 * narrow form and the wide (_w) form, and checks the result on disk with stat or read_file. Wide
 * paths come from uni::narrow_path_to_wide, and names holding raw bytes are checked under their
 * narrow spelling, so the conversion must map back to the same file. Calls that change the working
 * folder or the umask run in a child through run_in_child, so the test process keeps its own
 * state.
 */
#include "io/kq_dir_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "io/io_test_support.h"
#include "io/path_codec.h"

namespace kq_dir_files_test {

namespace {

using velk_test::read_file;
using velk_test::run_in_child;
using velk_test::temp_dir;
using velk_test::write_file;

// stat follows links, so a link to a folder counts as a folder here; false when stat fails or the
// entry is not a directory.
bool is_folder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

TEST(MakeDirPath, CreatesEveryComponent) {
    temp_dir tmp;
    const std::string& t = tmp.path();
    EXPECT_TRUE(kqportdir::make_dir_path(t + "/a/b/c"));
    EXPECT_TRUE(is_folder(t + "/a/b/c"));
    // Backslashes separate components too: "a\b\d" creates d next to the c made by the line above.
    EXPECT_TRUE(kqportdir::make_dir_path(t + "\\a\\b\\d"));
    EXPECT_TRUE(is_folder(t + "/a/b/d"));
    // A trailing separator leaves an empty last component, and it must not turn into a failure.
    EXPECT_TRUE(kqportdir::make_dir_path(t + "/x/"));
    EXPECT_TRUE(is_folder(t + "/x"));
    // The double quotes are dropped, so the quoted "T/q" followed by /r creates T/q/r.
    EXPECT_TRUE(kqportdir::make_dir_path("\"" + t + "/q\"/r"));
    EXPECT_TRUE(is_folder(t + "/q/r"));
    // The wide form creates the folder with a raw byte in its name, and the check uses the narrow
    // name, so the byte must come back unchanged.
    EXPECT_TRUE(kqportdir::make_dir_path_w(uni::narrow_path_to_wide(t + "/w\xff/v")));
    EXPECT_TRUE(is_folder(t + "/w\xff/v"));
    // A path that is only a pair of quotes leaves nothing to create and fails, like the empty wide
    // path.
    EXPECT_FALSE(kqportdir::make_dir_path("\"\""));
    EXPECT_FALSE(kqportdir::make_dir_path_w(L""));
}

TEST(MakeDirPath, RelativePathFromTheCurrentFolder) {
    temp_dir tmp;
    // chdir changes the whole process, so it runs in a child; 2 marks a failed chdir, apart from 1
    // for a failed make_dir_path.
    const int status = run_in_child([&] {
        if (::chdir(tmp.path().c_str()) != 0) {
            return 2;
        }
        return kqportdir::make_dir_path("a/b/c") ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
    // Checked from the parent through an absolute path, because the child's working folder never
    // reached this process.
    EXPECT_TRUE(is_folder(tmp.file("a/b/c")));
}

// A file where a folder should be is a failure, not a success: nothing could be written
// under it.
TEST(MakeDirPath, FileComponentFails) {
    temp_dir tmp;
    write_file(tmp.file("f"), "x");
    // An existing file under the wanted name makes both forms of make_dir fail.
    EXPECT_FALSE(kqportdir::make_dir(tmp.file("f")));
    EXPECT_FALSE(kqportdir::make_dir_w(uni::narrow_path_to_wide(tmp.file("f"))));
    EXPECT_FALSE(kqportdir::make_dir_path(tmp.file("f/sub")));
    EXPECT_FALSE(kqportdir::make_dir_path(tmp.file("f")));
    EXPECT_FALSE(kqportdir::make_dir(""));
    // An existing folder is a success, so make_dir can be called again on a path that is already
    // there.
    EXPECT_TRUE(kqportdir::make_dir(tmp.path()));
}

// Creating folders must leave the process's umask alone: every file created later
// depends on it.
TEST(MakeDirPath, UmaskIsLeftAlone) {
    temp_dir tmp;
    // umask belongs to the whole process, so the test sets 027 only inside a child.
    const int status = run_in_child([&] {
        ::umask(027);
        if (!kqportdir::make_dir_path(tmp.file("m/n"))) {
            return 1;
        }
        // umask(0) returns the mask in force before it, which shows what make_dir_path left
        // behind.
        const mode_t after = ::umask(0);
        struct stat info {};
        if (::stat(tmp.file("m/n").c_str(), &info) != 0) {
            return 2;
        }
        // The test expects mode 0750, which is 0777 with the 027 bits cleared, so the folder was
        // made under the caller's mask.
        return after == 027 && (info.st_mode & 0777) == 0750 ? 0 : 3;
    });
    EXPECT_EQ(status, 0);
}

TEST(ReadFile, WholeClippedAndEmpty) {
    temp_dir tmp;
    write_file(tmp.file("four"), "abcd");
    // out starts with one byte so that the test shows a failed read still leaves out empty.
    byte_array out = {9};
    // A limit of 0 bytes is a failure and not an empty success.
    EXPECT_FALSE(kqportdir::read_file(out, tmp.file("four"), 0));
    EXPECT_TRUE(out.empty());
    // A limit above the file size returns the whole file, 4 bytes out of a limit of 10.
    ASSERT_TRUE(kqportdir::read_file(out, tmp.file("four"), 10));
    EXPECT_EQ(std::string(out.begin(), out.end()), "abcd");
    // A limit below the size clips the read to the first 2 bytes, and this counts as success.
    ASSERT_TRUE(kqportdir::read_file(out, tmp.file("four"), 2));
    EXPECT_EQ(out.size(), 2U);
    // The wide form refills out rather than appending: the size goes from 2 to 4, not to 6.
    ASSERT_TRUE(kqportdir::read_file_w(out, uni::narrow_path_to_wide(tmp.file("four")), 100));
    EXPECT_EQ(out.size(), 4U);
    // A missing file and an empty path both fail.
    EXPECT_FALSE(kqportdir::read_file(out, tmp.file("missing"), 10));
    EXPECT_FALSE(kqportdir::read_file(out, "", 10));
}

// A read that ends before the bytes asked for is a failure, not a success with fewer bytes:
// files under /proc are taken to hold 0x40000 bytes and end long before. What did arrive
// stays in out.
TEST(ReadFile, ShortReadIsAFailureThatKeepsTheBytes) {
    byte_array out;
    EXPECT_FALSE(kqportdir::read_file(out, "/proc/self/status", 0x100000));
    ASSERT_FALSE(out.empty());
    // The bytes that did arrive are the start of the file, not some later part.
    EXPECT_EQ(std::string(out.begin(), out.begin() + 5), "Name:");
}

TEST(WriteFile, CreatesFoldersAndReportsFailures) {
    temp_dir tmp;
    const std::string path = tmp.file("p/q/out.bin");
    // A null buffer with a length of 5 still succeeds, creates the missing folders p/q and leaves
    // an empty file.
    EXPECT_TRUE(kqportdir::write_file(path.c_str(), nullptr, 5));
    EXPECT_TRUE(is_folder(tmp.file("p/q")));
    EXPECT_EQ(read_file(path), "");
    EXPECT_TRUE(kqportdir::write_file(path.c_str(), "hello", 5));
    EXPECT_EQ(read_file(path), "hello");
    const std::wstring wide = uni::narrow_path_to_wide(tmp.file("r\xfe/o.txt"));
    EXPECT_TRUE(kqportdir::write_file_w(wide.c_str(), "ab", 2));
    EXPECT_EQ(read_file(tmp.file("r\xfe/o.txt")), "ab");

    // A null path, an empty path and a path whose parent is a regular file all return false
    // instead of writing.
    EXPECT_FALSE(kqportdir::write_file(nullptr, "x", 1));
    EXPECT_FALSE(kqportdir::write_file("", "x", 1));
    write_file(tmp.file("file"), "x");
    EXPECT_FALSE(kqportdir::write_file(tmp.file("file/o.txt").c_str(), "x", 1));
    // A full device accepts the open and refuses the bytes: that is a failed write.
    EXPECT_FALSE(kqportdir::write_file("/dev/full", "data", 4));
}

TEST(OpenFileW, ModesAndFailure) {
    temp_dir tmp;
    const std::wstring path = uni::narrow_path_to_wide(tmp.file("s.txt"));
    FILE* out = nullptr;
    ASSERT_TRUE(kqportdir::open_file_write_w(out, path, true));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::fputs("line", out), 1);
    EXPECT_EQ(std::fclose(out), 0);

    ASSERT_TRUE(kqportdir::open_file_read_w(out, path, true));
    char buffer[8] = {};
    EXPECT_NE(std::fgets(buffer, sizeof(buffer), out), nullptr);
    EXPECT_STREQ(buffer, "line");
    EXPECT_EQ(std::fclose(out), 0);

    // A failed open resets out to nullptr, though it still held the handle closed just above.
    EXPECT_FALSE(kqportdir::open_file_read_w(out, uni::narrow_path_to_wide(tmp.file("no")), false));
    EXPECT_EQ(out, nullptr);
    // The empty wide path fails whatever the four mode flags are.
    EXPECT_FALSE(kqportdir::open_file_w(out, L"", false, false, false, false));
}

TEST(FileStat, UnixSecondsAndFiletimes) {
    temp_dir tmp;
    const std::string path = tmp.file("t");
    write_file(path, "123");
    // For utimensat the first entry is the access time and the second the modification time; both
    // are whole seconds.
    const struct timespec times[2] = {{1000000000, 0}, {1234567890, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);

    uint64 size = 0;
    uint32 mode = 0;
    int64 created = 0;
    int64 modified = 0;
    int64 accessed = 0;
    // get_file_stat hands back the times as the same Unix seconds that were set above.
    ASSERT_TRUE(kqportdir::get_file_stat(path, size, mode, created, modified, accessed));
    EXPECT_EQ(size, 3U);
    EXPECT_TRUE(S_ISREG(mode));
    EXPECT_EQ(modified, 1234567890);
    EXPECT_EQ(accessed, 1000000000);
    // Creation time cannot be set here, so the test only checks that it is filled in.
    EXPECT_GT(created, 0);
    ASSERT_TRUE(
        kqportdir::get_file_stat_cstr(path.c_str(), size, mode, created, modified, accessed));
    // A null path fails and zeroes size, which held 3 from the call before.
    EXPECT_FALSE(kqportdir::get_file_stat_cstr(nullptr, size, mode, created, modified, accessed));
    EXPECT_EQ(size, 0U);

    uint64 ft_created = 0;
    uint64 ft_modified = 0;
    uint64 ft_accessed = 0;
    // Example: 1234567890 plus 11644473600 is 12879041490 seconds, times 10000000 gives
    // 128790414900000000.
    ASSERT_TRUE(kqportdir::get_file_times(path, size, mode, ft_created, ft_modified, ft_accessed));
    // 1970-01-01 is 11644473600 seconds after 1601-01-01; FILETIME counts 100 ns.
    EXPECT_EQ(ft_modified, (1234567890ULL + 11644473600ULL) * 10000000ULL);
    EXPECT_EQ(ft_accessed, (1000000000ULL + 11644473600ULL) * 10000000ULL);
    EXPECT_EQ(size, 3U);

    // A failed wide call zeroes every output, not only size.
    EXPECT_FALSE(kqportdir::get_file_times_w(uni::narrow_path_to_wide(tmp.file("missing")), size,
                                             mode, ft_created, ft_modified, ft_accessed));
    EXPECT_EQ(size, 0U);
    EXPECT_EQ(mode, 0U);
    EXPECT_EQ(ft_created + ft_modified + ft_accessed, 0U);
}

// get_program_path returns the full path of the running binary; its last component must be the
// test executable's name.
TEST(ProgramPath, IsThisTestBinary) {
    const std::string path = kqportdir::get_program_path();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.substr(path.rfind('/') + 1), "velk_tests");
    EXPECT_EQ(kqportdir::get_program_path_w(), uni::narrow_path_to_wide(path));
}

// stream_size finds the end of the stream and puts the write position back afterwards: 11 bytes,
// and the position is still 3.
TEST(StreamSize, SeekableStreamsKeepTheirPosition) {
    std::ostringstream out;
    out << "hello world";
    out.seekp(3);
    EXPECT_EQ(kqportdir::stream_size(out), 11U);
    EXPECT_EQ(static_cast<int>(out.tellp()), 3);

    std::istringstream in("abcdef");
    char c = 0;
    in >> c;
    // istream_size does the same for the read position, so the next extraction continues at 'b'.
    EXPECT_EQ(kqportdir::istream_size(in), 6U);
    EXPECT_EQ(static_cast<int>(in.tellg()), 1);
    in >> c;
    EXPECT_EQ(c, 'b');

    std::string text = "x";
    // clear_text empties the string and returns false.
    EXPECT_FALSE(kqportdir::clear_text(text));
    EXPECT_TRUE(text.empty());
}

}  // namespace

}  // namespace kq_dir_files_test
