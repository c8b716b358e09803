#include "sqlite/journal_view.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "io/io_test_support.h"
#include "io/uni_fileio.h"
#include "sqlite/db_test_support.h"
#include "sqlite/sqlite_format.h"

namespace journal_view_test {

namespace {

namespace fs = std::filesystem;

const std::string data_dir = VELK_TEST_DATA_DIR;

// Copies a database and its journal into folder; the copy's path.
std::string copy_with_journal(const std::string& fixture, const velk_test::temp_dir& folder) {
    const std::string target = folder.file(fs::path(fixture).filename().string());
    fs::copy_file(data_dir + "/" + fixture, target);
    fs::copy_file(data_dir + "/" + fixture + "-journal", target + "-journal");
    return target;
}

// A log of 4096-byte pages holding its header alone, as SQLite writes one: no frame.
std::string valid_log_header() {
    db_test::wal_builder log(4096);
    return {log.bytes().begin(), log.bytes().end()};
}

// The file as the library leaves it once it has rolled its hot journal back (any read does).
std::string rolled_back_by_the_library(const std::string& path) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    EXPECT_FALSE(fs::exists(path + "-journal"));
    return velk_test::read_file(path);
}

std::string whole(uni::fileio& file) {
    byte_array bytes;
    EXPECT_TRUE(file.read_at(bytes, file.size(), 0));
    return {bytes.begin(), bytes.end()};
}

// The view is the database the library reads after its rollback, byte for byte, up to the
// page count of the restored page 1 (the library's rollback leaves the file at the size the
// journal saved, a 1 MiB file whole; the database ends at the count).
class RollbackView : public ::testing::TestWithParam<const char*> {};

TEST_P(RollbackView, IsTheDatabaseTheLibraryRollsBackTo) {
    const velk_test::temp_dir dir;
    const std::string path = copy_with_journal(GetParam(), dir);
    const std::string main_before = velk_test::read_file(path);
    const std::string journal_before = velk_test::read_file(path + "-journal");
    uni::fileio view;
    journal_rollback rollback;
    ASSERT_TRUE(open_rollback_view(view, path, &rollback));
    EXPECT_FALSE(rollback.restored.empty());
    const std::string seen = whole(view);
    EXPECT_EQ(seen.size(), uint64{rollback.live_pages} * rollback.page_size);
    // The evidence is only read.
    EXPECT_EQ(velk_test::read_file(path), main_before);
    EXPECT_EQ(velk_test::read_file(path + "-journal"), journal_before);

    const std::string library = rolled_back_by_the_library(path);
    ASSERT_GE(library.size(), seen.size());
    EXPECT_TRUE(library.compare(0, seen.size(), seen) == 0);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RollbackView,
                         ::testing::Values("hotjournal/wpndatabase.db", "journal/wpndatabase.db",
                                           "recovery/journal.db",
                                           "labels/interrupted/wpndatabase.db",
                                           "labels/interrupted_grown/wpndatabase.db"),
                         [](const auto& p) {
                             std::string name = fs::path(p.param).parent_path().string();
                             for (char& ch : name) {
                                 ch = std::isalnum(static_cast<unsigned char>(ch)) != 0 ? ch : '_';
                             }
                             return name;
                         });

// No view where the library would not roll the journal back, or where the log, not the
// journal, is the companion; the file is left closed.
TEST(RollbackView, RefusedWhereNoRollbackIsPlayed) {
    const struct {
        const char* name;
        const char* fixture;
        bool add_wal;
    } cases[] = {
        {"committed_persisted_journal", "remnants/persisted.db", false},
        {"names_a_super_journal", "superjournal/wpndatabase.db", false},
        {"log_beside", "hotjournal/wpndatabase.db", true},
    };
    for (const auto& c : cases) {
        const velk_test::temp_dir dir;
        const std::string path = copy_with_journal(c.fixture, dir);
        if (c.add_wal) {
            // A log that applies frames: the library rolls the journal back, then reads it.
            velk_test::write_file(path + "-wal",
                                  velk_test::read_file(data_dir + "/walgen/restarted.db-wal"));
        }
        uni::fileio view;
        journal_rollback rollback;
        rollback.live_pages = 7;
        EXPECT_FALSE(open_rollback_view(view, path, &rollback)) << c.name;
        EXPECT_FALSE(view.is_open()) << c.name;
        EXPECT_EQ(rollback.live_pages, 7u) << c.name;
    }
    // A log that applies no frame (empty, its header alone, or one SQLite refuses) leaves
    // the rolled-back database as it is: the journal's rollback is the live view.
    for (const std::string& log : {std::string(), std::string(32, 'x'), valid_log_header()}) {
        const velk_test::temp_dir dir;
        const std::string path = copy_with_journal("hotjournal/wpndatabase.db", dir);
        velk_test::write_file(path + "-wal", log);
        uni::fileio view;
        EXPECT_TRUE(open_rollback_view(view, path)) << log.size();
    }
    uni::fileio view;
    EXPECT_FALSE(open_rollback_view(view, ""));
    EXPECT_FALSE(open_rollback_view(view, data_dir + "/recovery/deleted.db"));  // no journal
}

// The size a journal's header states for the database when its transaction began sizes the
// view only as far as the main file and the journal's images hold pages: the rollback's file
// holds only zeros past them. A size past the 1 MiB step of growth that holds those pages is
// a damaged field, said; a smaller one is the file a sound journal saw (padded, or cut back
// by its commit). The journal fixture's main file holds 21 pages of 4096 bytes, the journal
// saves pages 7 to 15.
struct stated_size_case {
    const char* name;
    uint32 stated;
    uint64 main_pages;  // the main file cut to this many pages; 0: as it is
    bool damaged;
    uint32 initial;  // the size the rollback takes
};

const stated_size_case stated_size_cases[] = {
    {"AsSaved", 21, 0, false, 21},
    {"AllBitsSet", 0xFFFFFFFF, 0, true, 21},
    {"OnePastTheFile", 22, 0, false, 21},
    {"TheWholeStep", 256, 0, false, 21},
    {"OnePastTheStep", 257, 0, true, 21},
    {"LargeButAnIntegerOfPages", 0x10000000, 0, true, 21},
    // A transaction that shrank the file saved every page past its new end but the free
    // ones it cut off.
    {"FileShrunkPastSavedPages", 15, 12, false, 15},
    {"FileShrunkPastUnsavedPages", 21, 12, false, 15},
    // Below a page the journal restores: the playback writes no image past the stated size.
    {"BelowRestoredPages", 10, 0, false, 10},
    {"Zero", 0, 0, false, 0},
};

class StatedSize : public ::testing::TestWithParam<stated_size_case> {};

TEST_P(StatedSize, IsBoundByWhatTheFilesHold) {
    namespace jf = sqlite_format::journal;
    const stated_size_case& c = GetParam();
    const velk_test::temp_dir dir;
    const std::string path = copy_with_journal("journal/wpndatabase.db", dir);
    std::string journal = velk_test::read_file(path + "-journal");
    for (std::size_t i = 0; i < 4; ++i) {
        journal[jf::initial_pages + i] = static_cast<char>(c.stated >> (24 - 8 * i));
    }
    velk_test::write_file(path + "-journal", journal);
    if (c.main_pages != 0) {
        fs::resize_file(path, c.main_pages * 4096);
    }
    uni::fileio view;
    journal_rollback rollback;
    ASSERT_TRUE(open_rollback_view(view, path, &rollback));
    EXPECT_EQ(rollback.stated_pages, c.stated);
    EXPECT_EQ(rollback.size_damaged, c.damaged);
    EXPECT_EQ(rollback.initial_pages, c.initial);
    EXPECT_LE(view.size(), uint64{c.initial} * 4096);
}

INSTANTIATE_TEST_SUITE_P(Cases, StatedSize, ::testing::ValuesIn(stated_size_cases),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace

}  // namespace journal_view_test
