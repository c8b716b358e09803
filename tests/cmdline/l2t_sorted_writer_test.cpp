/*
 * Checks write_l2t_rows_sorted. It turns the M, A, C and B times kept in a timeline_context into
 * log2timeline CSV lines, one per distinct moment in ascending order. The header is written only
 * while the caller's pending flag is set. Each test builds a sorted_report from parsed
 * command-line options, adjusts its context, and compares the output split into lines. The
 * context's text fields are rewritten in place as lines are written, with the separator replaced
 * and line breaks marked, so a test can read the neutralised values back afterwards.
 */
#include "cmdline/l2t_sorted_writer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cmdline/cmd_params.h"
#include "cmdline/output_test_support.h"
#include "io/io_test_support.h"
#include "resultsdb/results_db_test_support.h"
#include "resultsdb/results_db_writer.h"
#include "time/type_time.h"

namespace l2t_sorted_writer_test {

namespace {

using output_test::field_count;
using output_test::parsed_options;
using output_test::split_lines;

// 2020-12-11 19:11:35.902 UTC and one minute later.
constexpr uint64 t1 = 132521874959025799ULL;
// t2 - t1 = 600000000 FILETIME ticks of 100 ns, which is 60 s, so M, A and C share one line and B
// gets the next.
constexpr uint64 t2 = 132521875559025799ULL;
// The same two moments cut to whole seconds, as Unix seconds and as FILETIME.
constexpr int64 s1_unix = 1607713895;
constexpr int64 s2_unix = 1607713955;
constexpr uint64 s1 = 132521874950000000ULL;
constexpr uint64 s2 = 132521875550000000ULL;

// Captions with date and time in separate columns and no NTFS columns, as write() produces by
// default; NtfsColumnsEndEveryLine appends to this.
const std::string header =
    "date,time,timezone,MACB,source,sourcetype,type,user,host,short,desc,version,filename,"
    "inode,notes,format,extra";

// M, A and C at t1, B at t2, default labels, an extra and a desc holding the separator and
// line breaks.
struct sorted_report {
    // Options are parsed first so init_from_options can copy the output settings. set_times then
    // gives the three shared moments, and set_default_labels supplies the texts that each line's
    // type column joins.
    explicit sorted_report(std::vector<std::string> args)
        : options(parsed_options(std::move(args))) {
        context.init_from_options(&options);
        context.set_times(static_cast<int64>(t1), static_cast<int64>(t1), static_cast<int64>(t1),
                          static_cast<int64>(t2), kq::tt_filetime);
        context.set_default_labels();
        context.m_extra = "a,b\r\nc";
        context.m_desc = "x\ny";
    }
    // Writes into a fresh stream on every call, so a second call shows only what the context and
    // the now-cleared header flag still produce. A return of 1 is expected even when the filter
    // drops every line.
    std::string write() {
        std::ostringstream out;
        EXPECT_EQ(write_l2t_rows_sorted(options.m_header_pending, out, context), 1);
        return out.str();
    }

    // Holds the header-pending flag the writer clears. context keeps a pointer to these options
    // after init_from_options, so options is declared first and is constructed before it.
    cmd_params options;
    timeline_context context;
};

TEST(L2tSorted, OneLinePerMomentInTimeOrderWithTheHeaderOnce) {
    sorted_report report({"-csvl2t"});
    // Columns after type: empty user, host and short, then desc with its LF marked, version 2,
    // empty filename, inode and notes, then format, and extra with its comma blanked and CRLF
    // marked.
    const std::string tail = ",,,,x[LF]y,2,,,,velk (vestrel),a b[CRLF]c";
    EXPECT_EQ(split_lines(report.write()),
              (std::vector<std::string>{header,
                                        "2020-12-11, 19:11:35.902,UTC,MAC.,,,"
                                        "Last Modified; Last Access; Metadata Changed" +
                                            tail,
                                        "2020-12-11, 19:12:35.902,UTC,...B,,,Created" + tail}));
    // The header is written once and the caller's flag is cleared, so later writes through the
    // same options omit it.
    EXPECT_FALSE(report.options.m_header_pending);
    // The context's texts now hold what the lines show; writing again changes nothing.
    EXPECT_EQ(report.context.m_extra, "a b[CRLF]c");
    EXPECT_EQ(report.context.m_desc, "x[LF]y");
    // Only two lines come out: there is no second header, and desc stays x[LF]y rather than being
    // marked a second time.
    const std::vector<std::string> again = split_lines(report.write());
    ASSERT_EQ(again.size(), 2U);
    EXPECT_NE(again[0].find(",x[LF]y,2,"), std::string::npos) << again[0];
}

TEST(L2tSorted, ContextTypeReplacesEveryLinesType) {
    sorted_report report({"-csvl2t"});
    // A non-empty m_type fills the type column of both lines instead of the joined labels.
    report.context.m_type = "file";
    const std::vector<std::string> lines = split_lines(report.write());
    ASSERT_EQ(lines.size(), 3U);
    EXPECT_NE(lines[1].find(",MAC.,,,file,"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find(",...B,,,file,"), std::string::npos) << lines[2];
}

// Every text column may carry the separator (a label, a user name, a path): none may add a
// field to the line.
TEST(L2tSorted, SeparatorsInEveryTextColumnAreNeutralised) {
    sorted_report report({"-csvl2t", "-username", "al,ice", "-hostname", "bo,x"});
    timeline_context& context = report.context;
    // The comma in a label becomes a space next to the existing one, hence the two spaces in Last
    // Modified.
    context.set_labels("Last, Modified", "Last Access", "Metadata Changed", "Created");
    context.m_source = "s,rc";
    context.m_sourcetype = "type,a";
    context.m_short = "sh,ort";
    context.m_filename = "f,ile";
    context.m_inode = "1,2";
    context.m_notes = "no,tes";
    const std::vector<std::string> lines = split_lines(report.write());
    ASSERT_EQ(lines.size(), 3U);
    EXPECT_EQ(lines[1],
              "2020-12-11, 19:11:35.902,UTC,MAC.,s rc,type a,"
              "Last  Modified; Last Access; Metadata Changed,al ice,bo x,sh ort,x[LF]y,2,f ile,"
              "1 2,no tes,velk (vestrel),a b[CRLF]c");
    // The B line must have as many fields as the header, 17 with comma separation.
    EXPECT_EQ(field_count(lines[2], ','), field_count(header, ','));
    EXPECT_EQ(context.m_short, "sh ort");
    EXPECT_EQ(context.m_filename, "f ile");
    EXPECT_EQ(context.m_notes, "no tes");
}

TEST(L2tSorted, WithoutDelimiterValuesAreQuoted) {
    sorted_report report({"-csvl2t", "-enable_quoted_csv_fields"});
    // Quoted CSV leaves the delimiter at zero, and fields holding a comma are then enclosed in
    // double quotes instead of having the comma replaced.
    ASSERT_EQ(report.options.m_delimiter, 0);
    report.context.set_labels("Last, Modified", "", "", "");
    const std::vector<std::string> lines = split_lines(report.write());
    ASSERT_EQ(lines.size(), 3U);
    EXPECT_NE(lines[1].find(",\"Last, Modified\","), std::string::npos) << lines[1];
    // The CRLF is still marked even though the comma stays inside the quotes.
    EXPECT_NE(lines[1].find(",\"a,b[CRLF]c\""), std::string::npos) << lines[1];
    EXPECT_EQ(report.context.m_extra, "a,b[CRLF]c");  // no replacement without a delimiter
}

TEST(L2tSorted, NtfsColumnsEndEveryLine) {
    sorted_report report({"-csvl2t"});
    // Eight NTFS captions are added to the header and eight columns to each line. Numbers are in
    // fixed-width hex, the clusters column is empty, and header info bytes are written as hex
    // pairs, each followed by a space.
    report.context.set_ntfs_extras(1, 0x0000FFFFFFFFFFFFULL, 7, 3, 4096, "txt", nullptr);
    report.context.m_header_info = {0x41, 0x42};
    const std::vector<std::string> lines = split_lines(report.write());
    ASSERT_EQ(lines.size(), 3U);
    const std::string header_tail =
        ",ref count,extension,size data,inode seqnum,parent inode,parent seqnum,clusters,"
        "header info";
    EXPECT_EQ(lines[0], header + header_tail);
    const std::string line_tail = ",0x0001,txt,0x001000,0x0003,0x00000005,0x0000,,41 42 ";
    EXPECT_TRUE(lines[1].ends_with(line_tail)) << lines[1];
    EXPECT_TRUE(lines[2].ends_with(line_tail)) << lines[2];
}

struct filter_case {
    const char* name;
    uint64 start;
    uint64 end;
    std::size_t lines;  // header included
};

// Bounds are inclusive FILETIME values. Both 0 means no filter; s2 - 1 drops the later moment and
// s1 + 1 the earlier; a start with a zero end writes no moment at all.
const filter_case filter_cases[] = {
    {"no_filter", 0, 0, 3},           {"both_inclusive", s1, s2, 3},
    {"first_only", s1, s2 - 1, 2},    {"second_only", s1 + 1, s2, 2},
    {"after_all", s2 + 1, s2 + 2, 1}, {"start_without_end", s1, 0, 1},
};

class L2tSortedFilter : public ::testing::TestWithParam<filter_case> {};

// The filter is in FILETIME whatever unit the times are kept in.
TEST_P(L2tSortedFilter, WritesOnlyMomentsInside) {
    const filter_case& c = GetParam();
    sorted_report report({"-csvl2t"});
    // In Unix seconds, M is at s2, A at s1, and C and B are zero. The zero times produce no line,
    // so at most two lines follow the header.
    report.context.set_times(s2_unix, s1_unix, 0, 0, kq::tt_unix);
    report.context.m_filter_start = c.start;
    report.context.m_filter_end = c.end;
    const std::vector<std::string> lines = split_lines(report.write());
    EXPECT_EQ(lines.size(), c.lines);
    // When the start excludes s1, the first kept line is the s2 moment, ending in .000 because
    // Unix seconds carry no fraction.
    if (lines.size() > 1) {
        EXPECT_EQ(lines[1].substr(0, 24),
                  c.start > s1 ? "2020-12-11, 19:12:35.000" : "2020-12-11, 19:11:35.000");
    }
    // Texts change only once a line is written.
    EXPECT_EQ(report.context.m_desc, c.lines > 1 ? "x[LF]y" : "x\ny");
}

INSTANTIATE_TEST_SUITE_P(Cases, L2tSortedFilter, ::testing::ValuesIn(filter_cases),
                         [](const auto& p) { return std::string(p.param.name); });

// A default context holds no times, so only the header and its line break are written, and the
// return value is still 1.
TEST(L2tSorted, NoTimesWriteTheHeaderOnly) {
    timeline_context context;
    bool pending = true;
    std::ostringstream out;
    EXPECT_EQ(write_l2t_rows_sorted(pending, out, context), 1);
    EXPECT_FALSE(pending);
    EXPECT_EQ(out.str(), header + "\n");
}

// An open results log takes the lines keyed by the moment's FILETIME, also when the times
// are kept in another unit.
TEST(L2tSorted, ResultsLogGetsTheMomentAsFiletime) {
    velk_test::temp_dir dir;
    const std::string path = dir.file("results.db");
    metadata_record run;
    results_db_writer writer;
    ASSERT_TRUE(writer.open(path, run, true));
    sorted_report report({"-csvl2t"});
    // Attaching the writer sends the lines to the log, so the stream stays empty.
    report.context.m_results_db = &writer;
    report.context.m_sourcetype = "MFT";
    report.context.set_times(s2_unix, s1_unix, 0, 0, kq::tt_unix);
    EXPECT_EQ(report.write(), "");
    // Rows are buffered until flush_rows. The query then shows, in time order, val1 as the
    // FILETIME of each moment, str1 as its MACB marks and str2 as the source type.
    ASSERT_TRUE(writer.flush_rows());
    writer.close();
    EXPECT_EQ(results_test::connection(path).rows(
                  "select val1, str1, str2 from generic_data order by rowid"),
              (results_test::table{{std::to_string(s1), ".A..", "MFT"},
                                   {std::to_string(s2), "M...", "MFT"}}));
}

}  // namespace

}  // namespace l2t_sorted_writer_test
