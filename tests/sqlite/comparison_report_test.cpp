// The comparison report over real rows: the Metadata table of the real database read by the
// SQLite library (parser 1, through sqlite_wrapper) and by the own b-tree walk (parser 2),
// each record fingerprinted, grouped under its root page.

#include "sqlite/comparison_report.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "io/io_test_support.h"
#include "io/uni_fileio.h"
#include "real_data.h"
#include "sqlite/db_test_support.h"
#include "sqlite/sql_row_readers.h"
#include "sqlite/sqlite_test_support.h"
#include "sqlite/sqlite_wrapper.h"
#include "sqlite/table_walk.h"

namespace comparison_report_test {

namespace {

// Page 20 is the Metadata table's root page in the real database. It is the group key here, and it
// also gives the walk's start: (20 - 1) * 4096 = 77824 bytes into the file.
constexpr int metadata_root = 20;
constexpr uint32 page_size = 4096;
constexpr uint64 all_rows = std::numeric_limits<uint64>::max();

// One row as either parser returns it: the rowid and the column values as text, Key first and
// Value second.
struct real_row {
    int64 rowid = 0;
    std::vector<std::string> values;
};

// The row as the harness files it: the Metadata layout (table type 1, mask 0x3), its
// fingerprint taken from its values.
sqlite_metadata as_record(const real_row& row) {
    // Every row gets the same layout fields, so rows from both parsers are filed alike and differ
    // only in rowid and fingerprint.
    sqlite_metadata r;
    r.m_rowid = row.rowid;
    r.m_table_type = 1;
    r.m_column_mask = 0x3;
    r.m_column_initials = "ke-va";
    // The fingerprint depends on the values, so changing one value in one parser's copy of a row
    // makes that row a mismatch.
    set_record_fingerprint(r, row.values);
    return r;
}

// Parser 1: the library, on an immutable URI of a private copy (open_readonly wants a
// plain path, so the wrapper's own open is used).
std::vector<real_row> library_metadata(const std::string& db) {
    sqlite_wrapper wrapper;
    std::vector<real_row> out;
    sql_rows rows;
    sqlite3* handle = nullptr;
    (void)wrapper.resolve_symbols(nullptr);  // always true
    // If the open fails, `rows` stays empty and so does the result. SetUp's count check of 7 then
    // stops the test.
    if (wrapper.open_db(&handle, "file:" + db + "?immutable=1", true)) {
        (void)select_rows(rows, handle, "SELECT rowid, Key, Value FROM Metadata");  // checked below
        sqlite3_close(handle);
    }
    (void)wrapper.release_symbols();
    for (const auto& row : rows) {
        // Column 0 is the rowid as text, so `stoll` turns it back into a number. `at()` throws if
        // a row has fewer than three columns.
        out.push_back({std::stoll(row.at(0)), {row.at(1), row.at(2)}});
    }
    return out;
}

// Parser 2: the own b-tree walk from the table's root page.
std::vector<real_row> walked_metadata(const std::string& db) {
    uni::fileio file;
    std::vector<table_record> records;
    std::vector<real_row> out;
    // A failed open or walk returns no rows, which SetUp's count check also catches.
    if (!file.open(db, false, false, false) ||
        !read_table_records(records, file, uint64{metadata_root - 1} * page_size, page_size, 0,
                            all_rows, false, false, text_encoding::utf8)) {
        return out;
    }
    for (const table_record& r : records) {
        out.push_back({r.rowid, r.values});
    }
    return out;
}

class RealMetadataReport : public ::testing::Test {
protected:
    void SetUp() override {
        VELK_NEED_REAL_DATA(velk_test::real_wpndatabase());
        // Both parsers read a copy placed in `m_dir`, not the shared real file.
        const std::string db = velk_test::copy_database(velk_test::real_wpndatabase(), m_dir);
        ASSERT_FALSE(db.empty());
        m_library = library_metadata(db);
        m_walked = walked_metadata(db);
        // Both parsers must yield the seven rows that every report expectation in the fixture
        // assumes, such as "[7-7-0]".
        ASSERT_EQ(m_library.size(), 7U);
        ASSERT_EQ(m_walked.size(), 7U);
    }

    // Files both parsers' rows under the Metadata group and writes the report.
    std::string report(bool verbose, bool fingerprint = true) {
        record_group_map groups;
        EXPECT_TRUE(make_groups(groups, {{metadata_root, {0, "Metadata"}}}));
        // The library is filed as parser 1 (the SQL Select option) and the walk as parser 2 (the
        // carve option). Parser 3 (the signature option) gets nothing, which is the trailing 0 in
        // "[7-7-0]".
        file(groups, m_library, 1, fingerprint);
        file(groups, m_walked, 2, fingerprint);
        std::ostringstream out;
        // Only the Metadata group is written. The empty second field is the error text; when it is
        // set, phase 1 reports it (see the special-case test).
        write_comparison_report(groups.at(metadata_root), out, {verbose, ""});
        return out.str();
    }

    static void file(record_group_map& groups, const std::vector<real_row>& rows, int parser,
                     bool fingerprint) {
        for (const real_row& row : rows) {
            sqlite_metadata r = as_record(row);
            if (!fingerprint) {
                // Zeroing the reserved bytes leaves the record without the fingerprint that
                // `as_record` set. RowsWithoutFingerprintNeverPass shows that no row then compares
                // as a pass.
                r.m_reserved_bytes.fill(0);
            }
            EXPECT_TRUE(add_record_to_groups(groups, r, metadata_root, parser, key_kind::prefix_key));
        }
    }

    velk_test::temp_dir m_dir;
    std::vector<real_row> m_library;
    std::vector<real_row> m_walked;
};

// The line that closes every terse report of the full seven rows under both parsers.
const char key_line[] = "* [7-7-0] : [0103000000040a041500] : [] : []\n";

TEST_F(RealMetadataReport, BothParsersAgree) {
    // The terse form is "+ [0 : 0]" when nothing mismatches, then the per-parser counts "[7-7-0]",
    // then the layout line.
    EXPECT_EQ(report(false), std::string("+ [0 : 0]\n> [7-7-0] : [7-7-0]\n") + key_line);
    const std::string verbose = report(true);
    EXPECT_NE(verbose.find("// Metadata             : Phase 1: Passed: carve option ID'd the same "
                           "records that SQL Select option did.\n"),
              std::string::npos);
    EXPECT_NE(verbose.find("//                      : Phase 2: Passed: Ordering of fields "
                           "consistent.\n"),
              std::string::npos);
    EXPECT_NE(verbose.find("//                      : Phase 3: Passed: Quick look comparison"),
              std::string::npos);
    // In the verbose form, the terse lines are indented under the phase comments.
    EXPECT_NE(verbose.find("\n                       > [7-7-0] : [7-7-0]\n"), std::string::npos);
    // Parser 3 read nothing: fewer signature records than carved ones.
    EXPECT_NE(verbose.find("//                        Signature option can be improved.\n"),
              std::string::npos);
}

TEST_F(RealMetadataReport, ChangedValueIsAMismatch) {
    // The first walked row's Value changes from 5 to 6. The terse report then counts "[1 : 1]" and
    // names the key with both values.
    m_walked.at(0).values.at(1) = "6";
    EXPECT_EQ(report(false), std::string("+ [1 : 1]\n# [1 : tile:maxCount | 5 : tile:maxCount | "
                                         "6]\n> [7-7-0] : [7-7-0]\n") +
                                 key_line);
    EXPECT_NE(report(true).find("Phase 3: Warning: Quick look comparison of values between each "
                                "record of parsers found 1 mismatches.\n"),
              std::string::npos);
}

TEST_F(RealMetadataReport, MissingRowFailsPhaseOneAndSkipsPhaseThree) {
    // With six walked rows the counts become "[7-6-0]". Phase 1 then fails "short 1 records", and
    // both the Phase 3 text and the "+" line are dropped.
    m_walked.pop_back();
    const std::string verbose = report(true);
    EXPECT_NE(verbose.find("// Metadata             : Phase 1: Failed: carve option did not ID'd "
                           "the same records that SQL Select option did (short 1 records).\n"),
              std::string::npos);
    EXPECT_EQ(verbose.find("Phase 3"), std::string::npos);
    EXPECT_EQ(verbose.find("+ ["), std::string::npos);
    EXPECT_EQ(report(false), "> [7-6-0] : [7-6-0]\n* [7-6-0] : [0103000000040a041500] : [] : []\n");
}

TEST_F(RealMetadataReport, RowsWithoutFingerprintNeverPass) {
    const std::string out = report(false, false);
    // Only the first line is compared, cut at its newline.
    EXPECT_EQ(out.substr(0, out.find('\n')), "+ [7 : 2]");
    EXPECT_NE(out.find("# [1 : tile:maxCount | 5 : tile:maxCount | 5]\n"), std::string::npos);
}

TEST(ComparisonReport, SpecialCaseWithoutLibraryRowsStillComparesValues) {
    record_group group(5, 0, "Lost");
    // Index 2 holds the signature option's rowids, the third count in "[0-0-2]". With no SQL
    // Select rows, phase 1 is the special case, yet phases 2 and 3 still run.
    group.rowids[2] = {1, 2};
    group.counts[2] = 2;
    std::ostringstream out;
    write_comparison_report(group, out, {true, ""});
    EXPECT_EQ(out.str(),
              "// Lost                 : Phase 1: Special Case: SQL Select option parsed 0 "
              "records. [Mostly likely - Separate table (not in db schema) found in slack outside "
              "of normal data]\n"
              "//                        Signature option parsed 2 records.\n"
              "//                      : Phase 2: Passed: Ordering of fields consistent.\n"
              "//                      : Phase 3: Passed: Quick look comparison of values between "
              "each record of parsers found no mismatches.\n"
              "                       + [0 : 0]\n"
              "                       > [0-0-2] : [0-0-2]\n");
    // One carve rowid plus an error text are added. The error replaces the bracketed explanation,
    // and the second line now lists the carve count before the signature count.
    group.rowids[1] = {1};
    std::ostringstream with_error;
    write_comparison_report(group, with_error, {true, "no such table"});
    // Cutting at the first "//      " keeps only the phase 1 line.
    EXPECT_EQ(with_error.str().substr(0, with_error.str().find("//      ")),
              "// Lost                 : Phase 1: Special Case: SQL Select option parsed 0 "
              "records. Error detected: [no such table].\n");
    EXPECT_NE(with_error.str().find("//                        Carve option parsed 1 records. "
                                    "Signature option parsed 2 records.\n"),
              std::string::npos);
}

// The fingerprint comes from the rowid alone, so equal rowids under both parsers fingerprint alike
// whatever their initials.
sqlite_metadata layout_row(int64 rowid, const std::string& initials) {
    sqlite_metadata r;
    r.m_rowid = rowid;
    r.m_table_type = 2;
    r.m_column_mask = 0x3;
    r.m_column_initials = initials;
    set_record_fingerprint(r, {std::to_string(rowid)});
    return r;
}

TEST(ComparisonReport, MixedFieldOrderAndRowidsThatDiffer) {
    record_group_map groups;
    ASSERT_TRUE(add_record_to_groups(groups, layout_row(1, "ke-va"), 3, 1, key_kind::prefix_key));
    ASSERT_TRUE(add_record_to_groups(groups, layout_row(2, "ke-va"), 3, 1, key_kind::prefix_key));
    ASSERT_TRUE(add_record_to_groups(groups, layout_row(1, "ke-va"), 3, 2, key_kind::prefix_key));
    // The own walk read rowid 3 where the library read 2, in another field order.
    ASSERT_TRUE(add_record_to_groups(groups, layout_row(3, "va-ke"), 3, 2, key_kind::prefix_key));
    std::ostringstream out;
    write_comparison_report(groups.at(3), out, {true, ""});
    // Parser 1 holds rowids {1, 2} and parser 2 holds {1, 3}. The counts are equal but the sets
    // differ, so phase 1 warns and gives 2 and 2.
    EXPECT_NE(out.str().find(": Phase 1: Warning: [diff routine problem]: SQL Select rowids: 2, "
                             "Carve option rowids: 2.\n"),
              std::string::npos);
    // "ke-va" and "va-ke" under one root are an order that neither is a prefix of, so phase 2
    // warns.
    EXPECT_NE(out.str().find(": Phase 2: Warning: Ordering of fields mixed in parsing results "
                             "[caution using signature-based parsing].\n"),
              std::string::npos);
    // A layout whose initials are a prefix of the others' is no mix.
    record_group_map prefixed;
    ASSERT_TRUE(add_record_to_groups(prefixed, layout_row(1, "ke-va"), 3, 1, key_kind::prefix_key));
    ASSERT_TRUE(add_record_to_groups(prefixed, layout_row(1, "ke"), 3, 2, key_kind::prefix_key));
    std::ostringstream consistent;
    write_comparison_report(prefixed.at(3), consistent, {true, ""});
    // "ke" is a prefix of "ke-va", so phase 2 passes for the prefixed map.
    EXPECT_NE(consistent.str().find("Phase 2: Passed"), std::string::npos);
}

}  // namespace

}  // namespace comparison_report_test
