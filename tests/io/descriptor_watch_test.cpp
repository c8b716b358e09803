#include "io/descriptor_watch.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "io/io_test_support.h"
#include "io/kq_dir_list.h"
#include "io/uni_fileio.h"

namespace descriptor_watch_test {

namespace {

using velk_test::leave_no_free_descriptor;
using velk_test::run_in_child;
using velk_test::temp_dir;

struct error_case {
    const char* name;
    int error;
    bool noted;
};

// Only want of descriptors is noted: a file that is not there, or that the system refuses,
// says something of the evidence, and velk says it where it reads.
const error_case error_cases[] = {
    {"process_limit", EMFILE, true}, {"system_limit", ENFILE, true},
    {"missing", ENOENT, false},      {"refused", EACCES, false},
    {"folder", EISDIR, false},       {"none", 0, false},
};

class NoteOpenFailure : public ::testing::TestWithParam<error_case> {
protected:
    void SetUp() override { uni::forget_descriptor_shortage(); }
    void TearDown() override { uni::forget_descriptor_shortage(); }
};

TEST_P(NoteOpenFailure, NotesWantOfDescriptorsAloneAndKeepsErrno) {
    const error_case& c = GetParam();
    errno = EINTR;
    uni::note_open_failure(c.error, "/case/x.db-wal");
    EXPECT_EQ(errno, EINTR);
    EXPECT_EQ(uni::descriptors_ran_short(), c.noted);
    const uni::descriptor_shortage first = uni::first_descriptor_shortage();
    EXPECT_EQ(first.path, c.noted ? "/case/x.db-wal" : "");
    EXPECT_EQ(first.error, c.noted ? c.error : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, NoteOpenFailure, ::testing::ValuesIn(error_cases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(DescriptorWatch, TheFirstFileNotedStaysUntilForgotten) {
    uni::forget_descriptor_shortage();
    uni::note_open_failure(EMFILE, "/case/x.db");
    uni::note_open_failure(ENFILE, "/case/x.db-wal");
    uni::note_open_failure(EMFILE, nullptr);
    EXPECT_EQ(uni::first_descriptor_shortage().path, "/case/x.db");
    EXPECT_EQ(uni::first_descriptor_shortage().error, EMFILE);
    uni::forget_descriptor_shortage();
    EXPECT_FALSE(uni::descriptors_ran_short());
    EXPECT_EQ(uni::first_descriptor_shortage().path, "");
}

// Every open of velk's own under a limit that leaves no descriptor: the file and the folder
// are there, and only the limit keeps them shut. Run in a child, which the limit stays in.
// The file is opened once before the limit is set: the sanitizer build checks an object's
// type through a pipe of its own the first time it meets it, which the limit would refuse.
TEST(DescriptorWatch, OpensUnderTheLimitOnOpenFilesAreNoted) {
    const temp_dir folder;
    const std::string file = folder.file("x.db");
    velk_test::write_file(file, "SQLite format 3");
    const int file_result = run_in_child([&] {
        uni::forget_descriptor_shortage();
        uni::fileio opened;
        if (!opened.open(file, false, false, false) || !opened.close()) {
            return 13;
        }
        if (!leave_no_free_descriptor()) {
            return 10;
        }
        if (opened.open(file, false, false, false)) {
            return 11;
        }
        const uni::descriptor_shortage first = uni::first_descriptor_shortage();
        return first.path == file && first.error == EMFILE ? 0 : 12;
    });
    EXPECT_EQ(file_result, 0);
    const int folder_result = run_in_child([&] {
        uni::forget_descriptor_shortage();
        if (!leave_no_free_descriptor()) {
            return 10;
        }
        kqportdir::dir_listing listing;
        int error = 0;
        (void)kqportdir::list_dir(folder.path() + "/", listing, 0, false, true, &error);
        return error == EMFILE && uni::first_descriptor_shortage().path == folder.path() + "/"
                   ? 0
                   : 12;
    });
    EXPECT_EQ(folder_result, 0);
}

}  // namespace

}  // namespace descriptor_watch_test
