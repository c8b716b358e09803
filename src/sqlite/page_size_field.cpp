#include "sqlite/page_size_field.h"

#include <map>

#include "io/uni_fileio.h"
#include "sqlite/db_file.h"
#include "sqlite/journal_view.h"
#include "sqlite/sqlite_format.h"
#include "sqlite/wal_frames.h"
#include "sqlite/wal_header.h"
#include "text/byte_reader.h"

namespace {

namespace fh = sqlite_format::file_header;

// The header of the page 1 the log's committed frames hold, at frame (its frame header's
// offset); false where it cannot be read or carries no database header.
bool logged_page_1_header(sqlite_db_header& header, uni::fileio& log, uint64 frame) {
    auto got = static_cast<uint32>(header.bytes.size());
    return log.read_at(header.bytes.data(), &got, frame + sqlite_format::wal_frame::header_size) &&
           got == header.bytes.size() &&
           is_sqlite_header(kq::byte_reader(header.bytes.data(), header.bytes.size()));
}

}  // namespace

page_size_field_fault page_size_field_fault_of(uni::fileio& main, const sqlite_db_header& header) {
    if (!header.page_size_valid()) {
        return page_size_field_fault::no_page_size;
    }
    const uint32 page_size = header.page_size();
    if (!page_1_fits(main, page_size)) {
        return page_size_field_fault::page_1_overflows;
    }
    // A count of 0 is one the header does not vouch for: nothing to compare.
    return header.page_count() <= main.size() / page_size ? page_size_field_fault::none
                                                           : page_size_field_fault::count_past_end;
}

uint32 log_page_size_over_damaged_field(uni::fileio& main, const sqlite_db_header& header,
                                        const std::string& db_path) {
    if (!header.wal_mode() || page_size_field_fault_of(main, header) == page_size_field_fault::none) {
        return 0;
    }
    uni::fileio log;
    wal_header log_header;
    wal_stride layout;
    wal_frame_map winning;
    // A log whose header SQLite refuses applies no frame (read_wal_winning finds none), so
    // the frames that win hold pages of the size its header gives.
    if (!log.open(db_path + "-wal", false, true, false) ||
        !read_log_layout(log_header, layout, log, 0) ||
        !read_wal_winning(winning, log, nullptr, 0)) {
        return 0;
    }
    const auto page_1 = winning.find(1);
    sqlite_db_header logged;
    if (page_1 == winning.end() || !logged_page_1_header(logged, log, page_1->second) ||
        logged.page_size() != layout.page_size || layout.page_size == header.page_size()) {
        return 0;
    }
    return layout.page_size;
}

bool lay_page_size(uni::fileio& main, sqlite_db_header& header, uint32 page_size) {
    // 1.3.2: the field is a big-endian u16 in which 1 stands for 65536.
    const uint32 code = page_size == fh::page_size_65536 ? fh::page_size_65536_code : page_size;
    byte_array field{static_cast<uint8>(code >> 8U), static_cast<uint8>(code & 0xFFU)};
    std::map<uint64, byte_array> patches;
    patches.emplace(fh::page_size, field);
    if (!main.set_read_patches(std::move(patches), main.size())) {
        return false;
    }
    header.bytes[fh::page_size] = field[0];
    header.bytes[fh::page_size + 1] = field[1];
    return true;
}
