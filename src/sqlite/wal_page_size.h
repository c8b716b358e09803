#pragma once
// The page size a write-ahead log's frames are read at. The header names it, but a header
// is evidence like any other byte: one whose page-size word was damaged would have every
// frame after the first read across its neighbours' bytes, and the log's pages lost. The
// frames say their own size: at the right stride each frame header carries the log's salts
// and a page number, and the first frame's checksum, carried on from the header's stored
// one, holds over exactly one page.

#include "text/kq_types.h"

namespace uni {
class fileio;
}

class wal_header;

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
};

// The page size of the log's frames. db_page_size is the database's own, from the main
// file's header, or 0 when unknown; where the frames fit it as well as the header's word,
// it is taken (the two can only differ when one of the headers is damaged, and a log holds
// pages of its database's size).
[[nodiscard]] wal_stride find_wal_stride(const wal_header& header, uni::fileio& wal,
                                         uint32 db_page_size);
// find_wal_stride's page size alone.
[[nodiscard]] uint32 find_wal_page_size(const wal_header& header, uni::fileio& wal,
                                        uint32 db_page_size);
