// Section numbers cite SQLite's "Database File Format", https://www.sqlite.org/fileformat2.html.

#include "sqlite/wal_page_size.h"

#include <array>
#include <bit>
#include <vector>

#include "io/uni_fileio.h"
#include "sqlite/sqlite_format.h"
#include "sqlite/wal_checksum.h"
#include "sqlite/wal_header.h"

namespace wf = sqlite_format::wal_file;
namespace wr = sqlite_format::wal_frame;

namespace {

// Frame headers compared at each stride. At a wrong stride the second already lies inside
// a page, where the log's two salts do not stand by chance; a few more outweigh a page
// that happens to hold a frame header of its own.
constexpr uint64 frames_compared = 8;
// The first frame and the next, which lies where the stride puts it.
constexpr uint64 frames_that_show_a_stride = 2;

// 1.3.2: a power of two from 512 to 65536, the only sizes a page, and so a frame, can have.
bool allowed(uint32 page_size) {
    return std::has_single_bit(page_size) && page_size >= wf::min_page_size &&
           page_size <= wf::max_page_size;
}

// The header's word and the database's size first (the likely ones), then every other.
std::vector<uint32> candidates(uint32 header_size, uint32 db_size) {
    std::vector<uint32> out;
    for (const uint32 size : {header_size, db_size}) {
        if (allowed(size) && (out.empty() || out.front() != size)) {
            out.push_back(size);
        }
    }
    for (uint32 size = wf::min_page_size; size <= wf::max_page_size; size *= 2) {
        if (size != header_size && size != db_size) {
            out.push_back(size);
        }
    }
    return out;
}

// Salts that are both zero are no log's: SQLite draws a generation's second salt at random
// and writes its first frame with the header's, so both are zero only by a chance of one in
// 2^32 or less. Page bytes, though, are often zero where a frame would hold them (a leaf's
// unused space, the high bytes of small integers), and a chunk of plain pages would read as
// a log with a damaged header wherever two of its pages at some stride held a page number
// there. The only frames SQLite leaves without salts are those of an open transaction after
// a frame it rewrote in place, never the first of a generation; they carry no stride.
bool no_salts(const wal_frame_header& frame) {
    return frame.salt_1() == 0 && frame.salt_2() == 0;
}

// A frame header a log could hold: a page number, the frames' salts, and on a commit frame
// a database size that takes it in.
bool plausible(const wal_frame_header& frame, const wal_stride& found) {
    const uint32 page = frame.page_number();
    return page != 0 && (!frame.is_commit() || frame.commit_size() >= page) &&
           !no_salts(frame) && found.salts_of(frame);
}

// 4.2: the first frame's checksum runs on from the header's stored checksum words over its
// first 8 header bytes and its page; it holds over exactly page_size bytes only when the
// frames are that long. The header's own checksum is not asked for: a damaged page-size
// word is why this is looked at.
bool first_frame_holds(const wal_header& header, uni::fileio& wal, const wal_stride& found,
                       uint32 page_size) {
    byte_array frame;
    const uint64 length = wr::header_size + uint64{page_size};
    if (!wal.read_at(frame, length, wf::header_size) || frame.size() != length) {
        return false;
    }
    const kq::byte_reader bytes(frame);
    wal_frame_header head;
    kq::byte_reader checked;
    kq::byte_reader page;
    if (!head.read(bytes) || !plausible(head, found) ||
        !bytes.sub(0, wr::checksummed_header, checked) ||
        !bytes.sub(wr::header_size, page_size, page)) {
        return false;
    }
    wal_checksum sum(found.big_endian_checksum, header.checksum_1(), header.checksum_2());
    return sum.add(checked) && sum.add(page) && sum.matches(head.checksum_1(), head.checksum_2());
}

bool read_frame_header_at(uni::fileio& wal, uint64 at, wal_frame_header& frame) {
    std::array<uint8, wr::header_size> bytes{};
    uint32 got = wr::header_size;
    return wal.read_at(bytes.data(), &got, at) && frame.read(kq::byte_reader(bytes.data(), got));
}

// The frames from the first on, whole in the log at this stride, that carry the salts and
// a page number, up to the first that does not (at most frames_compared).
uint64 frames_that_follow(const wal_stride& found, uni::fileio& wal, uint32 page_size) {
    const uint64 size = wal.size();
    const uint64 stride = wr::header_size + uint64{page_size};
    uint64 count = 0;
    for (uint64 at = wf::header_size; count < frames_compared && at <= size && size - at >= stride;
         at += stride) {
        wal_frame_header frame;
        if (!read_frame_header_at(wal, at, frame) || !plausible(frame, found)) {
            break;
        }
        ++count;
    }
    return count;
}

// Without a checksum that decides it, the stride at which the most frames follow one
// another; the header's word keeps a tie, except against the database's own size. The
// first frame lies at the same offset at every stride, so it alone speaks for the header's
// word or the database's size, never for any other size; and never at all when the salts
// are its own.
void stride_by_salts(wal_stride& found, const wal_header& header, uni::fileio& wal,
                     uint32 db_page_size, const std::vector<uint32>& sizes) {
    const uint32 word = header.page_size();
    const bool own_salts = found.salt_1 != header.salt_1() || found.salt_2 != header.salt_2();
    const uint64 least_named = own_salts ? frames_that_show_a_stride : 1;
    found.page_size = 0;
    found.basis = wal_stride_basis::none;
    uint64 best_count = 0;
    if (allowed(word)) {
        best_count = frames_that_follow(found, wal, word);
        best_count = best_count >= least_named ? best_count : 0;
        found.page_size = word;
        found.basis =
            best_count != 0 ? wal_stride_basis::frame_salts : wal_stride_basis::header_word;
    }
    for (const uint32 size : sizes) {
        if (size == word) {
            continue;
        }
        const uint64 count = frames_that_follow(found, wal, size);
        const bool named = size == db_page_size;
        if (count < (named ? least_named : frames_that_show_a_stride)) {
            continue;
        }
        if (count > best_count || (named && count == best_count)) {
            found.page_size = size;
            found.basis = wal_stride_basis::frame_salts;
            best_count = count;
        }
    }
}

// The salts of the log's frames (wal_stride): the first frame is written with the header.
void take_salts(wal_stride& found, const wal_header& header, uni::fileio& wal) {
    found.salt_1 = header.salt_1();
    found.salt_2 = header.salt_2();
    wal_frame_header first;
    if (read_frame_header_at(wal, wf::header_size, first) && !first.salts_match(header)) {
        found.salt_1 = first.salt_1();
        found.salt_2 = first.salt_2();
    }
}

}  // namespace

bool wal_stride::salts_of(const wal_frame_header& frame) const {
    return frame.salt_1() == salt_1 && frame.salt_2() == salt_2;
}

wal_stride find_wal_stride(const wal_header& header, uni::fileio& wal, uint32 db_page_size) {
    wal_stride found;
    take_salts(found, header, wal);
    const std::vector<uint32> sizes = candidates(header.page_size(), db_page_size);
    // The magic's low bit names the byte order, and the header's own checksum confirms it;
    // where that checksum does not hold, the magic may be what is damaged, and the order in
    // which the first frame's checksum holds decides.
    const bool stated = header.big_endian_checksum();
    const bool confirmed = header.checksum_holds(stated);
    for (const bool order : {stated, !stated}) {
        found.big_endian_checksum = order;
        for (const uint32 size : sizes) {
            if (first_frame_holds(header, wal, found, size)) {
                found.page_size = size;
                found.basis = wal_stride_basis::header_checksum;
                return found;
            }
        }
        if (confirmed) {
            break;
        }
    }
    found.big_endian_checksum = stated;
    stride_by_salts(found, header, wal, db_page_size, sizes);
    return found;
}

uint32 find_wal_page_size(const wal_header& header, uni::fileio& wal, uint32 db_page_size) {
    return find_wal_stride(header, wal, db_page_size).page_size;
}
