// The report of one processing step: table, CSV, log2timeline and body-file forms of
// notifications joined with their handler, channel and settings, built here from records
// shaped like the rows of a real push-notification database.

#include "app/report_writer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/handler_settings_record.h"
#include "app/notification_handler_record.h"
#include "app/notification_record.h"
#include "app/velk_options.h"
#include "app/wns_push_channel_record.h"
#include "sqlite/carved_record.h"

namespace report_writer_test {

namespace {

// 2020-12-11 19:11:35.9025799 UTC, one minute later, and 2020-12-11 19:10:24 UTC.
constexpr int64 arrival = 132521874959025799LL;
// The times are 100-nanosecond ticks since 1601: the expiry is 600,000,000 ticks (60 s) after the
// arrival, and (arrival - 116444736000000000) / 10^7 = 1607713895.9..., the Unix seconds a body
// file shows.
constexpr int64 expiry = 132521875559025799LL;
constexpr int64 handler_time = 132521874240000000LL;
constexpr const char* primary_id =
    "windows.immersivecontrolpanel_cw5n1h2txyewy!microsoft.windows.immersivecontrolpanel";
// Expected verbatim in the DB cell and, with "-wal" or "-journal" added, for rows recovered from a
// companion file.
constexpr const char* db_path = "/cases/wpndatabase.db";

// getline drops each '\n', so a trailing newline adds no empty line, while a last line without one
// is still kept.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::size_t count_of(const std::string& text, char c) {
    std::size_t count = 0;
    for (const char x : text) {
        count += x == c ? 1 : 0;
    }
    return count;
}

// The second number is always Order + 1, handler 68 is the one set_up_run stores, and the payload
// holds both a comma and a bar so that each form's separator handling shows.
notification_record live_notification(int64 order) {
    notification_record n;
    n.m_id = order;
    n.m_number_a = order + 1;
    n.m_handler_id = 68;
    n.m_type = "toast";
    n.m_payload = "<toast>a,b|c</toast>";
    n.m_arrival_time = arrival;
    n.m_expiry_time = expiry;
    n.m_format = "Xml";
    // The source kind is shifted into its place in the source word, the same way
    // recovered_notification sets its own source.
    n.m_source_word = record_source::sqlite_lib << record_source::shift;
    return n;
}

notification_record recovered_notification(uint32 source, uint64 offset) {
    // Starts from a live Order 9 row and changes only the recovered flag, the offset and the
    // source, so a recovered row differs from a live one in nothing else.
    notification_record n = live_notification(9);
    n.m_recovered = true;
    n.m_record_offset = offset;
    n.m_source_word = source << record_source::shift;
    return n;
}

handler_settings_record setting(const char* name, int64 value) {
    handler_settings_record record;
    record.m_handler_id = 68;
    record.m_name = name;
    record.m_value = value;
    return record;
}

// Options of a run over one database, with the store a read of it leaves: definitions
// with their masks and counts, handler 68 with its settings, no channel.
void set_up_run(velk_options& options, std::vector<std::string> args) {
    // "velk" stands as the program name before the options, and "-db" comes last. An ASSERT here
    // returns only from this helper, not from the calling test.
    args.insert(args.begin(), "velk");
    args.emplace_back("-db");
    args.emplace_back(db_path);
    ASSERT_TRUE(options.parse(args));
    // Each mask has as many set bits as its count: 0x3fff sets 14 bits, 0x3f sets six, and 0x7fb
    // sets bits 0 to 10 except bit 2, ten in all.
    options.m_notification_def.m_column_mask = 0x3fff;
    options.m_notification_def.m_column_count = 14;
    options.m_handler_def.m_column_mask = 0x7fb;
    options.m_handler_def.m_column_count = 10;
    options.m_channel_def.m_column_mask = 0x3f;
    options.m_channel_def.m_column_count = 6;
    notification_handler_record handler;
    handler.m_handler_id = 68;
    handler.m_primary_id = primary_id;
    handler.m_short_name = "windows.immersivecontrolpanel";
    handler.m_text_8 = "NonImmersivePackage";
    handler.m_text_10 = "app:desktop";
    handler.m_time_80 = handler_time;
    handler.m_time_100 = handler_time;
    options.m_handlers.push_back(handler);
    // Index entries map a handler id to its position in m_handlers; the settings below are reached
    // through positions 0 to 2, all under id 68.
    options.m_handler_index[68] = 0;
    // 29 is the length of "windows.immersivecontrolpanel", the width of the table's short-name
    // column.
    options.m_short_name_width = 29;
    options.m_settings = {setting("s:tile", 0), setting("s:banner", 2), setting("s:toast", 5)};
    options.m_settings_index = {{68, 0}, {68, 1}, {68, 2}};
}

class ReportWriter : public ::testing::Test {
protected:
    // set_up_run fills m_options, which the test's write calls then share, so the header state
    // left by one write carries into the next.
    void parse(std::vector<std::string> args) { set_up_run(m_options, std::move(args)); }

    std::string write(std::vector<notification_record> notifications) {
        std::ostringstream out;
        write_results(out, m_options, notifications);
        return out.str();
    }

    velk_options m_options;
};

TEST_F(ReportWriter, EmptyListWritesNothingNotEvenTheHeader) {
    parse({});
    EXPECT_EQ(write({}), "");
    // No columns are built and the header stays pending, so the first non-empty write would still
    // start with it.
    EXPECT_TRUE(m_options.m_header_pending);
    EXPECT_TRUE(m_options.m_columns.empty());
}

TEST_F(ReportWriter, TableHeaderOnceThenLiveAndRecoveredRows) {
    parse({});
    // The second call shares the options, so only the first writes the header: three lines in all.
    const std::string live = write({live_notification(1)});
    const std::string recovered = write({recovered_notification(2, 0x2c5a)});
    const std::vector<std::string> lines = lines_of(live + recovered);
    ASSERT_EQ(lines.size(), 3U) << live << recovered;
    EXPECT_EQ(lines[0].rfind(" Notification ArrivalTime", 0), std::string::npos);
    EXPECT_NE(lines[0].find(" | Source of Notification        | Misc data    | DB "),
              std::string::npos)
        << lines[0];
    EXPECT_EQ(lines[1].rfind(" 2020-12-11 19:11:35.902 | 2020-12-11 19:12:35.902  | "
                             "2020-12-11 19:10:24.000  | 2020-12-11 19:10:24.000  | ",
                             0),
              0U)
        << lines[1];
    // The table form writes the payload's bar as ";" and keeps its comma.
    EXPECT_NE(lines[1].find(" | toast | windows.immersivecontrolpanel | {\"src\":\"sqlite lib\"} | "
                            "/cases/wpndatabase.db | <toast>a,b;c</toast>"),
              std::string::npos)
        << lines[1];
    // The recovered row's cell names its source and gives an unpadded hex "record offset".
    EXPECT_NE(lines[2].find(R"({"src":"main db slack"; "record offset":"0x2c5a"})"),
              std::string::npos)
        << lines[2];
}

TEST_F(ReportWriter, HeaderWidthsOfTheTableAndOfCsv) {
    parse({});
    (void)write({live_notification(1)});
    // Column 0 is 24 wide, the length of " 2020-12-11 19:11:35.902"; column 7 takes
    // m_short_name_width; the DB column is as wide as the 21-character path.
    ASSERT_EQ(m_options.m_columns.size(), 12U);
    EXPECT_EQ(m_options.m_columns[0].m_width, 24U);
    EXPECT_EQ(m_options.m_columns[0].m_type, 16U);
    EXPECT_EQ(m_options.m_columns[7].m_width, 29U);
    EXPECT_EQ(m_options.m_columns[8].m_width, 12U);
    EXPECT_EQ(m_options.m_columns[9].m_text, "DB");
    EXPECT_EQ(m_options.m_columns[9].m_width, std::string(db_path).size());
}

TEST_F(ReportWriter, CsvHeaderCellsHaveNoWidth) {
    parse({"-csv", "-all_fields", "-incl_settings"});
    (void)write({live_notification(1)});
    std::vector<uint64> widths;
    for (const kq_variant_lite& column : m_options.m_columns) {
        widths.push_back(column.m_width);
    }
    // With every optional cell asked for there are 25 columns, each of width 0: CSV cells are not
    // padded.
    EXPECT_EQ(widths, std::vector<uint64>(25, 0));
}

TEST_F(ReportWriter, RecoveredDuplicatesAreWrittenOncePerFile) {
    parse({"-csv"});
    // The three identical slack rows collapse into one; the WAL row at the same offset stays
    // because it lies in another file; source 13 lies in the main file at the slack row's offset
    // and is dropped; the two rows with offset 0 are both kept.
    const std::string text =
        write({recovered_notification(2, 0x2c5a), recovered_notification(2, 0x2c5a),
               recovered_notification(2, 0x2c5a), recovered_notification(7, 0x2c5a),
               recovered_notification(13, 0x2c5a),  // the main file too
               recovered_notification(3, 0), recovered_notification(3, 0)});
    const std::vector<std::string> lines = lines_of(text);
    ASSERT_EQ(lines.size(), 5U) << text;  // header, slack, WAL, two rows without offset
    EXPECT_NE(lines[1].find("main db slack"), std::string::npos);
    EXPECT_NE(lines[2].find("wal file page superceded by new page"), std::string::npos);
}

struct origin_case {
    const char* name;
    uint32 source;
    const char* suffix;
};

// Sources 7 to 10 name the "-wal" file, 11 names the "-journal" file, and 2, 12 and 13 name the
// main file itself.
const origin_case origin_cases[] = {
    {"MainSlack", 2, ""},    {"WalSuperseded", 7, "-wal"}, {"WalSlack", 8, "-wal"},
    {"WalValid", 9, "-wal"}, {"CarveWal", 10, "-wal"},     {"Journal", 11, "-journal"},
    {"MainFromWal", 12, ""},  {"MainPastEnd", 13, ""},
};

class ReportOrigin : public ReportWriter, public ::testing::WithParamInterface<origin_case> {};

TEST_P(ReportOrigin, CompanionFileNamedInDbCellAndExtra) {
    const origin_case& c = GetParam();
    const std::string path = std::string(db_path) + c.suffix;
    parse({"-csv"});
    const std::string table = write({recovered_notification(c.source, 0x1000)});
    EXPECT_NE(table.find("," + path + ","), std::string::npos) << table;

    // The form is switched on the fields directly; clearing m_header_pending keeps the timeline
    // header out, so the search only meets the row's extra field, which ends in "}; db: " and the
    // path.
    m_options.m_csv = false;
    m_options.m_csvl2t = true;
    m_options.m_header_pending = false;
    const std::string timeline = write({recovered_notification(c.source, 0x1000)});
    EXPECT_NE(timeline.find("}; db: " + path + "\n"), std::string::npos) << timeline;
}

INSTANTIATE_TEST_SUITE_P(Cases, ReportOrigin, ::testing::ValuesIn(origin_cases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(ReportWriter, XmlWritesRowsWithoutHeader) {
    parse({});
    std::vector<std::string> xml{"velk", "-xml"};  // velk's own parser takes "-xml" out
    // The second parse only adds "-xml" to the options already parsed; it leaves no header
    // pending, so two rows give exactly two lines and none holds "Misc data".
    ASSERT_TRUE(m_options.parse_common_options(xml));
    ASSERT_FALSE(m_options.m_header_pending);
    const std::vector<std::string> lines =
        lines_of(write({live_notification(1), live_notification(2)}));
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_NE(lines[0].find("windows.immersivecontrolpanel"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].find("Misc data"), std::string::npos);
}

TEST_F(ReportWriter, UnknownHandlerOrBadIndexGivesEmptyHandlerCells) {
    parse({"-csv", "-all_fields", "-incl_settings"});
    notification_record orphan = live_notification(1);
    orphan.m_handler_id = 12;
    // Only one handler is stored, so position 5 points past it; the channel index points at
    // position 3 of an empty channel list.
    m_options.m_handler_index[12] = 5;   // past the end of the list
    m_options.m_handler_index[13] = -1;  // never a valid position
    m_options.m_channel_index.insert({12, 3});
    notification_record negative = live_notification(2);
    negative.m_handler_id = 13;
    const std::vector<std::string> lines = lines_of(write({orphan, negative}));
    ASSERT_EQ(lines.size(), 3U);
    // Both rows get empty handler times, short name and handler cells, yet keep their own Order,
    // second number and handler id; the CSV payload shows its comma as a space.
    const std::string times = " 2020-12-11 19:11:35.902, 2020-12-11 19:12:35.902,,,,,toast,,";
    const std::string rest =
        R"(,,,,,Xml,{"src":"sqlite lib"},,,,,)" + std::string(db_path) + ",<toast>a b|c</toast>,,";
    EXPECT_EQ(lines[1], times + "1,2,12" + rest);
    EXPECT_EQ(lines[2], times + "2,3,13" + rest);
}

// SQL's rule: a NULL HandlerId matches no handler, channel or settings row, not even those
// of id 0, and is shown empty. The same notification keyed 0 joins them all.
TEST_F(ReportWriter, NullHandlerIdJoinsNothing) {
    parse({"-csv", "-all_fields", "-incl_settings"});
    // The copy with id 0 sits at position 1 of the handler list, with channel position 0 and
    // settings position 3 added under key 0.
    notification_handler_record zero = m_options.m_handlers.front();
    zero.m_handler_id = 0;
    zero.m_short_name = "zero";
    m_options.m_handlers.push_back(zero);
    m_options.m_handler_index[0] = 1;
    wns_push_channel_record channel;
    channel.m_text_4 = "https://zero.example/";
    m_options.m_channels.push_back(channel);
    m_options.m_channel_index.insert({0, 0});
    m_options.m_settings.push_back(setting("s:zero", 4));
    m_options.m_settings_index.insert({0, 3});
    notification_record keyed_zero = live_notification(1);
    keyed_zero.m_handler_id = 0;
    notification_record keyed_null = keyed_zero;
    keyed_null.m_id = 2;
    // keyed_null keeps handler id 0 and only sets the null flag, so any join it made would be with
    // the rows just added for 0.
    keyed_null.m_handler_id_null = true;
    const std::vector<std::string> lines = lines_of(write({keyed_zero, keyed_null}));
    ASSERT_EQ(lines.size(), 3U);
    EXPECT_NE(lines[1].find(",toast,zero,1,2,0,"), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find(R"(,https://zero.example/,["s:zero":"4"])"), std::string::npos);
    // Its short-name and handler-id cells are empty, its second number is 2 from
    // live_notification(1), and it ends with empty channel and settings cells while keeping the
    // header's comma count.
    EXPECT_NE(lines[2].find(",toast,,2,2,,"), std::string::npos) << lines[2];
    EXPECT_EQ(lines[2].substr(lines[2].size() - 2), ",,") << lines[2];
    EXPECT_EQ(count_of(lines[2], ','), count_of(lines[0], ','));
}

// Stored integers are signed: a negative Order and a negative setting are not shown as
// their unsigned 64-bit twins, and a body file has no wrapped time for a moment before 1970.
TEST_F(ReportWriter, NegativeNumbersStaySigned) {
    parse({"-csv", "-all_fields", "-incl_settings"});
    m_options.m_settings.push_back(setting("s:neg", -3));
    m_options.m_settings_index.insert({68, 3});
    const std::vector<std::string> csv = lines_of(write({live_notification(-5)}));
    ASSERT_EQ(csv.size(), 2U);
    // Order -5 gives the cells -5, -4 and handler 68, and the setting -3 is written with its sign.
    EXPECT_NE(csv[1].find(",-5,-4,68,"), std::string::npos) << csv[1];
    EXPECT_NE(csv[1].find(R"("s:toast":"5"; "s:neg":"-3"])"), std::string::npos) << csv[1];

    velk_options body_options;
    // A separate set of options is used, since the fixture's own were parsed for CSV.
    set_up_run(body_options, {"-bodyfile"});
    notification_record early = live_notification(1);
    early.m_arrival_time = 116444735990000000LL;  // 1969-12-31 23:59:59 UTC
    std::vector<notification_record> list = {early};
    std::ostringstream body;
    write_results(body, body_options, list);
    const std::string line = lines_of(body.str()).at(1);
    // The arrival one second before 1970 gives a create time of 0 in the last field, not a wrapped
    // value.
    EXPECT_EQ(line.substr(line.rfind('|')), "|0") << line;
}

TEST_F(ReportWriter, AllFieldsAndSettingsCells) {
    parse({"-all_fields", "-incl_settings"});
    const std::vector<std::string> lines = lines_of(write({live_notification(1)}));
    ASSERT_EQ(lines.size(), 2U);
    const std::string& row = lines[1];
    // Numeric cells are right-aligned in their widths. Below, 53 = 3 for " | " + the 31-character
    // settings cell + 19 spaces of padding to 50.
    EXPECT_NE(row.find(" |      1 |      2 |        68 | "), std::string::npos) << row;
    EXPECT_NE(row.find(" | Xml         | "), std::string::npos) << row;
    EXPECT_NE(row.find(" | app:desktop      | "), std::string::npos) << row;
    EXPECT_NE(row.find(std::string(" | ") + primary_id), std::string::npos) << row;
    EXPECT_NE(row.find(" | NonImmersivePackage | "), std::string::npos) << row;
    // The last cell, filled to its width of 50.
    EXPECT_EQ(row.substr(row.size() - 53),
              R"( | ["s:banner":"2"; "s:toast":"5"])" + std::string(19, ' '))
        << row;
}

TEST_F(ReportWriter, TimelineLinesPerDistinctTime) {
    parse({"-csvl2t", "-username", "alice", "-hostname", "box"});
    // same_time has its expiry equal to its arrival; no_times has both times 0.
    notification_record same_time = live_notification(2);
    same_time.m_expiry_time = arrival;
    notification_record no_times = live_notification(3);
    no_times.m_arrival_time = 0;
    no_times.m_expiry_time = 0;
    const std::vector<std::string> lines =
        lines_of(write({live_notification(1), same_time, no_times}));
    // The header, two lines for the first row's two distinct times, one merged line for same_time
    // marked "..CB" with both time names, and none for no_times.
    ASSERT_EQ(lines.size(), 4U);
    EXPECT_EQ(lines[0],
              "date/time,timezone,MACB,source,sourcetype,type,user,host,short,desc,version,"
              "filename,inode,notes,format,extra");
    // The payload's comma becomes a space in the description and the bar stays; the version is 2
    // and the notes carry the PrimaryID.
    const std::string tail = std::string(
                                 ",alice,box,windows.immersivecontrolpanel (toast),"
                                 "<toast>a b|c</toast>,2,,,PrimaryID: ") +
                             primary_id + ",velk (vestrel),db: " + db_path;
    EXPECT_EQ(lines[1],
              " 2020-12-11 19:11:35.902,UTC,...B,VELK_DB,PushNotification artifact,"
              "ArrivalTime" +
                  tail);
    EXPECT_EQ(lines[2],
              " 2020-12-11 19:12:35.902,UTC,..C.,VELK_DB,PushNotification artifact,"
              "ExpiryTime" +
                  tail);
    EXPECT_EQ(lines[3],
              " 2020-12-11 19:11:35.902,UTC,..CB,VELK_DB,PushNotification artifact,"
              "ExpiryTime; ArrivalTime" +
                  tail);
}

TEST_F(ReportWriter, TimelineOfARecoveredRowWithoutHandler) {
    parse({"-csvl2t"});
    notification_record n = recovered_notification(2, 0x2c5a);
    // Handler 99 is not in the index, so user and host are empty and the short field is only the
    // type; the sourcetype gains " [recovered data]", and the extra field opens with the braced
    // hex source text before "; db: ".
    n.m_handler_id = 99;
    const std::vector<std::string> lines = lines_of(write({n}));
    ASSERT_EQ(lines.size(), 3U);
    EXPECT_NE(lines[1].find(",PushNotification artifact [recovered data],ArrivalTime,,,toast,"),
              std::string::npos)
        << lines[1];
    EXPECT_NE(lines[1].find(",2,,,,velk (vestrel),{\"source\":\"main db slack\"; "
                            "\"offset\":\"0x00002c5a\"}; db: /cases/wpndatabase.db"),
              std::string::npos)
        << lines[1];
}

TEST_F(ReportWriter, TimelineKeepsItsFieldsWhenThePathHoldsTheSeparator) {
    // Fresh options set only the notification mask; no handler is stored.
    velk_options comma;
    std::vector<std::string> args{"velk", "-csvl2t", "-db", "/cases/a,b/wpn,database.db"};
    ASSERT_TRUE(comma.parse(args));
    comma.m_notification_def.m_column_mask = 0x3fff;
    // Source 8 is read from the "-wal" companion; with distinct arrival and expiry times, the row
    // gives two lines after the header.
    std::vector<notification_record> list{recovered_notification(8, 0x40)};
    std::ostringstream out;
    write_results(out, comma, list);
    const std::vector<std::string> lines = lines_of(out.str());
    ASSERT_EQ(lines.size(), 3U);
    for (const std::string& line : lines) {
        EXPECT_EQ(count_of(line, ','), 15U) << line;
    }
    // Every comma in the path is written as a space, and the companion suffix is still added.
    EXPECT_NE(lines[1].find("db: /cases/a b/wpn database.db-wal"), std::string::npos);
}

TEST_F(ReportWriter, BodyFileLines) {
    // "-bodyfile" wins over "-csv".
    parse({"-bodyfile", "-csv"});
    notification_record no_times = live_notification(3);
    no_times.m_arrival_time = 0;
    no_times.m_expiry_time = 0;
    const std::vector<std::string> lines =
        lines_of(write({live_notification(1), recovered_notification(2, 0x10), no_times}));
    ASSERT_EQ(lines.size(), 4U);
    EXPECT_EQ(lines[0],
              "md5|name|inode|mode as string|uid|gid|size|access time|modify time|mft time|"
              "create time");
    const std::string name = std::string("PushNotification artifact; Type: toast; PrimaryID: ") +
                             primary_id + "; Payload: <toast>a,b;c</toast>";
    EXPECT_EQ(lines[1], "0|" + name + "|0||0|0|0|0|0|0|1607713895");
    // A recovered row's name is prefixed "Recovered Data; "; the row without times ends in 0.
    EXPECT_EQ(lines[2], "0|Recovered Data; " + name + "|0||0|0|0|0|0|0|1607713895");
    EXPECT_EQ(lines[3], "0|" + name + "|0||0|0|0|0|0|0|0");
}

TEST_F(ReportWriter, MaskDecidesTypeAndPayloadTexts) {
    parse({"-bodyfile"});
    // Clearing bits 4 and 5 of the mask removes the "Type:" and "Payload:" parts from the name.
    m_options.m_notification_def.m_column_mask = 0x3fff & ~0x30ULL;
    const std::vector<std::string> lines = lines_of(write({live_notification(1)}));
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(lines[1], std::string("0|PushNotification artifact; PrimaryID: ") + primary_id +
                            "|0||0|0|0|0|0|0|1607713895");
}

}  // namespace

// A long report is formatted in blocks on several threads where the machine has the cores;
// it must be byte for byte the report of one row at a time (short calls stay on one thread),
// whatever the form: distinct times, payloads with separators and line breaks, recovered
// rows with their offsets, rows without a handler.
TEST(ReportWriterThreads, LongReportEqualsTheRowByRowReport) {
    const std::vector<std::vector<std::string>> forms = {
        {}, {"-csv"}, {"-csv", "-all_fields", "-incl_settings"}, {"-no_whitespace", "-csv"}};
    for (const std::vector<std::string>& form : forms) {
        std::vector<notification_record> rows;
        for (int64 i = 0; i < 1500; ++i) {
            // Rows with i % 7 == 3 are recovered from main slack at offset 0x1000 + i, each
            // distinct, so none is dropped as a duplicate; every fifth row points to handler 99,
            // which has no handler.
            notification_record n = i % 7 == 3
                                        ? recovered_notification(record_source::main_db_slack,
                                                                 0x1000 + static_cast<uint64>(i))
                                        : live_notification(i);
            n.m_id = i;
            n.m_handler_id = i % 5 == 0 ? 99 : 68;  // 99 has no handler
            // Arrival steps by 10,000,123 ticks (about 1 s) per row, expiry is 0 on every eleventh
            // row, and every third payload holds a comma, a bar and a CRLF, padded by i % 97 'x's.
            n.m_arrival_time = arrival + i * 10'000'123;
            n.m_expiry_time = i % 11 == 0 ? 0 : expiry + i;
            n.m_payload = "<toast>" + std::to_string(i) + (i % 3 == 0 ? ",a|b\r\nc" : "") +
                          std::string(static_cast<std::size_t>(i % 97), 'x') + "</toast>";
            rows.push_back(n);
        }
        // Each report starts from fresh options, so header state and column widths begin alike;
        // the row-by-row variant passes one-element lists so that every call is short.
        const auto report = [&](bool row_by_row) {
            velk_options options;
            set_up_run(options, form);
            std::ostringstream out;
            if (row_by_row) {
                for (const notification_record& n : rows) {
                    std::vector<notification_record> one{n};
                    write_results(out, options, one);
                }
            } else {
                std::vector<notification_record> all = rows;
                write_results(out, options, all);
            }
            return out.str();
        };
        const std::string whole = report(false);
        std::size_t written = 0;
        // Searching from at + 1 counts each "<toast>" once; one per row shows that no row was
        // dropped or repeated.
        for (std::size_t at = whole.find("<toast>"); at != std::string::npos;
             at = whole.find("<toast>", at + 1)) {
            ++written;
        }
        EXPECT_EQ(written, rows.size());
        // The whole text is compared, header included, so any difference in ordering, padding or
        // escaping between the two ways fails.
        EXPECT_EQ(whole, report(true)) << "form with " << form.size() << " options";
    }
}

}  // namespace report_writer_test
