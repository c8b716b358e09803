/*
 * Searches a byte buffer for values that decode as timestamps of the requested kinds and fall
 * between earliest and latest, then prints each hit as one line. A sweep carries the hit map, the
 * window, the base offset and the kind mask through the passes. Four-byte reads are tried in both
 * byte orders, eight-byte reads in both byte orders (plus little-endian doubles as OLE dates),
 * then GUID, SYSTEMTIME and snowflake records at each offset. Every pass starts at each byte
 * position, not only at aligned ones. The varint entry points also decode the buffer's leading
 * SQLite varint in both bit orders and search its 8-byte image the same way.
 */
#include "time/time_dump.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstring>
#include <iomanip>
#include <sstream>
#include <string>

#include "text/byte_reader.h"
#include "text/number_text.h"
#include "time/kq_time.h"
#include "time/time_format.h"
#include "time/time_hit_recorders.h"

namespace kq {

namespace {

// Kinds the 4-byte sweeps try: Unix seconds, DOS, Safari and HFS+.
constexpr uint32 four_byte_kinds = tt_unix | tt_dos | tt_safari | tt_hfs_plus;
// Kinds that start the 8-byte sweeps, and the ones handed to the integer scanner there (OLE
// goes to its own recorder, snowflakes to theirs).
constexpr uint32 eight_byte_trigger =
    tt_filetime | tt_chrome | tt_firefox3 | tt_ntp | tt_ole | tt_dotnet | tt_safari | tt_hfs_plus;
// OLE is left out here because it has its own recorder that reads the same eight bytes as a
// double.
constexpr uint32 eight_byte_kinds =
    tt_filetime | tt_chrome | tt_firefox3 | tt_ntp | tt_dotnet | tt_safari | tt_hfs_plus;
constexpr uint32 systemtime_kinds = tt_systemtime | tt_systemtime_local;
constexpr std::size_t record_size = 16;
constexpr std::size_t dump_value_size = 8;
constexpr int dump_offset_digits = 6;
constexpr int kind_name_width = 10;
// A SQLite varint takes at most nine bytes.
constexpr std::size_t varint_max_size = 9;

// State shared by every pass of one search. Offsets are reported as base_offset plus the position
// in the buffer.
struct sweep {
    time_hit_map hits;
    uint64 latest;
    uint64 earliest;
    uint64 base_offset;
    uint32 kinds;
    // Counts every successful recorder call across all passes; this is the value the dump
    // functions return.
    int total = 0;

    void count(bool found) { total += found ? 1 : 0; }
};

void sweep_4byte(sweep& s, const byte_reader& bytes, bool little_endian) {
    uint32 value = 0;
    // The loop ends at the first position where four bytes no longer fit. The value is widened to
    // 64 bits for the shared integer scanner.
    for (std::size_t j = 0; little_endian ? bytes.le32_at(j, value) : bytes.be32_at(j, value);
         ++j) {
        s.count(scan_time_8byte(s.hits, value, s.latest, s.earliest, s.base_offset + j,
                                little_endian, false, s.kinds & four_byte_kinds));
    }
}

void sweep_8byte(sweep& s, const byte_reader& bytes) {
    uint64 value = 0;
    // Both 64-bit passes go through every byte position until eight bytes no longer fit.
    for (std::size_t j = 0; bytes.le64_at(j, value); ++j) {
        s.count(scan_time_8byte(s.hits, value, s.latest, s.earliest, s.base_offset + j, true, false,
                                s.kinds & eight_byte_kinds));
        // Only when asked for: OLE days fit so many doubles that they would crowd out the
        // kinds the caller wanted.
        if ((s.kinds & tt_ole) != 0) {
            s.count(record_ole_hit(s.hits, std::bit_cast<double>(value), s.latest, s.earliest,
                                   s.base_offset + j, false));
        }
    }
    for (std::size_t j = 0; bytes.be64_at(j, value); ++j) {
        s.count(scan_time_8byte(s.hits, value, s.latest, s.earliest, s.base_offset + j, false,
                                false, s.kinds & eight_byte_kinds));
    }
}

// GUIDs, SYSTEMTIMEs and snowflakes, at every position with room for them.
void sweep_records(sweep& s, const byte_reader& bytes) {
    if ((s.kinds & (tt_guid | systemtime_kinds | tt_snowflake)) == 0) {
        return;
    }
    // Runs while eight bytes remain. The 16-byte GUID and SYSTEMTIME reads need sixteen, so the
    // last eight positions can only yield snowflakes.
    for (std::size_t j = 0; bytes.has(j, dump_value_size); ++j) {
        const uint64 at = s.base_offset + j;
        byte_reader record;
        if (bytes.sub(j, record_size, record)) {
            if ((s.kinds & tt_guid) != 0) {
                s.count(record_guid_hit(s.hits, record.data(), s.latest, s.earliest, at, false));
            }
            if ((s.kinds & systemtime_kinds) != 0) {
                s.count(scan_systemtime16(s.hits, record.data(), s.latest, s.earliest, at, false));
            }
        }
        std::array<uint8, dump_value_size> raw{};
        if ((s.kinds & tt_snowflake) != 0 && bytes.copy_to(j, raw.size(), raw.data())) {
            uint64 id = 0;  // the data's bytes in memory order, as the recorder reads them
            std::memcpy(&id, raw.data(), raw.size());
            s.count(record_snowflake_hit(s.hits, &id, s.latest, s.earliest, at, false));
        }
    }
}

std::string moment_text(const time_hit& hit) {
    // The hit's FILETIME is formatted through a moment of kind tt_filetime, whatever kind produced
    // the hit.
    const time moment(static_cast<int64>(hit.filetime), tt_filetime);
    std::string date;
    std::string clock;
    (void)format_time_by_template(date, clock, moment, std::string("yyyy-mm-dd"),
                                  std::string("hh:mm:ss.xxxxxxxxx"));  // invalid: both empty
    // DOS words carry no zone: their fields are the writer's local clock.
    return date + " " + clock + (hit.type == tt_dos ? " LOC" : " UTC");
}

// The leading varint of the buffer, read one way, as 8 bytes least significant first.
bool varint_bytes(const byte_reader& bytes, bool most_significant_first, byte_array& out) {
    byte_array head;
    // Reads at most the nine bytes a varint can take, or the whole buffer when it is shorter.
    if (!bytes.copy_to(0, std::min(bytes.size(), varint_max_size), head)) {
        return false;
    }
    uint64 value = 0;
    const int length = static_cast<int>(head.size());
    if (!(most_significant_first ? read_varint_be(&value, head, length)
                                 : read_varint_le(&value, head, length))) {
        return false;
    }
    // The decoded value is written least significant byte first. Example: 0x0102 becomes {02, 01,
    // 0, 0, 0, 0, 0, 0}, which the little-endian sweeps see as the number itself.
    out.assign(dump_value_size, 0);
    for (std::size_t i = 0; i < dump_value_size; ++i) {
        out[i] = static_cast<uint8>(value >> (8 * i));
    }
    return true;
}

int dump_varint(std::ostream& out, const byte_reader& bytes, bool most_significant_first,
                uint64 latest, uint64 earliest, uint64 base_offset, uint32 kinds) {
    byte_array value;
    if (!varint_bytes(bytes, most_significant_first, value)) {
        return 0;
    }
    // The lines are buffered so that the heading is written before them, and only when the search
    // found something.
    std::ostringstream lines;
    const int found = dump_times_in_buffer(lines, value.data(), static_cast<int>(value.size()),
                                           latest, earliest, base_offset, kinds);
    if (found > 0) {
        out << (most_significant_first ? "Variable int BE" : "Variable int LE") << std::endl
            << lines.str();
    }
    return found;
}

int clamped_count(const byte_array& bytes) {
    return bytes.size() > static_cast<std::size_t>(INT_MAX) ? INT_MAX
                                                            : static_cast<int>(bytes.size());
}

}  // namespace

void print_time_hit(const time_hit& hit, std::ostream& out) {
    // Saves the caller's fill character so it can be restored after the zero-padded fields.
    const char fill = out.fill();
    // Each line holds: the offset as six zero-padded hex digits, the byte order, the kind name
    // left-aligned in ten columns, the moment, and the raw bytes as two-digit hex.
    out << std::hex << std::right << std::setfill('0') << std::setw(dump_offset_digits)
        << hit.offset << ", " << (hit.little_endian != 0 ? "LE" : "BE") << ", " << std::left
        << std::setfill(' ') << std::setw(kind_name_width)
        << type_time_name(static_cast<type_time>(hit.type)) << ", " << moment_text(hit) << ", "
        << std::right << std::setfill('0');
    for (const uint8 b : hit.bytes) {
        out << std::setw(2) << static_cast<unsigned>(b) << ' ';
    }
    out << std::left << std::setfill(fill) << std::endl;
}

int dump_times_in_buffer(std::ostream& out, const uint8* data, int count, uint64 latest,
                         uint64 earliest, uint64 base_offset, uint32 kinds) {
    // A count of zero or less gives an empty reader, and nothing is searched.
    const byte_reader bytes(data, count > 0 ? static_cast<std::size_t>(count) : 0);
    if (bytes.empty()) {
        return 0;
    }
    // Fields not listed take their initializers, so total starts at zero.
    sweep s{{}, latest, earliest, base_offset, kinds};
    if ((kinds & four_byte_kinds) != 0) {
        sweep_4byte(s, bytes, true);
        sweep_4byte(s, bytes, false);
    }
    if ((kinds & eight_byte_trigger) != 0) {
        sweep_8byte(s, bytes);
    }
    sweep_records(s, bytes);
    // The hits are printed only after every pass has run, in the map's iteration order.
    if (s.total > 0) {
        for (const auto& [offset, hit] : s.hits) {
            print_time_hit(hit, out);
        }
    }
    return s.total;
}

int dump_times_with_varints(std::ostream& out, const uint8* data, int count, uint64 latest,
                            uint64 earliest, uint64 base_offset, uint32 kinds) {
    const byte_reader bytes(data, count > 0 ? static_cast<std::size_t>(count) : 0);
    // The plain search runs first, so its lines come before the varint sections. The returned
    // count is the sum of all three searches.
    const int plain = dump_times_in_buffer(out, data, count, latest, earliest, base_offset, kinds);
    if (bytes.empty()) {
        return plain;
    }
    const int be = dump_varint(out, bytes, true, latest, earliest, base_offset, kinds);
    const int le = dump_varint(out, bytes, false, latest, earliest, base_offset, kinds);
    return plain + be + le;
}

int dump_times_in_array(std::ostream& out, const byte_array& bytes, uint64 latest, uint64 earliest,
                        uint64 base_offset, uint32 kinds) {
    if (bytes.empty()) {
        return 0;
    }
    // A size beyond INT_MAX is searched only up to INT_MAX bytes.
    return dump_times_in_buffer(out, bytes.data(), clamped_count(bytes), latest, earliest,
                                base_offset, kinds);
}

int dump_times_in_array_with_varints(std::ostream& out, const byte_array& bytes, uint64 latest,
                                     uint64 earliest, uint64 base_offset, uint32 kinds) {
    if (bytes.empty()) {
        return 0;
    }
    return dump_times_with_varints(out, bytes.data(), clamped_count(bytes), latest, earliest,
                                   base_offset, kinds);
}

int dump_times_chunk(const void* /*reader*/, time_dump_context& ctx, const uint8* data, int count,
                     uint32 /*overlap*/, uint64 offset) {
    // A missing stream, missing data or a non-positive count returns -1 and leaves the total
    // unchanged.
    if (ctx.out == nullptr || data == nullptr || count <= 0) {
        return -1;
    }
    // The chunk's offset becomes the base offset, so hits report positions in the whole input, not
    // in the chunk. The reader and overlap arguments are not used.
    ctx.total +=
        dump_times_in_buffer(*ctx.out, data, count, ctx.latest, ctx.earliest, offset, ctx.kinds);
    return 0;
}

}  // namespace kq
