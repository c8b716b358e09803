#pragma once
// Where the pages of a chunk of raw pages begin. A chunk cut from a disk image at a sector
// boundary (a partition that does not start on a page boundary, a carved run of clusters)
// holds whole pages that start some bytes into it: read in page-sized pieces from its first
// byte, every piece would end inside a page and cut the record lying across that point.
// The b-tree page headers the chunk still holds say where its pages begin.

#include "text/byte_reader.h"
#include "text/kq_types.h"

// Whether chunk holds pages, and the offset, below page_size, at which they begin (phase):
// the one at which most positions hold a b-tree page header (SQLite file format 1.6: type,
// a first freeblock, a cell count and a content start that fit the page, and every cell
// pointer inside the content area). Pages are found at an offset when it holds at least two
// headers (one when the chunk has room for one page only) and, unless it is 0 (the offset a
// chunk is read at without this), more than 0 does. False, phase 0, when the chunk holds no
// pages by this rule. page_size: a power of two, at least 512.
[[nodiscard]] bool chunk_page_phase(const kq::byte_reader& chunk, uint32 page_size, uint32& phase);

// Whether the bytes at `at` in chunk begin a b-tree page of page_size bytes, by its header
// and cell pointers alone (the page itself may run past the chunk's end).
[[nodiscard]] bool looks_like_page_start(const kq::byte_reader& chunk, std::size_t at,
                                         uint32 page_size);

// The size of the smallest page the b-tree page header at `at` fits: the least power of two
// from 512 up to max_page_size for which looks_like_page_start holds (its content start, cell
// pointers and first freeblock lie inside that many bytes). The page is at least that long:
// a header of a 512-byte page fits a 4096-byte one too, but one whose cells lie past 512
// bytes is no 512-byte page. 0 when no size up to max_page_size fits.
[[nodiscard]] uint32 page_size_floor(const kq::byte_reader& chunk, std::size_t at,
                                     uint32 max_page_size);

// Whether the bytes at `at` in chunk begin a table leaf page of page_size bytes whose cells
// hold records: looks_like_page_start, and every cell that chunk holds gives a payload size
// that its record's header adds up to (its own size and its columns' content, SQLite file
// format 2.1), at least one cell being held. A lone header found among other bytes, with no
// page of a run beside it, is taken for a page by this much stronger rule only.
[[nodiscard]] bool looks_like_table_leaf(const kq::byte_reader& chunk, std::size_t at,
                                         uint32 page_size);

// How far the cells and freeblocks of the table leaf whose header lies at `at` in chunk reach
// when its page is page_size bytes long (the usable size, no bytes reserved): the end of the
// highest cell (its local payload by SQLite file format 1.6's spill rule) or freeblock, past
// the page's end when the page is shorter than its cells. SQLite fills a page from its end
// down and leaves a freed cell at the top a freeblock, so a page of that size reaches about
// its end, and a shorter page whose cells lie in its first part stops at its own end. 0 when
// no table leaf header lies there.
[[nodiscard]] uint64 table_leaf_content_end(const kq::byte_reader& chunk, std::size_t at,
                                            uint32 page_size);
