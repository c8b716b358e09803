#include "sqlite/cell_head_inside.h"

#include <algorithm>
#include <cstring>

#include "sqlite/serial_type.h"
#include "sqlite/sqlite_format.h"
#include "sqlite/varint.h"

namespace {

namespace vi = sqlite_format::varint;

// The most bytes a serial type of a column takes in the header: a text or blob of up to
// 2^20 bytes. A header longer than that many per column is no cell's.
constexpr uint32 most_type_bytes = 3;
// The longest payload length looked for: 2^28 bytes, more than any page keeps with its
// overflow chain of a sane record.
constexpr std::size_t most_length_bytes = 4;

bool top_set(uint8 b) { return (b & vi::more_flag) != 0; }

// Whether the record header whose size byte is at h fits a payload of `payload` bytes.
bool header_fits(const kq::byte_reader& bytes, std::size_t h, uint64 payload, uint32 least,
                 uint32 most) {
    uint8 header_size = 0;
    if (!bytes.u8_at(h, header_size) || header_size > payload ||
        h + header_size > bytes.size()) {
        return false;
    }
    const uint64 content = payload - header_size;
    uint64 sum = 0;
    uint32 count = 0;
    uint32 valued = 0;  // serial types of a value stored in the record's content or as 0 or 1
    std::size_t at = h + 1;
    const std::size_t end = h + header_size;
    while (at < end) {
        uint64 type = 0;
        int32 n = 0;
        if (!read_varint(type, n, bytes.data() + at, static_cast<int32>(end - at)) || n <= 0 ||
            at + static_cast<std::size_t>(n) > end || low32_negative(type) ||
            type == sqlite_format::serial_type::reserved_10 ||
            type == sqlite_format::serial_type::reserved_11 || (count == 0 && type != sqlite_format::serial_type::null)) {
            return false;
        }
        // Varints take their whole bytes here, the last one's top bit clear.
        if (top_set(bytes.data()[at + static_cast<std::size_t>(n) - 1]) &&
            n != static_cast<int32>(vi::max_length)) {
            return false;
        }
        sum += serial_type_content_size(type);
        ++count;
        valued += type != sqlite_format::serial_type::null ? 1U : 0U;
        if (count > most || sum > content) {
            return false;
        }
        at += static_cast<std::size_t>(n);
    }
    // A run of zero bytes (a GUID of zeros, cleared space) reads as a header of NULLs that
    // fits a payload of its own length: a row of the table holds values in most columns.
    return count >= least && sum == content && valued >= (least + 1) / 2;
}

// The payload length that begins at s and ends at r - 1: a varint read from s ends there.
bool length_at(const kq::byte_reader& bytes, std::size_t s, std::size_t r, uint64& payload) {
    int32 n = 0;
    return read_varint(payload, n, bytes.data() + s, static_cast<int32>(r - s)) &&
           s + static_cast<std::size_t>(n) == r && !top_set(bytes.data()[r - 1]);
}

// The start of the rowid varint that ends at h - 1, before the header-size byte at h; false
// where no varint of 1 to 9 bytes ends there.
bool rowid_start(const kq::byte_reader& bytes, std::size_t h, std::size_t floor,
                 std::size_t& r) {
    const uint8* d = bytes.data();
    if (h < floor + 1) {
        return false;
    }
    std::size_t run = 0;  // bytes with their top bit set just before h - 1
    while (run < vi::max_length - 1 && h - 1 - run > floor && top_set(d[h - 2 - run])) {
        ++run;
    }
    if (!top_set(d[h - 1])) {
        r = h - 1 - run;
        return true;
    }
    // Only a nine-byte varint ends on a byte whose top bit is set.
    if (run == vi::max_length - 1) {
        r = h - vi::max_length;
        return true;
    }
    return false;
}

}  // namespace

cell_head_span fitting_cell_head(const kq::byte_reader& bytes, std::size_t from, std::size_t to,
                                 uint32 least_columns, uint32 most_columns) {
    const std::size_t size = bytes.size();
    to = std::min(to, size);
    cell_head_span found;
    if (from >= to || least_columns == 0 || most_columns < least_columns) {
        return found;
    }
    const uint8* d = bytes.data();
    const uint32 least_header = 1 + least_columns;
    const uint32 most_header = std::min<uint32>(1 + most_type_bytes * most_columns, 0x7F);
    std::size_t& best = found.start;
    // h: the header-size byte; a head begins at least two bytes before it (a payload length
    // and a rowid of a byte each), at most a payload length's and a rowid's longest before.
    const std::size_t first_h = from + 2;
    const std::size_t last_h = std::min(size - 1, to - 1 + most_length_bytes + vi::max_length);
    for (std::size_t h = first_h, next = first_h; h <= last_h && h < size; h = next) {
        next = h + 1;
        // The first serial type is a zero byte: only the byte before a zero may be h.
        const std::size_t stop = std::min(size, last_h + 2);
        if (h + 1 >= stop) {
            break;
        }
        const void* zero = std::memchr(d + h + 1, 0, stop - h - 1);
        if (zero == nullptr) {
            break;
        }
        const auto z = static_cast<std::size_t>(static_cast<const uint8*>(zero) - d);
        h = z - 1;
        // The zeros after the first of a run are no header size: the next place to look
        // is the run's last zero.
        next = z;
        while (next + 1 < stop && d[next + 1] == 0) {
            ++next;
        }
        if (h > last_h) {
            break;
        }
        const uint8 header_size = d[h];
        std::size_t r = 0;
        if (header_size < least_header || header_size > most_header ||
            !rowid_start(bytes, h, from, r) || r <= from) {
            continue;
        }
        // The payload length ends just before the rowid; the bytes before its last one with
        // their top bit set may be its first ones, or the record's own.
        for (std::size_t n = 1; n <= most_length_bytes && r >= from + n; ++n) {
            const std::size_t s = r - n;
            if (n > 1 && !top_set(d[s])) {
                break;
            }
            uint64 payload = 0;
            if (s < to && s < best && length_at(bytes, s, r, payload) &&
                header_fits(bytes, h, payload, least_columns, most_columns)) {
                best = s;
                found.end = h + header_size;
            }
        }
        if (best != no_cell_head && h > best + most_length_bytes + vi::max_length) {
            break;  // no later header belongs to a head that begins before the one found
        }
    }
    return found;
}
