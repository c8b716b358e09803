#pragma once
// A later cell's head inside the values of a deleted record: SQLite writes a new cell over
// freed bytes, and a deleted record whose bytes run on into that cell reads its payload
// length, rowid and record header as its own values unless something ends it there.

#include <cstddef>
#include <limits>

#include "text/byte_reader.h"
#include "text/kq_types.h"

inline constexpr std::size_t no_cell_head = std::numeric_limits<std::size_t>::max();

// A cell head: its first byte (no_cell_head: none) and the byte past its record header.
struct cell_head_span {
    std::size_t start = no_cell_head;
    std::size_t end = no_cell_head;
};

// The first cell head that begins among the bytes [from, to) of bytes whose record header
// fits: a payload length, a rowid of 1 to 9 bytes, a header-size byte and least_columns to
// most_columns serial types (the first a NULL, as a table whose rowid is a column stores
// it; at least half of least_columns not NULL) that take exactly the header's bytes and
// whose contents, with the header, are exactly that payload length. Its header lies in
// bytes, past `to` too. Bytes of text or a number that merely read as a length and a rowid
// are no head: the header and the sum must fit as well.
[[nodiscard]] cell_head_span fitting_cell_head(const kq::byte_reader& bytes, std::size_t from,
                                               std::size_t to, uint32 least_columns,
                                               uint32 most_columns);
