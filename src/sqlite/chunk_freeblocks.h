#pragma once
// Where the freed cells of a carved chunk may lie. Freeing a cell writes the freeblock header
// (next pointer and size, SQLite file format 1.6) over the cell's first four bytes; for a
// short record with a small rowid those are its payload length, rowid, header size and first
// serial type, so a record finder that looks at such places can still read the rest of its
// header. Cells freed together merge into one freeblock, and every cell but the lowest keeps
// a stale header of its own inside it; a freeblock at the start of the cell content area is
// given to the gap with its stale headers.

#include <cstddef>
#include <vector>

#include "text/byte_reader.h"

// A part of a chunk [start, end) where freed cells may lie.
struct slack_range {
    std::size_t start = 0;
    std::size_t end = 0;
    bool chained = false;  // a freeblock of the page's chain: the header at start is live

    bool operator==(const slack_range&) const = default;
};

// The slack of a chunk: for a whole table leaf or interior page its chained freeblocks (lying
// wholly inside it, each once) and the gap between the cell pointer array and the cell
// content (an interior page keeps the bytes of the leaf it was); nothing for an index page; for a
// chunk that is one freeblock (the size in its header is the chunk's length, as a slack scan hands
// a freeblock over) that freeblock; any other chunk (a gap, a free page, raw bytes) whole. out is
// emptied first.
void chunk_slack_ranges(std::vector<slack_range>& out, const kq::byte_reader& chunk);
// The same ranges, in the same order, each handed to take(context, range) as it is found:
// nothing is held, so a finder that looks at every chunk allocates nothing for them.
using slack_range_fn = void (*)(void* context, const slack_range& range);
void each_chunk_slack_range(const kq::byte_reader& chunk, slack_range_fn take, void* context);

// Where something other than a record's own bytes begins in a chunk that is a whole b-tree
// page: each cell its pointer array names, each freeblock of its chain and the start of its
// cell content area, ascending, each once. A deleted record in the page's slack (a leaf's, or
// the old leaf content an interior page kept after a split) ends before the first of them
// past its own start. Nothing for any other chunk (one freeblock, a gap, raw bytes): its end
// is the only such point. out is emptied first.
void chunk_cell_marks(std::vector<std::size_t>& out, const kq::byte_reader& chunk);

// As chunk_cell_marks for a chunk of raw bytes that holds pages of page_size bytes from
// first_page on (a run of pages read some pages at a time): each page's start, and the cells,
// freeblocks and content start of each that reads as a b-tree page. No record runs across a
// page's start but the local part of one whose rest went to overflow pages, which ends
// before it. out is emptied first.
void run_cell_marks(std::vector<std::size_t>& out, const kq::byte_reader& chunk,
                    uint32 page_size, std::size_t first_page);
