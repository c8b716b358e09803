#pragma once
// Where the cell of a carved record starts, so that every record is placed by one rule
// whichever way it was found: a row of a parsed leaf page by its cell pointer, a finder
// hit by the bytes before its record header.
// Section numbers cite SQLite's "Database File Format", https://www.sqlite.org/fileformat2.html.

#include <cstddef>
#include <vector>

#include "text/byte_reader.h"
#include "text/kq_types.h"

// The chunk position of the cell whose record's first serial type is at p (the header-size
// byte is the one before it, as the finder's contract says). A cell is its payload length,
// its rowid and the record (1.6): the two varints before the header-size byte are taken as
// the cell's start when the payload length they give equals the record's size (its header
// and the content bytes of every serial type the header holds).
// Where they do not, or the header-size byte is lost (header_corrected, or lost_types
// serial types gone), a freeblock header took the cell's first four bytes when it was
// freed (1.6): the cell starts where that header does, which is four bytes before the first
// record byte that survives unless the header holds the cell's size with the rest of a
// longer rowid after it. Never before the chunk's start: a chunk is a page or a region of
// one, and no cell crosses it.
// page_size, when known (not 0), lets a freeblock header whose block took in the space
// beside the cell place it too, by a size and next block that fit the page. With
// chunk_page_offset, the offset within its page of the chunk's first byte (-1: not known), and
// cells, the chunk positions where the page's cells and freeblocks begin (sorted), a header
// whose block has since lost bytes from its end to a new cell places it as well: the block
// ends where a cell begins, or at the chunk's end, and the next block lies past it.
[[nodiscard]] std::size_t carved_cell_start(const kq::byte_reader& chunk, std::size_t p,
                                            uint8 lost_types, bool header_corrected,
                                            uint32 page_size = 0, int64 chunk_page_offset = -1,
                                            const std::vector<std::size_t>* cells = nullptr);

// As carved_cell_start (placed, what it gave), or earlier: where the cell may begin at the
// earliest. A freeblock
// header over a cell whose payload length is shorter than four bytes took the rowid's first
// bytes too, and its rest lies between the header and the header-size byte; which of the
// bytes before that byte are the rest and which the header's cannot always be told. The
// bytes of a record found before it end here at the latest.
[[nodiscard]] std::size_t earliest_cell_start(const kq::byte_reader& chunk, std::size_t p,
                                              uint8 lost_types, bool header_corrected,
                                              std::size_t placed);

// As carved_cell_start (placed, what it gave), or later: where the cell may begin at the
// latest. Where nothing proves where the cell began (no payload length of the record's size,
// no freeblock header of the cell's size or of a block that lost its end to a cell, and no
// four bytes that read as a header on a page of page_size bytes where a header over the
// cell's first bytes would lie: just before the header-size byte, or before the rest of a
// rowid of up to nine bytes, or of a payload length of more than four), placed is a guess
// at a freeblock header over the cell's first bytes, and its payload length and rowid may as
// well lie whole before that byte: the cell then begins at the latest at a one-byte payload
// length, just before the rowid's varint (a longer length begins earlier), where that rowid
// is one SQLite writes (in its fewest bytes). A value of a record found before it that ends
// there is that record's own. The other arguments are carved_cell_start's; with
// chunk_page_offset known, a header before the rest of a rowid is one only where its block
// lies in the page and the next block begins past it.
[[nodiscard]] std::size_t latest_cell_start(const kq::byte_reader& chunk, std::size_t p,
                                            uint8 lost_types, bool header_corrected,
                                            std::size_t placed, uint32 page_size = 0,
                                            int64 chunk_page_offset = -1,
                                            const std::vector<std::size_t>* cells = nullptr);
