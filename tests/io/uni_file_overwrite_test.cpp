/*
 * Tests for the three overwrite calls: overwrite_file_zeros, overwrite_file_pattern and zero_file.
 * The first two round a file's length up to whole 512-byte sectors. The pattern form stamps each
 * 4096-byte page with the pattern and a page counter, and leaves zeros elsewhere. zero_file keeps
 * the exact length. All three refuse anything but an existing regular file and report a write that
 * fails.
 */
#include "io/uni_file_overwrite.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "io/io_test_support.h"

namespace uni_file_overwrite_test {

namespace {

using velk_test::file_size;
using velk_test::read_file;
using velk_test::temp_dir;
using velk_test::write_file;

TEST(OverwriteFile, ZerosRoundUpToWholeSectors) {
    temp_dir dir;
    write_file(dir.file("f"), std::string(700, 'x'));
    // 700 bytes take two 512-byte sectors, so the file grows to 1024 zero bytes.
    ASSERT_TRUE(uni::overwrite_file_zeros(dir.file("f")));
    EXPECT_EQ(read_file(dir.file("f")), std::string(1024, '\0'));

    write_file(dir.file("empty"), "");
    // An empty file has no sector to round up to, so the call fails and the size stays 0.
    EXPECT_FALSE(uni::overwrite_file_zeros(dir.file("empty")));
    EXPECT_EQ(file_size(dir.file("empty")), 0);
}

TEST(OverwriteFile, PatternAndCounterAtEveryPage) {
    temp_dir dir;
    write_file(dir.file("f"), std::string(9000, 'x'));
    ASSERT_TRUE(uni::overwrite_file_pattern(dir.file("f"), byte_array{'A', 'B', 'C', 'D'}));
    // 9000 bytes round up to 18 sectors, 18 * 512 = 9216.
    std::string expected(9216, '\0');
    for (const std::size_t page : {0U, 1U, 2U}) {
        // Pages start at 0, 4096 and 8192; each gets "ABCD" and then one byte holding its page
        // index (0, 1, 2).
        expected.replace(page * 4096, 5, "ABCD" + std::string(1, static_cast<char>(page)));
    }
    EXPECT_EQ(read_file(dir.file("f")), expected);

    // A stamp longer than its sector is cut there: the zeros of the next sector stay.
    write_file(dir.file("g"), std::string(1024, 'x'));
    ASSERT_TRUE(uni::overwrite_file_pattern(dir.file("g"), byte_array(600, 'P')));
    EXPECT_EQ(read_file(dir.file("g")), std::string(512, 'P') + std::string(512, '\0'));
}

// Mend: a 64-bit size written in blocks, exactly the file's length.
TEST(OverwriteFile, ZeroFileKeepsTheLength) {
    temp_dir dir;
    // (3 << 20) + 5 = 3145733 bytes, not a multiple of 512, so no rounding shows here.
    write_file(dir.file("f"), std::string((3U << 20) + 5, 'x'));
    ASSERT_TRUE(uni::zero_file(dir.file("f")));
    EXPECT_TRUE(read_file(dir.file("f")) == std::string((3U << 20) + 5, '\0'));
    write_file(dir.file("empty"), "");
    // Unlike overwrite_file_zeros, zero_file accepts an empty file.
    EXPECT_TRUE(uni::zero_file(dir.file("empty")));
}

// Mend: only an existing regular file is written, never through a final link.
TEST(OverwriteFile, RefusesEverythingButARegularFile) {
    temp_dir dir;
    write_file(dir.file("target"), "keep me");
    std::filesystem::create_symlink(dir.file("target"), dir.file("link"));
    std::filesystem::create_directory(dir.file("folder"));
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    const std::function<bool(const std::string&)> overwrites[] = {
        [](const std::string& p) { return uni::overwrite_file_zeros(p); },
        [](const std::string& p) { return uni::overwrite_file_pattern(p, byte_array{'Z'}); },
        [](const std::string& p) { return uni::zero_file(p); },
    };
    for (const auto& overwrite : overwrites) {
        // "folder/" reaches the directory through a trailing separator.
        for (const char* name : {"link", "folder", "fifo", "missing", "folder/"}) {
            EXPECT_FALSE(overwrite(dir.file(name))) << name;
        }
    }
    // The symlink's target keeps its bytes, so no write went through the link.
    EXPECT_EQ(read_file(dir.file("target")), "keep me");
    // A refused overwrite does not create the missing file.
    EXPECT_EQ(file_size(dir.file("missing")), -1);
    EXPECT_FALSE(uni::overwrite_file_zeros(std::string()));
}

// Mend: a write that fails is reported (here the rounded-up length passes the limit).
TEST(OverwriteFile, FailedWritesAreFailures) {
    temp_dir dir;
    write_file(dir.file("f"), std::string(700, 'x'));
    // Under a 1000-byte size limit, 700 bytes rounded up to 1024 cannot be written, so the body's
    // result must be 0 (false).
    const int status = velk_test::run_with_file_size_limit(
        1000, [&] { return uni::overwrite_file_zeros(dir.file("f")) ? 1 : 0; });
    EXPECT_EQ(status, 0);
}

}  // namespace

}  // namespace uni_file_overwrite_test
