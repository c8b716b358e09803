/*
 * Tests results_db_writer against real SQLite files in a temporary folder. open creates the
 * generic or named data table, begin_run starts a run whose key run_time reports, add_row and
 * add_text_rows queue rows, and flush_rows writes them under that key. Each flush keeps the
 * metadata row range and the ref table's last_rowid in step with the rows written. The open_writer
 * fixture bundles folder, path, run record and writer, and every check reads back through a
 * separate connection. Cases cover run keys under a frozen clock, reopening, a writer never
 * opened, batch thresholds, column naming, awkward table names, a trigger refusing an insert
 * mid-batch, and rows handed over by write_record.
 */
#include "resultsdb/results_db_writer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cmdline/cmd_params.h"
#include "cmdline/output_record.h"
#include "cmdline/record_writer.h"
#include "io/io_test_support.h"
#include "resultsdb/results_db_test_support.h"

namespace results_db_writer_test {

namespace vt = variant_type;

namespace {

using results_test::connection;
using results_test::frozen_clock;
using results_test::table;
using results_test::text;

// Wraps text in a fresh stream, because add_row and add_text_rows take the line as a stream rather
// than as a string.
std::ostringstream line_of(const std::string& text) {
    std::ostringstream line;
    line << text;
    return line;
}

// Queues one row whose numbers come out as 1 through 5 and whose strings are s1 and s2, so stored
// rows differ only in their line text. The result of add_row is dropped because callers check
// pending_count or the table instead.
void add_plain_row(results_db_writer& writer, const std::string& line) {
    (void)writer.add_row(line_of(line), 1, 2, "s1", "s2", 3, 4, 5);
}

// A writer open on a new file, its run record kept for inspection.
struct open_writer {
    // col_hdrs is set before open because open reads the run record to build the columns of a
    // named table. A failed open is recorded, but construction still finishes.
    explicit open_writer(bool generic, const std::string& col_hdrs = "") {
        run.col_hdrs = col_hdrs;
        EXPECT_TRUE(writer.open(path, run, generic));
    }
    // Opens a new connection for each query, so it reads only what the writer has already written
    // to the file.
    [[nodiscard]] table rows(const std::string& sql) const { return connection(path).rows(sql); }

    // Members are built in declaration order, so dir exists before path calls dir.file. They are
    // destroyed in reverse, so writer goes before the folder is removed.
    velk_test::temp_dir dir;
    std::string path = dir.file("r.db");
    metadata_record run;
    results_db_writer writer;
};

// These are the per-run bookkeeping columns: the key, the chunk flag, the parent key, the output
// option, and the first and last generic_data rowid the run wrote.
const std::string run_columns =
    "select runtime, chunk, parent, output_option, row_data_start, row_data_end from metadata "
    "order by rowid";

TEST(ResultsWriter, RunsKeepTheirRowsAndBookkeepingInStep) {
    open_writer w(true);
    results_db_writer& writer = w.writer;
    ASSERT_TRUE(writer.begin_run(false));
    const int64 k = writer.run_time();
    for (const char* line : {"l1", "l2", "l3"}) {
        add_plain_row(writer, line);
    }
    ASSERT_TRUE(writer.flush_rows());
    EXPECT_EQ(writer.pending_count(), 0U);
    EXPECT_EQ(w.rows("select * from generic_data order by rowid"),
              (table{{text(k), "1", "2", "3", "4", "5", "s1", "s2", "l1"},
                     {text(k), "1", "2", "3", "4", "5", "s1", "s2", "l2"},
                     {text(k), "1", "2", "3", "4", "5", "s1", "s2", "l3"}}));
    // The three rows flushed under key k took rowids 1 to 3, so the run's range is exactly 1-3.
    EXPECT_EQ(w.rows(run_columns), (table{{text(k), "0", "0", "261", "1", "3"}}));
    // ref keeps one last_rowid per registered table. After one run, metadata stands at 1 and
    // generic_data at 3.
    EXPECT_EQ(w.rows("select table_name, last_rowid from ref order by rowid"),
              (table{{"metadata", "1"}, {"generic_data", "3"}}));

    ASSERT_TRUE(writer.begin_run(false));
    const int64 k2 = writer.run_time();
    add_plain_row(writer, "l4");
    add_plain_row(writer, "l5");
    ASSERT_TRUE(writer.flush_rows());
    // begin_run(true) opens a chunk. The expected rows give it chunk 1 and parent k2, the last run
    // begun with false, and the next chunk also names k2 rather than k3.
    ASSERT_TRUE(writer.begin_run(true));
    const int64 k3 = writer.run_time();
    add_plain_row(writer, "l6");
    ASSERT_TRUE(writer.flush_rows());
    ASSERT_TRUE(writer.begin_run(true));
    const int64 k4 = writer.run_time();
    add_plain_row(writer, "l7");
    ASSERT_TRUE(writer.flush_rows());
    // The ranges chain without gaps, 1-3, 4-5, 6-6 and 7-7, each run starting one past the
    // previous run's end.
    EXPECT_EQ(w.rows(run_columns), (table{{text(k), "0", "0", "261", "1", "3"},
                                          {text(k2), "0", "0", "261", "4", "5"},
                                          {text(k3), "1", text(k2), "261", "6", "6"},
                                          {text(k4), "1", text(k2), "261", "7", "7"}}));
    EXPECT_EQ(w.rows("select last_rowid from ref where table_name='generic_data'"), (table{{"7"}}));
}

TEST(ResultsWriter, RunKeysStayDistinctUnderAStandingClock) {
    open_writer w(true);
    const frozen_clock clock(results_test::frozen_time);
    std::vector<int64> keys;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(w.writer.begin_run(false));
        keys.push_back(w.writer.run_time());
    }
    // The clock stands still, so keys only differ if begin_run steps past a key already used: k,
    // k+1, k+2.
    EXPECT_EQ(keys, (std::vector<int64>{keys[0], keys[0] + 1, keys[0] + 2}));
}

// With no begin_run, each flush still writes its own metadata row under a non-zero key of its own,
// while run_time stays 0.
TEST(ResultsWriter, FlushWithoutARunGivesEachBatchAKeyOfItsOwn) {
    open_writer w(true);
    add_plain_row(w.writer, "a");
    ASSERT_TRUE(w.writer.flush_rows());
    add_plain_row(w.writer, "b");
    ASSERT_TRUE(w.writer.flush_rows());
    EXPECT_EQ(w.writer.run_time(), 0);
    const table runs = w.rows("select runtime, row_data_start, row_data_end from metadata");
    ASSERT_EQ(runs.size(), 2U);
    EXPECT_NE(runs[0][0], "0");
    EXPECT_NE(runs[0][0], runs[1][0]);
    EXPECT_EQ((table{{runs[0][1], runs[0][2]}, {runs[1][1], runs[1][2]}}),
              (table{{"1", "1"}, {"2", "2"}}));
    // Each stored row's metaref matches the key of the batch it was flushed in.
    EXPECT_EQ(w.rows("select metaref from generic_data"), (table{{runs[0][0]}, {runs[1][0]}}));
}

TEST(ResultsWriter, ReopenedDatabaseStartsTheNewRunAfterTheStoredRows) {
    open_writer w(true);
    ASSERT_TRUE(w.writer.begin_run(false));
    add_plain_row(w.writer, "a");
    add_plain_row(w.writer, "b");
    ASSERT_TRUE(w.writer.flush_rows());
    // A second writer on the same file must read the stored bookkeeping. Its run therefore starts
    // at rowid 3, not 1, while the first writer stays open.
    results_db_writer again;
    metadata_record run;
    ASSERT_TRUE(again.open(w.path, run, true));
    ASSERT_TRUE(again.begin_run(false));
    add_plain_row(again, "c");
    ASSERT_TRUE(again.flush_rows());
    EXPECT_EQ(w.rows("select row_data_start, row_data_end from metadata order by rowid"),
              (table{{"1", "2"}, {"3", "3"}}));
}

TEST(ResultsWriter, ClosedWriterCollectsRowsButDescribesAndWritesNothing) {
    results_db_writer writer;
    add_plain_row(writer, "a");
    // With no database open, both setters leave metadata untouched, as the two empty checks below
    // show.
    writer.set_col_hdrs("x|y");
    writer.set_notes("n");
    EXPECT_EQ(writer.pending_count(), 1U);
    EXPECT_TRUE(writer.metadata().col_hdrs.empty());
    EXPECT_TRUE(writer.metadata().notes.empty());
    // Flushing without a database fails and keeps the row queued.
    EXPECT_FALSE(writer.flush_rows());
    EXPECT_EQ(writer.pending_count(), 1U);
    EXPECT_FALSE(writer.begin_run(false));
    EXPECT_EQ(writer.pending_count(), 0U);  // a new run drops what was pending
}

TEST(ResultsWriter, BatchesWaitForTheirSizeAndTextSplitsIntoLines) {
    open_writer w(true);
    ASSERT_TRUE(w.writer.begin_run(false));
    EXPECT_FALSE(w.writer.add_text_rows(line_of(""), 1, 2, "s"));
    // Splitting drops each CR and the surrounding spaces. ' a \r\nb\r\n' queues exactly two rows,
    // a and b, with no empty row for the trailing line end.
    ASSERT_TRUE(w.writer.add_text_rows(line_of(" a \r\nb\r\n"), 1, 2, "s"));
    // flush_rows_if writes only once the queue reaches the given size. With 2 pending and a size
    // of 3, nothing is written and it returns false.
    EXPECT_FALSE(w.writer.flush_rows_if(3));
    EXPECT_EQ(w.writer.pending_count(), 2U);
    // add_row stores its text as given, bar and trailing newline included, unlike add_text_rows.
    add_plain_row(w.writer, "c|d\n");
    EXPECT_TRUE(w.writer.flush_rows_if(3));
    EXPECT_EQ(w.rows("select val1, val2, str1, desired_output from generic_data"),
              (table{{"1", "2", "s", "a"}, {"1", "2", "s", "b"}, {"1", "2", "s1", "c|d\n"}}));
}

TEST(ResultsWriter, NamedTableTakesItsColumnsFromTheCaptions) {
    open_writer w(false, "Date|Time Zone|");
    // open writes the default table name into the caller's record as well as into the writer's own
    // copy.
    EXPECT_EQ(w.run.data_tbl_name, "data");
    EXPECT_EQ(w.writer.metadata().data_tbl_name, "data");
    // Captions are numbered, a space becomes an underscore, and names are cut to eight characters:
    // Time Zone becomes 2-Time_Zon. The empty caption after the trailing bar still gets a column,
    // 3-.
    EXPECT_EQ(w.rows("select sql from sqlite_master where name='data'"),
              (table{{"CREATE TABLE [data] ([metaref] integer, [1-Date] varchar, "
                      "[2-Time_Zon] varchar, [3-] varchar)"}}));
    ASSERT_TRUE(w.writer.begin_run(false));
    const int64 k = w.writer.run_time();
    cmd_params options(0, false);
    options.m_sqlite = true;
    EXPECT_FALSE(results_db_add_list_row(9, {"x"}, options));  // no writer attached
    options.m_results_db = &w.writer;
    // A one-value list fills the first column and leaves the remaining two as 0.
    EXPECT_TRUE(results_db_add_list_row(9, {"x"}, options));
    // The line splits at its bars into the three columns. The fourth piece, s, has no column and
    // is not stored.
    add_plain_row(w.writer, "p|q|r|s");
    ASSERT_TRUE(w.writer.flush_rows());
    // typeof shows values kept as text, even the 0 fillers.
    EXPECT_EQ(w.rows("select *, typeof([2-Time_Zon]) from data order by rowid"),
              (table{{text(k), "x", "0", "0", "text"}, {text(k), "p", "q", "r", "text"}}));
    // Clears the writer pointer so options no longer refers to the writer.
    options.m_results_db = nullptr;
}

TEST(ResultsWriter, NamedColumnsFollowTheNameFlags) {
    struct flag_case {
        bool long_names;
        bool numbered;
        const char* expected;
    };
    // long_column_names keeps Time_Zone whole instead of cutting it to eight characters, and
    // numbered_columns adds the 1- and 2- prefixes. The two cases turn both flags on or off
    // together.
    for (const flag_case& c :
         {flag_case{true, true, "([metaref] integer, [1-Date] varchar, [2-Time_Zone] varchar)"},
          flag_case{false, false, "([metaref] integer, [Date] varchar, [Time_Zon] varchar)"}}) {
        velk_test::temp_dir dir;
        metadata_record run;
        run.col_hdrs = "Date|Time Zone";
        run.long_column_names = c.long_names;
        run.numbered_columns = c.numbered;
        results_db_writer writer;
        ASSERT_TRUE(writer.open(dir.file("r.db"), run, false));
        EXPECT_EQ(
            connection(dir.file("r.db")).rows("select sql from sqlite_master where name='data'"),
            (table{{std::string("CREATE TABLE [data] ") + c.expected}}));
    }
}

TEST(ResultsWriter, HostileTableNamesAreWrittenRegisteredAndCounted) {
    // The names hold quotes, brackets, semicolons and backquotes. Each must reach SQLite only as
    // one quoted identifier, in the CREATE, the inserts and the ref lookups alike.
    for (const std::string name : {"x'];drop table metadata;--", "q`t"}) {
        velk_test::temp_dir dir;
        const std::string path = dir.file("r.db");
        metadata_record run;
        run.col_hdrs = "a|b";
        run.data_tbl_name = name;
        results_db_writer writer;
        ASSERT_TRUE(writer.open(path, run, false));
        ASSERT_TRUE(writer.begin_run(false));
        add_plain_row(writer, "1|2");
        ASSERT_TRUE(writer.flush_rows()) << name;
        EXPECT_EQ(writer.select_max_rowid(name), 1) << name;
        EXPECT_EQ(writer.get_last_rowid(name), 1) << name;
        const connection db(path);
        // Brackets cannot enclose a name containing ], so the expected definition uses backquotes
        // for such a name, as bracketed_name does.
        const std::string quoted =
            name.find(']') != std::string::npos ? "`" + name + "`" : "[" + name + "]";
        EXPECT_EQ(db.rows("select name, sql from sqlite_master where type='table' and "
                          "name not in ('ref', 'metadata')"),
                  (table{{name, "CREATE TABLE " + quoted +
                                    " ([metaref] integer, [1-a] varchar, [2-b] varchar)"}}));
        // metadata still holds its single run, so the name text was never run as a statement of
        // its own.
        EXPECT_EQ(db.rows("select count(*) from metadata"), (table{{"1"}}));
    }
}

TEST(ResultsWriter, RefusedRowKeepsTheWholeBatchPendingAndUnwritten) {
    open_writer w(true);
    results_db_writer& writer = w.writer;
    ASSERT_TRUE(writer.begin_run(false));
    add_plain_row(writer, "first");
    ASSERT_TRUE(writer.flush_rows());
    const connection db(w.path);
    const table bookkeeping_before = w.rows(
        "select (select last_rowid from ref where table_name='generic_data'), "
        "(select row_data_end from metadata)");
    EXPECT_EQ(bookkeeping_before, (table{{"1", "1"}}));
    // raise(abort) backs out only the failing statement, while raise(rollback) ends the whole
    // transaction. Both must leave the batch all-or-nothing.
    for (const char* action : {"abort", "rollback"}) {
        ASSERT_TRUE(db.exec(std::string("create trigger refuse before insert on generic_data "
                                        "when new.str1='bad' begin select raise(") +
                            action + ", 'refused'); end;"));
        // A failed flush keeps its rows pending, so the queue is cleared each pass to start from
        // the same three rows.
        writer.clear_rows();
        (void)writer.add_row(line_of("l1"), 0, 0, "ok", "", 0, 0, 0);
        (void)writer.add_row(line_of("l2"), 0, 0, "bad", "", 0, 0, 0);
        (void)writer.add_row(line_of("l3"), 0, 0, "ok", "", 0, 0, 0);
        // The middle row is refused, so the flush fails. Neither the ok row before it nor the one
        // after it may be written, and the bookkeeping must not move.
        EXPECT_FALSE(writer.flush_rows()) << action;
        EXPECT_EQ(writer.pending_count(), 3U) << action;
        EXPECT_EQ(db.rows("select count(*) from generic_data"), (table{{"1"}})) << action;
        EXPECT_EQ(w.rows("select (select last_rowid from ref where table_name='generic_data'), "
                         "(select row_data_end from metadata)"),
                  bookkeeping_before)
            << action;
        ASSERT_TRUE(db.exec("drop trigger refuse;"));
    }
    // Once the trigger is gone, the same pending batch writes as rowids 2 to 4, and the run's
    // range end grows to 4.
    ASSERT_TRUE(writer.flush_rows());
    EXPECT_EQ(db.rows("select desired_output from generic_data order by rowid"),
              (table{{"first"}, {"l1"}, {"l2"}, {"l3"}}));
    EXPECT_EQ(w.rows("select row_data_end from metadata"), (table{{"4"}}));
}

TEST(ResultsWriter, WriterOutlivesAnotherConnectionOpenedAndClosed) {
    open_writer w(true);
    ASSERT_TRUE(w.writer.begin_run(false));
    {
        // A second wrapper opened and closed on another file must leave the writer's own
        // connection usable, as the later flush shows.
        sqlite_wrapper other;
        ASSERT_TRUE(other.open(nullptr, w.dir.file("other.db"), ""));
        other.close();
    }
    add_plain_row(w.writer, "still");
    ASSERT_TRUE(w.writer.flush_rows());
    EXPECT_EQ(w.rows("select desired_output from generic_data"), (table{{"still"}}));
}

TEST(ResultsWriter, TableWriterHandsItsCaptionsAndRowsOver) {
    velk_test::temp_dir dir;
    const std::string path = dir.file("r.db");
    cmd_params options(0, false);
    std::vector<std::string> args = {"velk", "-sqlite", path, "-csv"};
    ASSERT_TRUE(options.parse_common_options(args));
    options.m_columns = {kq_variant_lite("when", 0), kq_variant_lite("what", 0)};
    constexpr uint64 when = 132521874959025799ULL;
    output_record row(2, false);
    ASSERT_EQ(row.set_num(0, when, vt::filetime, 0x01), 1);
    ASSERT_EQ(row.set_str(1, "a,b", vt::text, 0x20), 1);

    // The copy with no writer attached gives the text write_record would print. That text is split
    // into its caption line and its first row, without the newline, to compare with what the
    // writer stores.
    cmd_params plain = options;  // no writer: everything reaches the stream
    output_record plain_row = row;
    std::ostringstream expected;
    write_record(expected, plain_row, plain);
    const std::string header = expected.str().substr(0, expected.str().find('\n'));
    std::string line = expected.str().substr(header.size() + 1);
    ASSERT_EQ(line.back(), '\n');
    line.pop_back();

    metadata_record run;
    run.fill_from_options(options);
    // fill_from_options derives this value from the parsed switches, and the metadata row must
    // hold the same value.
    EXPECT_EQ(run.output_option, 258);
    results_db_writer writer;
    ASSERT_TRUE(writer.open(path, run, true));
    options.m_results_db = &writer;
    std::ostringstream out;
    // With m_results_db set, write_record queues the row in the writer and prints nothing, not
    // even the caption line.
    write_record(out, row, options);
    EXPECT_EQ(out.str(), "");
    ASSERT_TRUE(writer.flush_rows());
    const connection db(path);
    EXPECT_EQ(db.rows("select col_hdrs, output_option from metadata"), (table{{header, "258"}}));
    // The comma in a,b becomes a space in str1, while desired_output keeps the line exactly as the
    // plain copy printed it.
    EXPECT_EQ(db.rows("select val1, str1, desired_output from generic_data"),
              (table{{text(static_cast<int64>(when)), "a b", line}}));
    // Detaches the writer from options.
    options.m_results_db = nullptr;
}

}  // namespace

}  // namespace results_db_writer_test
