#pragma once
// The unallocated space of one b-tree page (SQLite file format 1.6): its chain of freeblocks
// and the gap between the cell pointer array and the cell content area. Deleted rows survive
// there.

#include <cstddef>
#include <vector>

#include "sqlite/region_map.h"
#include "text/byte_reader.h"
#include "text/kq_types.h"

// Adds a region (page file offset + freeblock offset, freeblock size with its 4 header
// bytes, cut at the page end) per freeblock of the chain from first_freeblock. Unless append,
// out is emptied first. True once a freeblock was taken.
[[nodiscard]] bool walk_freeblocks(region_map& out, const kq::byte_reader& page,
                                   uint32 first_freeblock, uint64 page_file_offset, bool append);
[[nodiscard]] bool walk_freeblocks(region_map& out, const uint8* page, int32 page_size,
                                   uint32 first_freeblock, uint64 page_file_offset, bool append);

// Adds a b-tree page's freeblocks and its gap (from the end of the cell pointer array to
// the cell content start). The page is the whole view; page 1, which begins with the file
// header, gives none. True when out grew.
[[nodiscard]] bool find_page_slack(region_map& out, const kq::byte_reader& page,
                                   uint64 page_file_offset, bool append);
[[nodiscard]] bool find_page_slack(region_map& out, const uint8* page, int32 page_size,
                                   uint64 page_file_offset, bool append);
// Where the stale cells end that an interior table page keeps just below its cell content
// start: cells (a child page number and a rowid, or a freeblock header over them) it held
// when its content began lower, left in its gap when the cells at the content start were
// freed. They hold no record, and a deleted row of the page's earlier leaf content ends
// before them. content_end: the content start (the page size for 0); floor: the end of the
// cell pointer array. The start of the run of such cells that ends at content_end, or
// content_end when none does.
[[nodiscard]] std::size_t interior_residue_start(const kq::byte_reader& page,
                                                 std::size_t content_end, std::size_t floor);
// As find_page_slack for a page of page_size bytes of which the view holds only the first
// part (the last page of a file cut short): freeblocks are followed while they lie in the
// view, and the gap is taken as the header gives it; a scan reads it as far as the file goes.
[[nodiscard]] bool find_cut_page_slack(region_map& out, const kq::byte_reader& page,
                                       uint32 page_size, uint64 page_file_offset, bool append);

// The freeblock chain as two lists (offset and size of each freeblock of 4 bytes or more).
// True when the lists are not empty.
[[nodiscard]] bool list_freeblocks(std::vector<uint16>& offsets, std::vector<uint16>& sizes,
                                   const uint8* page, int32 page_size, uint32 first_freeblock);
