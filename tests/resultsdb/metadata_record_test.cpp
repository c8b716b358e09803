/*
 * Tests metadata_record, the description of one run. clear takes its defaults and the time of a
 * frozen clock. parse_row reads a row of twenty strings, and parse_values reads parallel arrays of
 * names and values. fill_from_options takes user, host, tool name, artifact type, separator and an
 * output code from cmd_params. It also tests generic_data_row, which reads a row of nine values.
 */
#include "resultsdb/metadata_record.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "cmdline/cmd_params.h"
#include "resultsdb/generic_data_row.h"
#include "resultsdb/results_db_test_support.h"

namespace metadata_record_test {

namespace {

using results_test::frozen_clock;

// Twenty values in column order. The third, "0x10", is hex and becomes parent 16. The thirteenth,
// "258", becomes output_option.
std::vector<std::string> twenty_values() {
    return {"7",    "1",     "0x10", "cmd", "gen",   "col",  "types", "extra", "host", "user",
            "file", "other", "258",  "|",   "notes", "velk", "art",   "tbl",   "x",    "9"};
}

TEST(MetadataRecord, ClearTakesTheDefaultsAndTheCurrentTime) {
    // The frozen clock makes clear's current time equal results_test::frozen_time.
    const frozen_clock clock(results_test::frozen_time);
    metadata_record run;
    run.notes = "n";
    run.column_names = {"[1-a]"};
    run.numbered_columns = false;
    run.clear();
    // clear sets output_option to 261, the value fill_from_options gives when no output form is
    // chosen.
    EXPECT_EQ(
        std::make_tuple(run.runtime, run.output_option, run.notes.empty(), run.column_names.empty(),
                        run.numbered_columns, run.long_column_names),
        std::make_tuple(results_test::frozen_time, int64{261}, true, true, true, false));
}

TEST(MetadataRecord, RowOfTwentyValuesFillsTheColumnsInOrder) {
    metadata_record run;
    ASSERT_TRUE(run.parse_row(twenty_values(), false));
    // row_data_start reads "x", which is not a number, and becomes 0.
    EXPECT_EQ(
        std::make_tuple(run.runtime, run.chunk, run.parent, run.cmdline, run.separator,
                        run.output_option, run.data_tbl_name, run.row_data_start, run.row_data_end),
        std::make_tuple(int64{7}, int64{1}, int64{16}, std::string("cmd"), std::string("|"),
                        int64{258}, std::string("tbl"), int64{0}, int64{9}));
    std::vector<std::string> short_row = twenty_values();
    short_row.pop_back();
    // A row one value short fails. With true the fields already read are kept; with false the
    // record is cleared.
    EXPECT_FALSE(run.parse_row(short_row, true));
    EXPECT_EQ(run.cmdline, "cmd");  // kept
    EXPECT_FALSE(run.parse_row(short_row, false));
    EXPECT_EQ(run.cmdline, "");  // cleared
}

TEST(MetadataRecord, ExecRowNeedsTwentyNamesAndValuesAndReadsNullAsEmpty) {
    std::vector<std::string> names(20, "c");
    std::array<const char*, 20> values{};
    values[0] = "5";
    values[3] = "cmd";
    values[12] = "bad";
    metadata_record run;
    // Null values read as empty text or zero, and the non-numeric "bad" for output_option reads as
    // 0.
    ASSERT_TRUE(run.parse_values(names, 20, values.data()));
    EXPECT_EQ(std::make_tuple(run.runtime, run.cmdline, run.output_option, run.host),
              std::make_tuple(int64{5}, std::string("cmd"), int64{0}, std::string()));
    // A count of 19, or only 19 names, makes the call fail.
    EXPECT_FALSE(run.parse_values(names, 19, values.data()));
    names.pop_back();
    EXPECT_FALSE(run.parse_values(names, 20, values.data()));
}

TEST(MetadataRecord, OptionsGiveTheRunItsDescription) {
    struct form_case {
        bool csv, csvl2t, bodyfile, xml;
        int64 expected;
    };
    // The expected codes show the order of preference: csv gives 258 ahead of csvl2t (259), then
    // bodyfile (260), then xml (257). No form gives 261.
    for (const form_case& c :
         {form_case{true, true, true, true, 258}, form_case{false, true, true, true, 259},
          form_case{false, false, true, true, 260}, form_case{false, false, false, true, 257},
          form_case{false, false, false, false, 261}}) {
        cmd_params options(0, false);
        std::vector<std::string> args = {"velk", "-username", "alice", "-hostname", "box"};
        ASSERT_TRUE(options.parse_common_options(args));
        options.m_artifact_type = "push";
        options.m_csv = c.csv;
        options.m_csvl2t = c.csvl2t;
        options.m_bodyfile = c.bodyfile;
        options.m_xml = c.xml;
        metadata_record run;
        run.fill_from_options(options);
        EXPECT_EQ(std::make_tuple(run.output_option, run.user, run.host, run.toolname,
                                  run.artifact_type, run.separator),
                  std::make_tuple(c.expected, std::string("alice"), std::string("box"),
                                  std::string("velk"), std::string("push"), options.m_separator))
            << c.expected;
    }
    cmd_params no_host(0, false);
    metadata_record run;
    run.fill_from_options(no_host);
    // Without -hostname the host is still filled in.
    EXPECT_FALSE(run.host.empty());  // the machine's own name, or "<unk>"
}

TEST(GenericDataRow, RowOfNineValuesFillsNumbersThenTexts) {
    generic_data_row row;
    // The first five values are numbers: metaref, then val1 to val4. val5 reads "x" and becomes 0.
    // The last three are str1, str2 and desired_output.
    ASSERT_TRUE(row.parse_row({"9", "1", "2", "3", "4", "x", "s1", "s2", "out"}));
    EXPECT_EQ(std::make_tuple(row.metaref, row.val1, row.val4, row.val5, row.str1, row.str2,
                              row.desired_output),
              std::make_tuple(int64{9}, int64{1}, int64{4}, int64{0}, std::string("s1"),
                              std::string("s2"), std::string("out")));
    // A one-value row fails and leaves metaref at 0.
    EXPECT_FALSE(row.parse_row({"9"}));
    EXPECT_EQ(row.metaref, 0);
}

}  // namespace

}  // namespace metadata_record_test
