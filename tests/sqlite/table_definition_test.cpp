/*
 * Tests how table_definition reads CREATE TABLE text. Single column entries are checked for name,
 * type mask, constraints and default. Whole statements are checked for the table name, WITHOUT
 * ROWID, table constraints, repeated and dropped entries, and the column-name signature. Failures
 * are checked through read_create_sql's reason codes, and large hostile inputs through a time
 * bound. The column counting, name writing, copying and clearing helpers are also covered, along
 * with the table texts of a real database read through the SQLite library. load_create_sql and
 * parse_create_sql give a bool, and read_create_sql gives the fault code behind it.
 */
#include "sqlite/table_definition.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "io/io_test_support.h"
#include "real_data.h"

namespace table_definition_test {

namespace {

// ---- Single declarations -------------------------------------------------------------

struct declaration_case {
    // Becomes the test's name suffix through the lambda passed to INSTANTIATE_TEST_SUITE_P.
    const char* name;
    const char* declaration;  // the one entry of the column list
    const char* column;
    // One col_type_* value, compared with the whole m_type_mask.
    uint32 type;
    // The col_* flags OR-ed together, or 0 when the entry sets none.
    uint32 constraints;
    // The default as stored: quotes gone and lower-cased ('FALSE' gives "false"), and "" when
    // there is none or DEFAULT ends the entry.
    const char* default_value;
};

// The type can come from the column's own name ("date", "payload_int"). Square brackets are
// removed but backquotes stay. An entry starting with CONSTRAINT or CHECK is read as a column
// named by its first word.
const declaration_case declaration_cases[] = {
    {"IntegerPrimaryKeyAutoincrement", "id INTEGER PRIMARY KEY AUTOINCREMENT", "id",
     col_type_integer, col_primary_key | col_autoincrement, ""},
    // "not null" is erased before "default" is read: the default keeps the blank before NOT.
    {"DefaultBeforeNotNull", "flags INT DEFAULT 0 NOT NULL", "flags", col_type_integer,
     col_not_null | col_has_default, "0 "},
    // The default value is erased before the type words are searched.
    {"DefaultValueIsNoTypeWord", "x INTEGER DEFAULT 'text'", "x", col_type_integer,
     col_has_default, "text"},
    {"DefaultEndsTheEntry", "flag DEFAULT", "flag", col_type_text, col_has_default, ""},
    {"DefaultCurrentTimestamp", "ts DEFAULT CURRENT_TIMESTAMP", "ts", col_type_text,
     col_has_default, "current_timestamp"},
    {"BracketedName", "[id] text", "id", col_type_text, 0, ""},
    {"BracketedNameWithBlank", "[Arrival Time] INT64", "Arrival Time", col_type_integer, 0, ""},
    {"QuotesKept", "`quoted` text", "`quoted`", col_type_text, 0, ""},
    {"LoneDateSearchesItsName", "date", "date", col_type_numeric, 0, ""},
    {"LonePayloadInt", "payload_int", "payload_int", col_type_integer, 0, ""},
    {"BigintIsInteger", "n bigint", "n", col_type_integer, 0, ""},
    {"DatetimeIsNumeric", "t DATETIME", "t", col_type_numeric, 0, ""},
    {"VarcharSizeRemoved", "s varchar(255)", "s", col_type_text, 0, ""},
    {"DecimalWithComma", "d DECIMAL(10,2)", "d", col_type_numeric, 0, ""},
    {"GuidIsBlob", "g GUID", "g", col_type_blob, 0, ""},
    {"DoubleIsReal", "r DOUBLE", "r", col_type_real, 0, ""},
    {"BooleanDefaultFalse", "[ExpiresOnReboot] BOOLEAN DEFAULT 'FALSE'", "ExpiresOnReboot",
     col_type_numeric, col_has_default, "false"},
    {"ConstraintBecomesColumn", "CONSTRAINT pk PRIMARY KEY (a)", "CONSTRAINT", col_type_text,
     col_primary_key, ""},
    {"CheckBecomesColumn", "CHECK (x > 0)", "CHECK", col_type_text, 0, ""},
};

class ParseDeclaration : public ::testing::TestWithParam<declaration_case> {};

// Each case is wrapped as the only entry of "CREATE TABLE t (...)". The final true is the flag
// that lets GUID map to blob.
TEST_P(ParseDeclaration, GivesNameTypeConstraintsAndDefault) {
    const declaration_case& c = GetParam();
    table_definition def;
    ASSERT_TRUE(def.load_create_sql(std::string("CREATE TABLE t (") + c.declaration + ")", true));
    // A case that splits or drops its entry fails here before any field is compared.
    ASSERT_EQ(def.m_columns.size(), 1u);
    const column_definition& col = def.m_columns[0];
    EXPECT_EQ(col.m_name, c.column);
    EXPECT_EQ(col.m_type_mask, c.type);
    EXPECT_EQ(col.m_constraints, c.constraints);
    EXPECT_EQ(col.m_default, c.default_value);
}

INSTANTIATE_TEST_SUITE_P(Cases, ParseDeclaration, ::testing::ValuesIn(declaration_cases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(ParseCreateSql, GuidAsTextWhenAsked) {
    table_definition def;
    int end = 0;
    // Arguments are the out offset, the text, the start offset and the GUID flag. With false, GUID
    // falls back to text.
    ASSERT_TRUE(def.parse_create_sql(end, "create table t (g guid)", 0, false));
    EXPECT_EQ(def.m_columns[0].m_type_mask, col_type_text);
}

// ---- Whole tables ----------------------------------------------------------------------

std::vector<std::string> names_of(const table_definition& def) {
    // Names in column order, so whole lists can be compared in one expectation.
    std::vector<std::string> names;
    for (const column_definition& col : def.m_columns) {
        names.push_back(col.m_name);
    }
    return names;
}

TEST(ParseCreateSql, TableNameInAnyCaseWithBracketsAndQuotesRemoved) {
    table_definition def;
    int end = 0;
    // end is the offset just past the keyword: 2 leading blanks plus 12 for "Create Table" gives
    // 14.
    ASSERT_TRUE(def.parse_create_sql(end, "  Create Table [My Table] (a int)", 0, true));
    EXPECT_EQ(def.m_name, "My Table");
    EXPECT_EQ(end, 14);
    // Reusing def shows a second load replaces the first. A newline may stand before "(", and
    // WITHOUT ROWID after ")" sets the flag.
    ASSERT_TRUE(def.load_create_sql("CREATE TABLE \"Quoted\"\n(a int) WITHOUT ROWID", true));
    EXPECT_EQ(def.m_name, "Quoted");
    EXPECT_EQ(def.m_without_rowid, 1);
}

TEST(ParseCreateSql, TableConstraintsAndRepeatedNames) {
    table_definition def;
    ASSERT_TRUE(def.load_create_sql(
        "CREATE TABLE t (a INT, b TEXT, PRIMARY KEY (a, b), FOREIGN KEY (b) REFERENCES u(x), "
        "UNIQUE (a), a, c, c)",
        true));
    // The untyped a repeats a typed column and goes; the two untyped c both stay as text.
    EXPECT_EQ(names_of(def), (std::vector<std::string>{"a", "b", "c", "c"}));
    // Index 2 is the first of the two untyped c columns.
    EXPECT_EQ(def.m_columns[2].m_type_mask, col_type_text);
    // m_text keeps the entry as written, without the separating comma or blank.
    EXPECT_EQ(def.m_columns[0].m_text, "a INT");
}

TEST(ParseCreateSql, UnclosedGroupAndEmptyEntriesAreDropped) {
    table_definition def;
    // The "(" before c never closes, so c's name keeps it and the entry goes.
    ASSERT_TRUE(def.load_create_sql("CREATE TABLE t (a int, , (c, d text)", true));
    // The empty entry between two commas yields no column.
    EXPECT_EQ(names_of(def), (std::vector<std::string>{"a", "d"}));
}

TEST(ParseCreateSql, NestedGroupLosesOnlyItsFirstPair) {
    table_definition def;
    ASSERT_TRUE(def.load_create_sql("CREATE TABLE t (x (a(b)c) text, y blob)", true));
    ASSERT_EQ(def.m_columns.size(), 2u);
    // The cut runs from the first "(" to the first ")", so the inner "(b)" ends it and "c)" is
    // left in the text.
    EXPECT_EQ(def.m_columns[0].m_text, "x c) text");
    EXPECT_EQ(def.m_columns[0].m_type_mask, col_type_text);
}

TEST(ParseCreateSql, SignatureOverLowerCasedNames) {
    table_definition def;
    ASSERT_TRUE(def.load_create_sql("CREATE TABLE t (Id INTEGER, [PayLoad] BLOB)", true));
    // MD5 of the 13 characters "sz;id;payload", in the GUID text form.
    EXPECT_EQ(def.m_schema_signature, "46b01b26-de57-69b0-2007-8dbefbdb2519");
    // The digest and the signature text stay in step through guid_to_string.
    EXPECT_EQ(guid_to_string(def.m_schema_digest), def.m_schema_signature);
    // The table's name takes no part in it.
    table_definition other;
    ASSERT_TRUE(other.load_create_sql("create table renamed (id int, payload text)", true));
    // Different types and a different table name leave the signature unchanged, since only
    // lower-cased names feed it.
    EXPECT_EQ(other.m_schema_signature, def.m_schema_signature);
}

TEST(ParseCreateSql, NoNamedColumnGivesNoSignature) {
    table_definition def;
    // "[]" gives an empty name. Both columns are kept, but with no name there is nothing to hash.
    ASSERT_TRUE(def.load_create_sql("CREATE TABLE t ([] text, [] int)", true));
    EXPECT_EQ(def.m_columns.size(), 2u);
    EXPECT_TRUE(def.m_schema_signature.empty());
    EXPECT_TRUE(guid_is_null(def.m_schema_digest));
}

// keyword_end is where read_create_sql leaves end: 0 when "create table" is not found, 12 just
// past it at offset 0. columns_left is the column count after the failure.
struct failure_case {
    const char* name;
    const char* sql;
    create_sql_fault fault;
    int keyword_end;
    std::size_t columns_left;
};

const failure_case failure_cases[] = {
    {"Empty", "", create_sql_fault::empty_text, 0, 0},
    {"NoKeyword", "select 1", create_sql_fault::no_create_table, 0, 0},
    {"CreateIndex", "CREATE INDEX i ON t (a)", create_sql_fault::no_create_table, 0, 0},
    {"NoOpenParen", "CREATE TABLE t", create_sql_fault::no_open_paren, 0, 0},
    {"NoCloseParen", "CREATE TABLE t (a int", create_sql_fault::no_column_list, 12, 0},
    {"EmptyList", "CREATE TABLE t ()", create_sql_fault::no_column_list, 12, 0},
    {"CloseBeforeOpen", "CREATE TABLE t ) a (", create_sql_fault::no_column_list, 12, 0},
    // The columns read before the bad entry stay, the bad entry included.
    {"BracketWithoutOpen", "CREATE TABLE t (a int, id] text, b int)",
     create_sql_fault::unmatched_bracket, 12, 2},
    {"BracketBeforeOpen", "CREATE TABLE t (x] [y)", create_sql_fault::unmatched_bracket, 12, 1},
    {"OnlyConstraints", "CREATE TABLE t (PRIMARY KEY (a), UNIQUE (b))",
     create_sql_fault::no_columns, 12, 0},
};

class ParseCreateSqlFailure : public ::testing::TestWithParam<failure_case> {};

TEST_P(ParseCreateSqlFailure, GivesFalseWithItsReason) {
    const failure_case& c = GetParam();
    table_definition def;
    // Loading a table first shows that a failed read throws away the earlier columns and
    // signature. Even empty text leaves 0 columns.
    ASSERT_TRUE(def.load_create_sql("CREATE TABLE earlier (old1 int, old2 int)", true));
    // Starting from -1 proves end is written on every failure, also with 0.
    int end = -1;
    EXPECT_EQ(def.read_create_sql(end, c.sql, 0, true), c.fault);
    EXPECT_EQ(end, c.keyword_end);
    EXPECT_EQ(def.m_columns.size(), c.columns_left);
    EXPECT_TRUE(def.m_schema_signature.empty());
    // parse_create_sql reports the same failures as false.
    EXPECT_FALSE(def.parse_create_sql(end, c.sql, 0, true));
}

INSTANTIATE_TEST_SUITE_P(Cases, ParseCreateSqlFailure, ::testing::ValuesIn(failure_cases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(ParseCreateSql, CreateIndexIsMarkedAndStartIsHonoured) {
    table_definition def;
    EXPECT_FALSE(def.load_create_sql("CREATE UNIQUE INDEX i ON t (a)", true));
    EXPECT_EQ(def.m_is_create_index, 0);  // "create index " is not in "create unique index"
    EXPECT_FALSE(def.load_create_sql("create index i on t (a)", true));
    EXPECT_EQ(def.m_is_create_index, 1);
    int end = 0;
    // Starting at offset 1 leaves "REATE TABLE …", which holds no keyword. A negative start is
    // refused as well.
    EXPECT_FALSE(def.parse_create_sql(end, "CREATE TABLE t (a int)", 1, true));
    EXPECT_FALSE(def.parse_create_sql(end, "CREATE TABLE t (a int)", -1, true));
}

TEST(ParseCreateSql, HostileTextsEndInLinearTime) {
    // 100,000 groups in 1 MiB: cutting them one at a time and searching again from the start
    // would move about 50 GB of text.
    std::string sql = "CREATE TABLE t (a int";
    // Each "(x,y,z)" is a closed group inside a's entry, so all of them stay in a and only a and b
    // come out.
    for (int i = 0; i < 100000; ++i) {
        sql += "(x,y,z)";
    }
    sql += ", b text)";
    table_definition def;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(def.load_create_sql(sql, true));
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start);
    EXPECT_EQ(names_of(def), (std::vector<std::string>{"a", "b"}));
    // A generous bound that only a walk far slower than linear would cross.
    EXPECT_LT(seconds.count(), 20.0);

    // 100,000 untyped entries and 100,000 openings that never close.
    std::string many = "CREATE TABLE t (";
    for (int i = 0; i < 100000; ++i) {
        // Each "(cN," opens a group that never closes, so per the unclosed-group rule every cN
        // entry is dropped.
        many += "(c" + std::to_string(i) + ",";
    }
    many += "z)";
    ASSERT_TRUE(def.load_create_sql(many, true));
    EXPECT_EQ(def.m_columns.size(), 1u);  // only z
}

// ---- Column counts and names ---------------------------------------------------------

TEST(TableDefinition, MinColumnCountSkipsColumnsThatMayBeAbsent) {
    table_definition def;
    ASSERT_TRUE(def.load_create_sql(
        "CREATE TABLE t (a int, b int DEFAULT 0, c int DEFAULT 1, d text DEFAULT 'x', "
        "e int DEFAULT 0 NOT NULL, f int)",
        true));
    // d's default "x" and e's "0 " (the blank before NOT stays) both count as absent.
    EXPECT_EQ(def.min_column_count(), 4);
    // With no default, m_may_be_absent alone decides, so f stops counting.
    def.m_columns[5].m_may_be_absent = 1;  // no default: the flag decides
    def.m_columns[1].m_may_be_absent = 1;  // "0": the flag is not read
    // Only a, b and c count now.
    EXPECT_EQ(def.min_column_count(), 3);
}

TEST(TableDefinition, WriteColumnNames) {
    table_definition def;
    std::ostringstream out;
    // A definition with no columns writes nothing.
    def.write_column_names(out, 2);
    EXPECT_EQ(out.str(), "");

    ASSERT_TRUE(def.load_create_sql("CREATE TABLE t (Id int, HandlerId int, Payload blob)", true));
    def.write_column_names(out, 2);
    // Each name is lower-cased, cut to the given width, and joined by '-'.
    EXPECT_EQ(out.str(), "id-ha-pa");

    ASSERT_TRUE(def.load_create_sql("CREATE TABLE t (Id int, H int, c int, d int, e int)", true));
    // Bits 0 to 2 select Id, H and c. Bit 60 lies past the five columns and selects none.
    def.m_column_mask = 0x1000000000000007ULL;  // bit 60 is no column: three selected
    out.str("");
    def.write_column_names(out, 3);
    EXPECT_EQ(out.str(), "id-h-c");

    // Names as written when the first column has no name.
    ASSERT_TRUE(def.load_create_sql("CREATE TABLE t ([] int, Xy int)", true));
    out.str("");
    // Width 1 turns "Xy" into "X", written after the empty first name.
    def.write_column_names(out, 1);
    EXPECT_EQ(out.str(), "-X");
}

TEST(TableDefinition, CopiesAreDeepAndClearResetsEverything) {
    table_definition def;
    ASSERT_TRUE(def.load_create_sql("CREATE TABLE t (a int)", true));
    // A map entry and a spare value are set so the copy can be checked to carry them.
    def.m_column_map[1] = 0;
    def.m_columns[0].m_spare = 7;
    table_definition copy = def;
    // Clearing the original after the copy shows that the copy holds its own columns and map.
    def.clear();
    EXPECT_TRUE(def.m_columns.empty());
    EXPECT_TRUE(def.m_column_map.empty());
    EXPECT_TRUE(def.m_name.empty());
    ASSERT_EQ(copy.m_columns.size(), 1u);
    EXPECT_EQ(copy.m_columns[0].m_spare, 7u);
    EXPECT_EQ(copy.m_column_map.size(), 1u);
    // column_definition::clear resets the spare value and the name too.
    copy.m_columns[0].clear();
    EXPECT_EQ(copy.m_columns[0].m_spare, 0u);
    EXPECT_TRUE(copy.m_columns[0].m_name.empty());
}

// ---- The real push-notification schema ------------------------------------------------

std::map<std::string, std::string> real_create_texts() {
    std::map<std::string, std::string> texts;
    const std::string real = std::string(VELK_REAL_DATA_DIR) + "/wpndatabase.db";
    // With no real file the map is empty, and the caller's ASSERT_FALSE(texts.empty()) fails the
    // test.
    if (!std::filesystem::exists(real)) {
        return texts;
    }
    // A copy, so that the library never writes beside the shared file.
    const velk_test::temp_dir dir;
    const std::string copy = dir.file("wpndatabase.db");
    // copy_file throws if the copy already exists, so the fresh temporary directory matters here.
    std::filesystem::copy_file(real, copy);
    sqlite3* db = nullptr;
    // Opened read-only. If opening fails, the map stays empty.
    if (sqlite3_open_v2(copy.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT name, sql FROM sqlite_master WHERE type = 'table'",
                               -1, &st, nullptr) == SQLITE_OK) {
            // Maps each table's name to its CREATE text, one sqlite_master row at a time.
            while (sqlite3_step(st) == SQLITE_ROW) {
                texts[reinterpret_cast<const char*>(sqlite3_column_text(st, 0))] =
                    reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
            }
        }
        // sqlite3_finalize accepts a null statement, so this runs whether or not prepare
        // succeeded.
        sqlite3_finalize(st);
    }
    // sqlite3_close accepts a null handle, and after a failed open it still frees the handle
    // SQLite gave back.
    sqlite3_close(db);
    return texts;
}

TEST(RealSchema, PushNotificationTables) {
    // Skips the test when the real database file is absent.
    VELK_NEED_REAL_DATA(std::string(VELK_REAL_DATA_DIR) + "/wpndatabase.db");
    const std::map<std::string, std::string> texts = real_create_texts();
    ASSERT_FALSE(texts.empty());
    table_definition n;
    ASSERT_TRUE(n.load_create_sql(texts.at("Notification"), true));
    EXPECT_EQ(n.m_name, "Notification");
    EXPECT_EQ(names_of(n),
              (std::vector<std::string>{"Order", "Id", "HandlerId", "ActivityId", "Type",
                                        "Payload", "Tag", "Group", "ExpiryTime", "ArrivalTime",
                                        "DataVersion", "PayloadType", "BootId",
                                        "ExpiresOnReboot"}));
    EXPECT_EQ(n.m_columns[0].m_type_mask, col_type_integer);
    // "Order" carries both NOT NULL and PRIMARY KEY.
    EXPECT_EQ(n.m_columns[0].m_constraints, col_not_null | col_primary_key);
    EXPECT_EQ(n.m_columns[3].m_type_mask, col_type_blob);
    // DataVersion's default, stored without a trailing blank.
    EXPECT_EQ(n.m_columns[10].m_default, "0");
    EXPECT_EQ(n.m_columns[13].m_type_mask, col_type_numeric);
    EXPECT_EQ(n.m_columns[13].m_constraints, col_has_default);
    EXPECT_EQ(n.m_columns[13].m_default, "false");
    // The signature of all fourteen names in order.
    EXPECT_EQ(n.m_schema_signature, "ab2589b5-f387-294b-3684-836c5cf06655");

    struct expected {
        const char* table;
        std::size_t columns;
        const char* signature;
    };
    // The other tables are checked only for name, column count and signature.
    for (const expected& e : {expected{"NotificationHandler", 10,
                                       "06a9930a-5220-fdc9-5d00-e9865a944f65"},
                              expected{"WNSPushChannel", 6, "8798e78e-f00e-65a6-5246-57ce4e46e0dc"},
                              expected{"HandlerSettings", 3,
                                       "291e5003-6501-3add-1f31-56c5a1d5a5b7"}}) {
        table_definition def;
        ASSERT_TRUE(def.load_create_sql(texts.at(e.table), true)) << e.table;
        EXPECT_EQ(def.m_name, e.table);
        EXPECT_EQ(def.m_columns.size(), e.columns) << e.table;
        EXPECT_EQ(def.m_schema_signature, e.signature) << e.table;
    }
}

}  // namespace

namespace {

TEST(TableDefinitionMask, CountsOnlyTheLowSixtyBits) {
    table_definition definition;
    // A fresh definition has no mask bits set.
    EXPECT_EQ(definition.mask_column_count(), 0);
    definition.m_column_mask = 0x5;
    // 0x5 sets bits 0 and 2, two columns.
    EXPECT_EQ(definition.mask_column_count(), 2);
    // The top four bits carry flags, not columns.
    definition.m_column_mask = 0xF000000000000001ULL;
    // Of the five set bits, only bit 0 lies in the low sixty.
    EXPECT_EQ(definition.mask_column_count(), 1);
}

}  // namespace

}  // namespace table_definition_test
