// A carved record is reported at its cell whichever way it was found: the payload length and
// rowid before its header are taken only when they read as the record's own, and a cell whose
// first bytes a freeblock header took is placed where that header starts.

#include "sqlite/carved_cell_start.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace carved_cell_start_test {

namespace {

struct cell_case {
    const char* name;
    byte_array chunk;
    std::size_t p;  // the first serial type
    uint8 lost_types;
    bool corrected;
    std::size_t expected;
    uint32 page_size = 0;  // 0: not known
};

// Mostly a record of header size 3 (0x0f: a one-byte text, 0x01: an int8) and 2 content
// bytes: a payload length of 5.
const cell_case cell_cases[] = {
    // Payload length 5, rowid 7: the cell starts at the payload length.
    {"OneByteVarints", {0x00, 0x00, 0x05, 0x07, 0x03, 0x0f, 0x01, 'a', 9}, 5, 0, false, 2},
    // A byte with its top bit set before the payload length belongs to the cell before:
    // the length is the one-byte varint that reads as the record's size.
    {"TopBitByteBefore", {0x00, 0x9c, 0x05, 0x07, 0x03, 0x0f, 0x01, 'a', 9}, 5, 0, false, 2},
    // A two-byte payload length (0x81 0x00 = 128: header 4, a 123-byte text, an int8) and a
    // two-byte rowid; the text's two-byte serial type is counted as one type.
    {"TwoByteVarints", {0x00, 0x81, 0x00, 0x81, 0x05, 0x04, 0x82, 0x03, 0x01}, 6, 0, false, 1},
    // A freeblock header took the payload length, rowid and header-size byte.
    {"HeaderSizeByteLost", {0x00, 0x00, 0x00, 0x10, 0x0f, 0x01, 'a', 9}, 4, 0, true, 0},
    // ... and the first serial type too: the surviving types start 4 bytes into the cell.
    {"FirstTypeLost", {0x00, 0x00, 0x00, 0x10, 0x01, 'a', 9}, 3, 1, true, 0},
    // A two-byte payload length and two-byte rowid under the freeblock header: the
    // header-size byte survives, the bytes before it do not read as the record's size.
    {"FourBytesBeforeTheHeaderTaken",
     {0x00, 0x00, 0x00, 0x00, 0x10, 0x03, 0x0f, 0x01, 'a', 9},
     6,
     0,
     false,
     1},
    // A two-byte payload length and a three-byte rowid: the freeblock header (next 0, size
    // 10, the cell's) took the length and the rowid's first two bytes, its last byte is
    // left before the header-size byte. The cell starts where the header does.
    {"RowidByteLeftAfterTheHeader",
     {'x', 0x00, 0x00, 0x00, 0x0a, 0x21, 0x03, 0x0f, 0x01, 'a', 9},
     7,
     0,
     false,
     1},
    // A six-byte rowid's last four bytes left after a freeblock header whose block took in
    // the free space beside the cell (size 75, next block at 1056) on a 2048-byte page: the
    // cell starts at it. With no page size to weigh the header by, four bytes before the
    // header-size byte.
    {"RowidRestAfterAMergedBlocksHeader",
     {'x', 0x04, 0x20, 0x00, 0x4b, 0xff, 0xff, 0xf9, 0x31, 0x03, 0x0f, 0x01, 'a', 9},
     10,
     0,
     false,
     1,
     2048},
    {"MergedBlocksHeaderWithoutAPageSize",
     {'x', 0x04, 0x20, 0x00, 0x4b, 0xff, 0xff, 0xf9, 0x31, 0x03, 0x0f, 0x01, 'a', 9},
     10,
     0,
     false,
     5},
    // The same bytes with a next block (16) that cannot follow a block of 75 bytes there:
    // no header, and the cell is placed four bytes before the header-size byte.
    {"NoHeaderWhereTheNextBlockOverlaps",
     {'x', 0x00, 0x10, 0x00, 0x4b, 0xff, 0xff, 0xf9, 0x31, 0x03, 0x0f, 0x01, 'a', 9},
     10,
     0,
     false,
     5,
     2048},
    // The four bytes before the header-size byte read as a header (next 56382, size 536) on
    // a 65536-byte page: no rest of a rowid lies between, though the last of them and the
    // bytes before read as a header too.
    {"HeaderJustBeforeTheRecord",
     {'x', 0xa6, 0xdc, 0x3e, 0x02, 0x18, 0x03, 0x0f, 0x01, 'a', 9},
     7,
     0,
     false,
     2,
     65536},
    // Nothing before the record in the chunk: never before the chunk's start.
    {"AtTheChunkStart", {0x03, 0x0f, 0x01, 'a', 9}, 1, 0, false, 0},
    {"LostAtTheChunkStart", {0x0f, 0x01, 'a', 9}, 0, 0, true, 0},
    // A header that runs past the chunk gives no size to check the varints by.
    {"HeaderPastTheChunk", {0x00, 0x00, 0x00, 0x00, 0x05, 0x07, 0x09, 0x0f}, 7, 0, false, 2},
};

class CarvedCellStart : public ::testing::TestWithParam<cell_case> {};

TEST_P(CarvedCellStart, PlacesTheRecordAtItsCell) {
    const cell_case& c = GetParam();
    const kq::byte_reader chunk(c.chunk);
    EXPECT_EQ(carved_cell_start(chunk, c.p, c.lost_types, c.corrected, c.page_size), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, CarvedCellStart, ::testing::ValuesIn(cell_cases),
                         [](const auto& p) { return std::string(p.param.name); });

// A two-byte rest of a three-byte rowid after a freeblock header (next 0, size 37888) on a
// 65536-byte page whose block has since lost its end to a new cell: its size is no longer
// the cell's, and the four bytes before the header-size byte read as a header too (next
// 37888, size 37425), which is none where the chunk's place in its page is known: that block
// would end past the next one's start. The block ends where the chunk does (or a cell of the
// page begins), and the cell is placed at its header; with no place in the page, four bytes
// before the header-size byte as before.
TEST(CarvedCellStart, BlockThatLostItsEndToANewCell) {
    byte_array chunk = {'x', 0x00, 0x00, 0x94, 0x00, 0x92, 0x31, 0x03, 0x0f, 0x01, 'a', 9};
    chunk.resize(1 + 0x9400, 'n');
    const kq::byte_reader bytes(chunk);
    const std::vector<std::size_t> cells;
    EXPECT_EQ(carved_cell_start(bytes, 8, 0, false, 65536, 0, &cells), 1U);
    EXPECT_EQ(carved_cell_start(bytes, 8, 0, false, 65536), 3U);
    // A block that ends neither at the chunk's end nor where a cell begins places nothing.
    chunk.push_back('n');
    const kq::byte_reader longer(chunk);
    EXPECT_EQ(carved_cell_start(longer, 8, 0, false, 65536, 0, &cells), 3U);
    const std::vector<std::size_t> cell_at_end = {1 + 0x9400};
    EXPECT_EQ(carved_cell_start(longer, 8, 0, false, 65536, 0, &cell_at_end), 1U);
}

// Where a cell may begin at the earliest, which bounds the record before it: a freeblock
// header over a two-byte payload length and a six-byte rowid's first bytes leaves the
// rowid's rest before the header-size byte; the header's size (the cell's) tells it apart
// from header bytes that merely look like a varint's end. The record: header 03 0f 01, a
// one-byte text and a one-byte integer (5 bytes).
const cell_case earliest_cases[] = {
    {"RowidRestUnderACellSizedHeader",
     {'t', 0x10, 0xc9, 0x00, 0x0e, 0xff, 0xff, 0xff, 0xdc, 0x53, 0x03, 0x0f, 0x01, 'a', 9},
     11,
     0,
     false,
     1},
    // The header's last bytes end like a varint, but no size there is the cell's.
    {"HeaderBytesLikeAVarintEnd", {'t', 't', 0x0f, 0xa0, 0x00, 0x09, 0x03, 0x0f, 0x01, 'a', 9},
     7, 0, false, 2},
    // The payload length and rowid before the record are its own: the cell starts there.
    {"WholeCell", {0x00, 0x05, 0x07, 0x03, 0x0f, 0x01, 'a', 9}, 4, 0, false, 1},
};

class EarliestCellStart : public ::testing::TestWithParam<cell_case> {};

TEST_P(EarliestCellStart, AtOrBeforeItsPlace) {
    const cell_case& c = GetParam();
    const kq::byte_reader chunk(c.chunk);
    const std::size_t placed = carved_cell_start(chunk, c.p, c.lost_types, c.corrected);
    EXPECT_EQ(earliest_cell_start(chunk, c.p, c.lost_types, c.corrected, placed), c.expected);
    EXPECT_LE(c.expected, placed);
}

INSTANTIATE_TEST_SUITE_P(Cases, EarliestCellStart, ::testing::ValuesIn(earliest_cases),
                         [](const auto& p) { return std::string(p.param.name); });

// Where a cell may begin at the latest, as far as a whole value of the record before it may
// run: the record (header 03 0f 01, 5 bytes) after a whole value "tg58" and an old head whose
// payload length is not the record's size. Nothing proves a freeblock header over its first
// bytes, so the value may run up to its payload length; a length of the record's size, or
// four bytes that read as a header on the page, place the cell themselves.
const cell_case latest_cases[] = {
    {"LengthNotTheRecordsSize", {'t', 'g', '5', '8', 0x3c, 0x04, 0x03, 0x0f, 0x01, 'a', 9}, 7, 0,
     false, 4, 1024},
    {"LengthOfTheRecordsSize", {'t', 'g', '5', 0x05, 0x04, 0x03, 0x0f, 0x01, 'a', 9}, 6, 0, false,
     3, 1024},
    {"FourBytesReadAsAHeader", {'t', 0x00, 0x00, 0x00, 0x40, 0x03, 0x0f, 0x01, 'a', 9}, 6, 0,
     false, 1, 1024},
    // A rowid of two bytes: its first byte's top bit set, the length before it.
    {"TwoByteRowid", {'t', 'g', '5', '8', 0x3c, 0x81, 0x04, 0x03, 0x0f, 0x01, 'a', 9}, 8, 0, false,
     4, 1024},
    // A rowid whose first byte adds no bits (0x80) is no rowid SQLite wrote: the rest of a
    // longer one, whose first bytes lie under a freeblock header.
    {"RowidRestWithoutItsFirstBytes",
     {'t', 'g', '5', '8', 0x3c, 0x80, 0x04, 0x03, 0x0f, 0x01, 'a', 9}, 8, 0, false, 3, 1024},
    // A stale freeblock header (next 0, size 275, no longer the cell's) over a payload length
    // of one byte and the first three bytes of a rowid of five to nine bytes: the rest of the
    // rowid lies between it and the header-size byte, and the header's last byte is no
    // payload length, whether the rest's first byte adds bits or not.
    {"HeaderBeforeAFiveByteRowidsRest",
     {'t', 0x00, 0x00, 0x01, 0x13, 0x83, 0x04, 0x03, 0x0f, 0x01, 'a', 9}, 8, 0, false, 1, 512},
    {"HeaderBeforeASixByteRowidsRest",
     {'t', 0x00, 0x00, 0x01, 0x13, 0x83, 0x80, 0x04, 0x03, 0x0f, 0x01, 'a', 9}, 9, 0, false, 1,
     512},
    {"HeaderBeforeASixByteRowidsZeroRest",
     {'t', 0x00, 0x00, 0x01, 0x13, 0x80, 0x80, 0x04, 0x03, 0x0f, 0x01, 'a', 9}, 9, 0, false, 1,
     512},
    {"HeaderBeforeASevenByteRowidsRest",
     {'t', 0x00, 0x00, 0x01, 0x13, 0x83, 0x80, 0x80, 0x04, 0x03, 0x0f, 0x01, 'a', 9}, 10, 0, false,
     1, 1024},
    {"HeaderBeforeAnEightByteRowidsRest",
     {'t', 0x00, 0x00, 0x01, 0x13, 0x83, 0x80, 0x80, 0x80, 0x04, 0x03, 0x0f, 0x01, 'a', 9}, 11, 0,
     false, 1, 4096},
    {"HeaderBeforeANineByteRowidsRest",
     {'t', 0x00, 0x00, 0x01, 0x13, 0x83, 0x80, 0x80, 0x80, 0x80, 0x04, 0x03, 0x0f, 0x01, 'a', 9},
     12, 0, false, 1, 4096},
    // ... over a two-byte payload length and a six-byte rowid's first two bytes.
    {"HeaderOverATwoByteLength",
     {'t', 0x00, 0x00, 0x01, 0x13, 0x83, 0x80, 0x80, 0x04, 0x03, 0x0f, 0x01, 'a', 9}, 10, 0, false,
     1, 1024},
    // ... over the first four bytes of a five-byte payload length (a record of 2^28 + 8
    // bytes: a header of 7, a blob of 2^28 and an int8), its last byte and a one-byte rowid
    // left: the cell is placed no later than four bytes before the header-size byte.
    {"HeaderOverAFiveByteLength",
     {'t', 0x00, 0x00, 0x01, 0x13, 0x08, 0x07, 0x07, 0x82, 0x80, 0x80, 0x80, 0x0c, 0x01, 'a', 9}, 8,
     0, false, 3, 1024},
};

class LatestCellStart : public ::testing::TestWithParam<cell_case> {};

TEST_P(LatestCellStart, AtOrAfterItsPlace) {
    const cell_case& c = GetParam();
    const kq::byte_reader chunk(c.chunk);
    const std::size_t placed =
        carved_cell_start(chunk, c.p, c.lost_types, c.corrected, c.page_size);
    EXPECT_EQ(latest_cell_start(chunk, c.p, c.lost_types, c.corrected, placed, c.page_size),
              c.expected);
    EXPECT_GE(c.expected, placed);
}

INSTANTIATE_TEST_SUITE_P(Cases, LatestCellStart, ::testing::ValuesIn(latest_cases),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace

}  // namespace carved_cell_start_test
