#pragma once
// The page size a write-ahead log's frames are read at. The header names it, but a header
// is evidence like any other byte: one whose page-size word was damaged would have every
// frame after the first read across its neighbours' bytes, and the log's pages lost. The
// frames say their own size: at the right stride each frame header carries the log's salts
// and a page number, and the first frame's checksum, carried on from the header's stored
// one, holds over exactly one page. The salts and the checksums' byte order are read from
// the frames as well where the header's are damaged: SQLite writes the header together with
// the first frame of each generation, so that frame carries the salts of the log's frames.

#include "text/kq_types.h"

namespace uni {
class fileio;
}

class wal_header;
class wal_frame_header;

// What decided the page size (tests assert on it).
enum class wal_stride_basis {
    header_checksum,  // the first frame's checksum holds over that many bytes
    frame_salts,      // the frame headers at that stride carry the log's salts
    header_word,      // nothing in the frames decides it: the header's word stands
    none,             // no page size the format allows fits, and the header's is none
};

struct wal_stride {
    uint32 page_size = 0;  // 0 with basis none: the frames cannot be read
    wal_stride_basis basis = wal_stride_basis::none;
    // The salts of the log's frames: the header's where the first frame carries them, else
    // the first frame's own (the header's are damaged, or belong to no frame).
    uint32 salt_1 = 0;
    uint32 salt_2 = 0;
    // The checksums read the data words big-endian: the magic's low bit, unless the
    // header's own checksum does not hold in that order (the magic may be what is damaged)
    // and the first frame's checksum holds only in the other.
    bool big_endian_checksum = false;

    [[nodiscard]] bool salts_of(const wal_frame_header& frame) const;
    // The frames themselves show this stride: the first one's checksum holds over it, or
    // frames carrying the salts follow one another at it.
    [[nodiscard]] bool shown_by_frames() const {
        return basis == wal_stride_basis::header_checksum || basis == wal_stride_basis::frame_salts;
    }
};

// The page size of the log's frames. db_page_size is the database's own, from the main
// file's header, or 0 when unknown; where the frames fit it as well as the header's word,
// it is taken (the two can only differ when one of the headers is damaged, and a log holds
// pages of its database's size). Where the first frame does not carry the header's salts,
// its own are the frames' salts, and its salts alone show no stride: frames that follow it
// must.
[[nodiscard]] wal_stride find_wal_stride(const wal_header& header, uni::fileio& wal,
                                         uint32 db_page_size);
// find_wal_stride's page size alone.
[[nodiscard]] uint32 find_wal_page_size(const wal_header& header, uni::fileio& wal,
                                        uint32 db_page_size);
