/*
 * Tests the two ways stored results leave the database as text. dump_table renders one table as
 * separated text, shaped by parsed command-line options. read_desired_output, and the writer's
 * export_desired_output, write one CSV file per run into a folder. Each test builds a new database
 * in a temporary folder, either with raw SQL over the test connection or through
 * results_db_writer. It then opens the database with sqlite3_adt and compares the output byte for
 * byte. Both exports return false while the sqlite3_adt is not yet open.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cmdline/cmd_params.h"
#include "io/io_test_support.h"
#include "resultsdb/results_db_test_support.h"
#include "resultsdb/results_db_writer.h"
#include "resultsdb/sqlite3_adt.h"

namespace sqlite3_adt_export_test {

namespace {

using results_test::connection;
using results_test::text;

// Puts "velk" in front of the arguments because parse_common_options reads a full argument vector
// whose first entry is the program name. A failed parse only marks the test as failed, and the
// options are still returned.
cmd_params parsed_options(std::vector<std::string> args) {
    cmd_params options(0, false);
    args.insert(args.begin(), "velk");
    EXPECT_TRUE(options.parse_common_options(args));
    return options;
}

// ---- dump_table --------------------------------------------------------------------------

struct dump_case {
    const char* name;
    std::vector<std::string> args;
    bool raw;
    const char* values_sql;  // the one row of table t (a, b, c, d)
    // Whole expected output, including the header line built from the column names a, b, c, d.
    const char* expected;
};

// Non-raw quoted CSV shows 'café' as hex bytes and CRLF as [CRLF], and doubles an inner quote. Raw
// keeps 'café' quoted as text. The default format joins fields with " | " and turns a '|' inside a
// value into ';'. Plain -csv turns an inner comma into a space.
const dump_case dump_cases[] = {
    {"quoted_csv",
     {"-csv", "-enable_quoted_csv_fields"},
     false,
     "'café', 'a'||char(13,10)||'b', 'x\"y', '{\"k\":1}'",
     "a,b,c,d\nhex={63 61 66 c3 a9},\"a[CRLF]b\",\"x\"\"y\",{\"k\":1}\n"},
    {"quoted_csv_raw",
     {"-csv", "-enable_quoted_csv_fields"},
     true,
     "'café', 'a'||char(13,10)||'b', 'x\"y', '{\"k\":1}'",
     "a,b,c,d\n\"café\",\"a[CRLF]b\",\"x\"\"y\",{\"k\":1}\n"},
    {"json_with_separator_is_quoted",
     {"-csv", "-enable_quoted_csv_fields"},
     false,
     "'{\"k\":1,\"j\":2}', '', 1, NULL",
     "a,b,c,d\n\"{\"\"k\"\":1,\"\"j\"\":2}\",\"\",\"1\",\"\"\n"},
    {"default_delimiter_substituted",
     {},
     false,
     "'p|q', 'x', 'y', 'z'",
     "a | b | c | d\np;q | x | y | z\n"},
    {"csv_comma_substituted", {"-csv"}, false, "'p,q', 'x', 'y', 'z'", "a,b,c,d\np q,x,y,z\n"},
};

class DumpTable : public ::testing::TestWithParam<dump_case> {};

// The case's values_sql is pasted into an insert, so the table holds exactly one row.
TEST_P(DumpTable, WritesTheTableAsSeparatedText) {
    const dump_case& c = GetParam();
    velk_test::temp_dir dir;
    const std::string path = dir.file("r.db");
    ASSERT_TRUE(connection(path).exec(std::string("create table t (a, b, c, d); "
                                                  "insert into t values(") +
                                      c.values_sql + ");"));
    sqlite3_adt adt;
    ASSERT_TRUE(adt.open(nullptr, path, ""));
    std::ostringstream out;
    ASSERT_TRUE(adt.dump_table(out, "t", parsed_options(c.args), c.raw));
    EXPECT_EQ(out.str(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, DumpTable, ::testing::ValuesIn(dump_cases),
                         [](const auto& p) { return std::string(p.param.name); });

// An unopened adt, an empty name, a table with no rows and a missing table all return false and
// write nothing. A name holding a quote and a backtick still dumps its header and its row.
TEST(DumpTableRefusal, EmptyMissingAndHostileTablesDumpNothing) {
    velk_test::temp_dir dir;
    const std::string path = dir.file("r.db");
    ASSERT_TRUE(
        connection(path).exec("create table empty (a); create table \"x'`\" (a);"
                              "insert into \"x'`\" values(1);"));
    sqlite3_adt adt;
    const cmd_params options(0, false);
    std::ostringstream out;
    EXPECT_FALSE(adt.dump_table(out, "empty", options, false));  // not open
    ASSERT_TRUE(adt.open(nullptr, path, ""));
    EXPECT_FALSE(adt.dump_table(out, "", options, false));
    EXPECT_FALSE(adt.dump_table(out, "empty", options, false));
    EXPECT_FALSE(adt.dump_table(out, "missing", options, false));
    EXPECT_EQ(out.str(), "");
    EXPECT_TRUE(adt.dump_table(out, "x'`", options, false));
    EXPECT_EQ(out.str(), "a\n1\n");
}

// ---- read_desired_output -----------------------------------------------------------------

struct export_fixture {
    // Gives each fixture its own database file and export folder.
    velk_test::temp_dir dir;
    std::string path = dir.file("r.db");
    std::string folder = dir.file("out/runs");
    // The run keys of the two generic runs, in order, as the writer reported them.
    std::vector<int64> keys;

    // A named table registered first, then two generic runs: (l1, l2) and (l3).
    export_fixture() {
        metadata_record run;
        run.toolname = "velk";
        run.file = "/x/out.txt";
        run.artifact_type = "push notes";
        run.separator = "|";
        run.col_hdrs = "a";
        run.data_tbl_name = "named";
        {
            results_db_writer named;
            EXPECT_TRUE(named.open(path, run, false));
            EXPECT_TRUE(named.begin_run(false));
            (void)named.add_row(line_of("n1"), 0, 0, "", "", 0, 0, 0);
            EXPECT_TRUE(named.flush_rows());
        }
        // This header becomes the first line of every exported run file.
        run.col_hdrs = "h1|h2";
        results_db_writer writer;
        EXPECT_TRUE(writer.open(path, run, true));
        for (const std::vector<std::string>& lines :
             {std::vector<std::string>{"l1", "l2"}, std::vector<std::string>{"l3"}}) {
            EXPECT_TRUE(writer.begin_run(false));
            // Read right after begin_run, this is the key that ends up in the export file name.
            keys.push_back(writer.run_time());
            for (const std::string& line : lines) {
                (void)writer.add_row(line_of(line), 0, 0, "", "", 0, 0, 0);
            }
            EXPECT_TRUE(writer.flush_rows());
        }
    }
    // The name is made of toolname, the file's base name without "/x/", and artifact_type with its
    // space made '_', each followed by '_', then the key and ".csv". For example, key 42 gives
    // folder/velk_out.txt_push_notes_42.csv.
    [[nodiscard]] std::string run_file(int64 key) const {
        return folder + "/velk_out.txt_push_notes_" + text(key) + ".csv";
    }
    // add_row takes its row text as a stream, so each line is wrapped in one.
    static std::ostringstream line_of(const std::string& text) {
        std::ostringstream line;
        line << text;
        return line;
    }
};

// A file already in the list is not added again, while the second run is appended. Each file holds
// the header, then that run's rows in order. The named table's "n1" row appears in neither file.
TEST(ReadDesiredOutput, WritesOneFilePerRunWithItsCaptionsFirst) {
    export_fixture f;
    results_db_writer writer;
    metadata_record run;
    ASSERT_TRUE(writer.open(f.path, run, true));
    std::vector<std::string> files = {f.run_file(f.keys[0])};  // listed already: not again
    ASSERT_TRUE(writer.export_desired_output(files, f.folder));
    EXPECT_EQ(files, (std::vector<std::string>{f.run_file(f.keys[0]), f.run_file(f.keys[1])}));
    EXPECT_EQ(velk_test::read_file(f.run_file(f.keys[0])), "h1|h2\nl1\nl2\n");
    EXPECT_EQ(velk_test::read_file(f.run_file(f.keys[1])), "h1|h2\nl3\n");
}

// The l3 row is moved to a run that does not exist, and a registered table "later" is given a row
// for the second run. That run's file then holds only "from later", so reading continues into the
// tables after generic_data.
TEST(ReadDesiredOutput, UnknownRunStopsOnlyItsOwnTable) {
    export_fixture f;
    const connection db(f.path);
    ASSERT_TRUE(
        db.exec("update generic_data set metaref = 999 where desired_output = 'l3';"
                "create table later (metaref integer, desired_output varchar);"
                "insert into ref values('later', 1, 0);"
                "insert into later values(" +
                text(f.keys[1]) + ", 'from later');"));
    sqlite3_adt adt;
    ASSERT_TRUE(adt.open(nullptr, f.path, ""));
    std::vector<std::string> files;
    ASSERT_TRUE(adt.read_desired_output(files, f.folder));
    EXPECT_EQ(files, (std::vector<std::string>{f.run_file(f.keys[0]), f.run_file(f.keys[1])}));
    EXPECT_EQ(velk_test::read_file(f.run_file(f.keys[1])), "h1|h2\nfrom later\n");
}

// A folder sitting on the first run's path makes its file fail to open. The export still returns
// true, reports the skip on stderr, and lists only the second run.
TEST(ReadDesiredOutput, RunWhoseFileCannotOpenIsSkippedAndSaidSo) {
    export_fixture f;
    std::filesystem::create_directories(f.run_file(f.keys[0]));  // a folder in the file's place
    sqlite3_adt adt;
    ASSERT_TRUE(adt.open(nullptr, f.path, ""));
    std::vector<std::string> files;
    ::testing::internal::CaptureStderr();
    const bool exported = adt.read_desired_output(files, f.folder);
    const std::string said = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(exported);
    EXPECT_NE(
        said.find("prob opening " + f.run_file(f.keys[0]) + " for output, skipping this run\n"),
        std::string::npos)
        << said;
    EXPECT_EQ(files, (std::vector<std::string>{f.run_file(f.keys[1])}));
    EXPECT_EQ(velk_test::read_file(f.run_file(f.keys[1])), "h1|h2\nl3\n");
}

// Each '/' in toolname or artifact_type becomes '_', so "../up" cannot climb out of the folder.
TEST(ReadDesiredOutput, SlashesInStoredNamesStayInsideTheFolder) {
    export_fixture f;
    const connection db(f.path);
    ASSERT_TRUE(db.exec("update metadata set toolname = '../up', artifact_type = 'a/b';"));
    sqlite3_adt adt;
    ASSERT_TRUE(adt.open(nullptr, f.path, ""));
    std::vector<std::string> files;
    ASSERT_TRUE(adt.read_desired_output(files, f.folder));
    ASSERT_EQ(files.size(), 2U);
    EXPECT_EQ(files[0], f.folder + "/.._up_out.txt_a_b_" + text(f.keys[0]) + ".csv");
}

// With no runs, the export returns false, leaves the list empty and never creates the folder.
TEST(ReadDesiredOutput, DatabaseWithoutRunsExportsNothing) {
    velk_test::temp_dir dir;
    sqlite3_adt adt;
    std::vector<std::string> files;
    EXPECT_FALSE(adt.read_desired_output(files, dir.file("never")));  // not open
    ASSERT_TRUE(adt.open(nullptr, dir.file("r.db"), ""));
    EXPECT_FALSE(adt.read_desired_output(files, dir.file("never")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("never")));
    EXPECT_TRUE(files.empty());
}

}  // namespace

}  // namespace sqlite3_adt_export_test
