// The page-size field as evidence: why it does not hold for its file, and the page size a log
// that commits page 1 gives a database in WAL mode whose field does not hold.

#include "sqlite/page_size_field.h"

#include <gtest/gtest.h>

#include <string>

#include "io/uni_fileio.h"
#include "sqlite/db_file.h"
#include "sqlite/db_test_support.h"
#include "sqlite/page_builder.h"

namespace page_size_field_test {

namespace {

using test_pages::put_be;

constexpr uint32 page_size = 4096;

// Page 1 of a database of two 4096-byte pages in WAL mode: a schema leaf whose one cell lies
// at the page's end (past 1024 bytes), the page count 2 trusted (its change counter matches).
byte_array page_one(uint32 stored_page_size, uint8 version) {
    test_pages::page_builder one(page_size, 13, true);
    (void)one.add_cell(byte_array(40, 0x41));
    byte_array page = one.finish();
    put_be(page, 16, stored_page_size, 2);
    page[18] = version;
    page[19] = version;
    put_be(page, 24, 1, 4);  // change counter
    put_be(page, 28, 2, 4);  // pages
    put_be(page, 92, 1, 4);  // version-valid-for
    return page;
}

struct field_case {
    const char* name;
    uint32 field;       // the main file's page-size field
    uint8 version;      // read/write versions of the main file: 2 WAL mode, 1 rollback
    int log;            // 0 none, 1 frames of page 1 and 2, 2 of page 2 alone, 3 page 1 naming 8192
    page_size_field_fault fault;
    uint32 from_log;    // log_page_size_over_damaged_field
};

const field_case field_cases[] = {
    {"FieldWhole", 4096, 2, 1, page_size_field_fault::none, 0},
    {"FieldZero", 0, 2, 1, page_size_field_fault::no_page_size, 4096},
    {"Field1000", 1000, 2, 1, page_size_field_fault::no_page_size, 4096},
    {"Field1024", 1024, 2, 1, page_size_field_fault::page_1_overflows, 4096},
    {"Field8192", 8192, 2, 1, page_size_field_fault::count_past_end, 4096},
    {"FieldZeroNoLog", 0, 2, 0, page_size_field_fault::no_page_size, 0},
    {"FieldZeroLogWithoutPage1", 0, 2, 2, page_size_field_fault::no_page_size, 0},
    {"FieldZeroLogPage1OfOtherSize", 0, 2, 3, page_size_field_fault::no_page_size, 0},
    // A log beside a file in rollback mode proves nothing of the file's page size.
    {"FieldZeroRollbackMode", 0, 1, 1, page_size_field_fault::no_page_size, 0},
};

void PrintTo(const field_case& c, std::ostream* os) { *os << c.name; }

class PageSizeField : public ::testing::TestWithParam<field_case> {};

TEST_P(PageSizeField, FaultAndTheLogsPageSize) {
    const field_case& c = GetParam();
    velk_test::temp_dir dir;
    const std::string path = dir.file("test.db");
    byte_array db = page_one(c.field, c.version);
    db.resize(2 * page_size, 0);
    db_test::write_bytes(path, db);
    if (c.log != 0) {
        db_test::wal_builder log(page_size);
        if (c.log != 2) {
            (void)log.frame(1, 0, page_one(c.log == 3 ? 8192 : page_size, 2));
        }
        (void)log.frame(2, 2, {}, 0);
        db_test::write_bytes(path + "-wal", log.bytes());
    }
    uni::fileio main;
    ASSERT_TRUE(main.open(path, false, false, false));
    sqlite_db_header header;
    std::copy_n(db.begin(), header.bytes.size(), header.bytes.begin());
    EXPECT_EQ(page_size_field_fault_of(main, header), c.fault);
    EXPECT_EQ(log_page_size_over_damaged_field(main, header, path), c.from_log);

    // open_db_file reads such a file at the log's size: its header and page 1 give it.
    uni::fileio opened;
    sqlite_db_header read;
    const bool opens = open_db_file(opened, read, path);
    EXPECT_EQ(opens, c.from_log != 0 || is_valid_page_size(c.field));
    if (c.from_log != 0) {
        EXPECT_EQ(read.page_size(), c.from_log);
        byte_array field;
        ASSERT_TRUE(opened.read_at(field, 2, 16));
        EXPECT_EQ(field, (byte_array{0x10, 0x00}));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PageSizeField, ::testing::ValuesIn(field_cases),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace

}  // namespace page_size_field_test
