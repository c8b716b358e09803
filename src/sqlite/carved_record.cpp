/*
 * Gives each record source its printed name and resets a carved record for reuse while keeping its
 * flag bits; also supplies the after-chunk callback that does nothing.
 */
#include "sqlite/carved_record.h"

#include <array>

namespace {

// Indexed by source; 0 and 5 have no name. Reports print these texts byte for byte,
// "superceded" included.
constexpr std::array<const char*, 17> source_names = {
    "",
    "sqlite lib",
    "main db slack",
    "carve main",
    "carve blob",
    "",
    "main db page to be overwritten from wal",
    "wal file page superceded by new page",
    "wal file slack in valid page",
    "wal file valid page",
    "carve wal",
    "carve journal",
    "carve main from wal data",
    "main db past end",
    "main db page to be overwritten from journal",
    "wal file uncommitted page",
    "journal file valid page",
};

}  // namespace

std::string record_source_name(uint32 source) {
    // Sources past 16 give empty text, as 0 and 5 do, so the bounds check keeps at() from
    // throwing.
    return source < source_names.size() ? source_names.at(source) : "";
}

void carved_record::clear() {
    // Masking drops the source but keeps the three flag bits: word 0x1B (source 3, flags 3)
    // becomes 0x3.
    source_word &= record_source::flag_bits;
    table_type = 0;
    spare_word = 0;
    column_count = 0;
    truncated = 0;
    column_mask = 0;
    lost_types = 0;
    bound_only = 0;
    unproven_values = 0;
    bytes.clear();
}

int chunk_done_noop(std::vector<carved_record>& /*hits*/, void* /*context*/) { return 0; }
