/*
 * Checks file_entry_ex, a record of one file or folder. clear empties every field. load_path fills
 * the record from a path on disk with time kind 8 and adds 2 for a file or 10 for a folder to
 * m_attributes. load_stat does the same from a given stat64 record with time kind 0, or from the
 * path when the record is null. A failed load_path resets only path, size and time kind, while an
 * empty path given to load_stat also resets status and attributes.
 */
#include "io/file_entry.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "io/io_test_support.h"

namespace file_entry_test {

namespace {

using velk_test::temp_dir;
using velk_test::write_file;

TEST(FileEntry, NewAndClearedRecordsAreEmpty) {
    file_entry_ex entry;
    EXPECT_TRUE(entry.m_path.empty());
    EXPECT_EQ(entry.m_time_kind, 0U);
    EXPECT_EQ(entry.m_attributes, 0U);

    entry.m_path = "x";
    entry.m_size = 9;
    entry.m_time_kind = 8;
    entry.m_dir_row = true;
    entry.m_offset_high = 3;
    entry.m_text = "note";
    entry.m_attributes = 0x80;
    entry.m_status = 2;
    entry.m_attr_names = {"a"};
    entry.m_attr_values = {"b"};
    entry.clear();
    EXPECT_TRUE(entry.m_path.empty());
    EXPECT_TRUE(entry.m_text.empty());
    EXPECT_EQ(entry.m_size, 0U);
    EXPECT_EQ(entry.m_time_kind, 0U);
    EXPECT_FALSE(entry.m_dir_row);
    EXPECT_EQ(entry.m_offset_high, 0U);
    EXPECT_EQ(entry.m_attributes, 0U);
    EXPECT_EQ(entry.m_status, 0);
    EXPECT_TRUE(entry.m_attr_names.empty());
    EXPECT_TRUE(entry.m_attr_values.empty());
}

TEST(FileEntryLoadPath, FileAndFolderBitsAndText) {
    temp_dir tmp;
    write_file(tmp.file("f.bin"), "12345");

    file_entry_ex file;
    ASSERT_TRUE(file.load_path(tmp.file("f.bin"), "tag"));
    EXPECT_EQ(file.m_path, tmp.file("f.bin"));
    EXPECT_EQ(file.m_size, 5U);
    // Attributes started at 0, so the 2 added for a file is the whole value.
    EXPECT_EQ(file.m_attributes, 2U);
    EXPECT_EQ(file.m_time_kind, 8U);
    EXPECT_EQ(file.m_text, "tag");

    file_entry_ex folder;
    ASSERT_TRUE(folder.load_path(tmp.path(), ""));
    EXPECT_TRUE(folder.m_is_dir);
    EXPECT_EQ(folder.m_attributes, 10U);
    EXPECT_TRUE(folder.m_text.empty());
}

TEST(FileEntryLoadPath, BitsAreAddedAndKeptOnFailure) {
    temp_dir tmp;
    write_file(tmp.file("f"), "1");
    file_entry_ex entry;
    entry.m_attributes = 0x80;
    entry.m_status = 7;
    entry.m_attr_names = {"n"};
    ASSERT_TRUE(entry.load_path(tmp.file("f"), ""));
    // 0x80 plus 2 gives 0x82. The bits are added rather than ORed, as the next load reaching 0x84
    // shows.
    EXPECT_EQ(entry.m_attributes, 0x82U);
    // A second load without clearing adds again: the callers' duty to clear.
    ASSERT_TRUE(entry.load_path(tmp.file("f"), ""));
    EXPECT_EQ(entry.m_attributes, 0x84U);

    // A missing path fails: path, size and time kind are reset, but the 0x84 attributes, status 7
    // and the names stay.
    EXPECT_FALSE(entry.load_path(tmp.file("missing"), "t"));
    EXPECT_TRUE(entry.m_path.empty());
    EXPECT_EQ(entry.m_size, 0U);
    EXPECT_EQ(entry.m_time_kind, 0U);
    EXPECT_EQ(entry.m_attributes, 0x84U);
    EXPECT_EQ(entry.m_status, 7);
    EXPECT_EQ(entry.m_attr_names.size(), 1U);
}

// A time before 1970 stays Unix seconds, negative: kind 16 would mean milliseconds.
TEST(FileEntryLoadPath, NegativeModifiedTimeStaysUnixSeconds) {
    temp_dir tmp;
    const std::string path = tmp.file("old");
    write_file(path, "x");
    // Sets both access and modified times to 86400 seconds, one day, before the epoch.
    const struct timespec times[2] = {{-86400, 0}, {-86400, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    file_entry_ex entry;
    ASSERT_TRUE(entry.load_path(path, ""));
    EXPECT_EQ(entry.m_modified, -86400);
    EXPECT_EQ(entry.m_time_kind, 8U);
    EXPECT_EQ(entry.m_attributes, 2U);
}

TEST(FileEntryLoadStat, UsesTheGivenRecord) {
    temp_dir tmp;
    struct stat64 info {};
    ASSERT_EQ(::stat64(tmp.path().c_str(), &info), 0);

    file_entry_ex entry;
    entry.m_attributes = 0x80;
    // The path need not exist: the record describes it.
    ASSERT_TRUE(entry.load_stat(std::string("/no/such/dir"), &info, ""));
    EXPECT_EQ(entry.m_path, "/no/such/dir");
    EXPECT_TRUE(entry.m_is_dir);
    // The 0x80 set earlier is gone: with a record the attributes are replaced, not added to.
    EXPECT_EQ(entry.m_attributes, 10U);
    EXPECT_EQ(entry.m_time_kind, 0U);
    EXPECT_EQ(entry.m_inode, static_cast<uint64>(info.st_ino));
    EXPECT_TRUE(entry.m_text.empty());
}

TEST(FileEntryLoadStat, WithoutRecordLoadsThePathAndEmptyPathFails) {
    temp_dir tmp;
    write_file(tmp.file("f"), "abc");
    file_entry_ex entry;
    ASSERT_TRUE(entry.load_stat(tmp.file("f"), nullptr, "t"));
    EXPECT_EQ(entry.m_size, 3U);
    EXPECT_EQ(entry.m_attributes, 2U);
    EXPECT_EQ(entry.m_time_kind, 8U);

    entry.m_status = 4;
    // Unlike a failed load_path, this failure also zeroes status and attributes.
    EXPECT_FALSE(entry.load_stat(std::string(), nullptr, "t"));
    EXPECT_EQ(entry.m_status, 0);
    EXPECT_TRUE(entry.m_path.empty());
    EXPECT_EQ(entry.m_attributes, 0U);
}

}  // namespace

}  // namespace file_entry_test
