#include "sqlite/carved_cell_start.h"

#include <algorithm>

#include "sqlite/btree_page.h"
#include "sqlite/serial_type.h"
#include "sqlite/sqlite_format.h"
#include "sqlite/varint.h"

namespace vi = sqlite_format::varint;

namespace {

// The earliest start of a varint whose last byte is at `last`: back over the bytes before
// it with their top bit set, at most max_length - 1 of them. False when the top bit of
// `last` is set, or (unless `clamped`) when the varint may begin before the chunk.
bool varint_start_before(const kq::byte_reader& chunk, std::size_t last, bool clamped,
                         std::size_t& start) {
    uint8 byte = 0;
    if (!chunk.u8_at(last, byte) || (byte & vi::more_flag) != 0) {
        return false;
    }
    start = last;
    while (last - start < vi::max_length - 1) {
        uint8 before = 0;
        if (start == 0 || !chunk.u8_at(start - 1, before)) {
            return clamped;
        }
        if ((before & vi::more_flag) == 0) {
            return true;
        }
        --start;
    }
    return true;
}

// The payload-length varint ending just before rowid_start whose value is `expected`: of
// the varints that may end there (one byte, or more with the top bit set before the last),
// the one that reads as the record's size. False when none does.
bool payload_length_start(const kq::byte_reader& chunk, std::size_t rowid_start, uint64 expected,
                          std::size_t& start) {
    std::size_t longest = 0;
    if (rowid_start == 0 || !varint_start_before(chunk, rowid_start - 1, true, longest)) {
        return false;
    }
    for (std::size_t at = rowid_start - 1;; --at) {
        uint64 value = 0;
        int32 n = 0;
        kq::byte_reader bytes;
        if (chunk.sub(at, rowid_start - at, bytes) && read_varint(value, n, bytes, 0) &&
            static_cast<std::size_t>(n) == rowid_start - at && value == expected) {
            start = at;
            return true;
        }
        if (at == longest) {
            return false;
        }
    }
}

// The size a record whose header (header_size bytes, the size byte included) starts at
// p - 1 declares: the header and the content of every serial type in it. False when the
// header runs past the chunk or a serial type does not read.
bool declared_record_size(const kq::byte_reader& chunk, std::size_t p, uint8 header_size,
                          uint64& size) {
    const std::size_t end = p - 1 + header_size;
    if (header_size < 1 || !chunk.has(p, end - p)) {
        return false;
    }
    size = header_size;
    for (std::size_t at = p; at < end;) {
        uint64 serial_type = 0;
        int32 n = 0;
        kq::byte_reader types;
        if (!chunk.sub(at, end - at, types) || !read_varint(serial_type, n, types, 0)) {
            return false;
        }
        size += serial_type_content_size(serial_type);
        at += static_cast<std::size_t>(n);
    }
    return true;
}

std::size_t before_freeblock_header(std::size_t first_surviving) {
    namespace fb = sqlite_format::freeblock;
    return first_surviving > fb::header_size ? first_surviving - fb::header_size : 0;
}

// The start of a freeblock header written over the cell whose record (record_size bytes)
// has its header-size byte at p - 1, the rest of whose rowid lies from `rest_from` on: the
// header holds that cell's size, its own four bytes, the rest of the rowid and the record as
// far as the page keeps it (a payload that spilled keeps its local part and the overflow
// page number, by the page's size). False when no header before p - 1 holds it.
bool freeblock_over_cell(const kq::byte_reader& chunk, std::size_t p, uint64 record_size,
                         std::size_t rest_from, std::size_t& cell) {
    namespace fb = sqlite_format::freeblock;
    const auto is_cell_size = [&](uint64 size, uint64 prefix) {
        return size == prefix + record_size ||
               spilled_cell_page_size(prefix, record_size, size) != 0;
    };
    for (std::size_t rest = rest_from; rest < p - 1; ++rest) {
        uint16 size = 0;
        const std::size_t at = before_freeblock_header(rest);
        if (rest >= fb::header_size && chunk.be16_at(at + fb::size, size) &&
            is_cell_size(size, p - 1 - at)) {
            cell = at;
            return true;
        }
    }
    return false;
}

// Whether a freeblock header written over the cell took its payload length, its rowid and
// the header-size byte before p, the size's low byte standing where that byte stood and
// reading as the record's header size by chance: the header holds exactly the cell's size,
// three bytes of head and the record (record_size bytes) kept whole. (A size a spilled
// payload's local part would give at some page size is matched too often by the rest of a
// long rowid and a header-size byte.)
bool freeblock_over_size_byte(const kq::byte_reader& chunk, std::size_t p, uint64 record_size) {
    namespace fb = sqlite_format::freeblock;
    constexpr uint64 head = fb::header_size - 1;  // the payload length and rowid it took
    uint16 size = 0;
    return p >= fb::header_size && chunk.be16_at(p - fb::header_size + fb::size, size) &&
           size == head + record_size;
}

// Whether the four bytes at `at` read as a freeblock header on a page of page_size bytes
// over a cell whose head and record header run to `header_end`: a block that holds them
// and fits the page, its next block past it or none.
bool reads_as_freeblock_header(const kq::byte_reader& chunk, std::size_t at,
                               std::size_t header_end, uint32 page_size) {
    namespace fb = sqlite_format::freeblock;
    uint16 next = 0;
    uint16 size = 0;
    return chunk.be16_at(at + fb::next, next) && chunk.be16_at(at + fb::size, size) &&
           size >= header_end - at && size <= page_size && next < page_size &&
           (next == 0 || next > size);
}

// Whether the bytes from `at` to `end` read as one varint written in its fewest bytes, as
// SQLite writes every varint of a cell: a first byte of 0x80 adds no bits to the value.
bool fewest_bytes_varint(const kq::byte_reader& chunk, std::size_t at, std::size_t end) {
    uint64 value = 0;
    int32 n = 0;
    uint8 first = 0;
    kq::byte_reader bytes;
    return at < end && chunk.sub(at, end - at, bytes) && read_varint(value, n, bytes, 0) &&
           static_cast<std::size_t>(n) == end - at && chunk.u8_at(at, first) &&
           first != vi::more_flag;
}

// The bytes SQLite writes a varint of `value` in.
std::size_t varint_size(uint64 value) {
    std::size_t bytes = 1;
    while (bytes < vi::max_length && (value >> (vi::group_bits * bytes)) != 0) {
        ++bytes;
    }
    return bytes;
}

// Whether the block of the freeblock header at `at` lies inside its page of page_size bytes
// and the next block it names, if any, begins past its end; true where the chunk's place in
// its page is not known (chunk_page_offset < 0).
bool block_fits_page(const kq::byte_reader& chunk, std::size_t at, uint32 page_size,
                     int64 chunk_page_offset) {
    namespace fb = sqlite_format::freeblock;
    uint16 next = 0;
    uint16 size = 0;
    if (chunk_page_offset < 0) {
        return true;
    }
    const uint64 in_page = (static_cast<uint64>(chunk_page_offset) + at) % page_size;
    return chunk.be16_at(at + fb::next, next) && chunk.be16_at(at + fb::size, size) &&
           in_page + size <= page_size && (next == 0 || next >= in_page + size);
}

// As freeblock_over_cell, where the header's size is no longer the cell's own: the block
// took in the free space beside the cell when it was freed. Taken only where the four bytes
// just before the header-size byte do not read as such a header themselves (no rest of the
// rowid between), and the page size is known to weigh the header by. The rest of the rowid
// lies from `rest_from` on, as a varint's; the longest rest that follows a header wins.
bool merged_freeblock_over_cell(const kq::byte_reader& chunk, std::size_t p, uint8 header_size,
                                std::size_t rest_from, uint32 page_size, std::size_t& cell) {
    namespace fb = sqlite_format::freeblock;
    const std::size_t header_end = p - 1 + header_size;
    if (page_size == 0 || p - 1 < fb::header_size ||
        reads_as_freeblock_header(chunk, p - 1 - fb::header_size, header_end, page_size)) {
        return false;
    }
    for (std::size_t rest = rest_from; rest < p - 1; ++rest) {
        const std::size_t at = before_freeblock_header(rest);
        if (rest >= fb::header_size && reads_as_freeblock_header(chunk, at, header_end, page_size)) {
            cell = at;
            return true;
        }
    }
    return false;
}

// As freeblock_over_cell where no header holds the cell's size exactly and the four bytes
// before the header-size byte read as a header themselves, which merged_freeblock_over_cell
// leaves: the block has since lost bytes from its end to a new cell (SQLite takes a cell
// from a freeblock's end), or took in the free space beside it. Of the places a header may lie (just before the header-size
// byte, or before the rest of the rowid) the one whose size holds the cell's head and record
// header and comes closest to the cell's own size is where the cell began. Only with the page
// size known, to work out the cell's size, and only where the rest of the rowid is left
// (its cell head longer than the header), which the place just before the header-size
// byte cannot tell, and with the chunk's place in its page known: a header is taken only where
// its block lies inside the page and the next block, if any, begins past its end.
bool shrunk_freeblock_over_cell(const kq::byte_reader& chunk, std::size_t p, uint8 header_size,
                                uint64 record_size, std::size_t rest_from, uint32 page_size,
                                int64 chunk_page_offset, const std::vector<std::size_t>* cells,
                                std::size_t& cell) {
    namespace fb = sqlite_format::freeblock;
    if (page_size == 0 || chunk_page_offset < 0 || cells == nullptr || p < 2 ||
        rest_from >= p - 1) {
        return false;
    }
    uint64 best = UINT64_MAX;
    std::size_t best_at = 0;
    for (std::size_t rest = rest_from; rest <= p - 1; ++rest) {
        uint16 size = 0;
        uint16 next = 0;
        const std::size_t at = rest >= fb::header_size ? rest - fb::header_size : 0;
        const uint64 prefix = p - 1 - at;
        // The block lies in its page, and the next one in the chain begins past its end.
        const uint64 in_page = (static_cast<uint64>(chunk_page_offset) + at) % page_size;
        if (rest < fb::header_size || !chunk.be16_at(at + fb::size, size) ||
            !chunk.be16_at(at + fb::next, next) || size < prefix + header_size ||
            in_page + size > page_size || next >= page_size ||
            (next != 0 && next < in_page + size)) {
            continue;
        }
        // Where the block ends, the cell that took its end begins.
        const std::size_t block_end = at + size;
        if (block_end != chunk.size() &&
            !std::binary_search(cells->begin(), cells->end(), block_end)) {
            continue;
        }
        const uint64 own = prefix + cell_payload_bytes(record_size, page_size);
        const uint64 apart = size > own ? size - own : own - size;
        if (apart < best) {
            best = apart;
            best_at = at;
        }
    }
    if (best == UINT64_MAX || best_at == before_freeblock_header(p - 1)) {
        return false;
    }
    cell = best_at;
    return true;
}

}  // namespace

std::size_t carved_cell_start(const kq::byte_reader& chunk, std::size_t p, uint8 lost_types,
                              bool header_corrected, uint32 page_size, int64 chunk_page_offset,
                              const std::vector<std::size_t>* cells) {
    if (lost_types != 0 || header_corrected) {
        return before_freeblock_header(p + lost_types);
    }
    // p - 1 is the header-size byte; the rowid ends just before it.
    uint8 header_size = 0;
    uint64 record_size = 0;
    std::size_t rowid_start = 0;
    std::size_t start = 0;
    if (p < 2 || !chunk.u8_at(p - 1, header_size) ||
        !declared_record_size(chunk, p, header_size, record_size)) {
        return p >= 1 ? before_freeblock_header(p - 1) : 0;
    }
    if (varint_start_before(chunk, p - 2, false, rowid_start) &&
        payload_length_start(chunk, rowid_start, record_size, start)) {
        return start;
    }
    // A freeblock header took the payload length and the rowid's first bytes; the header
    // that holds this cell's size tells where the cell began, before the rest of the rowid.
    if (varint_start_before(chunk, p - 2, true, rowid_start) &&
        (freeblock_over_cell(chunk, p, record_size, rowid_start, start) ||
         merged_freeblock_over_cell(chunk, p, header_size, rowid_start, page_size, start) ||
         shrunk_freeblock_over_cell(chunk, p, header_size, record_size, rowid_start, page_size,
                                    chunk_page_offset, cells, start))) {
        return start;
    }
    if (freeblock_over_size_byte(chunk, p, record_size)) {
        return before_freeblock_header(p);
    }
    return before_freeblock_header(p - 1);
}

std::size_t earliest_cell_start(const kq::byte_reader& chunk, std::size_t p, uint8 lost_types,
                                bool header_corrected, std::size_t placed) {
    std::size_t longest = 0;
    uint8 header_size = 0;
    uint64 record_size = 0;
    // Only where the header-size byte is the record's and the varints before it are not its
    // payload length and rowid (placed four bytes before that byte).
    if (lost_types != 0 || header_corrected || p < 2 || placed != before_freeblock_header(p - 1) ||
        !chunk.u8_at(p - 1, header_size) ||
        !declared_record_size(chunk, p, header_size, record_size) ||
        !varint_start_before(chunk, p - 2, true, longest)) {
        return placed;
    }
    std::size_t cell = 0;
    return freeblock_over_cell(chunk, p, record_size, longest, cell) ? cell : placed;
}

std::size_t latest_cell_start(const kq::byte_reader& chunk, std::size_t p, uint8 lost_types,
                              bool header_corrected, std::size_t placed, uint32 page_size,
                              int64 chunk_page_offset, const std::vector<std::size_t>* cells) {
    uint8 header_size = 0;
    uint64 record_size = 0;
    std::size_t rowid_start = 0;
    std::size_t length_start = 0;
    if (lost_types != 0 || header_corrected || p < 3 || !chunk.u8_at(p - 1, header_size) ||
        !declared_record_size(chunk, p, header_size, record_size) ||
        !varint_start_before(chunk, p - 2, false, rowid_start) || rowid_start == 0 ||
        !varint_start_before(chunk, rowid_start - 1, false, length_start) ||
        placed >= rowid_start - 1) {
        return placed;
    }
    // A payload length of the record's size, or a freeblock header holding the cell's own
    // size, proves where the cell began; so does a block that lost its end to a cell.
    std::size_t start = 0;
    if (payload_length_start(chunk, rowid_start, record_size, start) ||
        freeblock_over_cell(chunk, p, record_size, rowid_start, start) ||
        freeblock_over_size_byte(chunk, p, record_size) ||
        shrunk_freeblock_over_cell(chunk, p, header_size, record_size, rowid_start, page_size,
                                   chunk_page_offset, cells, start)) {
        return placed;
    }
    // The latest start is a whole head: a one-byte payload length (a longer one begins
    // earlier) and the rowid from rowid_start to the header-size byte. SQLite writes a varint
    // in its fewest bytes, so a rowid whose first byte adds no bits (0x80) is the rest of a
    // longer one whose first bytes a freeblock header took: no whole head lies there.
    if (!fewest_bytes_varint(chunk, rowid_start, p - 1)) {
        return placed;
    }
    // Four bytes just before the header-size byte that read as a header may be one.
    namespace fb = sqlite_format::freeblock;
    if (page_size == 0) {
        return rowid_start - 1;
    }
    const std::size_t header_end = p - 1 + header_size;
    if (p - 1 >= fb::header_size &&
        reads_as_freeblock_header(chunk, before_freeblock_header(p - 1), header_end, page_size)) {
        return placed;
    }
    // So may four bytes before the rest of the rowid: a freeblock header over the cell took
    // its first four bytes, the payload length (1 to 9 bytes) and the first bytes of the
    // rowid (1 to 9), or of a payload length longer than four bytes its first bytes, and left
    // the rest before the header-size byte. Where the chunk's place in its page is known, the
    // block lies in the page and the next block, if any, begins past its end, as when the
    // header was written.
    const std::size_t length_bytes = varint_size(record_size);
    const std::size_t length_rest =
        length_bytes > fb::header_size ? length_bytes - fb::header_size : 0;
    const std::size_t first_rest = rowid_start > length_rest ? rowid_start - length_rest : 0;
    for (std::size_t rest = std::max(first_rest, fb::header_size); rest < p - 1; ++rest) {
        const std::size_t at = rest - fb::header_size;
        if (reads_as_freeblock_header(chunk, at, header_end, page_size) &&
            block_fits_page(chunk, at, page_size, chunk_page_offset)) {
            return placed;
        }
    }
    return rowid_start - 1;
}
