#include "sqlite/region_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/uni_fileio.h"
#include "sqlite/carve_test_support.h"
#include "sqlite/page_builder.h"
#include "sqlite/value_code.h"
#include "text/percent_progress.h"

namespace region_scan_test {

namespace {

using test_pages::page_builder;
using test_pages::record;
using test_pages::table_leaf_cell;
using test_pages::text_bytes;

// A finder that proposes the hits it is given, on every chunk, and counts its calls.
struct scripted {
    std::vector<carved_record> proposals;
    int calls = 0;
    int accept_calls = 1000;  // calls after this many return false
};

bool scripted_finder(std::vector<carved_record>& hits, const uint8* /*data*/, uint32 /*length*/,
                     uint64 /*chunk_file_offset*/, bool append, text_encoding /*encoding*/,
                     void* context) {
    auto* s = static_cast<scripted*>(context);
    if (!append) {
        hits.clear();
    }
    if (++s->calls > s->accept_calls) {
        return false;
    }
    hits.insert(hits.end(), s->proposals.begin(), s->proposals.end());
    return !s->proposals.empty();
}

carved_record proposal(uint64 p, uint8 columns) {
    carved_record hit;
    hit.offset_in_chunk = p;
    hit.column_count = columns;
    hit.table_type = 4;
    hit.spare_word = -3;
    hit.column_mask = 0x30;
    return hit;
}

bool scan(std::vector<carved_record>& hits, const byte_array& file_bytes, const region_map& regions,
          record_finder_fn finder, void* context, uint32 page_size, bool wal_frames = false,
          bool structured = false, const table_definition& def = table_definition(),
          chunk_done_fn done = chunk_done_noop, uint32 max_columns = 3) {
    uni::fileio file(file_bytes, false, false);
    return scan_regions(hits, regions, file, def, finder, record_source::main_db_slack, page_size,
                        text_encoding::utf8, 1, max_columns, wal_frames, structured, nullptr,
                        context, done);
}

// Hit A at 20 (payload length 14 and rowid 133 before it: its cell starts at 16) declares a
// 10-byte text and an int8 but hit B starts at 30 (rowid 7), so A's record is cut at B.
byte_array two_hit_chunk() {
    byte_array chunk(512, 0);
    // A's record declares 14 bytes; B's cell (payload length 5, rowid 7) took its last ones.
    const byte_array a = {0x0e, 0x81, 0x05, 0x03, 0x21, 0x01, 'A', 'B', 'C', 'D', 'E'};
    std::copy(a.begin(), a.end(), chunk.begin() + 16);
    const byte_array b = {0x05, 0x07, 0x03, 0x11, 0x09, 'h', 'i'};
    std::copy(b.begin(), b.end(), chunk.begin() + 27);
    return chunk;
}

TEST(ScanRegions, TwoHitsInOneChunk) {
    scripted s;
    s.proposals = {proposal(20, 2), proposal(30, 2)};
    std::vector<carved_record> hits(1);  // appended to, never emptied
    ASSERT_TRUE(scan(hits, two_hit_chunk(), {{0, 512}}, scripted_finder, &s, 512));
    ASSERT_EQ(hits.size(), 3u);
    const carved_record& a = hits[1];
    EXPECT_EQ(a.rowid, 133);
    EXPECT_EQ(a.file_offset, 16u);  // its cell
    EXPECT_EQ(a.truncated, 1);
    ASSERT_EQ(a.values.size(), 2u);
    // Cut at B's cell: the text crossing into B's bytes keeps its own bytes before it, the
    // value after it is empty, and neither is marked as going on in an overflow page (the
    // record is 19 bytes long, far from spilling).
    EXPECT_EQ(a.values, (std::vector<std::string>{"ABCDE", ""}));
    EXPECT_EQ(a.value_codes[0] & value_code::cut_flag, 0u);
    EXPECT_NE(a.value_codes[0] & value_code::own_end_flag, 0u);
    EXPECT_EQ(a.value_codes[1] & (value_code::cut_flag | value_code::own_end_flag), 0u);
    const carved_record& b = hits[2];
    EXPECT_EQ(b.rowid, 7);
    EXPECT_EQ(b.values, (std::vector<std::string>{"hi", "1"}));
    EXPECT_EQ(b.truncated, 0);
    EXPECT_EQ(record_source::of_word(b.source_word), record_source::main_db_slack);
    EXPECT_EQ(b.table_type, 4);
    EXPECT_EQ(b.spare_word, -3);
    EXPECT_EQ(b.column_count, 2);
    EXPECT_EQ(b.column_mask, 0x30u);
}

// A record found only for where its cell begins (a kind not reported) ends A's bytes as a
// given record would, and is not given itself.
TEST(ScanRegions, BoundOnlyHitEndsTheRecordBeforeItAndIsNotGiven) {
    scripted s;
    s.proposals = {proposal(20, 2), proposal(30, 2)};
    s.proposals[1].bound_only = 1;
    std::vector<carved_record> hits;
    ASSERT_TRUE(scan(hits, two_hit_chunk(), {{0, 512}}, scripted_finder, &s, 512));
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].file_offset, 16u);
    EXPECT_EQ(hits[0].values, (std::vector<std::string>{"ABCDE", ""}));
    EXPECT_EQ(hits[0].truncated, 1);
}

// A page's cell A ends exactly where its first freeblock begins. A record found in that
// block (its cell head freed, the block's size where its header-size byte stood) may be
// placed a byte or more before the block; it still lies in the block, so it cuts nothing of
// A, whose own lengths end it at the block.
TEST(ScanRegions, RecordEndingAtAFreeblockIsWhole) {
    page_builder b(512, 13);
    b.skip(40);  // the freeblock, at 472
    const uint16 a = b.add_cell(table_leaf_cell(9, record({33, 1}, text_bytes("ABCDEFGHIJ\x05"))));
    b.set_first_freeblock(472);
    byte_array page = b.finish();
    ASSERT_EQ(a + 16u, 472u);
    test_pages::put_be(page, 472, 0, 2);
    test_pages::put_be(page, 474, 40, 2);
    const byte_array freed = {0x00, 0x21, 0x01, 0x00, 0x00, 0x00};  // its serial types
    std::copy(freed.begin(), freed.end(), page.begin() + 476);
    scripted s;
    s.proposals = {proposal(a + 3, 2), proposal(476, 3)};
    s.proposals[1].bound_only = 1;
    s.proposals[1].header_corrected = header_fix::cell_prefix;
    std::vector<carved_record> hits;
    ASSERT_TRUE(scan(hits, page, {{0, 512}}, scripted_finder, &s, 512));
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].file_offset, a);
    EXPECT_EQ(hits[0].values, (std::vector<std::string>{"ABCDEFGHIJ", "5"}));
    EXPECT_EQ(hits[0].truncated, 0);
}

// A record (cell at 17, its header at 19) declares a 16-byte text and an int8, 39 bytes on;
// B's cell (payload length 5, rowid 7, 7 bytes) starts at 31. The four bytes before B are
// what an older cell left there: a freeblock header whose size is the bytes from it to
// the end of B's cell belongs to a cell B was written over, and is none of A's bytes.
struct stale_head_case {
    const char* name;
    byte_array before_b;  // the bytes at 27..30
    std::string a_text;
};

const stale_head_case stale_head_cases[] = {
    {"FreeblockHeaderOverBsOldCell", {0x00, 0x00, 0x00, 0x0b}, "ABCDE"},
    // B's old cell, four bytes longer: a two-byte payload length (8), the rowid and the
    // header-size byte of the same layout, B written over them from its end.
    {"OldCellHeadWithItsHeaderSize", {0x80, 0x08, 0x07, 0x03}, "ABCDE"},
    // B's old cell, its old head kept (no freeblock header over it): a one-byte payload
    // length (9) that ends it where B ends, the rowid, a header-size byte one more than B's
    // (a serial type the update shortened took two bytes) and B's first serial type.
    {"OldHeadWithAResizedHeader", {0x09, 0x07, 0x04, 0x11}, "ABCDE"},
    // Text, which reads as no header of a cell ending where B ends: A's own bytes.
    {"TextBeforeB", {'F', 'G', 'H', 'I'}, "ABCDEFGHI"},
};

byte_array stale_head_chunk(const byte_array& before_b) {
    byte_array chunk(512, 0);
    const byte_array a = {0x14, 0x09, 0x03, 0x2d, 0x01, 'A', 'B', 'C', 'D', 'E'};
    std::copy(a.begin(), a.end(), chunk.begin() + 17);
    std::copy(before_b.begin(), before_b.end(), chunk.begin() + 27);
    const byte_array b = {0x05, 0x07, 0x03, 0x11, 0x09, 'h', 'i'};
    std::copy(b.begin(), b.end(), chunk.begin() + 31);
    return chunk;
}

class StaleHeadBeforeCell : public ::testing::TestWithParam<stale_head_case> {};

TEST_P(StaleHeadBeforeCell, EndsTheRecordBeforeIt) {
    const stale_head_case& c = GetParam();
    const byte_array chunk = stale_head_chunk(c.before_b);
    scripted s;
    s.proposals = {proposal(20, 2), proposal(34, 2)};
    std::vector<carved_record> hits;
    ASSERT_TRUE(scan(hits, chunk, {{0, 512}}, scripted_finder, &s, 512));
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].file_offset, 17u);
    EXPECT_EQ(hits[0].truncated, 1);
    EXPECT_EQ(hits[0].values, (std::vector<std::string>{c.a_text, ""}));
    EXPECT_EQ(hits[1].values, (std::vector<std::string>{"hi", "1"}));
}

// The same when A lies in a gap that ends at B's cell, scanned alone: the scan reads B's head
// after the gap, from the file or from the bytes the carver holds with it.
TEST_P(StaleHeadBeforeCell, EndsTheRecordInAGapBeforeIt) {
    const stale_head_case& c = GetParam();
    const byte_array file = stale_head_chunk(c.before_b);
    const region_map gap{{0, 31}};
    scripted s;
    s.proposals = {proposal(20, 2)};
    std::vector<carved_record> read;
    ASSERT_TRUE(scan(read, file, gap, scripted_finder, &s, 512));
    std::vector<carved_record> held;
    carved_hit_vector_sink sink(held);
    held_region_scan scan_held(sink, table_definition(), scripted_finder,
                               record_source::main_db_slack, 512, text_encoding::utf8, 1, 3, false,
                               &s);
    kq::byte_reader bytes;
    ASSERT_TRUE(kq::byte_reader(file).sub(0, 31 + held_region_scan::piece_head_reach, bytes));
    scan_held.scan(0, 31, bytes, 0);
    for (const auto* hits : {&read, &held}) {
        ASSERT_EQ(hits->size(), 1u);
        EXPECT_EQ((*hits)[0].values, (std::vector<std::string>{c.a_text, ""}));
    }
}

// A's last value, an 8-byte integer, runs into B's cell; its 1-byte integer before it and
// the integer's first byte read as what is left of a freeblock header over B's old cell (next
// block 0x0101, the size's high byte 0). The 1-byte integer's bytes all lie before B: it is
// A's own, and only the value B cut is lost.
TEST(StaleHeadBeforeCell, NeverTakesAWholeValueBeforeTheCell) {
    byte_array chunk(512, 0);
    const byte_array a = {0x16, 0x09, 0x04, 0x17, 0x01, 0x06, 'A', 'B', 'C', 'D', 'E', 0x01,
                          0x01, 0x00};
    std::copy(a.begin(), a.end(), chunk.begin() + 17);
    const byte_array b = {0x05, 0x07, 0x03, 0x11, 0x09, 'h', 'i'};
    std::copy(b.begin(), b.end(), chunk.begin() + 31);
    scripted s;
    s.proposals = {proposal(20, 3), proposal(34, 2)};
    std::vector<carved_record> hits;
    ASSERT_TRUE(scan(hits, chunk, {{0, 512}}, scripted_finder, &s, 512));
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].truncated, 1);
    EXPECT_EQ(hits[0].values, (std::vector<std::string>{"ABCDE", "1", ""}));
}

INSTANTIATE_TEST_SUITE_P(Cases, StaleHeadBeforeCell, ::testing::ValuesIn(stale_head_cases),
                         [](const auto& p) { return std::string(p.param.name); });

// A's 7-byte text (22..28) lies whole before B (31); its 8-byte integer runs into B. An update
// that moved B four bytes on freed B's old cell under a freeblock header of its whole size
// (27..30, 11 bytes) and left nothing of the old head after it: a next block of 0 proves the
// header, and A's text ends there; a next block of two text bytes does not, and A's text
// stays whole; nor do two zero bytes of a zero run, and A's blob stays whole.
struct moved_header_case {
    const char* name;
    uint8 next_high;
    uint8 next_low;
    byte_array a_value;  // A's first value's bytes (a blob where it is not text)
    std::string a_shown;
};

const moved_header_case moved_header_cases[] = {
    {"NoNextBlock", 0x00, 0x00, {'A', 'B', 'C', 'D', 'E'}, "ABCDE"},
    {"NextBlockOfTextBytes", 0x01, 0x01, {'A', 'B', 'C', 'D', 'E'}, std::string("ABCDE\x01\x01")},
    // Inside a run of zero bytes (a GUID of zeros) two of them read as no next block: A's blob
    // stays whole.
    {"InsideAZeroRun", 0x00, 0x00, {'A', 'B', 'C', 0x00, 0x00}, std::string("ABC\0\0\0\0", 7)},
};

class MovedCellHeaderInWholeValue : public ::testing::TestWithParam<moved_header_case> {};

TEST_P(MovedCellHeaderInWholeValue, EndsTheRecordOnlyWhereItsNextBlockIsNone) {
    const moved_header_case& c = GetParam();
    byte_array chunk(512, 0);
    const bool text = c.a_value.back() != 0x00;
    const byte_array a = {0x12, 0x09, 0x03, static_cast<uint8>(text ? 0x1b : 0x1a), 0x06};
    std::copy(a.begin(), a.end(), chunk.begin() + 17);
    std::copy(c.a_value.begin(), c.a_value.end(), chunk.begin() + 22);
    const byte_array header = {c.next_high, c.next_low, 0x00, 0x0b};
    std::copy(header.begin(), header.end(), chunk.begin() + 27);
    const byte_array b = {0x05, 0x07, 0x03, 0x11, 0x09, 'h', 'i'};
    std::copy(b.begin(), b.end(), chunk.begin() + 31);
    scripted s;
    s.proposals = {proposal(20, 2), proposal(34, 2)};
    std::vector<carved_record> hits;
    ASSERT_TRUE(scan(hits, chunk, {{0, 512}}, scripted_finder, &s, 512));
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].truncated, 1);
    EXPECT_EQ(hits[0].values, (std::vector<std::string>{c.a_shown, ""}));
    EXPECT_EQ(hits[1].values, (std::vector<std::string>{"hi", "1"}));
}

INSTANTIATE_TEST_SUITE_P(Cases, MovedCellHeaderInWholeValue,
                         ::testing::ValuesIn(moved_header_cases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(ScanRegions, HeaderCorrectedHitsGetNoRowid) {
    scripted s;
    s.proposals = {proposal(30, 2)};
    s.proposals[0].header_corrected = 1;
    s.proposals[0].bytes = {1, 2, 3};
    std::vector<carved_record> hits;
    ASSERT_TRUE(scan(hits, two_hit_chunk(), {{0, 512}}, scripted_finder, &s, 512));
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].rowid, 0);
    EXPECT_EQ(hits[0].bytes, (byte_array{1, 2, 3}));
}

struct position_case {
    const char* name;
    std::vector<uint64> positions;
    uint8 columns;
    std::size_t decoded;
};

// A chunk of zeros reads as records of NULLs wherever a hit is put inside it.
const position_case position_cases[] = {
    {"AtZero", {0}, 3, 1},
    {"AtOne", {1}, 3, 1},
    {"HeaderEndsTheChunk", {509}, 3, 1},
    {"HeaderCutByTheChunkEnd", {511}, 3, 0},
    {"AtChunkEnd", {512}, 3, 0},
    {"PastChunkEnd", {100000}, 3, 0},
    {"Huge", {0xFFFFFFFFFFFFFFF0ULL}, 3, 0},
    {"Repeated", {40, 40, 40}, 3, 3},
    {"Unordered", {300, 10, 200}, 3, 3},
    {"Columns255", {10}, 255, 1},
    {"Columns255NearEnd", {400}, 255, 0},
    {"NoColumnsUsesTheMaximum", {10}, 0, 1},
};

class ScanHitPositions : public ::testing::TestWithParam<position_case> {};

TEST_P(ScanHitPositions, DecodeInsideTheChunkOnly) {
    const position_case& c = GetParam();
    scripted s;
    for (const uint64 p : c.positions) {
        s.proposals.push_back(proposal(p, c.columns));
    }
    std::vector<carved_record> hits;
    (void)scan(hits, byte_array(512, 0), {{0, 512}}, scripted_finder, &s, 512);
    ASSERT_EQ(hits.size(), c.decoded);
    for (const carved_record& r : hits) {
        EXPECT_LT(r.file_offset, 512u);
        EXPECT_EQ(r.rowid, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ScanHitPositions, ::testing::ValuesIn(position_cases),
                         [](const auto& p) { return std::string(p.param.name); });

struct rowid_case {
    const char* name;
    byte_array bytes;
    std::size_t p;
    int64 rowid;
};

const rowid_case rowid_cases[] = {
    {"PZero", {0x05, 0x03, 0x01}, 0, 0},
    {"POne", {0x05, 0x03, 0x01}, 1, 0},
    {"MayStartBeforeTheChunk", {0x05, 0x03, 0x01}, 2, 0},
    {"OneByte", {0x00, 0x05, 0x03, 0x01}, 3, 5},
    {"TwoBytes", {0x00, 0x81, 0x05, 0x03, 0x01}, 4, 133},
    {"RunReachesTheChunkStart", {0x81, 0x05, 0x03, 0x01}, 3, 0},
    {"LastByteHasTopBit", {0x00, 0x85, 0x03, 0x01}, 3, 0},
};

class RowidBeforeHit : public ::testing::TestWithParam<rowid_case> {};

TEST_P(RowidBeforeHit, ReadsOnlyInsideTheChunk) {
    const rowid_case& c = GetParam();
    EXPECT_EQ(rowid_before_hit(kq::byte_reader(c.bytes), c.p), c.rowid);
}

INSTANTIATE_TEST_SUITE_P(Cases, RowidBeforeHit, ::testing::ValuesIn(rowid_cases),
                         [](const auto& p) { return std::string(p.param.name); });

// ---- Chunks ----------------------------------------------------------------------------

struct first_bytes_log {
    std::vector<uint64> offsets;
    std::vector<uint8> first;
};

bool logging_finder(std::vector<carved_record>& hits, const uint8* data, uint32 length,
                    uint64 chunk_file_offset, bool /*append*/, text_encoding /*encoding*/,
                    void* context) {
    hits.clear();
    auto* log = static_cast<first_bytes_log*>(context);
    log->offsets.push_back(chunk_file_offset);
    uint8 b = 0;
    (void)kq::byte_reader(data, length).u8_at(0, b);
    log->first.push_back(b);
    return false;
}

// A WAL-like file: 32 header bytes, then two frames of a 24-byte header (0xEE) and a
// 512-byte page ('A', then 'B').
byte_array two_frame_file() {
    byte_array f(32, 0x77);
    for (const uint8 fill : {uint8{'A'}, uint8{'B'}}) {
        f.insert(f.end(), 24, 0xEE);
        f.insert(f.end(), 512, fill);
    }
    return f;
}

TEST(ScanRegions, WalFrameRegionReadsPagesNotFrameHeaders) {
    first_bytes_log log;
    std::vector<carved_record> hits;
    EXPECT_FALSE(scan(hits, two_frame_file(), {{32, 512}}, logging_finder, &log, 512, true));
    EXPECT_EQ(log.offsets, (std::vector<uint64>{56}));
    EXPECT_EQ(log.first, (std::vector<uint8>{'A'}));

    log = {};
    EXPECT_FALSE(scan(hits, two_frame_file(), {{32, 2 * 536}}, logging_finder, &log, 512, true));
    EXPECT_EQ(log.offsets, (std::vector<uint64>{56, 592}));
    EXPECT_EQ(log.first, (std::vector<uint8>{'A', 'B'}));
}

TEST(ScanRegions, RegionsInPageChunksAscending) {
    carve_test::chunk_log log;
    std::vector<carved_record> hits;
    const byte_array file(4096, 1);
    // Chunks of a page size, the last one what is left; a region past the end reads what
    // the file holds.
    EXPECT_FALSE(
        scan(hits, file, {{3000, 2000}, {100, 1100}}, carve_test::counting_finder, &log, 512));
    EXPECT_EQ(log.offsets, (std::vector<uint64>{100, 612, 1124, 3000, 3512, 4024}));
    EXPECT_EQ(log.lengths, (std::vector<uint32>{512, 512, 76, 512, 512, 72}));
}

TEST(ScanRegions, RefusesWhatItCannotScan) {
    scripted s;
    std::vector<carved_record> hits;
    const byte_array file(1024, 0);
    EXPECT_FALSE(scan(hits, file, {}, scripted_finder, &s, 512));
    EXPECT_FALSE(scan(hits, file, {{0, 512}}, scripted_finder, &s, 0));
    EXPECT_FALSE(scan(hits, file, {{0, 512}}, nullptr, &s, 512));
    // Structured scanning needs column bounds.
    EXPECT_FALSE(scan(hits, file, {{0, 512}}, scripted_finder, &s, 512, false, true,
                      table_definition(), chunk_done_noop, 0));
    EXPECT_EQ(s.calls, 0);
    uni::fileio closed;
    EXPECT_FALSE(scan_regions(hits, {{0, 512}}, closed, table_definition(), scripted_finder, 2, 512,
                              text_encoding::utf8, 1, 3, false, false, nullptr, &s,
                              chunk_done_noop));
    EXPECT_EQ(s.calls, 0);
}

struct done_counter {
    scripted finder;
    int after = 0;
};

int count_after(std::vector<carved_record>& /*hits*/, void* context) {
    ++static_cast<done_counter*>(context)->after;
    return 7;
}

bool counter_finder(std::vector<carved_record>& hits, const uint8* data, uint32 length,
                    uint64 offset, bool append, text_encoding encoding, void* context) {
    return scripted_finder(hits, data, length, offset, append, encoding,
                           &static_cast<done_counter*>(context)->finder);
}

TEST(ScanRegions, AfterChunkRunsOnlyAfterAcceptedChunksWithHits) {
    done_counter c;
    c.finder.proposals = {proposal(600, 3)};  // past every chunk: accepted, nothing decoded
    c.finder.accept_calls = 2;
    std::vector<carved_record> hits;
    EXPECT_FALSE(scan(hits, byte_array(2048, 0), {{0, 2048}}, counter_finder, &c, 512, false, false,
                      table_definition(), count_after));
    EXPECT_EQ(c.after, 0);  // hits stayed empty
    c = {};
    c.finder.proposals = {proposal(8, 3)};
    c.finder.accept_calls = 2;
    EXPECT_TRUE(scan(hits, byte_array(2048, 0), {{0, 2048}}, counter_finder, &c, 512, false, false,
                     table_definition(), count_after));
    EXPECT_EQ(c.finder.calls, 4);
    EXPECT_EQ(c.after, 2);
    EXPECT_EQ(hits.size(), 2u);
}

// A clock that moves a second per reading: every growth of the figure is drawn.
uint64 fast_clock() {
    static uint64 now = 0;
    return now += 1000;
}

// Mend: the figure was each chunk's offset over the end of its own region, so it went back
// at every region. Now every byte of every region counts once towards the announced work.
TEST(ScanRegions, ProgressCountsEveryRegionByteOnce) {
    carve_test::chunk_log log;
    std::vector<carved_record> hits;
    uni::fileio file(byte_array(1048576 + 4096, 0), false, false);
    const region_map first = {{1048576, 4096}};
    const region_map second = {{0, 1000}, {8192, 3000}};
    percent_progress meter(true, fast_clock);
    meter.add_work(region_bytes(first) + region_bytes(second));
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(scan_regions(hits, first, file, table_definition(), carve_test::counting_finder, 2,
                              4096, text_encoding::utf8, 1, 1, false, false, &meter, &log,
                              chunk_done_noop));
    EXPECT_EQ(meter.shown(), 5059);  // 4096 of 8096 bytes
    EXPECT_FALSE(scan_regions(hits, second, file, table_definition(), carve_test::counting_finder,
                              2, 4096, text_encoding::utf8, 1, 1, false, false, &meter, &log,
                              chunk_done_noop));
    EXPECT_EQ(meter.shown(), 9999);  // all of it: 100 is left to finish()
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "percent done: 50.59\npercent done: 62.94\npercent done: 99.99\n");
}

// ---- Structured chunks -----------------------------------------------------------------

byte_array leaf_of_rows(const std::vector<std::vector<uint64>>& types) {
    page_builder b(4096, 13);
    uint64 rowid = 1;
    for (const auto& t : types) {
        byte_array content;
        for (const uint64 type : t) {
            if (type == 1) {
                content.push_back(static_cast<uint8>(rowid));
            }
            if (type == 15) {
                content.push_back('x');
            }
        }
        b.add_cell(table_leaf_cell(rowid++, record(t, content)));
    }
    return b.finish();
}

table_definition three_columns() {
    table_definition def;
    EXPECT_TRUE(def.load_create_sql("CREATE TABLE t (a int, b text, c int)", true));
    return def;
}

TEST(ScanRegions, StructuredLeafGivesRowsWithoutTheFinder) {
    const byte_array page = leaf_of_rows({{1, 15, 1}, {1, 15, 1}, {1, 15, 0}});
    byte_array file(4096, 0);
    file.insert(file.end(), page.begin(), page.end());
    scripted s;
    std::vector<carved_record> hits;
    ASSERT_TRUE(
        scan(hits, file, {{4096, 4096}}, scripted_finder, &s, 4096, false, true, three_columns()));
    EXPECT_EQ(s.calls, 0);
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0].values, (std::vector<std::string>{"1", "x", "1"}));
    EXPECT_EQ(hits[2].values[2], "");
    EXPECT_EQ(hits[0].column_count, 3);
    EXPECT_FALSE(hits[0].bytes.empty());  // the captured record header
    for (const carved_record& r : hits) {
        EXPECT_GT(r.file_offset, 4096u + 8);
        EXPECT_LT(r.file_offset, 8192u);
        EXPECT_EQ(record_source::of_word(r.source_word), record_source::main_db_slack);
    }
}

TEST(ScanRegions, StructuredRowOutsideTheBoundsSendsTheChunkToTheFinder) {
    const byte_array page = leaf_of_rows({{1, 15, 1}, {1, 15, 1, 1, 1}, {1, 15, 1}});
    scripted s;
    std::vector<carved_record> hits;
    ASSERT_TRUE(
        scan(hits, page, {{0, 4096}}, scripted_finder, &s, 4096, false, true, three_columns()));
    EXPECT_EQ(s.calls, 1);
    EXPECT_EQ(hits.size(), 1u);  // the row before it; the finder proposed nothing
    // Not a table leaf: the finder sees the chunk.
    s = {};
    byte_array interior = page;
    interior[0] = 5;
    EXPECT_FALSE(
        scan(hits, interior, {{0, 4096}}, scripted_finder, &s, 4096, false, true, three_columns()));
    EXPECT_EQ(s.calls, 1);
}

// ---- Held regions ------------------------------------------------------------------------

// The chunks of held bytes are those a read of the file gives: the same hits in the same
// order, whether the bytes held are the whole file or each region's own, cut at the file's
// end.
struct held_case {
    const char* name;
    byte_array file;
    region_map regions;
    uint32 page_size;
    bool structured;
};

byte_array file_of(std::initializer_list<byte_array> parts) {
    byte_array file;
    for (const byte_array& part : parts) {
        file.insert(file.end(), part.begin(), part.end());
    }
    return file;
}

const held_case held_cases[] = {
    {"chunks_of_a_page",
     file_of({two_hit_chunk(), two_hit_chunk(), two_hit_chunk()}),
     {{0, 1536}},
     512,
     false},
    {"regions_apart_and_cut",
     file_of({two_hit_chunk(), two_hit_chunk()}),
     {{8, 300}, {512, 100}, {600, 2000}, {4096, 512}},
     512,
     false},
    {"leaf_page_parsed",
     file_of({byte_array(4096, 0), leaf_of_rows({{1, 15, 1}, {1, 15, 0}})}),
     {{4096, 4096}, {4100, 200}},
     4096,
     true},
};

class HeldRegionScan : public ::testing::TestWithParam<held_case> {};

std::vector<carved_record> held_hits_of(const held_case& c, bool whole_file) {
    scripted s;
    s.proposals = {proposal(20, 2), proposal(30, 2)};
    std::vector<carved_record> hits;
    carved_hit_vector_sink sink(hits);
    const table_definition def = c.structured ? three_columns() : table_definition();
    held_region_scan held(sink, def, scripted_finder, record_source::main_db_slack, c.page_size,
                          text_encoding::utf8, 1, 3, c.structured, &s);
    EXPECT_TRUE(held.active());
    const kq::byte_reader file(c.file);
    for (const auto& [offset, length] : c.regions) {
        // A piece of a page is held with the head of the cell after it, as the carver holds it.
        kq::byte_reader own;
        const std::size_t from = std::min<std::size_t>(offset, file.size());
        const std::size_t wanted =
            length + (length < c.page_size ? held_region_scan::piece_head_reach : 0);
        (void)file.sub(from, std::min<std::size_t>(wanted, file.size() - from), own);
        held.scan(offset, length, whole_file ? file : own, whole_file ? 0 : offset);
    }
    return hits;
}

TEST_P(HeldRegionScan, GivesTheHitsOfTheFileScan) {
    const held_case& c = GetParam();
    scripted s;
    s.proposals = {proposal(20, 2), proposal(30, 2)};
    std::vector<carved_record> read;
    ASSERT_TRUE(scan(read, c.file, c.regions, scripted_finder, &s, c.page_size, false, c.structured,
                     c.structured ? three_columns() : table_definition()));
    for (const bool whole_file : {true, false}) {
        const std::vector<carved_record> held = held_hits_of(c, whole_file);
        ASSERT_EQ(held.size(), read.size()) << whole_file;
        for (std::size_t i = 0; i < read.size(); ++i) {
            EXPECT_EQ(held[i].file_offset, read[i].file_offset) << i;
            EXPECT_EQ(held[i].values, read[i].values) << i;
            EXPECT_EQ(held[i].value_codes, read[i].value_codes) << i;
            EXPECT_EQ(held[i].rowid, read[i].rowid) << i;
            EXPECT_EQ(held[i].truncated, read[i].truncated) << i;
            EXPECT_EQ(held[i].source_word, read[i].source_word) << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HeldRegionScan, ::testing::ValuesIn(held_cases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(HeldRegionScan, InactiveWhereAScanGivesNothing) {
    std::vector<carved_record> hits;
    carved_hit_vector_sink sink(hits);
    const byte_array bytes = two_hit_chunk();
    held_region_scan no_finder(sink, table_definition(), nullptr, 2, 512, text_encoding::utf8, 1, 3,
                               false, nullptr);
    held_region_scan no_bounds(sink, table_definition(), scripted_finder, 2, 512,
                               text_encoding::utf8, 0, 0, true, nullptr);
    EXPECT_FALSE(no_finder.active());
    EXPECT_FALSE(no_bounds.active());
    no_finder.scan(0, 512, kq::byte_reader(bytes), 0);
    EXPECT_TRUE(hits.empty());
}

// ---- Record sources and records ------------------------------------------------------

TEST(RecordSource, PrintedNames) {
    const std::vector<std::string> names = {
        "",
        "sqlite lib",
        "main db slack",
        "carve main",
        "carve blob",
        "",
        "main db page to be overwritten from wal",
        "wal file page superceded by new page",
        "wal file slack in valid page",
        "wal file valid page",
        "carve wal",
        "carve journal",
        "carve main from wal data",
        "main db past end",
        "main db page to be overwritten from journal",
        "wal file uncommitted page",
        "journal file valid page",
        "",
    };
    for (uint32 source = 0; source < names.size(); ++source) {
        EXPECT_EQ(record_source_name(source), names[source]) << source;
    }
    EXPECT_EQ(record_source_name(0xFFFFFFFF), "");
}

TEST(CarvedRecord, ClearKeepsTheFlagBitsOfTheSourceWord) {
    carved_record r;
    EXPECT_EQ(r.source_word, 0u);
    EXPECT_EQ(r.rowid, 0);
    r.source_word = record_source::with_source(0x3, record_source::carve_journal);
    EXPECT_EQ(record_source::of_word(r.source_word), record_source::carve_journal);
    r.table_type = 2;
    r.spare_word = 9;
    r.column_count = 4;
    r.truncated = 1;
    r.column_mask = 0xF;
    r.bytes = {1, 2};
    r.clear();
    EXPECT_EQ(r.source_word, 0x3u);
    EXPECT_EQ(r.table_type, 0);
    EXPECT_EQ(r.spare_word, 0);
    EXPECT_EQ(r.column_count, 0);
    EXPECT_EQ(r.truncated, 0);
    EXPECT_EQ(r.column_mask, 0u);
    EXPECT_TRUE(r.bytes.empty());
    std::vector<carved_record> none;
    EXPECT_EQ(chunk_done_noop(none, nullptr), 0);
}

// A 512-byte table leaf page with one cell (payload 2, rowid 1, a record of one column that
// is the constant 1): a page header where it is placed.
byte_array small_leaf() {
    page_builder b(512, 13);
    (void)b.add_cell({0x02, 0x01, 0x02, 0x09});
    return b.finish();
}

// Raw bytes read across chunk ends: where the finder is called, at what length.
struct raw_read_case {
    const char* name;
    byte_array file;
    std::vector<uint64> offsets;
    std::vector<uint32> lengths;
    uint32 read_size = 512;
};

// A 2048-byte table leaf page with small_leaf's cell: longer than small_leaf's pages.
byte_array long_leaf() {
    page_builder b(2048, 13);
    (void)b.add_cell({0x02, 0x01, 0x02, 0x09});
    return b.finish();
}

byte_array small_leaves(std::size_t count) {
    byte_array out;
    for (std::size_t i = 0; i < count; ++i) {
        const byte_array page = small_leaf();
        out.insert(out.end(), page.begin(), page.end());
    }
    return out;
}

const raw_read_case raw_read_cases[] = {
    // Pages from 200 on: the bytes in front are a read of their own, then a page a read.
    {"lead", file_of({byte_array(200, 0), small_leaf(), small_leaf()}), {0, 200, 712},
     {200, 512, 512}},
    // 100 bytes inserted after the second page: the second run is read from where its pages
    // begin, not at the first run's offset.
    {"two_runs",
     file_of({small_leaf(), small_leaf(), byte_array(100, 0), small_leaf(), small_leaf()}),
     {0, 512, 1024, 1124, 1636},
     {512, 512, 100, 512, 512}},
    // The second run lies at the offset of the reads from 0: the first is still read at its
    // own, and the bytes between are a read of their own.
    {"later_run_at_zero",
     file_of({byte_array(200, 0), small_leaf(), small_leaf(), byte_array(312, 0), small_leaf(),
              small_leaf()}),
     {0, 200, 712, 1224, 1536, 2048},
     {200, 512, 512, 312, 512, 512}},
    // A run's page without a header (an overflow page) keeps the run's offset.
    {"headerless_page_in_run",
     file_of({small_leaf(), byte_array(512, 7), small_leaf(), byte_array(300, 0), small_leaf(),
              small_leaf()}),
     {0, 512, 1024, 1536, 1836, 2348},
     {512, 512, 512, 300, 512, 512}},
    // No pages: each end of a read is searched again from a quarter page before it.
    {"bare", byte_array(1536, 1), {0, 384, 512, 896, 1024}, {512, 256, 512, 256, 512}},
    // Reads of 2048 bytes over pages of 512: a read is four pages of the run, from where the
    // run begins (reads at 200 and 2248), and the finder is given each of its pages alone.
    {"short_pages_at_a_lead", file_of({byte_array(200, 0), small_leaves(6)}),
     {0, 200, 712, 1224, 1736, 2248, 2760}, {200, 512, 512, 512, 512, 512, 512}, 2048},
    // One page, 97 bytes, then a run: the read that starts with the lone page is not one
    // page of 2048 bytes; it ends where the run begins (609), and the run is read at its own
    // offset (reads at 609 and 2657), each page of a read given to the finder alone.
    {"one_page_then_a_run", file_of({small_leaf(), byte_array(97, 0), small_leaves(5)}),
     {0, 512, 609, 1121, 1633, 2145, 2657}, {512, 97, 512, 512, 512, 512, 512}, 2048},
    // Pages of 512 bytes, then one of 2048 on their phase but not on a 2048-byte step: the
    // read ends where the longer page begins, which is read whole.
    {"longer_page_after_short_ones", file_of({small_leaves(2), long_leaf()}), {0, 512, 1024},
     {512, 512, 2048}, 2048},
};

class RawChunkReads : public ::testing::TestWithParam<raw_read_case> {};

TEST_P(RawChunkReads, EachRunOfPagesAtItsOwnOffset) {
    const raw_read_case& c = GetParam();
    carve_test::chunk_log log;
    std::vector<carved_record> hits;
    carved_hit_vector_sink sink(hits);
    uni::fileio file(c.file, false, false);
    EXPECT_FALSE(scan_regions(sink, {{0, c.file.size()}}, file, table_definition(),
                              carve_test::counting_finder, record_source::carve_blob,
                              c.read_size, text_encoding::utf8, 0, 3, false, false, nullptr, &log,
                              true));
    EXPECT_EQ(log.offsets, c.offsets);
    EXPECT_EQ(log.lengths, c.lengths);
}

INSTANTIATE_TEST_SUITE_P(Cases, RawChunkReads, ::testing::ValuesIn(raw_read_cases),
                         [](const auto& p) { return std::string(p.param.name); });

// An items cell: its payload size (two bytes), rowid 1, then the record (header 6, 0, a text
// and a blob type of two bytes each) with a text of text_length bytes (below 8000) and a
// 2-byte blob.
byte_array items_record(std::size_t text_length, uint8 fill) {
    const auto text_type = static_cast<uint32>(13 + 2 * text_length);
    const auto payload = static_cast<uint32>(6 + text_length + 2);
    byte_array r = {static_cast<uint8>(0x80 | (payload >> 7)),
                    static_cast<uint8>(payload & 0x7F),
                    0x01,
                    6,
                    0,
                    static_cast<uint8>(0x80 | (text_type >> 7)),
                    static_cast<uint8>(text_type & 0x7F),
                    0x80,
                    16};
    r.insert(r.end(), text_length, fill);
    r.insert(r.end(), {0xB1, 0xB2});
    return r;
}

// Raw bytes (no run of pages) read 4096 at a time, with one three-column record proposed at p.
bool scan_raw_record(std::vector<carved_record>& hits, const byte_array& file, std::size_t p) {
    scripted s;
    s.proposals = {proposal(p, 3)};
    carved_hit_vector_sink sink(hits);
    uni::fileio bytes(file, false, false);
    return scan_regions(sink, {{0, file.size()}}, bytes, table_definition(), scripted_finder,
                        record_source::carve_blob, 4096, text_encoding::utf8, 0, 3, false, false,
                        nullptr, &s, true);
}

// Raw bytes whose pages' size no run tells: a record whose cell a freeblock header took
// (its two-byte payload length and two-byte rowid) declares a text of 1500 bytes, more than a
// 1024-byte page keeps. The block's size (494: the head, 486 local bytes and the overflow page
// number) is its cell's on such a page: the text ends with its local part, marked as going
// on in an overflow page, and the integer after it is none of the bytes that follow.
TEST(RawChunkReads, FreedCellSpillsOnThePageItsBlockGives) {
    byte_array file(4096, 'Z');
    const std::size_t cell = 100;
    const byte_array head = {0x00, 0x00, 0x01, 0xEE, 0x05, 0x00, 0x97, 0x45, 0x01};
    std::copy(head.begin(), head.end(), file.begin() + cell);
    std::fill_n(file.begin() + cell + head.size(), 481, 'a');
    std::fill_n(file.begin() + cell + 4 + 486, 4, 0x00);  // the overflow page number
    std::vector<carved_record> hits;
    ASSERT_TRUE(scan_raw_record(hits, file, cell + 5));
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].file_offset, cell);
    EXPECT_EQ(hits[0].truncated, 1);
    ASSERT_EQ(hits[0].values.size(), 3u);
    EXPECT_EQ(hits[0].values[1], std::string(481, 'a'));
    EXPECT_NE(hits[0].value_codes[1] & value_code::cut_flag, 0u);
    EXPECT_EQ(hits[0].values[2], "");
}

// The same with a block whose size names no page the record spilled on (it took in the space
// beside the cell): a text of 70000 bytes, more than any page keeps, still spills, and is
// read up to its local part only.
TEST(RawChunkReads, FreedCellOfNoPageSpillsOnTheReadsPages) {
    byte_array file(4096, 'Z');
    const std::size_t cell = 100;
    // Text serial type 13 + 2 * 70000 = 140013: the varint 0x88 0xA3 0x6D.
    const byte_array head = {0x00, 0x00, 0x07, 0x00, 0x06, 0x00, 0x88, 0xA3, 0x6D, 0x01};
    std::copy(head.begin(), head.end(), file.begin() + cell);
    std::fill(file.begin() + cell + static_cast<std::ptrdiff_t>(head.size()), file.end(), 'a');
    std::vector<carved_record> hits;
    ASSERT_TRUE(scan_raw_record(hits, file, cell + 5));
    ASSERT_EQ(hits.size(), 1u);
    ASSERT_EQ(hits[0].values.size(), 3u);
    // Its local part, not every byte to the chunk's end.
    EXPECT_LT(hits[0].values[1].size(), file.size() - cell - head.size());
    EXPECT_NE(hits[0].value_codes[1] & value_code::cut_flag, 0u);
}

TEST(RawChunkReads, RecordsLongerThanAReadAreReadWholeEachOnce) {
    // From 450 on: a record running across two chunk ends, one right after it that starts
    // a few bytes before the next end, and a short one.
    const byte_array file = file_of({byte_array(450, 0), items_record(1000, 'a'),
                                     items_record(600, 'b'), items_record(150, 'c'),
                                     byte_array(300, 0)});
    std::vector<carved_record> hits;
    carved_hit_vector_sink sink(hits);
    uni::fileio bytes(file, false, false);
    ASSERT_TRUE(scan_regions(sink, {{0, file.size()}}, bytes, table_definition(),
                             carve_test::items_finder, record_source::carve_blob, 512,
                             text_encoding::utf8, 0, 3, false, false, nullptr, nullptr, true));
    ASSERT_EQ(hits.size(), 3u);
    const std::size_t lengths[] = {1000, 600, 150};
    const char fills[] = {'a', 'b', 'c'};
    uint64 at = 450;
    for (std::size_t i = 0; i < hits.size(); ++i) {
        EXPECT_EQ(hits[i].file_offset, at) << i;
        EXPECT_EQ(hits[i].truncated, 0) << i;
        EXPECT_EQ(carve_test::label_of(hits[i]), std::string(lengths[i], fills[i])) << i;
        EXPECT_EQ(hits[i].rowid, 1) << i;
        at += items_record(lengths[i], fills[i]).size();
    }
}

}  // namespace

}  // namespace region_scan_test
