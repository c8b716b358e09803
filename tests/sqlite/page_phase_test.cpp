// A chunk cut from an image at a sector boundary holds pages that begin some bytes in: the
// reader must find that offset from the page headers, and must not move its reads for a
// stray run of bytes that only looks like a header.

#include "sqlite/page_phase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sqlite/page_builder.h"

namespace page_phase_test {

namespace {

using test_pages::page_builder;

constexpr uint32 page_size = 4096;

// A table leaf with a few records, as a chunk of a notification table holds them.
byte_array leaf_page(uint8 type = 0x0D) {
    page_builder page(page_size, type);
    for (uint64 rowid = 1; rowid <= 5; ++rowid) {
        const byte_array rec = test_pages::record({1, 13 + 2 * 20}, [] {
            byte_array content{7};
            const byte_array text = test_pages::text_bytes("twenty bytes of text");
            content.insert(content.end(), text.begin(), text.end());
            return content;
        }());
        page.add_cell(test_pages::table_leaf_cell(rowid, rec));
    }
    return page.finish();
}

// lead zero bytes, then `pages` copies of a page, then tail zero bytes.
byte_array chunk_of(std::size_t lead, const byte_array& page, std::size_t pages,
                    std::size_t tail = 0) {
    byte_array out(lead, 0);
    for (std::size_t i = 0; i < pages; ++i) {
        out.insert(out.end(), page.begin(), page.end());
    }
    out.resize(out.size() + tail, 0);
    return out;
}

struct phase_case {
    const char* name;
    byte_array chunk;
    bool pages;
    uint32 phase;
};

const phase_case phase_cases[] = {
    {"aligned", chunk_of(0, leaf_page(), 4), true, 0},
    {"lead_512", chunk_of(512, leaf_page(), 4), true, 512},
    {"lead_1024", chunk_of(1024, leaf_page(), 4), true, 1024},
    {"lead_3584", chunk_of(3584, leaf_page(), 4), true, 3584},
    {"odd_lead", chunk_of(1001, leaf_page(), 4), true, 1001},
    {"interior_pages_count_too", chunk_of(2048, leaf_page(0x05), 3), true, 2048},
    // One page is all a short chunk can hold: its header alone says where it begins.
    {"one_page_at_a_lead", chunk_of(512, leaf_page(), 1), true, 512},
    // Room for several pages and a single header: as likely chance bytes; reads stay at 0.
    {"lone_header_in_room_for_more", chunk_of(512, leaf_page(), 1, 3 * page_size), false, 0},
    {"no_header_at_all", byte_array(4 * page_size, 0x41), false, 0},
    {"empty", {}, false, 0},
};

class ChunkPagePhase : public ::testing::TestWithParam<phase_case> {};

TEST_P(ChunkPagePhase, FindsWherePagesBegin) {
    const phase_case& c = GetParam();
    uint32 phase = 99;
    EXPECT_EQ(chunk_page_phase(kq::byte_reader(c.chunk), page_size, phase), c.pages);
    EXPECT_EQ(phase, c.phase);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChunkPagePhase, ::testing::ValuesIn(phase_cases),
                         [](const auto& p) { return std::string(p.param.name); });

// Header fields that no page in use has rule a position out.
struct start_case {
    const char* name;
    std::size_t at;
    uint64 value;
    std::size_t width;
    bool page;
};

const start_case start_cases[] = {
    {"intact", 0, 0x0D, 1, true},
    {"not_a_page_type", 0, 0x0C, 1, false},
    {"no_cells", 3, 0, 2, false},
    {"content_over_the_pointers", 5, 10, 2, false},
    {"content_past_the_page", 5, page_size, 2, false},
    {"freeblock_before_the_content", 1, 20, 2, false},
    {"too_many_fragmented_bytes", 7, 61, 1, false},
    {"pointer_below_the_content", 8, 100, 2, false},
    {"pointer_past_the_page", 8, page_size, 2, false},
};

class LooksLikePageStart : public ::testing::TestWithParam<start_case> {};

TEST_P(LooksLikePageStart, TakesOnlyHeadersOfPagesInUse) {
    const start_case& c = GetParam();
    byte_array page = leaf_page();
    test_pages::put_be(page, c.at, c.value, c.width);
    EXPECT_EQ(looks_like_page_start(kq::byte_reader(page), 0, page_size), c.page);
}

INSTANTIATE_TEST_SUITE_P(Cases, LooksLikePageStart, ::testing::ValuesIn(start_cases),
                         [](const auto& p) { return std::string(p.param.name); });

// A table leaf of `size` bytes holding `count` cells, each a record of one text of
// text_length bytes, placed from the page's end down as SQLite places them.
byte_array leaf_of(uint32 size, std::size_t count, std::size_t text_length) {
    page_builder page(size, 0x0D);
    for (uint64 rowid = 1; rowid <= count; ++rowid) {
        const byte_array rec = test_pages::record(
            {13 + 2 * text_length}, test_pages::text_bytes(std::string(text_length, 'x')));
        (void)page.add_cell(test_pages::table_leaf_cell(rowid, rec));
    }
    return page.finish();
}

// A table interior page of 512 bytes with two children.
byte_array interior_page() {
    page_builder page(512, 0x05);
    (void)page.add_cell(test_pages::interior_table_cell(2, 10));
    (void)page.add_cell(test_pages::interior_table_cell(3, 20));
    page.set_right_child(4);
    return page.finish();
}

// A 4096-byte leaf of two cells of 1500-byte texts whose upper cell was deleted: a freeblock
// where it lay, up to the page's end.
byte_array leaf_with_freed_top_cell() {
    page_builder page(4096, 0x0D);
    const byte_array rec =
        test_pages::record({13 + 2 * 1500}, test_pages::text_bytes(std::string(1500, 'x')));
    const byte_array cell = test_pages::table_leaf_cell(1, rec);
    const uint16 top = page.add_cell(cell);
    const uint16 lower = page.add_cell(test_pages::table_leaf_cell(2, rec));
    byte_array out = page.finish();
    test_pages::put_be(out, 1, top, 2);    // first freeblock
    test_pages::put_be(out, 3, 1, 2);      // one cell left
    test_pages::put_be(out, 8, lower, 2);  // its pointer
    test_pages::put_be(out, top, 0, 2);    // the freeblock: no next one, the cell's size
    test_pages::put_be(out, top + 2, cell.size(), 2);
    return out;
}

byte_array cut(byte_array bytes, std::size_t length) {
    bytes.resize(length);
    return bytes;
}

// The smallest page a header fits: a run's page size is told from it.
struct floor_case {
    const char* name;
    byte_array page;
    uint32 floor;
};

const floor_case floor_cases[] = {
    {"page_of_512", leaf_of(512, 2, 100), 512},
    {"page_of_1024", leaf_of(1024, 3, 200), 1024},
    {"page_of_4096", leaf_page(), 4096},
    // One long cell: its pointer lies in the first half of the page.
    {"long_cell_in_4096", leaf_of(4096, 1, 3000), 2048},
    {"longer_than_the_reads", leaf_of(8192, 2, 100), 0},
    {"no_header", byte_array(4096, 0x41), 0},
};

class PageSizeFloor : public ::testing::TestWithParam<floor_case> {};

TEST_P(PageSizeFloor, SmallestPageTheHeaderFits) {
    const floor_case& c = GetParam();
    EXPECT_EQ(page_size_floor(kq::byte_reader(c.page), 0, page_size), c.floor);
}

INSTANTIATE_TEST_SUITE_P(Cases, PageSizeFloor, ::testing::ValuesIn(floor_cases),
                         [](const auto& p) { return std::string(p.param.name); });

// A lone header moves the reads only when its cells hold records: chance bytes that pass
// the header's checks do not.
struct leaf_case {
    const char* name;
    byte_array page;
    uint32 page_size;
    bool leaf;
};

const leaf_case leaf_cases[] = {
    {"leaf_with_records", leaf_of(512, 2, 100), 512, true},
    {"payload_size_one_short",
     [] {
         byte_array page = leaf_of(512, 2, 100);
         const std::size_t upper = std::size_t{page[8]} << 8 | page[9];  // first pointer
         --page[upper];  // its one-byte payload size
         return page;
     }(),
     512, false},
    {"interior_page", interior_page(), 512, false},
    // The bytes end before any cell (the lower at 302): nothing shows it is a page.
    {"no_cell_held", cut(leaf_of(512, 2, 100), 300), 512, false},
    // The bytes end inside the upper cell (at 407, 105 bytes): the lower one shows it.
    {"one_cell_held", cut(leaf_of(512, 2, 100), 408), 512, true},
};

class LooksLikeTableLeaf : public ::testing::TestWithParam<leaf_case> {};

TEST_P(LooksLikeTableLeaf, CellsHoldRecords) {
    const leaf_case& c = GetParam();
    EXPECT_EQ(looks_like_table_leaf(kq::byte_reader(c.page), 0, c.page_size), c.leaf);
}

INSTANTIATE_TEST_SUITE_P(Cases, LooksLikeTableLeaf, ::testing::ValuesIn(leaf_cases),
                         [](const auto& p) { return std::string(p.param.name); });

// How far a leaf's cells reach when its page is taken to be page_size bytes: a page of that
// size reaches its end, a shorter one stops at its own.
struct content_case {
    const char* name;
    byte_array page;
    uint32 page_size;
    uint64 end;
};

const content_case content_cases[] = {
    {"short_page_on_its_own_size", leaf_of(512, 2, 100), 512, 512},
    {"short_page_on_a_longer_size", leaf_of(512, 2, 100), 4096, 512},
    {"long_cell_reaches_the_end", leaf_of(4096, 1, 3000), 4096, 4096},
    {"freed_top_cell_reaches_the_end", leaf_with_freed_top_cell(), 4096, 4096},
    {"not_a_table_leaf", interior_page(), 4096, 0},
};

class TableLeafContentEnd : public ::testing::TestWithParam<content_case> {};

TEST_P(TableLeafContentEnd, ReachOfTheCells) {
    const content_case& c = GetParam();
    EXPECT_EQ(table_leaf_content_end(kq::byte_reader(c.page), 0, c.page_size), c.end);
}

INSTANTIATE_TEST_SUITE_P(Cases, TableLeafContentEnd, ::testing::ValuesIn(content_cases),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace

}  // namespace page_phase_test
