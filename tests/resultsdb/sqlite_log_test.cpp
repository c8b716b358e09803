/*
 * Tests sqlite_log, which queues rows for named, keyed and file tables and writes them to the
 * database in batches. open_with_options creates ref and metadata and adds one metadata run row
 * for each file table it is given. flush writes all queues. Destroying the log flushes what is
 * left and fills in each run's row_data_end. Failed writes keep rows queued for a later try. The
 * C-style sqlite_log_row_sink entry points are checked last.
 */
#include "resultsdb/sqlite_log.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cmdline/cmd_params.h"
#include "io/io_test_support.h"
#include "resultsdb/results_db_test_support.h"

namespace sqlite_log_test {

namespace {

using results_test::connection;
using results_test::frozen_clock;
using results_test::frozen_time;
using results_test::table;
using results_test::text;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// Short name for the frozen time, so that key arithmetic reads easily.
constexpr int64 F = frozen_time;

// A log open (without options) on a new file in its own folder.
struct open_log {
    // The log is held by unique_ptr so that a test can destroy it early with reset() and inspect
    // what the destructor wrote. The "l" folder does not exist beforehand.
    open_log() { EXPECT_TRUE(log->open_with_options(path, nullptr, nullptr, false)); }
    [[nodiscard]] table rows(const std::string& sql) const { return connection(path).rows(sql); }

    velk_test::temp_dir dir;
    std::string path = dir.file("l/log.db");
    std::unique_ptr<sqlite_log> log = std::make_unique<sqlite_log>();
};

// Only the non-key values are given. The log fills the key column itself.
std::vector<std::string> values_of(int k) { return {"a" + std::to_string(k), "b" + std::to_string(k)}; }

// A file table with flags 0x3F gets the seven columns below. Its run row joins the column names
// and types with the "|" separator, marks out_path with " [output]", and starts at row 1. It keeps
// end 0 while the log is open.
TEST(ResultsLog, OpenWithOptionsDescribesEveryFileTable) {
    frozen_clock clock(F);
    velk_test::temp_dir dir;
    const std::string path = dir.file("l/log.db");
    cmd_params options(0, false);
    options.m_separator = "|";
    options.m_out_path = "/o/r.txt";
    const std::map<std::string, uint64> tables = {{"files", 0x3F}};
    sqlite_log log;
    ASSERT_TRUE(log.open_with_options(path, &options, &tables, true));
    EXPECT_TRUE(log.ready());
    connection db(path);
    EXPECT_EQ(db.rows("select sql from sqlite_master where name='files'"),
              (table{{"CREATE TABLE `files` (`metaref` integer, `path` varchar, `name` varchar, "
                      "`extension` varchar, `is_dir` integer, `size` integer, `modified` "
                      "varchar)"}}));
    EXPECT_EQ(db.rows("select count(*) from sqlite_master where name in ('ref','metadata')"),
              (table{{"2"}}));
    const table run = db.rows(
        "select data_tbl_name, gen_hdrs, col_hdrs, col_types, file, row_data_start, "
        "row_data_end, runtime from metadata");
    ASSERT_EQ(run.size(), 1U);
    EXPECT_EQ(run[0][0], "files");
    EXPECT_EQ(run[0][1], "not used");
    EXPECT_EQ(run[0][2], "metaref|path|name|extension|is_dir|size|modified");
    EXPECT_EQ(run[0][3], "integer|varchar|varchar|varchar|integer|integer|varchar");
    EXPECT_EQ(run[0][4], "/o/r.txt [output]");
    EXPECT_EQ(run[0][5], "1");
    EXPECT_EQ(run[0][6], "0");
    EXPECT_EQ(run[0][7], text(log.layouts().at("files").run_key));

    // With no output path, the run row's file column is empty.
    options.m_out_path.clear();
    ASSERT_TRUE(log.open_with_options(dir.file("l/other.db"), &options, &tables, true));
    EXPECT_EQ(connection(dir.file("l/other.db")).rows("select file from metadata"),
              (table{{""}}));
}

// The first creation reports existed false. A second creation under the same name reports existed
// true and keeps the original three columns. Each row's key is the frozen time plus its index,
// stored as text.
TEST(ResultsLog, NamedTableIsCreatedOnceAndFlushesOnThe257thRow) {
    frozen_clock clock(F);
    open_log l;
    sqlite_log& log = *l.log;
    bool existed = true;
    ASSERT_TRUE(log.create_named_table(existed, "notes", {"key", "a", "b"}));
    EXPECT_FALSE(existed);
    EXPECT_EQ(l.rows("select sql from sqlite_master where name='notes'"),
              (table{{"CREATE TABLE `notes` (`key` varchar, `a` varchar, `b` varchar)"}}));
    EXPECT_EQ(log.table_flags().at("notes"), named_table_kind);
    ASSERT_TRUE(log.create_named_table(existed, "notes", {"other"}));
    EXPECT_TRUE(existed);
    EXPECT_EQ(log.layouts().at("notes").columns.size(), 3U);

    // 256 queued rows stay in memory, and the 257th sends all 257 to the file, with ref's
    // last_rowid set to 257.
    for (int k = 0; k < 256; ++k) {
        ASSERT_TRUE(log.queue_row("notes", values_of(k)));
    }
    EXPECT_EQ(l.rows("select count(*) from notes"), (table{{"0"}}));
    ASSERT_TRUE(log.queue_row("notes", values_of(256)));
    const table rows = l.rows("select key, typeof(key), a, b from notes order by rowid");
    ASSERT_EQ(rows.size(), 257U);
    for (int k = 0; k < 257; ++k) {
        EXPECT_EQ(rows[k], (std::vector<std::string>{text(F + k), "text", values_of(k)[0],
                                                     values_of(k)[1]}));
    }
    EXPECT_EQ(l.rows("select last_rowid from ref where table_name='notes'"), (table{{"257"}}));
    EXPECT_EQ(log.queued_text_rows("notes"), 0U);
}

// An unknown table and an empty row are refused. One empty row in a batch rejects the whole batch,
// so nothing is queued. A short row is padded with NULL, and a value beyond the last column ("z")
// is dropped.
TEST(ResultsLog, RowsOfOtherLengthsAndUnknownTables) {
    open_log l;
    sqlite_log& log = *l.log;
    bool existed = false;
    ASSERT_TRUE(log.create_named_table(existed, "notes", {"key", "a", "b"}));
    EXPECT_FALSE(log.queue_row("unknown", {"x"}));
    EXPECT_FALSE(log.queue_row("notes", {}));
    EXPECT_FALSE(log.queue_result_rows("notes", {{"ok"}, {}}));
    EXPECT_EQ(log.queued_text_rows("notes"), 0U);
    ASSERT_TRUE(log.queue_row("notes", {"x"}));
    ASSERT_TRUE(log.queue_result_rows("notes", {{"x", "y", "z"}}));
    ASSERT_TRUE(log.flush());
    EXPECT_EQ(l.rows("select a, b from notes order by rowid"),
              (table{{"x", "<null>"}, {"x", "y"}}));
}

// Each trigger fails the insert once in a different way: ABORT fails the step but leaves the
// transaction open, ROLLBACK ends the transaction as well.
class ResultsLogFailedFlush : public ::testing::TestWithParam<const char*> {};

// The batch is all or nothing: "one" is not kept even though it comes before "bad", and ref stays
// at 0. All three rows stay queued, and the next flush writes each of them once.
TEST_P(ResultsLogFailedFlush, KeepsEveryRowAndWritesThemOnceLater) {
    open_log l;
    sqlite_log& log = *l.log;
    bool existed = false;
    ASSERT_TRUE(log.create_named_table(existed, "t", {"key", "a"}));
    connection db(l.path);
    ASSERT_TRUE(db.exec(std::string("create trigger fail before insert on t when new.a = 'bad' "
                                    "begin select raise(") +
                        GetParam() + ", 'no'); end;"));
    for (const char* value : {"one", "bad", "three"}) {
        ASSERT_TRUE(log.queue_row("t", {value}));
    }
    EXPECT_FALSE(log.flush());
    EXPECT_EQ(log.queued_text_rows("t"), 3U);
    EXPECT_EQ(db.rows("select count(*) from t"), (table{{"0"}}));
    EXPECT_EQ(db.rows("select last_rowid from ref where table_name='t'"), (table{{"0"}}));

    ASSERT_TRUE(db.exec("drop trigger fail"));
    EXPECT_TRUE(log.flush());
    EXPECT_EQ(db.rows("select a from t order by rowid"), (table{{"one"}, {"bad"}, {"three"}}));
    EXPECT_EQ(log.queued_text_rows("t"), 0U);
}

INSTANTIATE_TEST_SUITE_P(Triggers, ResultsLogFailedFlush, ::testing::Values("ABORT", "ROLLBACK"));

// The queued row cannot be written at destruction, so the destructor reports it on stderr along
// with the file path.
TEST(ResultsLog, DestructorReportsAFailedFlush) {
    open_log l;
    bool existed = false;
    ASSERT_TRUE(l.log->create_named_table(existed, "t", {"key", "a"}));
    ASSERT_TRUE(connection(l.path).exec(
        "create trigger fail before insert on t begin select raise(ABORT, 'no'); end;"));
    ASSERT_TRUE(l.log->queue_row("t", {"v"}));
    CaptureStderr();
    l.log.reset();
    EXPECT_EQ(GetCapturedStderr(), "prob writing queued rows to " + l.path + "\n");
}

// Four threads queue 1000 rows each into one table at the same time. Destroying the log flushes
// them, and all 4000 thread/index pairs arrive once. `index` is backquoted because it is an SQL
// keyword.
TEST(ResultsLog, ThreadsQueueingIntoOneTableLoseNoRow) {
    open_log l;
    bool existed = false;
    ASSERT_TRUE(l.log->create_named_table(existed, "t", {"key", "thread", "index"}));
    constexpr int threads = 4;
    constexpr int per_thread = 1000;
    std::vector<std::thread> producers;
    for (int t = 0; t < threads; ++t) {
        producers.emplace_back([&l, t] {
            for (int k = 0; k < per_thread; ++k) {
                EXPECT_TRUE(l.log->queue_row("t", {std::to_string(t), std::to_string(k)}));
            }
        });
    }
    for (std::thread& producer : producers) {
        producer.join();
    }
    l.log.reset();
    EXPECT_EQ(l.rows("select count(*), count(distinct thread || '/' || `index`) from t"),
              (table{{"4000", "4000"}}));
}

// At destruction, the run row of "files" gets row_data_end 3, for its three rows starting at 1.
// "empty" got no rows and keeps 0 and 0.
TEST(ResultsLog, DestructorClosesEveryRunRow) {
    velk_test::temp_dir dir;
    const std::string path = dir.file("log.db");
    cmd_params options(0, false);
    const std::map<std::string, uint64> tables = {{"files", 0x3}, {"empty", 0x3}};
    {
        frozen_clock clock(F);
        sqlite_log log;
        ASSERT_TRUE(log.open_with_options(path, &options, &tables, true));
        for (const char* name : {"a", "b", "c"}) {
            velk_test::write_file(dir.file(name), "x");
            file_entry_ex record;
            record.m_path = dir.file(name);
            ASSERT_TRUE(log.queue_file_row("files", record, 0, nullptr));
        }
    }
    EXPECT_EQ(connection(path).rows("select data_tbl_name, row_data_start, row_data_end from "
                                    "metadata order by data_tbl_name"),
              (table{{"empty", "0", "0"}, {"files", "1", "3"}}));
}

// Both a named table and a file table carry hostile names. Only the file table adds a run row. In
// the LIKE pattern the single quote is doubled, so it matches the literal name.
TEST(ResultsLog, TableNamesAreQuotedInEveryStatement) {
    for (const std::string name : {"x'];drop table metadata;--", "q`t"}) {
        velk_test::temp_dir dir;
        const std::string path = dir.file("log.db");
        cmd_params options(0, false);
        const std::map<std::string, uint64> files = {{name + "f", 0x3}};
        {
            sqlite_log log;
            ASSERT_TRUE(log.open_with_options(path, &options, &files, true));
            bool existed = false;
            ASSERT_TRUE(log.create_named_table(existed, name, {"key", "a"}));
            ASSERT_TRUE(log.queue_row(name, {"v"}));
            velk_test::write_file(dir.file("f"), "x");
            file_entry_ex record;
            record.m_path = dir.file("f");
            ASSERT_TRUE(log.queue_file_row(name + "f", record, 0, nullptr));
            ASSERT_TRUE(log.flush());
        }
        connection db(path);
        EXPECT_EQ(db.rows("select count(*) from metadata"), (table{{"1"}})) << name;
        EXPECT_EQ(db.rows("select table_name, last_rowid from ref where table_name like '%" +
                          std::string(name == "q`t" ? "q`t" : "x''];drop") + "%' order by 1"),
                  (table{{name, "1"}, {name + "f", "1"}}))
            << name;
    }
}

// Empty column lists, an empty keyed map, and flags 0 or 0x100000 are all refused. After the
// failed duplicate-column creation the log keeps no layout or flag for "dup", so a retry fails the
// same way and existed stays false.
TEST(ResultsLog, FailedCreationsLeaveNoTrace) {
    open_log l;
    sqlite_log& log = *l.log;
    bool existed = false;
    EXPECT_FALSE(log.create_named_table(existed, "t", {}));
    EXPECT_FALSE(log.create_keyed_table(existed, "k", std::map<std::string, int>{}));
    EXPECT_FALSE(log.create_file_table(existed, "f", 0));
    EXPECT_FALSE(log.create_file_table(existed, "attrs", 0x100000));
    // A column named twice fails in SQLite itself.
    EXPECT_FALSE(log.create_named_table(existed, "dup", {"key", "a", "a"}));
    EXPECT_TRUE(log.layouts().empty());
    EXPECT_TRUE(log.table_flags().empty());
    EXPECT_FALSE(log.create_named_table(existed, "dup", {"key", "a", "a"}));
    EXPECT_FALSE(existed);
}

// Tables made outside the log count as existing. After the log's own reset(), it reports ready
// only once the named table is added, not after the keyed one.
TEST(ResultsLog, TablesAlreadyInTheFileCountAsExisting) {
    open_log l;
    ASSERT_TRUE(connection(l.path).exec(
        "create table n (x); create table k (x); create table f (metaref, path);"
        "insert into f values (1, 'p'); insert into f values (2, 'q');"
        "insert into ref values ('f', 0, 0);"));
    sqlite_log& log = *l.log;
    log.reset();
    bool existed = false;
    ASSERT_TRUE(log.create_keyed_table(existed, "k", std::map<std::string, int>{{"key", 0}, {"a", 0}}));
    EXPECT_TRUE(existed);
    EXPECT_FALSE(log.ready());
    EXPECT_EQ(log.table_flags().at("k"), keyed_table_kind);
    ASSERT_TRUE(log.create_named_table(existed, "n", {"key", "a"}));
    EXPECT_TRUE(existed);
    EXPECT_TRUE(log.ready());

    const std::map<std::string, uint64> files = {{"f", 0x1}};
    // Reopening drops the layout of "n". The file table "f" has its ref last_rowid raised to its
    // two existing rows.
    ASSERT_TRUE(log.open_with_options(l.path, nullptr, &files, false));
    EXPECT_EQ(log.layouts().count("n"), 0U);
    EXPECT_EQ(l.rows("select last_rowid from ref where table_name='f'"), (table{{"2"}}));
}

// Flags 0x100000 make the file table impossible to create, so the whole open fails and says so on
// stderr. An empty path fails as well.
TEST(ResultsLog, UncreatableFileTableFailsTheOpen) {
    velk_test::temp_dir dir;
    sqlite_log log;
    const std::map<std::string, uint64> files = {{"bad", 0x100000}};
    CaptureStderr();
    EXPECT_FALSE(log.open_with_options(dir.file("log.db"), nullptr, &files, false));
    EXPECT_EQ(GetCapturedStderr(), "prob creating table bad\n");
    EXPECT_FALSE(log.ready());
    EXPECT_FALSE(log.open_with_options("", nullptr, nullptr, false));
}

// The last argument picks the action: 2 queues one row and 1 queues a batch, while 3 is refused. A
// missing log, table name or row gives -1, and success gives 0. The three rows accepted earlier
// are in the table by the final check.
TEST(ResultsLog, RowSinkEntryPoints) {
    open_log l;
    sqlite_log& log = *l.log;
    bool existed = false;
    ASSERT_TRUE(log.create_named_table(existed, "t", {"key", "a"}));
    const std::string table_name = "t";
    std::vector<std::string> row = {"r"};
    std::vector<std::vector<std::string>> rows = {{"r1"}, {"r2"}};
    int32 mode_rows = 1;
    int32 mode_row = 2;
    int32 mode_flush = 4;
    int32 mode_other = 3;
    EXPECT_EQ(sqlite_log_row_sink(nullptr, &table_name, &row, nullptr, nullptr, &mode_row), -1);
    EXPECT_EQ(sqlite_log_row_sink(&log, nullptr, nullptr, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(sqlite_log_row_sink(&log, nullptr, &row, nullptr, nullptr, &mode_row), -1);
    EXPECT_EQ(sqlite_log_row_sink(&log, &table_name, &row, nullptr, nullptr, &mode_other), -1);
    EXPECT_EQ(sqlite_log_row_sink(&log, &table_name, &row, nullptr, nullptr, &mode_row), 0);
    EXPECT_EQ(sqlite_log_row_sink(&log, &table_name, &rows, nullptr, nullptr, &mode_rows), 0);
    EXPECT_EQ(sqlite_log_queue_row(&log, &table_name, nullptr), -1);
    EXPECT_EQ(sqlite_log_queue_result_rows(&log, nullptr, &rows), -1);
    EXPECT_EQ(sqlite_log_row_sink(&log, &table_name, nullptr, nullptr, nullptr, &mode_flush), -1);
    EXPECT_EQ(l.rows("select a from t order by rowid"), (table{{"r"}, {"r1"}, {"r2"}}));
}

}  // namespace

}  // namespace sqlite_log_test
