/*
 * Exercises sql_transaction against a fresh SQLite database in a temporary folder, along with the
 * exec callbacks that gather its output. sql_row_callback takes the column names once and collects
 * rows with NULL as empty text, or writes them to an echo stream instead. Within one test the
 * fixture's result set accumulates rowids, rows and log across calls, so each expectation reflects
 * every earlier call. It also checks reset, the plain and hex forms of dump_result_set and the
 * text of table_list_sql.
 */
#include "sqlite/sql_result_set.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "sqlite/sqlite_test_support.h"
#include "sqlite/sqlite_wrapper.h"

namespace sql_result_set_test {

namespace {

using rows_t = std::vector<std::vector<std::string>>;
using velk_test::temp_dir;

class SqlTransaction : public ::testing::Test {
protected:
    // Each test opens its own t.db, so tables made in one test never reach another.
    void SetUp() override { ASSERT_TRUE(m_db.open(nullptr, m_folder.file("t.db"), "")); }

    temp_dir m_folder;
    sqlite_wrapper m_db;
    sql_result_set m_result;
};

TEST_F(SqlTransaction, RefusesMissingPartsWithoutRunningAnything) {
    // An empty statement list, a null result set, a null wrapper and an unopened wrapper are each
    // refused before anything reaches the database, so rowids and log stay untouched.
    EXPECT_FALSE(sql_transaction(&m_result, &m_db, {}, sql_row_callback));
    EXPECT_FALSE(sql_transaction(nullptr, &m_db, {"create table t(a)"}, sql_row_callback));
    EXPECT_FALSE(sql_transaction(&m_result, nullptr, {"create table t(a)"}, sql_row_callback));
    sqlite_wrapper closed;
    EXPECT_FALSE(sql_transaction(&m_result, &closed, {"create table t(a)"}, sql_row_callback));
    EXPECT_TRUE(m_result.rowids.empty());
    EXPECT_EQ(m_result.log.str(), "");
    // None of those created the table.
    ASSERT_TRUE(sql_transaction(&m_result, &m_db, {"select count(*) from sqlite_master"},
                                sql_row_callback));
    EXPECT_EQ(m_result.rows, (rows_t{{"0"}}));
}

TEST_F(SqlTransaction, AppendsTheLastInsertRowidAfterEachStatement) {
    ASSERT_TRUE(sql_transaction(&m_result, &m_db,
                                {"create table t(a)", "insert into t values(5)",
                                 "insert into t values(6)", "select a from t order by a"},
                                sql_row_callback));
    // One rowid is appended per statement. The create runs before any insert and reads 0, the
    // inserts give 1 and 2, and the select leaves the last insert rowid at 2.
    EXPECT_EQ(m_result.rowids, (std::vector<int64>{0, 1, 2, 2}));
    EXPECT_EQ(m_result.column_names, (std::vector<std::string>{"a"}));
    EXPECT_EQ(m_result.rows, (rows_t{{"5"}, {"6"}}));
}

TEST_F(SqlTransaction, AlreadyExistsIsFlaggedAndLoggedBare) {
    ASSERT_TRUE(sql_transaction(&m_result, &m_db, {"create table t(a)"}, sql_row_callback));
    EXPECT_FALSE(sql_transaction(&m_result, &m_db, {"create table t(a)"}, sql_row_callback));
    EXPECT_TRUE(m_result.already_exists);
    // The duplicate create sets already_exists and logs only the library's message, without the
    // statement prefix that other failures get.
    EXPECT_EQ(m_result.log.str(), "table t already exists\n");
}

TEST_F(SqlTransaction, FailureLogsTheStatementAndStopsTheList) {
    EXPECT_FALSE(sql_transaction(&m_result, &m_db,
                                 {"create table t(a)", "selec 1", "insert into t values(1)"},
                                 sql_row_callback));
    EXPECT_FALSE(m_result.already_exists);
    // Other failures log "Cmd Used: ", the statement and a newline, then " Error: " and the
    // library's message.
    EXPECT_EQ(m_result.log.str(), "Cmd Used: selec 1\n Error: near \"selec\": syntax error\n");
    // Only the create before the failing statement added a rowid.
    EXPECT_EQ(m_result.rowids.size(), 1U);
    sql_result_set count;
    ASSERT_TRUE(sql_transaction(&count, &m_db, {"select count(*) from t"}, sql_row_callback));
    EXPECT_EQ(count.rows, (rows_t{{"0"}}));  // the insert after the failure never ran
}

TEST(SqlRowCallback, CollectsNamesOnceAndNullsAsEmpty) {
    sql_result_set result;
    char a[] = "a";
    char b[] = "b";
    char one[] = "1";
    char two[] = "2";
    char* names[] = {a, b};
    char* first[] = {one, nullptr};
    char* second[] = {nullptr, two};
    // A return of 0 tells the library to keep stepping.
    EXPECT_EQ(sql_row_callback(&result, 2, first, names), 0);
    EXPECT_EQ(sql_row_callback(&result, 2, second, names), 0);
    // Names are taken from the first row only; the second call adds none.
    EXPECT_EQ(result.column_names, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(result.rows, (rows_t{{"1", ""}, {"", "2"}}));

    // Arrays SQLite never passes null are read as all-null, never dereferenced.
    sql_result_set bare;
    EXPECT_EQ(sql_row_callback(&bare, 2, nullptr, nullptr), 0);
    // A null names array gives one empty name per column, and a null values array gives a row of
    // empty values.
    EXPECT_EQ(bare.column_names, (std::vector<std::string>{"", ""}));
    EXPECT_EQ(bare.rows, (rows_t{{"", ""}}));
    // A null result set is skipped and a negative count appends an empty row; both still return 0.
    EXPECT_EQ(sql_row_callback(nullptr, 2, first, names), 0);
    EXPECT_EQ(sql_row_callback(&bare, -3, first, names), 0);
    EXPECT_EQ(bare.rows.back(), std::vector<std::string>{});
}

TEST(SqlRowCallback, EchoWritesJoinedLinesInsteadOfCollecting) {
    sql_result_set result;
    std::ostringstream out;
    result.echo = &out;
    char a[] = "a";
    char b[] = "b";
    char one[] = "1";
    char two[] = "2";
    char* names[] = {a, b};
    char* first[] = {one, nullptr};
    char* second[] = {nullptr, two};
    EXPECT_EQ(sql_row_callback(&result, 2, first, names), 0);
    EXPECT_EQ(sql_row_callback(&result, 2, second, names), 0);
    // The names line comes first and only once, then each row, with cells joined by " | " and NULL
    // written as nothing.
    EXPECT_EQ(out.str(), "a | b\n1 | \n | 2\n");
    EXPECT_TRUE(result.names_echoed);
    // With echo set, nothing is kept in rows.
    EXPECT_TRUE(result.rows.empty());
}

TEST(ExecCallbacks, PrintAndCollectValues) {
    char one[] = "1";
    char three[] = "3";
    char* values[] = {one, nullptr, three};
    std::ostringstream out;
    // print_values_callback writes each non-null value on its own line and skips the NULL.
    EXPECT_EQ(print_values_callback(&out, 3, values, nullptr), 0);
    EXPECT_EQ(out.str(), "1\n3\n");
    std::vector<std::string> list{"x"};
    EXPECT_EQ(collect_values_callback(&list, 3, values, nullptr), 0);
    // Values are appended after the existing "x", with NULL as empty text.
    EXPECT_EQ(list, (std::vector<std::string>{"x", "1", "", "3"}));
    // Without a values array the count still appends that many empty strings: 4 + 2 = 6.
    EXPECT_EQ(collect_values_callback(&list, 2, nullptr, nullptr), 0);
    EXPECT_EQ(list.size(), 6U);
    // Both callbacks ignore a null context.
    EXPECT_EQ(print_values_callback(nullptr, 3, values, nullptr), 0);
    EXPECT_EQ(collect_values_callback(nullptr, 3, values, nullptr), 0);
}

TEST(SqlResultSet, ResetEmptiesEverything) {
    sql_result_set result;
    std::ostringstream echo;
    int state = 0;
    result.column_types = {1};
    result.column_names = {"a"};
    result.rows = {{"1"}};
    result.rowids = {4};
    result.log << "old";
    result.echo = &echo;
    result.names_echoed = true;
    result.already_exists = true;
    result.user_data = &state;
    // reset also drops the echo and user_data pointers and the names_echoed and already_exists
    // flags, not only the collected data.
    result.reset();
    EXPECT_TRUE(result.column_types.empty());
    EXPECT_TRUE(result.column_names.empty());
    EXPECT_TRUE(result.rows.empty());
    EXPECT_TRUE(result.rowids.empty());
    EXPECT_EQ(result.log.str(), "");
    EXPECT_EQ(result.echo, nullptr);
    EXPECT_FALSE(result.names_echoed);
    EXPECT_FALSE(result.already_exists);
    EXPECT_EQ(result.user_data, nullptr);
}

TEST(DumpResultSet, WritesNamesThenRowsWithHexColumns) {
    sql_result_set result;
    result.column_names = {"id", "raw"};
    result.rows = {{"7", std::string("\x00\xff", 2)}, {"8"}, {"9", "A", "extra"}};
    std::ostringstream plain;
    dump_result_set(result, plain);
    // The names line and a blank line come first. Every cell of a row, whatever the row's length,
    // is followed by " | ", so the one-cell row gives "8 | " and the three-cell row writes its
    // extra cell.
    EXPECT_EQ(plain.str(),
              "id | raw | \n\n7 | " + std::string("\x00\xff", 2) + " | \n8 | \n9 | A | \n");
    // column_type_hex_bytes on the second column writes each byte as two lowercase hex digits and
    // a space; the first column stays plain.
    result.column_types = {0, column_type_hex_bytes};
    std::ostringstream hex;
    dump_result_set(result, hex);
    EXPECT_EQ(hex.str(), "id | raw | \n\n7 | 00 ff  | \n8 | \n9 | 41  | \n");
}

TEST(TableListSql, ReplacesTheStreamText) {
    std::ostringstream sql;
    sql << "old text";
    // The old stream text is replaced, not appended to.
    EXPECT_TRUE(table_list_sql(sql));
    EXPECT_EQ(sql.str(), "select `sql` from sqlite_master where type='table';");
}

}  // namespace

}  // namespace sql_result_set_test
