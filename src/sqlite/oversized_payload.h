#pragma once
// A cell whose payload length no file can hold (SQLite file format 1.6: a payload lies in its
// cell and on overflow pages of the same file, so one longer than the file is damage, never
// data). The SQLite library takes such a length for a size to allocate and fails for want of
// memory; finding the cell tells that failure from memory that really ran short.

#include <vector>

#include "text/kq_types.h"

namespace uni {
class fileio;
}

struct oversized_payload {
    uint64 page = 0;            // the page that holds the cell
    uint64 root = 0;            // the root page of the tree that reaches that page
    uint64 payload_length = 0;  // as the cell's varint gives it
};

// Looks through the pages of the b-trees rooted at `roots` (page numbers, in the order
// given) for a cell whose payload length is larger than the file: the cells of table and
// index leaves and of index interior pages, which carry payloads. True, with the first such
// cell, when one is there. The work follows the file's size: each page is read at most once
// however many links name it, and no page gives more cells than its pointers fit in it.
[[nodiscard]] bool find_oversized_payload(oversized_payload& out, uni::fileio& file,
                                          uint32 page_size, const std::vector<uint64>& roots);
