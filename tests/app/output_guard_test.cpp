// The results and diagnostics files are judged on the file opened, and only emptied once that
// passed: a link to evidence, a FIFO or an input is refused with its bytes untouched.

#include "app/output_guard.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "io/io_test_support.h"

namespace output_guard_test {

namespace {

// Built by concatenation so that the NUL bytes stay in the string; a string literal converted on
// its own would end at its first NUL.
const std::string database_head = std::string("SQLite format 3") + '\0' + '\x10' + '\0';

// earlier says whether is_earlier_output must recognise the head as a report or a diagnostics file
// left by a previous run.
struct head_case {
    const char* name;
    std::string head;
    bool earlier;
};

// A report's first line must be "velk - ... -" ending in a newline and must not be too long (300
// v's are refused). A diagnostics line must start with "->" and hold -diags on that same line, in
// any case, as "-DIAGS" shows. A database head and an empty file are never recognised.
const head_case head_cases[] = {
    {"Report", "velk - v1.4.0 -\nRun time: 01/02/2024 ...\n", true},
    {"ReportOfAnotherVersion", "velk - 0.9 beta -\n\n", true},
    {"DiagnosticsFile", "->/usr/bin/velk -db x.db -DIAGS d.txt\n->x.db\n", true},
    {"VersionLineWithoutItsEnd", "velk - v1 -", false},
    {"OtherTool", "tool - v1 -\n", false},
    {"VersionLineTooLong", "velk - " + std::string(300, 'v') + " -\n", false},
    {"CommandLineWithoutDiags", "->velk -db x.db -out r.txt\n", false},
    {"DiagsOnALaterLine", "->velk -db x.db\n -diags d.txt\n", false},
    {"Database", database_head, false},
    {"Empty", "", false},
};

class EarlierOutput : public ::testing::TestWithParam<head_case> {};

TEST_P(EarlierOutput, KnownByItsFirstLine) {
    const head_case& c = GetParam();
    // The head's characters become the byte_array that is_earlier_output reads, embedded NULs
    // included.
    EXPECT_EQ(is_earlier_output(byte_array(c.head.begin(), c.head.end())), c.earlier);
}

INSTANTIATE_TEST_SUITE_P(Cases, EarlierOutput, ::testing::ValuesIn(head_cases),
                         [](const auto& p) { return std::string(p.param.name); });

// Which inputs guard_for tells the guard about; the kind decides what counts as evidence the
// output may not overwrite.
enum class run_kind { single_db, walked, walked_sub, chunks_listed, pipe_listed };

struct open_case {
    const char* name;
    const char* output;  // in the case folder, or absolute
    // Only single_db lists an input file; the walked kinds name a folder, and the listed kinds
    // name the option text of a run that may read any file.
    run_kind kind;       // single_db: the run reads e.db
    output_refusal refusal;
};

// The case folder: e.db (an SQLite header) with e.db-wal, h.db (a hard link of e.db), s.db (a
// symbolic link to e.db), notes.txt (text) and lt.txt (a link to it), report.txt (an earlier
// report), d.txt (an earlier diagnostics file), empty.txt, dl (a link to nothing), the FIFO
// f.fifo and the folder sub, which holds chunk.bin, whose hard link hl.bin lies outside it.
const open_case open_cases[] = {
    {"NewFile", "sub/new.txt", run_kind::single_db, output_refusal::none},
    {"EarlierReport", "report.txt", run_kind::single_db, output_refusal::none},
    {"LinkToPlainText", "lt.txt", run_kind::single_db, output_refusal::none},
    {"LinkToADatabase", "s.db", run_kind::walked, output_refusal::sqlite_database},
    {"HardLinkOfTheInput", "h.db", run_kind::single_db, output_refusal::is_input},
    {"LogOfTheInput", "e.db-wal", run_kind::single_db, output_refusal::is_input},
    {"DanglingLink", "dl", run_kind::single_db, output_refusal::dangling_link},
    {"Fifo", "f.fifo", run_kind::single_db, output_refusal::not_regular},
    {"Device", "/dev/null", run_kind::single_db, output_refusal::not_regular},
    {"Folder", "sub", run_kind::single_db, output_refusal::not_regular},
    {"WalkedText", "notes.txt", run_kind::walked, output_refusal::in_walked_folder},
    {"WalkedEmptyFile", "empty.txt", run_kind::walked, output_refusal::in_walked_folder},
    {"WalkedEarlierReport", "report.txt", run_kind::walked, output_refusal::none},
    {"WalkedEarlierDiagnostics", "d.txt", run_kind::walked, output_refusal::none},
    {"WalkedNewFile", "sub/new.txt", run_kind::walked, output_refusal::none},
    {"ListedText", "notes.txt", run_kind::chunks_listed, output_refusal::may_be_chunk},
    {"ListedEmptyFile", "empty.txt", run_kind::chunks_listed, output_refusal::none},
    {"ListedEarlierReport", "report.txt", run_kind::chunks_listed, output_refusal::none},
    {"PipedText", "notes.txt", run_kind::pipe_listed, output_refusal::may_be_chunk},
    {"PipedEarlierReport", "report.txt", run_kind::pipe_listed, output_refusal::none},
    {"HardLinkOfAWalkedFile", "hl.bin", run_kind::walked_sub, output_refusal::is_input},
    {"OutsideTheWalkedFolder", "notes.txt", run_kind::walked_sub, output_refusal::none},
};

// SetUp builds the case folder described above inside a fresh temp_dir for each case, so one
// case's writes cannot reach another case.
class OpenOutputFile : public ::testing::TestWithParam<open_case> {
protected:
    void SetUp() override {
        // e.db is the database head followed by 84 zero bytes, 102 bytes in all, so a file reached
        // through s.db starts like an SQLite database.
        velk_test::write_file(at("e.db"), database_head + std::string(84, '\0'));
        velk_test::write_file(at("e.db-wal"), "log");
        velk_test::write_file(at("notes.txt"), "notes\n");
        velk_test::write_file(at("report.txt"), "velk - v1 -\nRun time: ...\n");
        velk_test::write_file(at("d.txt"), "->velk -db x.db -diags d.txt\n");
        velk_test::write_file(at("empty.txt"), "");
        // h.db shares e.db's inode, so it must be refused as the input even though its name is
        // different; ASSERT stops SetUp on the first failing call.
        ASSERT_EQ(::link(at("e.db").c_str(), at("h.db").c_str()), 0);
        // The link targets are relative, so they resolve inside the case folder wherever temp_dir
        // puts it.
        ASSERT_EQ(::symlink("e.db", at("s.db").c_str()), 0);
        ASSERT_EQ(::symlink("notes.txt", at("lt.txt").c_str()), 0);
        // "nowhere" is never created; the test checks later that opening dl did not create it.
        ASSERT_EQ(::symlink("nowhere", at("dl").c_str()), 0);
        ASSERT_EQ(::mkfifo(at("f.fifo").c_str(), 0600), 0);
        ASSERT_EQ(::mkdir(at("sub").c_str(), 0700), 0);
        velk_test::write_file(at("sub/chunk.bin"), "chunk");
        // hl.bin lies outside sub but shares an inode with sub/chunk.bin, so a walk of sub alone
        // must still recognise it as input.
        ASSERT_EQ(::link(at("sub/chunk.bin").c_str(), at("hl.bin").c_str()), 0);
    }
    std::string at(const char* name) const { return m_dir.file(name); }
    // single_db lists e.db as the only input. The walked kinds set walked_folder to a canonical
    // path, for the whole case folder or for sub alone. The listed kinds set only any_file_mode,
    // to the option text a refusal would name.
    output_guard guard_for(run_kind kind) const {
        output_guard guard;
        if (kind == run_kind::single_db) {
            guard.inputs.push_back(at("e.db"));
        }
        if (kind == run_kind::walked) {
            // canonical resolves links in the temp path, so the folder compares equal to the
            // resolved path of the opened file.
            guard.walked_folder = std::filesystem::canonical(m_dir.path()).string();
        }
        if (kind == run_kind::walked_sub) {
            guard.walked_folder = std::filesystem::canonical(at("sub")).string();
        }
        if (kind == run_kind::chunks_listed) {
            guard.any_file_mode = "-pipe -parse_chunk";
        }
        if (kind == run_kind::pipe_listed) {
            guard.any_file_mode = "-pipe";
        }
        return guard;
    }
    velk_test::temp_dir m_dir;
};

TEST_P(OpenOutputFile, JudgedOnTheOpenFileAndNeverEmptiedBeforeIt) {
    const open_case& c = GetParam();
    // Absolute outputs such as "/dev/null" are used as they stand; any other name is taken inside
    // the case folder.
    const std::string output = c.output[0] == '/' ? c.output : at(c.output);
    // Read before the open, so that any byte the open or its checks change shows up as a mismatch
    // afterwards.
    const std::string evidence = velk_test::read_file(at("e.db"));
    const std::string notes = velk_test::read_file(at("notes.txt"));
    opened_output opened;
    const output_verdict verdict = open_output_file(output, guard_for(c.kind), opened);
    // On a mismatch the message printed with the failure is the verdict's refusal text.
    EXPECT_EQ(verdict.refusal, c.refusal) << refusal_text(verdict);
    // A file is held open exactly when nothing was refused.
    EXPECT_EQ(opened.is_open(), c.refusal == output_refusal::none);
    // Nothing emptied or written by the open and its checks, nothing created by a refusal.
    EXPECT_EQ(velk_test::read_file(at("e.db")), evidence);
    EXPECT_EQ(velk_test::read_file(at("notes.txt")), notes);
    EXPECT_EQ(velk_test::read_file(at("sub/chunk.bin")), "chunk");
    // A size of -1 means no such file: following the dangling link must not create its target.
    EXPECT_EQ(velk_test::file_size(at("nowhere")), -1);
    if (c.refusal != output_refusal::none) {
        // A refused open must create nothing, which every refused case checks on sub/new.txt.
        EXPECT_EQ(velk_test::file_size(at("sub/new.txt")), -1);
        return;
    }
    // The path must still lead to the file that was opened and checked, so emptying it empties the
    // file that was judged.
    EXPECT_TRUE(opened.is_reached_by(output));
    // Only now is the file emptied; report.txt, for example, keeps its bytes through the open and
    // drops to 0 bytes here.
    ASSERT_TRUE(opened.empty_it());
    EXPECT_EQ(velk_test::file_size(output), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, OpenOutputFile, ::testing::ValuesIn(open_cases),
                         [](const auto& p) { return std::string(p.param.name); });

// A file the open made and the run then gives up is removed again; one it only opened stays.
TEST(OpenedOutput, CreatedFileGoesWhenNotKept) {
    const velk_test::temp_dir dir;
    {
        opened_output opened;
        // An empty guard lists no inputs and no walked folder, so only the file itself is judged.
        ASSERT_EQ(open_output_file(dir.file("new.txt"), {}, opened).refusal, output_refusal::none);
        EXPECT_EQ(velk_test::file_size(dir.file("new.txt")), 0);
    }
    // The opened_output for new.txt went out of scope without being released, and the file it
    // created is gone.
    EXPECT_EQ(velk_test::file_size(dir.file("new.txt")), -1);
    velk_test::write_file(dir.file("old.txt"), "velk - v1 -\n");
    {
        opened_output opened;
        ASSERT_EQ(open_output_file(dir.file("old.txt"), {}, opened).refusal, output_refusal::none);
    }
    // old.txt existed before the open and was never emptied, so it keeps its bytes.
    EXPECT_EQ(velk_test::read_file(dir.file("old.txt")), "velk - v1 -\n");
    opened_output kept;
    ASSERT_EQ(open_output_file(dir.file("kept.txt"), {}, kept).refusal, output_refusal::none);
    // release hands the descriptor to the caller, who closes it below; the file it created is
    // still there, with 0 bytes.
    const int fd = kept.release();
    ASSERT_NE(fd, -1);
    EXPECT_TRUE(kept.is_reached_by(dir.file("kept.txt")));
    ::close(fd);
    EXPECT_EQ(velk_test::file_size(dir.file("kept.txt")), 0);
}

}  // namespace

}  // namespace output_guard_test
