#include "sqlite/region_scan.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>
#include <span>

#include "io/uni_fileio.h"
#include "sqlite/btree_page.h"
#include "sqlite/carved_cell_start.h"
#include "sqlite/cell_head_inside.h"
#include "sqlite/chunk_freeblocks.h"
#include "sqlite/db_file.h"
#include "sqlite/page_phase.h"
#include "sqlite/page_rows.h"
#include "sqlite/read_window.h"
#include "sqlite/record_header.h"
#include "sqlite/record_values.h"
#include "sqlite/sqlite_format.h"
#include "sqlite/value_code.h"
#include "sqlite/varint.h"
#include "text/percent_progress.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace bt = sqlite_format::btree_page;
namespace vi = sqlite_format::varint;

// A held scan keeps a scan_state between calls, so the state and what it holds have linkage.
namespace region_scan_detail {

struct column_bounds {
    uint32 min = 0;
    uint32 max = 0;
    bool no_rowid = false;
};

// Everything one scan carries from chunk to chunk.
struct scan_state {
    carved_hit_sink& sink;
    std::vector<carved_record>* hits;  // the vector the after-chunk callback is shown, if any
    record_finder_fn finder;
    uint32 source;
    uint32 page_size;
    text_encoding encoding;
    column_bounds bounds;
    bool structured;
    void* context;
    chunk_done_fn after_chunk;
    std::vector<carved_record> found;  // the finder's hits of one chunk, reused
    std::vector<uint32> codes;
    std::vector<uint32> sizes;
    std::size_t taken = 0;  // hits the sink took
    // Reading across chunk ends (0: not): the bytes on each side of an end that is no page
    // start are read again as one seam, for the records lying across it.
    uint32 seam = 0;
    std::vector<uint64> chunk_hits;  // file offsets of the records the last chunk gave
    uint64 claimed_end = 0;          // the file offset past the last record a seam gave
    carved_record held;              // the chunk's last record, held back for the seam
    uint64 held_wanted_end = 0;      // the file offset past the bytes its header declares
    bool held_back = false;
    // Of the chunk being decoded: where the cells and freeblocks of the page it is begin
    // (chunk_cell_marks), and the cell start of each of the finder's hits.
    std::vector<std::size_t> marks;
    std::vector<std::size_t> starts;
    std::vector<std::size_t> earliest;  // where each hit's cell may begin at the earliest
    std::vector<std::size_t> by_position;  // the hits' indexes in the order of their positions
    // A chunk of raw bytes read on the phase of a run of pages: their size (0: the chunk is
    // no such read, and is a page or a part of one of page_size bytes).
    uint32 run_page_size = 0;
    bool raw = false;  // the scan reads raw bytes, whose pages may be of any size
    // The bytes just after a chunk that is a piece of a page (a gap or a freeblock): the head
    // of the cell that ends it, for stale_head_before. Empty when the chunk is none.
    kq::byte_reader beyond;
    // Raw bytes that begin with a database header: the page size it gives (0: none), its pages
    // lying at multiples of it. on_header_pages: the chunk being read lies on those pages (no
    // run of pages of another size or place was found there).
    uint32 header_page_size = 0;
    bool on_header_pages = false;
    // Raw bytes that are one b-tree page from their first byte (lone_page_run): its size (0:
    // none). A chunk read as part of that page lies at its own offset in it.
    uint32 lone_page_size = 0;
    // Of the chunk being decoded: where each hit's cell may begin at the latest
    // (latest_cell_start), not_yet_known until a record before it asks; and the page size
    // and page offset its cells are placed by.
    std::vector<std::size_t> latest = {};
    uint32 latest_page_size = 0;
    int64 latest_page_offset = -1;
};

}  // namespace region_scan_detail

namespace {

using region_scan_detail::column_bounds;
using region_scan_detail::scan_state;

enum class leaf_outcome { done, to_finder };

// A chunk that is a whole table leaf page gives its rows directly; at the first row with
// too few or too many columns for the table the rest goes to the finder instead.
leaf_outcome take_leaf_rows(scan_state& s, const kq::byte_reader& chunk, uint64 chunk_offset) {
    page_descriptor_map rows;
    // No file: overflow chains are skipped, and the chunk may come from another file.
    if (!parse_btree_page(rows, chunk.data(), static_cast<uint32>(chunk.size()), chunk_offset,
                          chunk_offset, s.page_size, nullptr, false, true, true, true, s.encoding,
                          s.bounds.no_rowid)) {
        return leaf_outcome::done;
    }
    for (const auto& [key, entry] : rows) {
        for (const auto& [rowid_key, cell] : entry.cells) {
            const std::size_t n = cell.values.size();
            if (n < s.bounds.min || n > s.bounds.max) {
                return leaf_outcome::to_finder;
            }
            carved_record row;
            row.values = cell.values;
            row.value_codes = cell.value_codes;
            row.file_offset = cell.cell_file_offset;
            row.source_word = record_source::with_source(0, s.source);
            row.column_count = static_cast<uint8>(n);
            row.bytes = cell.header_bytes;
            s.sink.take(row);
            ++s.taken;
        }
    }
    return leaf_outcome::done;
}

// The offset within its page of the chunk's first byte, where the region's file says it:
// the main file's pages lie at multiples of the page size, a log's after its header, each
// behind its frame header, and so do the pages of raw bytes that begin with a database
// header (at its page size, placement_page_size), and those of raw bytes that are one page.
// -1 elsewhere (other raw bytes, a journal's records, a wal read alone).
int64 chunk_page_offset(const scan_state& s, uint64 chunk_offset) {
    namespace rs = record_source;
    const uint32 page_size = s.page_size;
    if (s.raw && s.on_header_pages) {
        return static_cast<int64>(chunk_offset % s.header_page_size);
    }
    if (s.raw && s.lone_page_size != 0 && s.run_page_size == s.lone_page_size) {
        return static_cast<int64>(chunk_offset);
    }
    if (page_size == 0 || s.raw || s.run_page_size != 0) {
        return -1;
    }
    switch (s.source) {
    case rs::main_db_slack:
    case rs::main_page_overwritten:
    case rs::main_db_past_end:
        return static_cast<int64>(chunk_offset % page_size);
    case rs::wal_page_superseded:
    case rs::wal_slack_in_valid_page:
    case rs::wal_valid_page: {
        const uint64 frame = uint64{page_size} + sqlite_format::wal_frame::header_size;
        if (chunk_offset < sqlite_format::wal_file::header_size) {
            return -1;
        }
        const uint64 in_frame = (chunk_offset - sqlite_format::wal_file::header_size) % frame;
        return in_frame < sqlite_format::wal_frame::header_size
                   ? -1
                   : static_cast<int64>(in_frame - sqlite_format::wal_frame::header_size);
    }
    default:
        return -1;
    }
}

// The size of the pages by which a hit's cell is placed: that of the database header raw
// bytes begin with where the chunk lies on its pages, else that of the run of pages read,
// else the scan's.
uint32 placement_page_size(const scan_state& s) {
    if (s.raw && s.on_header_pages) {
        return s.header_page_size;
    }
    return s.run_page_size != 0 ? s.run_page_size : s.page_size;
}

// A place not yet worked out.
constexpr std::size_t not_yet_known = std::numeric_limits<std::size_t>::max();

// Where the cell of hit j in chunk (the chunk note_bounds noted) may begin at the latest.
std::size_t latest_start(scan_state& s, const kq::byte_reader& chunk, std::size_t j) {
    if (s.latest[j] == not_yet_known) {
        const carved_record& hit = s.found[j];
        const auto p = static_cast<std::size_t>(hit.offset_in_chunk);
        s.latest[j] = p < chunk.size()
                          ? latest_cell_start(chunk, p, hit.lost_types,
                                              hit.header_corrected == header_fix::size_byte,
                                              s.starts[j], s.latest_page_size,
                                              s.latest_page_offset, &s.marks)
                          : s.starts[j];
    }
    return s.latest[j];
}

// Notes where the records of the finder's hits in chunk may run: the cells and freeblocks of
// the page the chunk is, and the cell each hit starts.
void note_bounds(scan_state& s, const kq::byte_reader& chunk, uint64 chunk_offset) {
    const int64 page_offset = chunk_page_offset(s, chunk_offset);
    const uint32 page_size = placement_page_size(s);
    if (s.run_page_size != 0) {
        run_cell_marks(s.marks, chunk, s.run_page_size, 0);
    } else {
        chunk_cell_marks(s.marks, chunk);
    }
    s.starts.clear();
    s.earliest.clear();
    s.latest.clear();
    for (const carved_record& hit : s.found) {
        const auto p = static_cast<std::size_t>(hit.offset_in_chunk);
        const bool corrected = hit.header_corrected == header_fix::size_byte;
        const std::size_t placed = p < chunk.size()
                                       ? carved_cell_start(chunk, p, hit.lost_types, corrected,
                                                           page_size, page_offset, &s.marks)
                                       : p;
        s.starts.push_back(placed);
        s.earliest.push_back(p < chunk.size() && hit.header_corrected == header_fix::cell_prefix
                                 ? earliest_cell_start(chunk, p, hit.lost_types, corrected, placed)
                                 : placed);
    }
    // Where a cell may begin at the latest matters only for a record that runs up to it:
    // worked out when one asks (latest_start).
    s.latest.assign(s.found.size(), not_yet_known);
    s.latest_page_size = page_size;
    s.latest_page_offset = page_offset;
    s.by_position.resize(s.found.size());
    for (std::size_t i = 0; i < s.found.size(); ++i) {
        s.by_position[i] = i;
    }
    const auto before = [&s](std::size_t a, std::size_t b) {
        return s.found[a].offset_in_chunk < s.found[b].offset_in_chunk;
    };
    // The finder gives its hits in order; another may not.
    if (!std::is_sorted(s.by_position.begin(), s.by_position.end(), before)) {
        std::stable_sort(s.by_position.begin(), s.by_position.end(), before);
    }
}

// The most bytes a cell's start lies before its record's first serial type: the payload
// length and rowid varints and the header-size byte.
constexpr std::size_t max_cell_prefix = 2 * vi::max_length + 1;
static_assert(held_region_scan::piece_head_reach == max_cell_prefix);

// Where the bytes of the record whose first serial type is at p (hit `index`) end: at the
// first point after its start where something else begins, a cell or freeblock of the page
// or the cell of another record the finder found, else at the chunk's end. whole_end: as
// far as a value that ends there may still be the record's own, where nothing proves where
// that other cell begins (its latest start), at end at the earliest.
std::size_t own_bytes_end(scan_state& s, const kq::byte_reader& chunk, std::size_t index,
                          std::size_t p, std::size_t& whole_end) {
    const std::size_t chunk_size = chunk.size();
    std::size_t end = chunk_size;
    const auto mark = std::lower_bound(s.marks.begin(), s.marks.end(), p);
    if (mark != s.marks.end()) {
        end = std::min(end, *mark);
    }
    whole_end = end;
    // The hits after p, nearest first: one whose first serial type lies past end by more
    // than a cell's prefix starts its cell past end too.
    auto next = std::upper_bound(
        s.by_position.begin(), s.by_position.end(), p,
        [&s](std::size_t at, std::size_t j) { return at < s.found[j].offset_in_chunk; });
    for (; next != s.by_position.end(); ++next) {
        const std::size_t j = *next;
        const uint64 q = s.found[j].offset_in_chunk;
        if (q >= chunk_size || q >= uint64{end} + max_cell_prefix) {
            break;
        }
        // A hit past the next cell or freeblock of the page lies in it: its cell begins
        // there at the earliest, so it ends this record no sooner than that mark does.
        if (mark != s.marks.end() && q > *mark) {
            break;
        }
        if (j == index) {
            continue;
        }
        // A cell start read back into this record's header: the other record's own header
        // still begins after it.
        end = std::min(end, s.earliest[j] > p ? s.earliest[j] : static_cast<std::size_t>(q));
        const std::size_t latest = latest_start(s, chunk, j);
        whole_end = std::min(whole_end, latest > p ? latest : static_cast<std::size_t>(q));
    }
    whole_end = std::max(whole_end, end);
    return end;
}

// Where the bytes of a record end that a carved record holds. A payload longer than the
// most a page of page_size keeps locally went on to overflow pages: its own bytes end where
// its local part does (the overflow page number after it still before limit), else at limit.
// Where the page size is not known (raw bytes off any run of pages, read page_size at a
// time), only a payload no page keeps whole is taken so; any other is its declared bytes
// when they lie before limit. Any other record ends at its declared bytes or limit,
// whichever comes first. overflow: the local end it is. header_at: the header-size byte;
// content_at: the first content byte.
uint64 carved_record_end(uint64 header_at, uint64 content_at, uint64 content_size, uint64 limit,
                         uint32 page_size, bool page_size_known, bool& overflow) {
    overflow = false;
    const uint64 declared = content_at + content_size;
    const uint64 payload = declared - header_at;
    uint64 local = payload;
    uint64 largest_local = payload;
    const bool spills =
        local_payload_size(payload, page_size, true, local) && local < payload &&
        (page_size_known ||
         (local_payload_size(payload, sqlite_format::db_header::max_page_size, true,
                             largest_local) &&
          largest_local < payload));
    if (!spills) {
        return std::min(declared, limit);
    }
    if (header_at + local >= content_at &&
        header_at + local + sqlite_format::btree_cell::overflow_page_size <= limit) {
        overflow = true;
        return header_at + local;
    }
    return std::min(header_at + local, limit);
}

// The page size on which a cell at `cell` whose record (payload bytes long) begins at
// header_at, under a freeblock header written over its first bytes, spilled: the one whose
// local part, with the cell's head and the overflow page number, fills exactly the block the
// header gives. 0 when the bytes there give no such header or no page size fits.
uint32 page_size_of_freed_cell(const kq::byte_reader& chunk, std::size_t cell,
                               std::size_t header_at, uint64 payload) {
    namespace fb = sqlite_format::freeblock;
    uint16 size = 0;
    if (header_at < cell + fb::header_size || !chunk.be16_at(cell + fb::size, size)) {
        return 0;
    }
    return spilled_cell_page_size(header_at - cell, payload, size);
}

// The page size on which a record whose header-size byte lies at header_at in chunk (which
// begins at file offset chunk_offset) and whose payload is `payload` bytes long, found in raw
// bytes whose page size is not known, may have spilled: the least one on which its local part
// ends in the chunk with an overflow page number that names a page (not 0, and below
// most_overflow_page: text and times read as one name none), at a page end, a multiple of that
// size from the file's start (where a whole database, or a piece of one cut at its page
// bounds, keeps its pages). The bytes after may be another page's. 0 when none is.
uint32 page_size_spilled_on_phase(const kq::byte_reader& chunk, uint64 chunk_offset,
                                  std::size_t header_at, uint64 payload) {
    namespace dh = sqlite_format::db_header;
    // A database of 2^24 pages of 64 KiB is a terabyte; four text bytes read as a page number
    // reach past it.
    constexpr uint32 most_overflow_page = 1U << 24U;
    constexpr std::size_t pointer = sqlite_format::btree_cell::overflow_page_size;
    for (uint32 size = bt::min_page_size; size <= dh::max_page_size; size *= 2) {
        uint64 local = payload;
        uint32 page = 0;
        if (local_payload_size(payload, size, true, local) && local < payload &&
            local <= chunk.size() - std::min(chunk.size(), header_at + pointer) &&
            (chunk_offset + header_at + local + pointer) % size == 0 &&
            chunk.be32_at(header_at + static_cast<std::size_t>(local), page) && page != 0 &&
            page < most_overflow_page) {
            return size;
        }
    }
    return 0;
}

// The bytes a table leaf cell whose head (payload length and rowid) is `head` takes on a page
// of page_size bytes: its varints, its local payload and, when the payload spills, the
// overflow page number. 0 when the head does not read as one; rowid_length: its rowid's bytes.
uint64 leaf_cell_extent(const kq::byte_reader& head, uint32 page_size, std::size_t& rowid_length) {
    uint64 payload = 0;
    uint64 rowid = 0;
    int32 n = 0;
    int32 m = 0;
    if (!read_varint(payload, n, head, 0) || n <= 0 ||
        !read_varint(rowid, m, head, static_cast<std::size_t>(n)) || m <= 0 || payload == 0 ||
        payload > page_size) {
        return 0;
    }
    rowid_length = static_cast<std::size_t>(m);
    return static_cast<uint64>(n) + static_cast<uint64>(m) + cell_payload_bytes(payload, page_size);
}

// The most bytes before a cell that the head of an older cell ending where it ends is looked
// for in: a freeblock header and the varints of a cell's head, twice over.
constexpr std::size_t stale_head_reach = 2 * (sqlite_format::freeblock::header_size + max_cell_prefix);

// How many of the bytes rest (after an old head's payload length) are the row's own (own,
// after the moved cell's payload length), where an update changed the bytes a serial type
// takes (a text or blob crossing a length whose serial type needs one more or one fewer
// byte): the same rowid (rowid_bytes long, alike: the bytes alike from the start), a
// header-size byte a few apart, then at least two serial types alike, up to the column the
// update changed (or one, where no more lie before the moved cell). 0 where they are no such
// head.
std::size_t resized_header_alike(const kq::byte_reader& rest, const kq::byte_reader& own,
                                 std::size_t rowid_bytes, std::size_t alike) {
    constexpr std::size_t least_types = 2;
    const std::size_t types_at = rowid_bytes + 1;
    uint8 old_size = 0;
    uint8 own_size = 0;
    if (alike != rowid_bytes || rest.size() <= types_at ||
        !rest.u8_at(rowid_bytes, old_size) || !own.u8_at(rowid_bytes, own_size) ||
        (old_size & vi::more_flag) != 0 || old_size == 0 ||
        static_cast<std::size_t>(old_size > own_size ? old_size - own_size : own_size - old_size) >=
            vi::max_length) {
        return 0;
    }
    kq::byte_reader old_types;
    kq::byte_reader own_types;
    if (!rest.tail(types_at, old_types) || !own.tail(types_at, own_types)) {
        return 0;
    }
    const std::size_t n = std::min(old_types.size(), own_types.size());
    const auto differs = std::mismatch(old_types.data(), old_types.data() + n, own_types.data());
    const auto types_alike = static_cast<std::size_t>(differs.first - old_types.data());
    // One serial type is enough where it is all that is left before the moved cell.
    return types_alike >= least_types || (types_alike != 0 && types_at + types_alike == rest.size())
               ? types_at + types_alike
               : 0;
}

// Whether the bytes after a cell head's payload length (from `from` in head) are those the
// cell at next holds after its own (own_head): the same row's head, the row moved on by an
// update that shortened it (its rowid, and its record header as far as the shorter one kept
// it): how many of those bytes are alike, 0 where they are no such head. At least one byte.
// The serial type of a column the update changed differs: bytes past the rowid, the
// header-size byte and a serial type after them, all alike, may.
std::size_t same_row_head(const kq::byte_reader& head, std::size_t from,
                          const kq::byte_reader& own_head) {
    uint64 length = 0;
    uint64 rowid = 0;
    int32 own_n = 0;
    int32 own_m = 0;
    kq::byte_reader rest;
    kq::byte_reader own;
    if (from >= head.size() || !read_varint(length, own_n, own_head, 0) || own_n <= 0 ||
        !head.tail(from, rest) ||
        !own_head.sub(static_cast<std::size_t>(own_n), rest.size(), own)) {
        return 0;
    }
    const auto differs = std::mismatch(rest.data(), rest.data() + rest.size(), own.data());
    const auto alike = static_cast<std::size_t>(differs.first - rest.data());
    // The rowid, the header-size byte and one serial type: a record header the update kept.
    const bool header_kept = read_varint(rowid, own_m, own_head, static_cast<std::size_t>(own_n)) &&
                             own_m > 0 && alike >= static_cast<std::size_t>(own_m) + 2;
    if (alike == rest.size() || header_kept) {
        return alike;
    }
    return own_m > 0 ? resized_header_alike(rest, own, static_cast<std::size_t>(own_m), alike) : 0;
}

// The bytes a varint of value takes.
constexpr std::size_t varint_bytes(uint64 value) {
    std::size_t n = 1;
    while (n < vi::max_length && (value >> (7 * n)) != 0) {
        ++n;
    }
    return n;
}

// Whether the lone byte at q, just before the cell whose head is own_head, is all that is
// left of a two-byte payload length of the row an update shortened by a byte and moved one
// byte on (no freeblock header fits in one byte): the first byte of a length one more than
// the cell's own, on a page of page_size bytes that keeps such a payload whole.
bool moved_length_first_byte(const kq::byte_reader& chunk, std::size_t q,
                             const kq::byte_reader& own_head, uint32 page_size) {
    uint8 b = 0;
    uint64 payload = 0;
    int32 n = 0;
    if (!chunk.u8_at(q, b) || (b & vi::more_flag) == 0 || !read_varint(payload, n, own_head, 0) ||
        n <= 0) {
        return false;
    }
    const uint64 old = payload + 1;
    return varint_bytes(old) == 2 && cell_payload_bytes(old, page_size) == old &&
           b == (vi::more_flag | (old >> vi::group_bits));
}

// Whether the rowid's bytes of head (before rowid_end, after its payload length) are those of
// the cell whose head is own_head.
bool rowid_bytes_alike(const kq::byte_reader& head, std::size_t rowid_end,
                       const kq::byte_reader& own_head) {
    uint64 ignored = 0;
    int32 n = 0;
    int32 own_n = 0;
    int32 own_m = 0;
    kq::byte_reader rowid;
    kq::byte_reader own_rowid;
    if (!read_varint(ignored, n, head, 0) || n <= 0 || !read_varint(ignored, own_n, own_head, 0) ||
        own_n <= 0 || !read_varint(ignored, own_m, own_head, static_cast<std::size_t>(own_n)) ||
        own_m <= 0 || rowid_end != static_cast<std::size_t>(n) + static_cast<std::size_t>(own_m) ||
        !head.sub(static_cast<std::size_t>(n), static_cast<std::size_t>(own_m), rowid) ||
        !own_head.sub(static_cast<std::size_t>(own_n), static_cast<std::size_t>(own_m), own_rowid)) {
        return false;
    }
    return std::equal(rowid.data(), rowid.data() + rowid.size(), own_rowid.data());
}

// Whether the bytes [q, next) are what is left of the head of a cell that ended at cell_end
// (cell_end - q bytes long): its payload length and as much of its rowid as is left, of
// rowid_length bytes as the row's own is, or the whole rowid and its record's header-size
// byte, the row's own (header_size) as the layout is the same; or, whatever is left of it,
// the very bytes of the head of the cell at next (own_head), the row moved on by an update.
// A payload length of one byte matches text too often: it is taken only so, and only where
// `moved` (the bytes lie inside the value that runs into the cell: no whole value loses a
// byte to it). A lone byte, all that is left of a row moved on by one byte, is its payload
// length only where `joined`: the old cell then joined the freeblock before it (no freeblock
// header was written over its head) and the moved one was taken from that block's end, so a
// freeblock of the page ends at the cell. Elsewhere it is the record's own byte.
bool stale_cell_head(const kq::byte_reader& chunk, std::size_t q, std::size_t next, uint64 cell_end,
                     std::size_t rowid_length, uint8 header_size, uint32 page_size,
                     const kq::byte_reader& own_head, bool moved, bool joined) {
    kq::byte_reader head;
    uint64 payload = 0;
    int32 n = 0;
    if (next - q == 1 && moved_length_first_byte(chunk, q, own_head, page_size)) {
        return true;
    }
    if (!chunk.sub(q, next - q, head) || !read_varint(payload, n, head, 0) || n < 1 ||
        static_cast<std::size_t>(n) > head.size() || payload > page_size) {
        return false;
    }
    const std::size_t rowid_end = static_cast<std::size_t>(n) + rowid_length;
    const std::size_t alike = same_row_head(head, static_cast<std::size_t>(n), own_head);
    const bool same_row = alike != 0;
    // A lone byte is the payload length of a row moved on by one byte: the equation below
    // then says it is one more than the moved cell's own. A head whose rowid, header-size byte
    // and a serial type are the moved cell's own proves itself inside a whole value too, and
    // so does a one-byte length and the whole rowid, the row's own, that the equation ties to
    // the cell's end: a row shortened by two or three bytes leaves no more of its old head
    // (too few for a freeblock header), and the value's last bytes reading as both is rarer
    // than a value that holds them.
    constexpr std::size_t proving_bytes = 4;
    const bool rowid_alike = head.size() >= rowid_end && rowid_bytes_alike(head, rowid_end, own_head);
    if (n == 1 && !(moved && (same_row || (head.size() == 1 && joined))) && !rowid_alike &&
        alike < proving_bytes) {
        return false;
    }
    // The rowid's bytes that are left end its varint where the row's own would end; a
    // header-size byte after them is the row's own, or a few apart where the update changed
    // the bytes a serial type takes.
    for (std::size_t i = static_cast<std::size_t>(n); !same_row && i < head.size(); ++i) {
        uint8 b = 0;
        (void)head.u8_at(i, b);
        if (i == rowid_end && i + 1 == head.size()) {
            const std::size_t apart = b > header_size ? b - header_size : header_size - b;
            if (header_size == 0 || b == 0 || (b & vi::more_flag) != 0 || apart >= vi::max_length ||
                (apart != 0 && !rowid_alike)) {
                return false;
            }
            continue;
        }
        const bool last = i + 1 == rowid_end;
        if (i >= rowid_end || ((b & vi::more_flag) == 0) != last) {
            return false;
        }
    }
    return q + rowid_end + cell_payload_bytes(payload, page_size) == cell_end;
}

// Whether the bytes [q, next) are what is left of the freeblock header written over a cell
// that ended at cell_end when it was freed: its size that block's, its next block 0 or past
// it. With only the next pointer left, one no two text bytes make.
bool stale_freeblock_header(const kq::byte_reader& chunk, std::size_t q, std::size_t next,
                            uint64 cell_end, uint32 page_size) {
    namespace fb = sqlite_format::freeblock;
    constexpr uint16 text_pointer = 0x2000;  // two text bytes read as a pointer reach this
    const uint64 size = cell_end - q;
    uint16 pointer = 0;
    if (next - q < fb::size || size > UINT16_MAX || !chunk.be16_at(q + fb::next, pointer) ||
        pointer >= page_size) {
        return false;
    }
    if (next - q >= fb::header_size) {
        uint16 stored = 0;
        return chunk.be16_at(q + fb::size, stored) && stored == size;
    }
    uint8 high = 0;
    if (next - q > fb::size) {
        return chunk.u8_at(q + fb::size, high) && high == (size >> 8U);
    }
    return pointer < text_pointer;
}

// How many of the bytes rest, which follow a stale freeblock header of a block `size` bytes
// long, are those of the old head of the row an update moved on to the cell whose head is
// own_head, from the old head's fifth byte on: the same rowid and record header after a
// payload length `size` gives (a longer one moves them a byte or two on), as far as the
// update kept them (the serial type of a column it changed differs).
std::size_t old_head_kept(const kq::byte_reader& rest, const kq::byte_reader& own_head, uint64 size,
                          uint32 page_size) {
    namespace fb = sqlite_format::freeblock;
    uint64 payload = 0;
    uint64 rowid = 0;
    int32 n = 0;
    int32 m = 0;
    if (!read_varint(payload, n, own_head, 0) || n <= 0 ||
        !read_varint(rowid, m, own_head, static_cast<std::size_t>(n)) || m <= 0) {
        return 0;
    }
    const auto own_n = static_cast<std::size_t>(n);
    const auto rowid_bytes = static_cast<std::size_t>(m);
    // The old payload length's varint is one or two bytes longer only where the payload that
    // size leaves for it (kept whole on the page) needs them.
    std::size_t longer = 0;
    for (std::size_t more = 1; more <= 2; ++more) {
        const std::size_t a = own_n + more;
        if (size > a + rowid_bytes) {
            const uint64 old_payload = size - a - rowid_bytes;
            if (varint_bytes(old_payload) == a &&
                cell_payload_bytes(old_payload, page_size) == old_payload) {
                longer = more;
            }
        }
    }
    const std::size_t from = fb::header_size - longer;
    kq::byte_reader own;
    if (from < own_n || from >= own_head.size() ||
        !own_head.sub(from, std::min(rest.size(), own_head.size() - from), own)) {
        return 0;
    }
    const auto differs = std::mismatch(own.data(), own.data() + own.size(), rest.data());
    return static_cast<std::size_t>(differs.first - own.data());
}

// Whether a whole stale freeblock header at q (stale_freeblock_header) is proven one beyond
// its four bytes, so that it may end a record inside a value whose bytes lie whole before the
// cell at next: a pointer under a page's size and a size that fits are any two characters of
// UTF-16 text, and at the largest pages any bytes of a time. SQLite writes a freed block's
// header with the first block after it as its next (0 where none is: no two bytes of text
// are zero); a cell freed again at next, under a header of its own, was freed onto the same
// chain (the same next block). A row an update moved on keeps its old head's bytes after the
// four the header took up to the serial type the update changed: two of them at least, or,
// where fewer lie before the moved cell, those and a next block of 0 that no run of zero
// bytes before it makes. page_offset: q's offset
// in its page, -1 where unknown; where known, the header's next block lies past its own.
bool stale_freeblock_header_proven(const kq::byte_reader& chunk, std::size_t q, std::size_t next,
                                   const kq::byte_reader& own_head, bool cell_head,
                                   uint32 page_size, int64 page_offset) {
    namespace fb = sqlite_format::freeblock;
    uint16 pointer = 0;
    uint16 size = 0;
    if (!chunk.be16_at(q + fb::next, pointer) || !chunk.be16_at(q + fb::size, size)) {
        return false;
    }
    if (!cell_head) {
        uint16 own_pointer = 0;
        return own_head.be16_at(fb::next, own_pointer) && pointer == own_pointer;
    }
    // SQLite merges a freed block with one that begins within three bytes of its end.
    if (pointer != 0 && page_offset >= 0 &&
        uint64{pointer} <= static_cast<uint64>(page_offset) + size + fb::header_size - 1) {
        return false;
    }
    // One byte after the header matches too often: a NULL's serial type is a zero byte, and
    // so is every other byte of UTF-16 text.
    constexpr std::size_t least_kept = 2;
    kq::byte_reader rest;
    if (next - q < fb::header_size ||
        !chunk.sub(q + fb::header_size, next - q - fb::header_size, rest)) {
        return false;
    }
    const std::size_t kept = old_head_kept(rest, own_head, size, page_size);
    if (rest.size() >= least_kept) {
        return kept >= least_kept;
    }
    // Inside a run of zero bytes (a GUID of zeros) any two read as no next block, and a size
    // may follow: the header's zeros begin after bytes that are not both zero.
    uint8 before = 0;
    uint8 earlier = 0;
    const bool in_zero_run = q >= 2 && chunk.u8_at(q - 1, before) && chunk.u8_at(q - 2, earlier) &&
                             before == 0 && earlier == 0;
    return kept == rest.size() && pointer == 0 && !in_zero_run;
}

// The bytes a cell freed again under the freeblock header at the start of head takes: the
// block's size, written over this very cell when it was freed. 0 when head holds no such
// header on a page of page_size bytes.
uint64 freed_cell_extent(const kq::byte_reader& head, uint32 page_size) {
    namespace fb = sqlite_format::freeblock;
    uint16 pointer = 0;
    uint16 size = 0;
    if (!head.be16_at(fb::next, pointer) || !head.be16_at(fb::size, size) || pointer >= page_size ||
        size < fb::header_size || size > page_size) {
        return 0;
    }
    return size;
}

// Whether a freeblock of the page's chain ends at `at` in chunk: the chunk a table page (of a
// run of run_page_size pages, the one holding the byte before `at`) or one freeblock that a
// slack scan handed over.
bool chained_block_ends_at(const kq::byte_reader& chunk, std::size_t at, uint32 run_page_size) {
    if (at == 0) {
        return false;
    }
    kq::byte_reader page = chunk;
    std::size_t base = 0;
    if (run_page_size != 0) {
        base = (at - 1) / run_page_size * run_page_size;
        if (!chunk.sub(base, std::min<std::size_t>(run_page_size, chunk.size() - base), page)) {
            return false;
        }
    }
    struct wanted {
        std::size_t end;
        bool found;
    } want{at - base, false};
    each_chunk_slack_range(
        page,
        [](void* context, const slack_range& range) {
            auto* w = static_cast<wanted*>(context);
            w->found = w->found || (range.chained && range.end == w->end);
        },
        &want);
    return want.found;
}

// A cell written where an older one lay often ends where it ended: SQLite takes a new cell
// from the end of a freeblock, and from the top of the gap down, so a row updated to a
// length a little shorter lands a few bytes after its old cell. The old cell's first bytes
// stay just before the new one: its payload length and rowid, or the freeblock header that
// freed it (next block, size). They are no record's bytes before them: a record whose bytes
// run to the cell at `next` ends where such a head begins, at floor at the earliest. A
// freeblock header of which no more than the next pointer and the size's high byte are left
// says too little to take bytes before weak_floor (the start of the record's value that runs
// into the cell): two or three bytes of a whole value before it read as one often enough; a
// whole one takes them only where more than its own bytes prove it
// (stale_freeblock_header_proven). head: the bytes of that cell's head (from `next`), in the chunk
// or just after it. page_offset: the offset in its page of the chunk's first byte, -1 where
// unknown; joined: a freeblock of the page's chain ends at next; text16: the value that runs
// into the cell is UTF-16 text.
std::size_t stale_head_before(const kq::byte_reader& chunk, std::size_t next, std::size_t floor,
                              std::size_t weak_floor, const kq::byte_reader& head, uint32 page_size,
                              int64 page_offset, bool joined, bool text16) {
    std::size_t rowid_length = 0;
    uint64 extent = page_size == 0 ? 0 : leaf_cell_extent(head, page_size, rowid_length);
    uint8 header_size = 0;
    int32 length_bytes = 0;
    uint64 ignored = 0;
    const bool cell_head =
        extent != 0 && read_varint(ignored, length_bytes, head, 0) && length_bytes > 0 &&
        head.u8_at(static_cast<std::size_t>(length_bytes) + rowid_length, header_size);
    // A cell freed again in its turn: the freeblock header over its head gives its size, and
    // the whole freeblock header of an older cell before it may still end where it ends (what
    // is left of one, two or three bytes, says too little beside a size not read from a
    // cell's own head).
    if (!cell_head) {
        extent = page_size == 0 ? 0 : freed_cell_extent(head, page_size);
    }
    if (extent == 0 || next <= floor) {
        return next;
    }
    const uint64 cell_end = next + extent;
    const auto offset_in_page = [page_offset, page_size](std::size_t at) {
        return page_offset < 0 || page_size == 0
                   ? int64{-1}
                   : static_cast<int64>((static_cast<uint64>(page_offset) + at) % page_size);
    };
    std::size_t earliest = next;
    for (std::size_t back = 1; back <= stale_head_reach && back <= next - floor; ++back) {
        const std::size_t q = next - back;
        const bool whole_header = back >= sqlite_format::freeblock::header_size;
        const bool inside_crossing = q >= weak_floor;
        // In UTF-16 text any two characters read as a next block under the page's size and
        // two more as a size: inside such a value a whole header is taken only where it proves
        // itself, as before a value whose bytes lie whole, and what is left of one never.
        const bool header_inside = inside_crossing && !(text16 && whole_header);
        if (((whole_header || (cell_head && inside_crossing)) &&
             stale_freeblock_header(chunk, q, next, cell_end, page_size) &&
             (header_inside || stale_freeblock_header_proven(chunk, q, next, head, cell_head,
                                                             page_size, offset_in_page(q)))) ||
            (cell_head && stale_cell_head(chunk, q, next, cell_end, rowid_length, header_size,
                                          page_size, head, q >= weak_floor, joined))) {
            earliest = q;
        }
    }
    return earliest;
}

// Whether a value of this code takes a fixed number of bytes that read as a number whatever
// they hold: an integer or a real.
bool fixed_width(uint32 code) {
    const uint32 kind = value_code::kind_of(code);
    return kind == value_code::integer || kind == value_code::real;
}

// The columns a later cell on the record's page may have: its table's, up to as many fewer
// or more as columns its table may have gained between the two writes, and at least a few:
// a header of fewer serial types fits the bytes of a number too often.
constexpr uint32 gained_columns = 4;
constexpr uint32 least_head_columns = 4;

// The bytes of a later cell's head that fits (fitting_cell_head) among the values of the
// record of `columns` columns whose content lies from content_at, before own_end, relative
// to content_at: none where the record's table does not store its rowid column as a NULL
// first, which the head must match to prove itself.
own_bytes_hole later_cell_head(const kq::byte_reader& chunk, uint64 content_at, uint64 own_end,
                               uint32 columns, bool null_first) {
    own_bytes_hole hole;
    if (!null_first) {
        return hole;  // a head proves itself by its first serial type, a NULL, too
    }
    const uint32 least = std::max(least_head_columns,
                                  columns > gained_columns ? columns - gained_columns : 0);
    const cell_head_span head =
        fitting_cell_head(chunk, static_cast<std::size_t>(content_at),
                          static_cast<std::size_t>(own_end), least, columns + gained_columns);
    if (head.start != no_cell_head) {
        hole.from = head.start - content_at;
        hole.to = head.end - content_at;
    }
    return hole;
}

// The hit decoded into row; false when it names no record. record_end: the chunk offset
// past the record's bytes (its extent's end when its values ran out); wanted_end: the chunk
// offset past the bytes its header declares, whether the extent held them or not.
bool decode_hit(scan_state& s, const kq::byte_reader& chunk, uint64 chunk_offset, std::size_t index,
                carved_record& row, std::size_t& record_end, uint64& wanted_end) {
    const carved_record& hit = s.found[index];
    // A position at or past the chunk end names no bytes of this chunk; a record found only
    // to bound the others is not given.
    if (hit.offset_in_chunk >= chunk.size() || hit.bound_only != 0) {
        return false;
    }
    const auto p = static_cast<std::size_t>(hit.offset_in_chunk);
    std::size_t whole_end = 0;
    const std::size_t end = own_bytes_end(s, chunk, index, p, whole_end);
    // The serial types whose bytes a freeblock header took are not read: each is a NULL.
    const std::size_t lost = hit.lost_types;
    const uint32 columns = hit.column_count != 0 ? hit.column_count : s.bounds.max;
    kq::byte_reader extent;
    if (end <= p || lost >= end - p || lost >= columns ||
        !chunk.sub(p + lost, end - p - lost, extent)) {
        return false;
    }
    int32 consumed = 0;
    kq::byte_reader content;
    if (!parse_record_header(consumed, s.codes, s.sizes, extent.data(),
                             static_cast<uint32>(extent.size()), s.page_size,
                             static_cast<int32>(columns - lost)) ||
        !extent.tail(static_cast<std::size_t>(consumed), content)) {
        return false;
    }
    uint64 content_size = 0;
    for (const uint32 size : s.sizes) {
        content_size += size;
    }
    // content_size is at most the serial types' sizes added: far below any wrap.
    const uint64 content_at = uint64{p} + lost + static_cast<uint64>(consumed);
    wanted_end = content_at + content_size;
    bool overflow = false;
    const uint32 page_size = s.run_page_size != 0 ? s.run_page_size : s.page_size;
    kq::byte_reader head;
    std::size_t limit = end;
    // Only a record that runs on into the cell after it was written before that cell, and
    // may have lost its last bytes to an older cell's head too; one that ends where the
    // cell begins holds its bytes whole.
    // A payload that spilled, whose local part and overflow page number end just where the
    // cell begins, holds every byte up to it: those bytes are its own, no older cell's head.
    bool spilled_to_end = false;
    if (wanted_end > end) {
        const uint64 local_end = carved_record_end(p == 0 ? 0 : p - 1, content_at, content_size,
                                                   end, page_size, !s.raw || s.run_page_size != 0,
                                                   spilled_to_end);
        spilled_to_end = spilled_to_end &&
                         local_end + sqlite_format::btree_cell::overflow_page_size == end;
    }
    if (wanted_end > end && !spilled_to_end &&
        (end < chunk.size() ? chunk.tail(end, head) : (end == chunk.size() && !s.beyond.empty()))) {
        // The value that runs into that cell: a value whose bytes all lie before it loses
        // none of them to a head that says little.
        uint64 crossing = content_at;
        std::size_t column = 0;
        for (; column < s.sizes.size(); ++column) {
            if (crossing + s.sizes[column] > end) {
                break;
            }
            crossing += s.sizes[column];
        }
        const bool text16 = is_utf16(s.encoding) && column < s.codes.size() &&
                            value_code::kind_of(s.codes[column]) == value_code::text;
        limit = stale_head_before(
            chunk, end, static_cast<std::size_t>(content_at), static_cast<std::size_t>(crossing),
            end < chunk.size() ? head : s.beyond, page_size, chunk_page_offset(s, chunk_offset),
            chained_block_ends_at(chunk, end, s.run_page_size), text16);
    }
    uint32 spill_page_size = page_size;
    bool page_size_known = !s.raw || s.run_page_size != 0;
    if (!page_size_known && p != 0) {
        // Raw bytes off any run of pages: a freeblock header over the record's cell that
        // still gives the cell's size tells the page the payload spilled on.
        const uint32 freed_on =
            page_size_of_freed_cell(chunk, s.starts[index], p - 1, wanted_end - (p - 1));
        if (freed_on != 0) {
            spill_page_size = freed_on;
            page_size_known = true;
        }
    }
    if (!page_size_known) {
        // A local part that ends where a page of its file may end: the bytes after it may be
        // another page's (an overflow page, free space, the next leaf), read as the record's
        // they would give it their text for its later values.
        const std::size_t header_at = p == 0 ? 0 : p - 1;
        const uint32 on_phase =
            page_size_spilled_on_phase(chunk, chunk_offset, header_at, wanted_end - header_at);
        if (on_phase != 0) {
            spill_page_size = on_phase;
            page_size_known = true;
        }
    }
    uint64 own_end =
        carved_record_end(p == 0 ? 0 : p - 1, content_at, content_size, limit, spill_page_size,
                          page_size_known, overflow);
    // The values that lie whole before the latest place the next cell may begin are the
    // record's own where nothing but a guess at that place would cut them; the one that
    // runs past it is cut where the cell may begin at the earliest.
    if (!overflow && whole_end > end && limit == end) {
        uint64 whole = content_at;
        for (std::size_t column = 0; column < s.sizes.size(); ++column) {
            const uint32 size = s.sizes[column];
            // A number or a time is no prefix of itself: one that runs past the earliest
            // place the next cell may begin may end with that cell's first bytes (a freeblock
            // header's), a plausible and wrong value, and is none of the record's.
            if (whole + size > whole_end || (whole + size > end && fixed_width(s.codes[column]))) {
                break;
            }
            whole += size;
        }
        kq::byte_reader wider;
        if (whole > own_end && chunk.sub(p + lost, whole_end - p - lost, wider) &&
            wider.tail(static_cast<std::size_t>(consumed), content)) {
            own_end = std::min(whole, wanted_end);
        }
    }
    // A later cell's head that survives among the record's values, though nothing else
    // marks that cell: its payload length, rowid and header are none of the values they lie
    // in, which keep only the bytes before them; the row is cut.
    const bool null_first =
        lost != 0 || (!s.codes.empty() && value_code::kind_of(s.codes[0]) == value_code::null);
    const own_bytes_hole later_head =
        later_cell_head(chunk, content_at, own_end, columns, null_first);
    bool truncated = decode_own_values(row.values, s.codes, s.sizes, content, own_end - content_at,
                                       overflow, s.encoding, later_head);
    record_end = truncated ? end : static_cast<std::size_t>(wanted_end);
    row.values.insert(row.values.begin(), lost, std::string());
    s.codes.insert(s.codes.begin(), lost, value_code::null);
    // Values the finder could not prove the record's own are none of its values.
    for (std::size_t i = 0; hit.unproven_values != 0 && i < row.values.size() && i < 64; ++i) {
        if ((hit.unproven_values >> i & 1U) != 0) {
            row.values[i].clear();
            s.codes[i] = value_code::null;
            truncated = true;
        }
    }
    row.value_codes = s.codes;
    row.lost_types = hit.lost_types;
    row.header_corrected = hit.header_corrected;
    row.rowid = hit.header_corrected != 0 || lost != 0 ? 0 : rowid_before_hit(chunk, p);
    // Placed at its cell, as a row of a parsed page is: one record, one offset.
    row.offset_in_chunk = s.starts[index];
    row.file_offset = chunk_offset + row.offset_in_chunk;
    row.source_word = record_source::with_source(0, s.source);
    if (row.file_offset == 0) {
        row.source_word |= record_source::offset_zero_flag;
    }
    row.truncated = truncated ? 1 : 0;
    row.table_type = hit.table_type;
    row.spare_word = hit.spare_word;
    row.column_count = hit.column_count;
    row.column_mask = hit.column_mask;
    row.bytes = hit.bytes;
    return true;
}

void deliver(scan_state& s, carved_record& row) {
    s.sink.take(row);
    ++s.taken;
}

void give_held_back(scan_state& s) {
    if (s.held_back) {
        s.held_back = false;
        deliver(s, s.held);
    }
}

// The finder's hits of chunk into s.found, in position order. A read of a run of pages
// shorter than the read holds several of them: each is handed to the finder alone, as a page
// read alone is, since the finder looks for freed cells in the gap and freeblocks of the page
// a chunk begins with (for a read of several pages, the first page's only), and a freed cell
// in another page's slack would otherwise not end the record that runs into it.
bool find_in_chunk(scan_state& s, const kq::byte_reader& chunk, uint64 chunk_offset) {
    const std::size_t page_size = s.run_page_size;
    if (page_size == 0 || chunk.size() <= page_size) {
        return s.finder(s.found, chunk.data(), static_cast<uint32>(chunk.size()), chunk_offset,
                        false, s.encoding, s.context);
    }
    s.found.clear();
    for (std::size_t base = 0; base < chunk.size(); base += page_size) {
        kq::byte_reader page;
        if (!chunk.sub(base, std::min(page_size, chunk.size() - base), page)) {
            break;
        }
        const std::size_t before = s.found.size();
        // Its result says whether this page added hits; s.found tells them all.
        (void)s.finder(s.found, page.data(), static_cast<uint32>(page.size()), chunk_offset + base,
                       true, s.encoding, s.context);
        for (std::size_t i = before; i < s.found.size(); ++i) {
            s.found[i].offset_in_chunk += base;
        }
    }
    return !s.found.empty();
}

void scan_chunk(scan_state& s, const kq::byte_reader& chunk, uint64 chunk_offset) {
    s.chunk_hits.clear();
    uint8 type = 0;
    if (s.structured && chunk.size() == s.page_size && chunk.u8_at(bt::type, type) &&
        type == bt::leaf_table && take_leaf_rows(s, chunk, chunk_offset) == leaf_outcome::done) {
        return;
    }
    if (!find_in_chunk(s, chunk, chunk_offset)) {
        return;
    }
    note_bounds(s, chunk, chunk_offset);
    // The last record the chunk may give; records found only as bounds come after it.
    std::size_t last = s.found.size();
    while (last != 0 && s.found[last - 1].bound_only != 0) {
        --last;
    }
    for (std::size_t i = 0; i < s.found.size(); ++i) {
        carved_record row;
        std::size_t end = 0;
        uint64 wanted = 0;
        // A record a seam read owns its bytes: no second record is read from them.
        if (!decode_hit(s, chunk, chunk_offset, i, row, end, wanted) ||
            row.file_offset < s.claimed_end) {
            continue;
        }
        s.chunk_hits.push_back(row.file_offset);
        // The last record, cut at the chunk end, waits for the seam after it, which may
        // hold it whole.
        if (s.seam != 0 && i + 1 == last && row.truncated != 0 && end == chunk.size()) {
            s.held = std::move(row);
            s.held_wanted_end = chunk_offset + wanted;
            s.held_back = true;
            continue;
        }
        deliver(s, row);
    }
    if (s.hits != nullptr && !s.hits->empty() && s.after_chunk != nullptr) {
        (void)s.after_chunk(*s.hits, s.context);  // its result is not looked at
    }
}

// Whether a record read from a seam at [at, end) would reread bytes of a record the chunk
// before the seam gave.
bool overlaps_chunk_hit(const scan_state& s, uint64 at, uint64 end) {
    return std::any_of(s.chunk_hits.begin(), s.chunk_hits.end(),
                       [&](uint64 hit) { return hit > at && hit < end; });
}

// The bytes a record's first serial type may lie after its cell's start: the header-size
// byte and the rowid varint before it. A record whose first serial type lies that close after
// a chunk end has them in the chunk before, where the chunk after cannot see them.
constexpr uint64 cell_lead = 1 + sqlite_format::varint::max_length + 1;

// The longest record a seam reads whole: bare records longer than a chunk are read across
// as many chunk ends as they need, while a header whose declared sizes are damaged costs no
// more than this read.
constexpr uint64 max_record_across = uint64{1} << 20;

// Whether a record the seam read at [at, end) is one to take: it runs across the boundary,
// it starts before it (or just after it with its cell's first bytes before it), after the
// bytes of the records already taken (up to claimed), and the chunk before neither gave it
// nor gave a record from its bytes.
bool seam_record_wanted(const scan_state& s, uint64 claimed, uint64 at, uint64 end,
                        uint64 boundary) {
    return at >= claimed && at < boundary + cell_lead && end > boundary &&
           std::find(s.chunk_hits.begin(), s.chunk_hits.end(), at) == s.chunk_hits.end() &&
           !overlaps_chunk_hit(s, at, end);
}

// What one read of a seam gives.
struct seam_result {
    std::vector<carved_record> across;  // the records across the boundary, in order
    carved_record whole;                // the held-back record, read whole
    bool held_whole = false;
    uint64 claimed = 0;  // the file offset past the bytes the seam's records took
    // Past the declared bytes of a record that the seam's end cut (0: none was): a longer
    // seam reads it whole.
    uint64 needed = 0;
};

// Reads the seam [from, from + length) around boundary into out.
void read_seam(scan_state& s, read_window& file, uint64 read_ahead_end, uint64 from,
               uint64 length, uint64 boundary, seam_result& out) {
    out = seam_result{};
    out.claimed = s.claimed_end;
    kq::byte_reader seam;
    if (!file.view(from, static_cast<uint32>(length), read_ahead_end, seam) ||
        seam.size() <= boundary - from ||
        looks_like_page_start(seam, static_cast<std::size_t>(boundary - from), s.page_size) ||
        !s.finder(s.found, seam.data(), static_cast<uint32>(seam.size()), from, false, s.encoding,
                  s.context)) {
        return;
    }
    note_bounds(s, seam, from);
    for (std::size_t i = 0; i < s.found.size(); ++i) {
        carved_record row;
        std::size_t end = 0;
        uint64 wanted = 0;
        if (!decode_hit(s, seam, from, i, row, end, wanted)) {
            continue;
        }
        // Only the seam's end cut it: its bytes may go on past it.
        const bool cut = row.truncated != 0 && end == seam.size() && wanted > end;
        if (s.held_back && row.file_offset == s.held.file_offset) {
            if (cut) {
                out.needed = std::max(out.needed, from + wanted);
            } else {
                // The same record, whole, or ended by a cell or freeblock the seam sees and
                // the chunk did not (its head lies across the chunk's end): the values the
                // chunk read up to its end may be that structure's bytes.
                row.rowid = s.held.rowid;  // read where the chunk holds the bytes before it
                out.whole = std::move(row);
                out.held_whole = true;
                out.claimed = std::max(out.claimed, from + end);
            }
        } else if (seam_record_wanted(s, out.claimed, row.file_offset, from + end, boundary)) {
            if (cut) {
                out.needed = std::max(out.needed, from + wanted);
            }
            out.claimed = std::max(out.claimed, from + end);
            out.across.push_back(std::move(row));
        }
    }
}

// Gives the chunk's held-back last record (see scan_chunk), then the records that lie across
// `boundary` (a chunk end inside the region that no page header marks as a page start),
// read from the seam bytes around it: neither chunk sees them whole. The seam reaches back
// to the held-back record's cell (chunk_start at most) and forward over the bytes the
// headers of the records it reads declare, up to region_end: a record is read whole however
// long it is and wherever it starts. The held-back record, cut at the chunk end, is given as
// the seam reads it when the seam holds it whole.
void scan_seam(scan_state& s, read_window& file, uint64 read_ahead_end, uint64 chunk_start,
               uint64 boundary, uint64 region_end) {
    uint64 from = boundary - s.seam;
    uint64 to = std::min(boundary + s.seam, region_end);
    if (s.held_back) {
        // Its rowid and size varints in front of its cell, as the chunk read them.
        const uint64 lead = 2 * cell_lead;
        const uint64 cell = s.held.file_offset > lead ? s.held.file_offset - lead : 0;
        from = std::max(chunk_start, std::min(from, cell));
        to = std::max(to, std::min({s.held_wanted_end, from + max_record_across, region_end}));
    }
    seam_result got;
    read_seam(s, file, read_ahead_end, from, to - from, boundary, got);
    // A record the seam's end cut is read again in a seam that holds its declared bytes
    // (once: the records of the longer seam are those of this one, whole).
    const uint64 longer = std::min({got.needed, from + max_record_across, region_end});
    if (longer > to) {
        read_seam(s, file, read_ahead_end, from, longer - from, boundary, got);
    }
    if (got.held_whole) {
        s.held = std::move(got.whole);
    }
    s.claimed_end = std::max(s.claimed_end, got.claimed);
    give_held_back(s);
    for (carved_record& row : got.across) {
        deliver(s, row);
    }
}

// Counts the bytes of a region up to `at` as done, once each.
struct region_progress {
    percent_progress* meter;
    uint64 offset;
    uint64 length;
    uint64 counted = 0;

    void count_to(uint64 at) {
        const uint64 through = std::min(at - offset, length);
        if (meter != nullptr && through > counted) {
            meter->advance(through - counted);
            counted = through;
        }
    }
};

void scan_region(scan_state& s, read_window& file, uint64 read_ahead_end, uint64 offset,
                 uint64 length, bool wal_frames, percent_progress* progress) {
    namespace wf = sqlite_format::wal_frame;
    const uint64 max = std::numeric_limits<uint64>::max();
    const uint64 region_end = length > max - offset ? max : offset + length;
    uint64 end = region_end;
    region_progress done{progress, offset, region_end - offset};
    for (uint64 i = offset; i < end;) {
        if (wal_frames) {
            i += wf::header_size;
            // A one-frame region reads exactly its page after the frame header.
            if (length == s.page_size && end <= max - wf::header_size) {
                end += wf::header_size;
            }
            if (i >= end) {
                break;
            }
        }
        const auto want = static_cast<uint32>(std::min<uint64>(s.page_size, end - i));
        // A chunk that does not read is skipped; one cut by the end of the file is scanned
        // as far as it goes. A piece of a page (a gap, a freeblock) is read with the head of
        // the cell after it, which tells where the bytes of a stale cell before it end.
        kq::byte_reader chunk;
        s.beyond = kq::byte_reader();
        const bool piece = !wal_frames && length < s.page_size && i + want == region_end;
        const uint32 extra = piece ? static_cast<uint32>(max_cell_prefix) : 0;
        // The head after it is a help, not a need: a read that fails with it is tried
        // without it.
        if ((extra != 0 &&
             file.view(i, want + extra, std::max(read_ahead_end, i + want + extra), chunk)) ||
            file.view(i, want, read_ahead_end, chunk)) {
            if (chunk.size() > want) {
                (void)chunk.tail(want, s.beyond);
                (void)chunk.sub(0, want, chunk);
            }
            scan_chunk(s, chunk, i);
            give_held_back(s);  // no seam is read here
        }
        done.count_to(i + (chunk.empty() ? want : chunk.size()));
        if (i > max - s.page_size) {
            break;
        }
        i += s.page_size;
    }
    done.count_to(region_end);
}

#if defined(__SSE2__)
// Where each of the sixteen bytes at `at` (the caller keeps them inside bytes) is a table
// leaf's type: all bits set in those bytes.
__m128i leaf_type_bytes(std::span<const uint8> bytes, std::size_t at) {
    constexpr std::size_t block = 16;
    __m128i v;
    std::memcpy(&v, bytes.subspan(at, block).data(), block);
    return _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(bt::leaf_table)));
}
#endif

// The first offset at or after `from` in chunk whose byte is a table leaf's type; the chunk's
// size when none is.
std::size_t next_leaf_type(const kq::byte_reader& chunk, std::size_t from) {
    std::size_t at = std::min(from, chunk.size());
#if defined(__SSE2__)
    // Sixty-four bytes at a time: a search passes over every byte of the reads it is asked
    // of, and the type byte is rare. The bytes before it are passed, the byte is found below.
    constexpr std::size_t block = 16;
    constexpr std::size_t stride = 4 * block;
    const std::span<const uint8> bytes(chunk.data(), chunk.size());
    for (; bytes.size() - at >= stride; at += stride) {
        const __m128i hits = _mm_or_si128(
            _mm_or_si128(leaf_type_bytes(bytes, at), leaf_type_bytes(bytes, at + block)),
            _mm_or_si128(leaf_type_bytes(bytes, at + 2 * block),
                         leaf_type_bytes(bytes, at + 3 * block)));
        if (_mm_movemask_epi8(hits) != 0) {
            break;
        }
    }
#endif
    for (uint8 type = 0; chunk.u8_at(at, type); ++at) {
        if (type == bt::leaf_table) {
            return at;
        }
    }
    return at;
}

// A run of b-tree pages a raw scan reads: where one of its pages begins, and their size.
struct page_run {
    uint64 start = 0;
    uint32 page_size = 0;  // 0: no run found yet

    // Whether a page of the run may begin at offset: a whole number of its pages on.
    [[nodiscard]] bool phase_at(uint64 offset) const {
        return page_size != 0 && offset >= start && (offset - start) % page_size == 0;
    }
};

// Where the b-tree pages of raw bytes begin and how long they are, asked of bytes ahead of
// the scan through a read window of its own (the scan's chunk stays valid while it is asked).
// Pages of max_page_size bytes (the scan's read) are found, and of every smaller size; longer
// pages where a read begins (long_run_size).
class page_probe {
public:
    page_probe(uni::fileio& file, uint32 max_page_size, uint64 end)
        : m_window(file, probe_span(max_page_size)), m_max(max_page_size), m_end(end) {}

    // The size of the smallest page the b-tree page header at offset fits (page_size_floor),
    // of at most a read's bytes or longest, whichever is more; 0 when no header lies there.
    uint32 floor_at(uint64 offset, uint32 longest = 0) {
        const uint32 limit = std::max(m_max, longest);
        kq::byte_reader page;
        uint8 type = 0;
        // The type byte first: it rules out all but a few positions in 64.
        if (offset >= m_end || !m_window.view(offset, limit, m_end, page) ||
            !page.u8_at(bt::type, type) || !is_btree_page_type_byte(type)) {
            return 0;
        }
        return page_size_floor(page, 0, limit);
    }

    // Whether a b-tree page of at most page_size bytes begins at offset.
    bool page_at(uint64 offset, uint32 page_size) {
        const uint32 floor = floor_at(offset, page_size);
        return floor != 0 && floor <= page_size;
    }

    // Whether a page of at most page_size bytes begins at offset or at a step of page_size
    // after it, within the pages a run's overflow chains and free pages leave without a
    // header: offset lies on the phase of a run of such pages. A longer page on the way
    // ends the look: a run of other pages lies there.
    bool run_phase_at(uint64 offset, uint32 page_size) {
        for (uint32 k = 0; k < run_gap_pages && offset < m_end; ++k) {
            const uint32 floor = floor_at(offset, page_size);
            if (floor != 0) {
                return floor <= page_size;
            }
            offset += page_size;
        }
        return false;
    }

    // The page size of a run whose page at start has a header that fits floor bytes: the
    // least size from floor up at whose steps from start another page that fits it lies.
    // Below the largest size that page must lie an odd number of steps on, since a run of
    // pages twice as long has pages at every even step. A table leaf at start or at the step
    // whose cells end where a smaller page ends is no page of that size (leaf_ends_at). 0
    // when no page follows within run_gap_pages steps.
    uint32 run_page_size(uint64 start, uint32 floor) {
        const uint32 size = smaller_run_size(start, floor, m_max, run_gap_pages);
        if (size != 0) {
            return size;
        }
        return run_phase_at(start + m_max, m_max) && leaf_ends_at(start, m_max) &&
                       leaf_ends_at(start + m_max, m_max)
                   ? m_max
                   : 0;
    }

    // As run_page_size, for sizes below `below` only and within `steps` steps of each: the
    // size of a run of pages shorter than below that begins at start. 0 when none does. A
    // table leaf at start or at the step found whose cells do not end where a page of the
    // size ends is a page of another size (leaf_ends_at): a leaf of a run half as long lies
    // at every odd step of twice its size too.
    uint32 smaller_run_size(uint64 start, uint32 floor, uint32 below, uint32 steps) {
        for (uint32 size = floor; size != 0 && size < below; size *= 2) {
            if (!leaf_ends_at(start, size)) {
                continue;
            }
            for (uint64 k = 1; k <= steps; k += 2) {
                if (page_at(start + k * size, size) && leaf_ends_at(start + k * size, size)) {
                    return size;
                }
            }
        }
        return 0;
    }

    // Whether the page at offset may be a page of page_size bytes by where its cells end: a
    // table leaf's cells and freeblocks end at its page's end, less the reserved bytes
    // (SQLite fills a page from its end down), and the local part a spilled payload keeps
    // depends on the page's size. A leaf whose cells end exactly at a smaller page's end is
    // one of those smaller pages: read as a longer one, a payload that spilled onto one
    // overflow page reads as kept whole, ending a few bytes short of its end. Any other page
    // and a leaf without cells say nothing of it; a leaf the file cuts short is judged by the
    // smaller pages its bytes hold.
    bool leaf_ends_at(uint64 offset, uint32 page_size) {
        kq::byte_reader page;
        uint8 type = 0;
        if (!m_window.view(offset, page_size, m_end, page) || !page.u8_at(bt::type, type) ||
            type != bt::leaf_table) {
            return true;
        }
        const uint64 end = table_leaf_content_end(page, 0, page_size);
        if (end <= bt::leaf_header_size || end == page_size) {
            return true;
        }
        for (uint32 smaller = bt::min_page_size; smaller < page_size && smaller <= page.size();
             smaller *= 2) {
            if (table_leaf_content_end(page, 0, smaller) == smaller) {
                return false;
            }
        }
        return page.size() != page_size || (end <= page_size && end + most_reserved >= page_size);
    }

    // Whether a page of run, no longer than its pages, begins at every step of run's phase
    // after from and before to: the run fills the bytes between.
    bool run_fills(const page_run& run, uint64 from, uint64 to) {
        for (uint64 at = from + run.page_size; at < to; at += run.page_size) {
            if (!page_at(at, run.page_size)) {
                return false;
            }
        }
        return true;
    }

    // As run_page_size for a page whose header fits no page of a read's size (floor is more):
    // the size of the run of longer pages that begins at start, from floor up to the largest
    // page size. A header that no page follows begins a run only where its page is a table
    // leaf whose cells hold records. 0 when no run begins at start.
    uint32 long_run_size(uint64 start, uint32 floor) {
        for (uint32 size = floor; size != 0 && size <= largest_page; size *= 2) {
            for (uint64 k = 1; k <= run_gap_pages && start + k * size < m_end; k += 2) {
                if (page_at(start + k * size, size)) {
                    return size;
                }
            }
        }
        kq::byte_reader page;
        return m_window.view(start, floor, m_end, page) && looks_like_table_leaf(page, 0, floor)
                   ? floor
                   : 0;
    }

    // Whether the page at offset is a table leaf whose cells hold records
    // (looks_like_table_leaf): a header that chance bytes hardly give.
    bool leaf_at(uint64 offset) {
        kq::byte_reader page;
        return m_window.view(offset, m_max, m_end, page) && looks_like_table_leaf(page, 0, m_max);
    }

    // The page size of a run that may begin at start with a header that fits floor bytes:
    // run_page_size where another page follows. A header that none follows is as likely a
    // chance run of bytes: it begins a run only where its page is a table leaf whose cells
    // hold records. 0 when no run begins at start.
    uint32 lone_run_size(uint64 start, uint32 floor) {
        const uint32 size = run_page_size(start, floor);
        return size != 0 ? size : (leaf_at(start) ? cells_fit(start, floor, m_max) : 0);
    }

    // The size, from floor up to longest, of the page whose header lies at offset: for a table
    // leaf the least at whose end its cells and freeblocks end (table_leaf_content_end; SQLite
    // fills a page from its end down, leaving at most the reserved bytes after the highest:
    // a payload that spills keeps a local part that depends on the page's size, and the header
    // alone says nothing of it), floor for any other page or where no size up to longest
    // ends so.
    uint32 cells_fit(uint64 offset, uint32 floor, uint32 longest) {
        kq::byte_reader page;
        uint8 type = 0;
        if (floor == 0 || !m_window.view(offset, longest, m_end, page) ||
            !page.u8_at(bt::type, type) || type != bt::leaf_table) {
            return floor;
        }
        for (uint32 size = floor; size != 0 && size <= longest; size *= 2) {
            const uint64 end = table_leaf_content_end(page, 0, size);
            if (end <= size && end + most_reserved >= size) {
                return size;
            }
        }
        return floor;
    }

    // The first offset after chunk_offset inside chunk where a run of pages other than run
    // begins, to read it from there: a table leaf whose cells hold records and that is no page
    // of run (off its phase, or too long for its pages), its run's page size as run_page_size
    // gives it (its own floor where no page follows). A read moved by chance bytes that only
    // look like a header would cut the record lying across them: only a leaf with records
    // moves it, and the other pages of a run begin a read where a leaf of theirs does. False
    // when none does.
    bool run_start_in(const kq::byte_reader& chunk, uint64 chunk_offset, const page_run& run,
                      page_run& found) {
        // The type byte first: it rules out all but a few positions in 256.
        for (std::size_t at = next_leaf_type(chunk, 1); at < chunk.size();
             at = next_leaf_type(chunk, at + 1)) {
            const uint64 start = chunk_offset + at;
            const uint32 floor = floor_at(start);
            if (floor == 0 || (run.phase_at(start) && floor <= run.page_size) || !leaf_at(start)) {
                continue;
            }
            const uint32 size = run_page_size(start, floor);
            found = page_run{start, size != 0 ? size : cells_fit(start, floor, m_max)};
            return true;
        }
        return false;
    }

private:
    static bool is_btree_page_type_byte(uint8 type) {
        return type == bt::leaf_table || type == bt::interior_table || type == bt::leaf_index ||
               type == bt::interior_index;
    }

    static constexpr uint32 largest_page = sqlite_format::db_header::max_page_size;
    // The most bytes a page keeps unused at its end: the header's reserved space, one byte.
    static constexpr uint32 most_reserved = UINT8_MAX;
    // The pages a run may hold between two b-tree pages: the overflow pages of a long
    // payload, a stretch of free pages. Bytes further from any page are no run.
    static constexpr uint32 run_gap_pages = 32;
    // Four times the look ahead of run_phase_at: as the scan moves on a page at a time, a
    // read serves three quarters of its bytes before the look ahead leaves it, and the probe
    // reads the bytes a third more than once.
    static uint32 probe_span(uint32 page_size) {
        return static_cast<uint32>(
            std::min<uint64>(uint64{4} * run_gap_pages * page_size, read_window::default_span * 64));
    }

    read_window m_window;
    uint32 m_max;
    uint64 m_end;
};

// Where pages go on at or past a read's end, perhaps after pages without a header (overflow
// or free pages): on the phase of the run read so far, with pages of its size, or at steps
// of a read, with pages of any size up to it (a later run's, maybe).
enum class pages_after { none, later_run, same_run };

pages_after pages_go_on(page_probe& probe, const page_run& run, uint64 next, uint32 read_size) {
    const bool on_phase = run.phase_at(next);
    if (on_phase && probe.run_phase_at(next, run.page_size)) {
        return pages_after::same_run;
    }
    // When the run's pages are as long as a read, the probe at its steps was the one above.
    return !(on_phase && run.page_size == read_size) && probe.run_phase_at(next, read_size)
               ? pages_after::later_run
               : pages_after::none;
}

// The size of the page longer than a read (read_size) that begins at `at`, 0 when none does:
// a page of the run read so far, on its phase and as long as its pages, or the first of a
// run of such pages (long_run_size). run becomes the run it belongs to. Such a page is read
// whole: read a read's size at a time, it would have no header to say where its cells lie.
uint32 long_page_head(page_probe& probe, page_run& run, uint64 at, uint32 read_size) {
    const uint32 floor = probe.floor_at(at, sqlite_format::db_header::max_page_size);
    if (floor != 0 && run.page_size > read_size && run.phase_at(at) && floor <= run.page_size) {
        return run.page_size;
    }
    if (floor <= read_size) {
        return 0;
    }
    const uint32 size = probe.long_run_size(at, floor);
    if (size != 0) {
        run = page_run{at, size};
    }
    return size;
}

// The page a read at `at` of raw bytes starts with: the size of the smallest page its header
// fits (page_size_floor), 0 when it starts with none. run becomes the run that page belongs
// to: the run read so far when the page lies on its phase and fits its pages, else a run of
// its own, whose page size the pages after it tell. A header that begins no run (a chance
// run of bytes, lone_run_size) is none.
uint32 read_head(page_probe& probe, page_run& run, const kq::byte_reader& chunk, uint64 at,
                 uint32 read_size) {
    const uint32 head = page_size_floor(chunk, 0, read_size);
    if (head == 0 || (run.phase_at(at) && head == run.page_size)) {
        return head;
    }
    if (run.phase_at(at) && head < run.page_size) {
        // A page of the run whose cells leave its first part free, or the first page of a
        // run of shorter pages on the same phase. Their pages end at the reads' ends too: they
        // are told apart so that another run beginning inside a read is looked for. A page of
        // the run reaches up to its end; one of a shorter run has the next page right after
        // it, or is a lone leaf whose cells stop at its own end.
        if (table_leaf_content_end(chunk, 0, run.page_size) <= head) {
            const uint32 size = probe.smaller_run_size(at, head, run.page_size, 1);
            if (size != 0 || looks_like_table_leaf(chunk, 0, head)) {
                run = page_run{at, size != 0 ? size : head};
            }
        }
        return head;
    }
    const uint32 size = probe.lone_run_size(at, head);
    if (size == 0) {
        return 0;
    }
    run = page_run{at, size};
    return head;
}

// How a read of raw bytes ends: where the next one starts, and whether no record runs across
// that point.
struct raw_read_end {
    uint64 next;
    bool page_end;
};

// Where the read [at, at + chunk's size) of raw bytes ending at `end` ends (chunk cut to it),
// head being what read_head gave. A page's end, and a step of the run's phase (a page without
// a header follows, an overflow or free page of the run), is where a page ends. A read that
// is not all pages of one run may hold the start of another, and ends there: bytes without a
// page header (the run's overflow pages, or bytes past its end: the phase found ahead may be
// a later run's), or shorter pages whose run may end inside it. The region's last read is
// no different: the last run may begin inside it.
raw_read_end read_end(page_probe& probe, const page_run& run, kq::byte_reader& chunk, uint64 at,
                      uint32 head, uint64 end, uint32 read_size) {
    const bool page = head != 0 && chunk.size() == run.page_size;
    const uint64 next = at + chunk.size();
    if (page) {
        return {next, true};
    }
    const bool last = next >= end;
    const pages_after after = last ? pages_after::none : pages_go_on(probe, run, next, read_size);
    if (head != 0 && (last || after == pages_after::same_run) && probe.run_fills(run, at, next)) {
        return {next, true};
    }
    page_run found;
    if (probe.run_start_in(chunk, at, run, found) &&
        chunk.sub(0, static_cast<std::size_t>(found.start - at), chunk)) {
        return {found.start, true};
    }
    return {next, last || after != pages_after::none};
}

// The page size of the database header raw bytes begin with (a whole database, or its first
// pages, read as a chunk): its pages lie at multiples of it. 0 when they begin with none.
uint32 raw_header_page_size(uni::fileio& raw) {
    sqlite_db_header header;
    uint32 got = static_cast<uint32>(header.bytes.size());
    if (!raw.read_at(header.bytes.data(), &got, 0) || got != header.bytes.size() ||
        !is_sqlite_header(kq::byte_reader(header.bytes.data(), header.bytes.size())) ||
        !header.page_size_valid()) {
        return 0;
    }
    return header.page_size();
}

// The run of raw bytes that are one b-tree page from the start of the file: a file as long as
// a page size whose first bytes are a page header that fits it (a page saved alone, a log
// frame's page cut out). Its page is read whole at that size, so that a stale record in its
// free space ends where the page's own cells begin, whatever the page's kind: an interior
// page alone begins no run by its header (lone_run_size), and read a read's size at a time
// its cells would not be known. A page whose cells all lie in a smaller page's bytes
// (cells_fit; SQLite fills a page from its end down) begins a run of smaller pages (a cluster
// of them), each read at its own size. No run elsewhere.
page_run lone_page_run(page_probe& probe, uint64 offset, uint64 length) {
    if (offset != 0 || length < bt::min_page_size ||
        length > sqlite_format::db_header::max_page_size || !std::has_single_bit(length)) {
        return page_run{};
    }
    const auto size = static_cast<uint32>(length);
    const uint32 floor = probe.floor_at(0, size);
    return floor != 0 && probe.cells_fit(0, floor, size) == size ? page_run{0, size} : page_run{};
}

// Scans raw bytes (a chunk file of plain pages) whose pages may begin anywhere and runs of
// which may lie at different offsets (a partition that does not start on a page boundary,
// bytes inserted or lost between two runs of clusters) and have pages of any size up to a
// read, or longer ones read whole: each read is a page, or a whole number of pages of its
// run, where a page begins, the bytes in front of a run of pages are a read of their own, so
// every run is read at its own phase and page size, and between reads that no page ends,
// records lying across are read from the bytes around the end.
void scan_raw_region(scan_state& s, read_window& file, uni::fileio& raw, uint64 read_ahead_end,
                     uint64 offset, uint64 length, percent_progress* progress) {
    const uint64 max = std::numeric_limits<uint64>::max();
    const uint64 end = length > max - offset ? max : offset + length;
    page_probe probe(raw, s.page_size, end);
    s.raw = true;
    s.header_page_size = raw_header_page_size(raw);
    region_progress done{progress, offset, end - offset};
    page_run run = lone_page_run(probe, offset, length);
    s.lone_page_size = run.page_size;
    for (uint64 i = offset; i < end;) {
        const uint32 longer = long_page_head(probe, run, i, s.page_size);
        const auto want =
            static_cast<uint32>(std::min<uint64>(longer != 0 ? longer : s.page_size, end - i));
        kq::byte_reader chunk;
        if (!file.view(i, want, read_ahead_end, chunk)) {
            done.count_to(i + want);  // a chunk that does not read is skipped
            i += want;
            continue;
        }
        const uint32 head = longer != 0 ? longer : read_head(probe, run, chunk, i, s.page_size);
        const raw_read_end ends = read_end(probe, run, chunk, i, head, end, s.page_size);
        // A read on a run's phase holds pages of the run's size: a record ends at the next
        // page's start, and the local part of one that spilled is reckoned by that size.
        s.run_page_size = run.phase_at(i) ? run.page_size : 0;
        // Cells are placed on the header's pages unless a run of other pages lies here.
        s.on_header_pages = s.header_page_size != 0 &&
                            (run.page_size == 0 || (run.page_size == s.header_page_size &&
                                                    run.start % s.header_page_size == 0));
        scan_chunk(s, chunk, i);
        s.run_page_size = 0;
        // Any other end may have a record lying across it.
        if (!ends.page_end && ends.next == i + s.page_size && s.page_size >= s.seam) {
            scan_seam(s, file, read_ahead_end, i, ends.next, end);
        }
        give_held_back(s);  // when no seam followed
        done.count_to(ends.next);
        i = ends.next;
    }
    done.count_to(end);
    s.raw = false;
    s.header_page_size = 0;
    s.on_header_pages = false;
    s.lone_page_size = 0;
}

// How far a read for a region may reach ahead: past its last chunk (a page beyond its end,
// and a frame header), and on over the regions that follow as closely, each within that
// reach of the one before, up to a window from the region's start. Dense slack is then read
// in large pieces, while the bytes between regions that lie further apart (the scattered
// pages a log replaces, say) are not read at all: reaching a whole window past any region
// whose next one is near read several times the bytes of such regions. Regions are asked
// for in order and each is gone through once: the run found for one holds for the next.
class read_ahead {
public:
    read_ahead(const region_map& regions, uint32 page_size)
        : m_regions(regions),
          m_reach(uint64{page_size} + sqlite_format::wal_frame::header_size),
          m_next(regions.begin()) {}

    uint64 end_for(region_map::const_iterator region) {
        if (region == m_next) {  // no run reaches it: one starts here
            m_run_end = reach_past(*region);
            m_next = std::next(region);
        }
        const uint64 limit = add_capped(region->first, read_window::default_span);
        while (m_next != m_regions.end() && m_next->first <= m_run_end && m_run_end < limit) {
            m_run_end = std::max(m_run_end, reach_past(*m_next));
            ++m_next;
        }
        return m_run_end;
    }

private:
    static uint64 add_capped(uint64 a, uint64 b) {
        return b > std::numeric_limits<uint64>::max() - a ? std::numeric_limits<uint64>::max()
                                                          : a + b;
    }
    [[nodiscard]] uint64 reach_past(const region_map::value_type& region) const {
        return add_capped(add_capped(region.first, region.second), m_reach);
    }

    const region_map& m_regions;
    uint64 m_reach;
    region_map::const_iterator m_next;  // the first region no run has taken in yet
    uint64 m_run_end = 0;
};

}  // namespace

uint64 region_bytes(const region_map& regions) {
    uint64 total = 0;
    for (const auto& [offset, length] : regions) {
        total = length > UINT64_MAX - total ? UINT64_MAX : total + length;
    }
    return total;
}

int64 rowid_before_hit(const kq::byte_reader& chunk, std::size_t p) {
    uint8 last = 0;
    if (p < 2 || !chunk.u8_at(p - 2, last) || (last & vi::more_flag) != 0) {
        return 0;
    }
    // Step back over the bytes with their top bit set; a varint has at most 8 before its
    // last byte. Reaching the chunk start means the varint may begin before the chunk.
    std::size_t start = p - 2;
    while (p - 2 - start < vi::max_length - 1) {
        uint8 before = 0;
        if (start == 0 || !chunk.u8_at(start - 1, before)) {
            return 0;
        }
        if ((before & vi::more_flag) == 0) {
            break;
        }
        --start;
    }
    uint64 value = 0;
    int32 n = 0;
    kq::byte_reader varint_bytes;
    if (!chunk.sub(start, p - 1 - start, varint_bytes) || !read_varint(value, n, varint_bytes, 0)) {
        return 0;
    }
    return static_cast<int64>(value);
}

namespace {

// The column bounds of a scan: the table's when it has columns, else the caller's; false
// when a scan with them takes nothing (a structured scan needs a column count).
bool scan_bounds(column_bounds& bounds, const table_definition& def, uint32 min_columns,
                 uint32 max_columns, bool structured) {
    bounds.no_rowid = def.m_without_rowid != 0;
    if (!def.m_columns.empty()) {
        bounds.max = static_cast<uint32>(def.m_columns.size());
        bounds.min = static_cast<uint32>(std::max(def.min_column_count(), 0));
        return true;
    }
    bounds.max = max_columns;
    bounds.min = min_columns;
    return bounds.max != 0 || !structured;
}

// Both forms of scan_regions; hits is the vector the after-chunk callback is shown (null
// for a sink of the caller's). The number of hits the sink took.
std::size_t scan_into(carved_hit_sink& sink, std::vector<carved_record>* hits,
                      const region_map& regions, uni::fileio& file, const table_definition& def,
                      record_finder_fn finder, uint32 source, uint32 page_size,
                      text_encoding encoding, uint32 min_columns, uint32 max_columns,
                      bool wal_frames, bool structured, percent_progress* progress, void* context,
                      chunk_done_fn after_chunk, bool across_chunk_ends) {
    column_bounds bounds;
    if (regions.empty() || finder == nullptr || page_size == 0 ||
        !scan_bounds(bounds, def, min_columns, max_columns, structured)) {
        return 0;
    }
    read_window window(file);
    scan_state s{sink,    hits,        finder, source, page_size, encoding, bounds, structured,
                 context, after_chunk, {},     {},     {},        0,        0,      {},
                 0,       {},          0,      false,  {},        {},     {},
                 {},      0,           false,  {}};
    // A seam starts a quarter page before each end and reaches a quarter page past it, or
    // as far as the records it reads declare: the seams add a half to the finder's work on
    // bytes that hold no pages.
    s.seam = across_chunk_ends ? page_size / 4 : 0;
    read_ahead ahead(regions, page_size);
    for (auto region = regions.begin(); region != regions.end(); ++region) {
        if (s.seam != 0 && !wal_frames) {
            scan_raw_region(s, window, file, ahead.end_for(region), region->first,
                            region->second, progress);
            continue;
        }
        scan_region(s, window, ahead.end_for(region), region->first, region->second, wal_frames,
                    progress);
    }
    return s.taken;
}

// As scan_region without frame headers or seams, the chunks cut from bytes the caller holds
// (the file's from bytes_offset on): a chunk those bytes do not reach lies past the file's
// end, where a read of it gives nothing either.
void scan_held_region(scan_state& s, const kq::byte_reader& bytes, uint64 bytes_offset,
                      uint64 offset, uint64 length) {
    const uint64 max = std::numeric_limits<uint64>::max();
    const uint64 end = length > max - offset ? max : offset + length;
    for (uint64 i = offset; i < end;) {
        const uint64 want = std::min<uint64>(s.page_size, end - i);
        kq::byte_reader chunk;
        s.beyond = kq::byte_reader();
        if (i >= bytes_offset && i - bytes_offset < bytes.size()) {
            const uint64 at = i - bytes_offset;
            if (bytes.sub(static_cast<std::size_t>(at),
                          static_cast<std::size_t>(std::min<uint64>(want, bytes.size() - at)),
                          chunk)) {
                // A piece of a page is read with the head of the cell after it (see
                // scan_region), as far as the held bytes reach.
                if (length < s.page_size && i + want == end && at + want < bytes.size()) {
                    (void)bytes.sub(
                        static_cast<std::size_t>(at + want),
                        static_cast<std::size_t>(std::min<uint64>(
                            max_cell_prefix, bytes.size() - (at + want))),
                        s.beyond);
                }
                scan_chunk(s, chunk, i);
            }
        }
        if (i > max - s.page_size) {
            break;
        }
        i += s.page_size;
    }
}

}  // namespace

// The state of a held scan; scan_state is private to this file.
struct held_scan_state {
    scan_state s;
    bool active;
};

held_region_scan::held_region_scan(carved_hit_sink& sink, const table_definition& def,
                                   record_finder_fn finder, uint32 source, uint32 page_size,
                                   text_encoding encoding, uint32 min_columns, uint32 max_columns,
                                   bool structured, void* context) {
    column_bounds bounds;
    const bool active = finder != nullptr && page_size != 0 &&
                        scan_bounds(bounds, def, min_columns, max_columns, structured);
    m_state = std::make_unique<held_scan_state>(
        held_scan_state{{sink,    nullptr, finder, source, page_size, encoding, bounds, structured,
                         context, nullptr, {},     {},     {},        0,        0,      {},
                         0,       {},      0,      false,  {},        {},     {},
                         {},      0,       false,  {}},
                        active});
}

held_region_scan::~held_region_scan() = default;

bool held_region_scan::active() const { return m_state->active; }

void held_region_scan::scan(uint64 offset, uint64 length, const kq::byte_reader& bytes,
                            uint64 bytes_offset) {
    if (m_state->active) {
        scan_held_region(m_state->s, bytes, bytes_offset, offset, length);
    }
}

bool scan_regions(std::vector<carved_record>& hits, const region_map& regions, uni::fileio& file,
                  const table_definition& def, record_finder_fn finder, uint32 source,
                  uint32 page_size, text_encoding encoding, uint32 min_columns, uint32 max_columns,
                  bool wal_frames, bool structured, percent_progress* progress, void* context,
                  chunk_done_fn after_chunk) {
    carved_hit_vector_sink sink(hits);
    return scan_into(sink, &hits, regions, file, def, finder, source, page_size, encoding,
                     min_columns, max_columns, wal_frames, structured, progress, context,
                     after_chunk, false) != 0;
}

bool scan_regions(carved_hit_sink& sink, const region_map& regions, uni::fileio& file,
                  const table_definition& def, record_finder_fn finder, uint32 source,
                  uint32 page_size, text_encoding encoding, uint32 min_columns, uint32 max_columns,
                  bool wal_frames, bool structured, percent_progress* progress, void* context,
                  bool across_chunk_ends) {
    return scan_into(sink, nullptr, regions, file, def, finder, source, page_size, encoding,
                     min_columns, max_columns, wal_frames, structured, progress, context, nullptr,
                     across_chunk_ends) != 0;
}
