#include "sqlite/page_phase.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "sqlite/record_header.h"
#include "sqlite/sqlite_format.h"
#include "sqlite/varint.h"

namespace bt = sqlite_format::btree_page;
namespace vi = sqlite_format::varint;

namespace {

// SQLite file format 1.6: at most 60 fragmented free bytes on a well-formed page.
constexpr uint8 max_fragmented_bytes = 60;

bool is_page_type(uint8 type) {
    return type == bt::leaf_table || type == bt::interior_table || type == bt::leaf_index ||
           type == bt::interior_index;
}

// The highest offset a page's cells reach from its header at `at`: its content start, its
// first freeblock and every cell pointer, each below limit (a page in use has cells, its
// content area lies after the pointers, every pointer in it, a freeblock too). The page is
// longer than that offset. 0 when the header is none of a page in use of at most limit bytes
// (SQLite file format 1.6).
uint32 header_reach(const kq::byte_reader& chunk, std::size_t at, uint32 limit) {
    uint8 type = 0;
    uint16 first_free = 0;
    uint16 cells = 0;
    uint16 content = 0;
    uint8 fragmented = 0;
    if (!chunk.u8_at(at + bt::type, type) || !is_page_type(type) ||
        !chunk.be16_at(at + bt::first_freeblock, first_free) ||
        !chunk.be16_at(at + bt::cell_count, cells) ||
        !chunk.be16_at(at + bt::content_start, content) ||
        !chunk.u8_at(at + bt::fragmented_bytes, fragmented)) {
        return 0;
    }
    const std::size_t header =
        (type & bt::leaf_flag) != 0 ? bt::leaf_header_size : bt::interior_header_size;
    const std::size_t pointers_end = header + std::size_t{cells} * bt::cell_pointer_size;
    // A content start of 0 stands for 65536, past any page this reader takes.
    const uint16 reach_start = std::max(content, first_free);
    if (cells == 0 || content == 0 || content < pointers_end || reach_start >= limit ||
        fragmented > max_fragmented_bytes || (first_free != 0 && first_free < content)) {
        return 0;
    }
    uint16 reach = reach_start;
    for (std::size_t i = 0; i < cells; ++i) {
        uint16 pointer = 0;
        if (!chunk.be16_at(at + header + i * bt::cell_pointer_size, pointer) || pointer < content ||
            pointer >= limit) {
            return 0;
        }
        reach = std::max(reach, pointer);
    }
    return reach;
}

enum class cell_check { record, no_record, not_held };

// Whether the table leaf cell at `cell` of page holds a record: its payload-size and rowid
// varints, then a record header whose own size and column sizes add up to the payload size.
// not_held when the bytes of page (the whole page when whole) end inside the cell's header.
cell_check check_leaf_cell(const kq::byte_reader& page, bool whole, std::size_t cell,
                           std::vector<uint32>& codes, std::vector<uint32>& sizes) {
    const cell_check cut = whole ? cell_check::no_record : cell_check::not_held;
    uint64 payload = 0;
    uint64 rowid = 0;
    int32 payload_length = 0;
    int32 rowid_length = 0;
    kq::byte_reader record;
    if (!read_varint(payload, payload_length, page, cell) ||
        !read_varint(rowid, rowid_length, page, cell + static_cast<std::size_t>(payload_length)) ||
        !page.tail(cell + static_cast<std::size_t>(payload_length + rowid_length), record)) {
        return cut;
    }
    uint32 header_size = 0;
    if (!parse_record_header_all(header_size, codes, sizes, record)) {
        return record.size() < vi::max_length ? cut : cell_check::no_record;
    }
    if (header_size > record.size()) {
        return cut;
    }
    uint64 total = header_size;
    for (const uint32 size : sizes) {
        total += size;
    }
    return payload != 0 && total == payload ? cell_check::record : cell_check::no_record;
}

// The bytes a table leaf cell with this payload keeps on a page of `usable` bytes, its
// overflow page number included: all of it up to X = U - 35, else M + (P - M) % (U - 4)
// where that is at most X, else M, with M = (U - 12) * 32 / 255 - 23 (SQLite file format
// 1.6).
uint64 table_leaf_local_bytes(uint64 payload, uint32 usable) {
    namespace pl = sqlite_format::payload;
    const int64 u = usable;
    const int64 max_local = u - pl::table_leaf_max_local_margin;
    if (static_cast<int64>(std::min<uint64>(payload, INT64_MAX)) <= max_local) {
        return payload;
    }
    const int64 min_local =
        (u - pl::local_base) * pl::min_local_numerator / pl::local_denominator - pl::local_margin;
    const int64 spill_page = u - static_cast<int64>(sqlite_format::overflow_page::content);
    const int64 k = min_local + static_cast<int64>((payload - static_cast<uint64>(min_local)) %
                                                   static_cast<uint64>(spill_page));
    return static_cast<uint64>(k <= max_local ? k : min_local) +
           sqlite_format::btree_cell::overflow_page_size;
}

// The end of the highest freeblock on the page at `page`, the chain walked upward (SQLite
// keeps it in ascending order) and at most one step per four bytes of the page.
uint64 freeblocks_end(const kq::byte_reader& chunk, std::size_t page, uint16 first,
                      uint32 page_size) {
    namespace fb = sqlite_format::freeblock;
    uint64 end = 0;
    uint16 at = first;
    for (uint32 steps = 0; at != 0 && steps < page_size / fb::header_size; ++steps) {
        uint16 next = 0;
        uint16 size = 0;
        if (!chunk.be16_at(page + at + fb::next, next) ||
            !chunk.be16_at(page + at + fb::size, size)) {
            break;
        }
        end = std::max<uint64>(end, uint64{at} + size);
        at = next > at ? next : 0;
    }
    return end;
}

}  // namespace

uint64 table_leaf_content_end(const kq::byte_reader& chunk, std::size_t at, uint32 page_size) {
    uint8 type = 0;
    uint16 cells = 0;
    uint16 first_free = 0;
    if (page_size < bt::min_page_size || !chunk.u8_at(at + bt::type, type) ||
        type != bt::leaf_table || !chunk.be16_at(at + bt::cell_count, cells) ||
        !chunk.be16_at(at + bt::first_freeblock, first_free)) {
        return 0;
    }
    uint64 end = freeblocks_end(chunk, at, first_free, page_size);
    for (std::size_t i = 0; i < cells; ++i) {
        uint16 pointer = 0;
        uint64 payload = 0;
        uint64 rowid = 0;
        int32 payload_length = 0;
        int32 rowid_length = 0;
        if (!chunk.be16_at(at + bt::leaf_header_size + i * bt::cell_pointer_size, pointer) ||
            !read_varint(payload, payload_length, chunk, at + pointer) ||
            !read_varint(rowid, rowid_length, chunk,
                         at + pointer + static_cast<std::size_t>(payload_length))) {
            continue;  // a cell past the chunk's end: its end is not known
        }
        end = std::max(end, uint64{pointer} + static_cast<uint64>(payload_length + rowid_length) +
                                table_leaf_local_bytes(payload, page_size));
    }
    return end;
}

bool looks_like_table_leaf(const kq::byte_reader& chunk, std::size_t at, uint32 page_size) {
    uint8 type = 0;
    uint16 cells = 0;
    kq::byte_reader page;
    if (!looks_like_page_start(chunk, at, page_size) || !chunk.u8_at(at + bt::type, type) ||
        type != bt::leaf_table || !chunk.be16_at(at + bt::cell_count, cells) ||
        !chunk.sub(at, std::min<std::size_t>(page_size, chunk.size() - at), page)) {
        return false;
    }
    const bool whole = page.size() == page_size;
    std::vector<uint32> codes;
    std::vector<uint32> sizes;
    std::size_t held = 0;
    for (std::size_t i = 0; i < cells; ++i) {
        uint16 pointer = 0;
        if (!page.be16_at(bt::leaf_header_size + i * bt::cell_pointer_size, pointer)) {
            return false;
        }
        const cell_check check = check_leaf_cell(page, whole, pointer, codes, sizes);
        if (check == cell_check::no_record) {
            return false;
        }
        held += check == cell_check::record ? 1 : 0;
    }
    return held != 0;
}

bool looks_like_page_start(const kq::byte_reader& chunk, std::size_t at, uint32 page_size) {
    return header_reach(chunk, at, page_size) != 0;
}

bool chunk_page_phase(const kq::byte_reader& chunk, uint32 page_size, uint32& phase) {
    phase = 0;
    if (page_size < bt::min_page_size || chunk.size() <= bt::leaf_header_size) {
        return false;
    }
    std::vector<uint32> votes(page_size, 0);
    for (std::size_t at = 0; at + bt::leaf_header_size < chunk.size(); ++at) {
        uint8 type = 0;
        // The type byte first: it rules out all but a few positions in 64.
        if (chunk.u8_at(at, type) && is_page_type(type) &&
            looks_like_page_start(chunk, at, page_size)) {
            ++votes[at % page_size];
        }
    }
    uint32 best = 0;
    for (uint32 offset = 1; offset < page_size; ++offset) {
        if (votes[offset] > votes[best]) {
            best = offset;
        }
    }
    // One header is a page where the chunk has room for one page only; where it has room for
    // more, a lone header is as likely a chance run of bytes, and moving every read for it
    // would cut the records the reads at 0 find whole.
    const bool room_for_two = chunk.size() >= std::size_t{best} + 2 * std::size_t{page_size};
    const uint32 needed = room_for_two ? 2 : 1;
    if (votes[best] < needed) {
        return false;
    }
    phase = best;
    return true;
}

uint32 page_size_floor(const kq::byte_reader& chunk, std::size_t at, uint32 max_page_size) {
    const uint32 reach = header_reach(chunk, at, max_page_size);
    if (reach == 0 || max_page_size < bt::min_page_size) {
        return 0;
    }
    uint32 size = bt::min_page_size;
    while (size <= reach && size < max_page_size) {
        size *= 2;
    }
    return std::min(size, max_page_size);  // a size that is no power of two fits as itself
}
