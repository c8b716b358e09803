#pragma once
// Decoding the contents of a carved record whose header was parsed apart (record_header.h).
// Carved records are often cut short by the end of their region; the cut is marked per value
// and for the record, never guessed around.

#include <ostream>
#include <string>
#include <vector>

#include "sqlite/text_encoding.h"
#include "sqlite/value_code.h"
#include "text/byte_reader.h"
#include "text/kq_types.h"

// Turns the contents that follow a parsed header into value texts. Unless
// allow_short_then_truncated is true on entry, fewer bytes than the content sizes add up to
// give false. On return the flag says whether a column found no bytes left at all (it and
// every later column then read "" with the cut mark); a value cut short by the end keeps
// its bytes (less the 4 of an overflow page number) and carries the cut mark in its code.
// Text values are read in the database's encoding (text_value), blobs as bytes.
[[nodiscard]] bool decode_record_values(std::vector<std::string>& values, const uint8* content,
                                        uint32 length, std::vector<uint32>& codes,
                                        const std::vector<uint32>& sizes, std::ostream* dump,
                                        bool raw_blobs, text_encoding encoding,
                                        bool& allow_short_then_truncated);
[[nodiscard]] bool decode_record_values(std::vector<std::string>& values,
                                        const kq::byte_reader& content, std::vector<uint32>& codes,
                                        const std::vector<uint32>& sizes, std::ostream* dump,
                                        bool raw_blobs, text_encoding encoding,
                                        bool& allow_short_then_truncated);

// The cut rule of a record whose bytes end before its header's content sizes do (a payload
// whose overflow chain ended early), applied to values decoded from what there is: the text
// or blob value the end falls in keeps all its bytes and takes the cut mark, and every later
// value that needs content reads "" (no bytes of it were read: it carries no mark of a value
// that goes on elsewhere). available counts the record's bytes from its header's first byte.
// mark: value_code::cut_flag where the rest lies on overflow pages, own_end_flag where
// nothing names where it went (a page the file's end cuts). True when the content runs past
// available (the record is cut short).
[[nodiscard]] bool mark_record_cut(std::vector<std::string>& values, std::vector<uint32>& codes,
                                   const std::vector<uint32>& sizes, uint64 header_size,
                                   uint64 available, uint32 mark = value_code::cut_flag);

// Decodes a carved record's contents of which only the first `own` bytes are the record's:
// past them lie another cell's or record's bytes, a freeblock header, or nothing. Every
// column whose bytes lie within them is decoded as decode_record_values does (raw blobs);
// a text or blob that crosses that point keeps its bytes up to it, and every later column,
// like a number or constant crossing it, reads "": never a value made of two records'
// bytes. The kept value takes the cut mark with `overflow` (the record's local payload ends
// there, its overflow page number follows), else the mark of a value that ends with its
// record's own bytes. True when a column was cut or left empty.
// hole: bytes [from, to) of content that are another structure's (a later cell's head),
// none where to is not past from. A value in which they lie keeps, as a text or blob, its
// bytes before them, cut-marked as above, and reads "" as a number; the values after them
// are decoded as those before.
struct own_bytes_hole {
    uint64 from = 0;
    uint64 to = 0;
};
[[nodiscard]] bool decode_own_values(std::vector<std::string>& values, std::vector<uint32>& codes,
                                     const std::vector<uint32>& sizes,
                                     const kq::byte_reader& content, uint64 own, bool overflow,
                                     text_encoding encoding, const own_bytes_hole& hole = {});
