/*
 * Turns the header's text encoding word into a text_encoding, and a text_encoding into the name
 * messages print; anything neither function recognises comes out as UTF-8.
 */
#include "sqlite/text_encoding.h"

#include "sqlite/sqlite_format.h"

namespace fh = sqlite_format::file_header;

// Only the bits under fh::encoding_bits are compared, so any other masked value, 0 included, reads
// as UTF-8.
text_encoding text_encoding_of(uint32 header_word) {
    switch (header_word & fh::encoding_bits) {
        case fh::encoding_utf16le:
            return text_encoding::utf16le;
        case fh::encoding_utf16be:
            return text_encoding::utf16be;
        default:
            return text_encoding::utf8;
    }
}

const char* text_encoding_name(text_encoding encoding) {
    switch (encoding) {
        case text_encoding::utf16le:
            return "UTF-16le";
        case text_encoding::utf16be:
            return "UTF-16be";
        default:
            return "UTF-8";
    }
}
