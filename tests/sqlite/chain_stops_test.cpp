/*
 * Checks how an overflow chain that runs into a page it does not own is read, and how chain_stops
 * reads the freelist. For each chains fixture, the Notification table is walked from its root. Row
 * 300 must come back truncated with only its own Payload bytes, while row 299 and
 * NotificationHandler row 9 read whole. The same leaf is then decoded through
 * decode_page_payloads, which must cut the value at the same byte. The Freelist cases damage an
 * in-memory copy of free_leaf.db and check which pages is_free reports.
 */
#include "sqlite/chain_stops.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "io/uni_fileio.h"
#include "sqlite/db_test_support.h"
#include "sqlite/table_walk.h"

namespace chain_stops_test {

namespace {

// The chains fixtures (tests/data/fixtures_chains.py): platform root pages, 4 KiB pages.
constexpr uint32 ps = 4096;
constexpr uint64 notification_root = 7;
constexpr uint64 handler_root = 2;
constexpr std::size_t payload = 5;  // Notification's Payload, NotificationHandler's blob
// The Payload bytes ahead of the chain plus five overflow pages, each carrying ps - 4 bytes after
// its 4-byte next-page number: 1388 + 5 × 4092 = 21848.
constexpr std::size_t own_kept = 1388 + 5 * (ps - 4);
constexpr uint64 all_bits = ~uint64{0};

// A payload as fixtures_chains.words writes it.
std::string words(const std::string& marker, char letter, std::size_t size) {
    const std::string head =
        "<toast><visual><binding template='ToastGeneric'><text id='1'>" + marker + " ";
    const std::string end = "</text></binding></visual></toast>";
    std::string body;
    for (std::size_t i = 0; i <= size / 7; ++i) {
        char word[32];
        (void)std::snprintf(word, sizeof word, "%c%05zu ", letter, i);
        body += word;
    }
    return head + body.substr(0, size - head.size() - end.size()) + end;
}

const std::string own = words("VELK-CHAIN-OWN-300", 'o', 30005);
const std::string neighbour = words("VELK-CHAIN-NEIGHBOUR-299", 'n', 9000);

// Page n of the file starts at (n - 1) × ps, so the root page number becomes a byte offset; a
// failed read fails the test but still returns the rows gathered.
std::vector<table_record> walk(uni::fileio& file, uint64 root) {
    std::vector<table_record> rows;
    EXPECT_TRUE(read_table_records(rows, file, (root - 1) * ps, ps, 0, all_bits, true, false,
                                   text_encoding::utf8));
    return rows;
}

// The first row with this rowid, or null when the walk did not yield it.
const table_record* row_of(const std::vector<table_record>& rows, int64 rowid) {
    for (const table_record& r : rows) {
        if (r.rowid == rowid) {
            return &r;
        }
    }
    return nullptr;
}

class ChainIntoForeignPage : public ::testing::TestWithParam<const char*> {};

// Order 300's chain runs, after its own fifth page, into a page the freelist or another
// chain holds: its value is its own bytes alone, cut; the owner of the page reads whole.
TEST_P(ChainIntoForeignPage, KeepsOnlyItsOwnBytes) {
    uni::fileio file;
    ASSERT_TRUE(file.open(db_test::fixture(std::string("chains/") + GetParam() + ".db"), false,
                          false, false));
    const std::vector<table_record> rows = walk(file, notification_root);
    const table_record* cut = row_of(rows, 300);
    ASSERT_NE(cut, nullptr);
    EXPECT_TRUE(cut->truncated);
    // Guards the index below, so a short row fails the test instead of reading past the vector.
    ASSERT_GT(cut->values.size(), payload);
    EXPECT_EQ(cut->values[payload], own.substr(0, own_kept));
    const table_record* whole = row_of(rows, 299);
    ASSERT_NE(whole, nullptr);
    EXPECT_FALSE(whole->truncated);
    EXPECT_EQ(whole->values[payload], neighbour);
    const std::vector<table_record> handlers = walk(file, handler_root);
    const table_record* blob = row_of(handlers, 9);
    ASSERT_NE(blob, nullptr);
    EXPECT_FALSE(blob->truncated);
    // 20 + 255 × 35 = 8945 bytes, the blob's full length.
    EXPECT_EQ(blob->values[payload].size(), 20u + 255u * 35u);

    // The page-by-page decode (the dump and summary paths) of row 300's leaf follows the
    // same rule.
    page_descriptor parent;
    interior_record_decoder leaf;
    // Turns the row's byte offset back into its 1-based page number, e.g. offset 24600 / 4096 + 1
    // = page 7.
    leaf.child_page = cut->file_offset / ps + 1;
    (void)parent.children.emplace(all_bits, leaf);
    page_descriptor_map table_rows;
    page_descriptor_map index_rows;
    page_descriptor_map other_rows;
    ASSERT_TRUE(decode_page_payloads(table_rows, index_rows, other_rows, {parent}, file, ps, true,
                                     text_encoding::utf8));
    const leaf_record_decoder* decoded = nullptr;
    for (const auto& [key, entry] : table_rows) {
        for (const auto& [rowid, cell] : entry.cells) {
            decoded = cell.rowid == 300 ? &cell : decoded;
        }
    }
    ASSERT_NE(decoded, nullptr);
    EXPECT_TRUE(decoded->cut);
    const byte_array& bytes = decoded->blob_values.at(static_cast<int32>(payload));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), own.substr(0, own_kept));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ChainIntoForeignPage,
                         ::testing::Values("free_leaf", "free_trunk", "other_table", "other_cell"),
                         [](const auto& param) { return std::string(param.param); });

uint32 be32(const byte_array& image, std::size_t at) {
    return (uint32{image.at(at)} << 24) | (uint32{image.at(at + 1)} << 16) |
           (uint32{image.at(at + 2)} << 8) | uint32{image.at(at + 3)};
}

// The freelist of free_leaf.db: one trunk (Order 301's first overflow page) whose first leaf
// is Order 301's second.
struct freelist_case {
    const char* name;
    int damage;  // 0 none, 1 the trunk names itself next, 2 a leaf count too large for the
                 // page, 3 the first trunk past the file
    bool trunk_free;
    bool leaf_free;
};

class Freelist : public ::testing::TestWithParam<freelist_case> {};

TEST_P(Freelist, TrunksAndLeavesAreFree) {
    const freelist_case& c = GetParam();
    byte_array image = test_pages::read_file(db_test::fixture("chains/free_leaf.db"));
    ASSERT_EQ(image.size() % ps, 0u);
    // Bytes 32 to 35 of the database header name the first freelist trunk. A trunk holds the next
    // trunk at 0, its leaf count at 4 and its leaf page numbers from 8.
    const uint32 trunk = be32(image, 32);
    const std::size_t trunk_at = std::size_t{trunk - 1} * ps;
    ASSERT_GE(be32(image, trunk_at + 4), 1u);
    const uint32 leaf = be32(image, trunk_at + 8);
    // Damage 1 makes the trunk its own successor, 2 sets the leaf count to 4096, far more than a
    // page holds, and 3 points the header at the page just past the file.
    if (c.damage == 1) {
        test_pages::put_be(image, trunk_at, trunk, 4);
    } else if (c.damage == 2) {
        test_pages::put_be(image, trunk_at + 4, ps, 4);
    } else if (c.damage == 3) {
        test_pages::put_be(image, 32, image.size() / ps + 1, 4);
    }
    uni::fileio file;
    ASSERT_TRUE(file.attach_memory(image, false, false));
    chain_stops stops(file, ps);
    EXPECT_EQ(stops.is_free(trunk), c.trunk_free);
    EXPECT_EQ(stops.is_free(leaf), c.leaf_free);
    // Page 0 is no page, 1 holds the header, 2 and 7 are the table roots and the last lies far
    // past the file: none may read as free.
    for (const uint32 live : {0u, 1u, 2u, 7u, 0xFFFFFFFFu}) {
        EXPECT_FALSE(stops.is_free(live)) << live;
    }
}

// A looping trunk still yields its trunk and leaf; an oversized count keeps the trunk but none of
// its leaves; a trunk past the file yields nothing.
const freelist_case freelist_cases[] = {
    {"as_written", 0, true, true},
    {"trunk_loops", 1, true, true},
    {"count_too_large", 2, true, false},
    {"trunk_past_end", 3, false, false},
};
INSTANTIATE_TEST_SUITE_P(Cases, Freelist, ::testing::ValuesIn(freelist_cases),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace

}  // namespace chain_stops_test
