#include "sqlite/whole_frame_cells.h"

#include <iterator>
#include <new>
#include <utility>

#include "sqlite/sqlite_format.h"
#include "sqlite/table_walk.h"
#include "sqlite/value_code.h"
#include "sqlite/wal_image.h"

namespace wf = sqlite_format::wal_frame;

whole_frame_cells::whole_frame_cells(uni::fileio& wal, const wal_frame_map& winning,
                                     uint32 page_size, std::string db_path, text_encoding encoding)
    : m_wal(wal),
      m_page_size(page_size),
      m_db_path(std::move(db_path)),
      m_encoding(encoding),
      m_winning(winning) {
    for (const auto& [page_number, frame_offset] : winning) {
        m_pages.insert(frame_offset + wf::header_size);
    }
}

bool whole_frame_cells::page_holding(uint64 at, uint64& page_at) const {
    auto it = m_pages.upper_bound(at);
    if (it == m_pages.begin()) {
        return false;
    }
    page_at = *std::prev(it);
    return at - page_at < m_page_size;
}

bool whole_frame_cells::parse_page(uint64 page_at) {
    if (m_parsed_ok && m_parsed_at == page_at) {
        return true;
    }
    m_parsed_ok = false;
    m_parsed.clear();
    if (!m_live_tried) {
        m_live_tried = true;
        // Without the live view (no main file) the chains are read from nothing: the cells
        // stay as the carve read them.
        (void)open_live_image(m_live, m_db_path, &m_winning);
    }
    byte_array page;
    if (!m_live.is_open() || !read_page_bytes(m_wal, page_at, m_page_size, page)) {
        return false;
    }
    // As the table walk reads a leaf: value texts alone, raw blobs, chains followed.
    m_parsed_ok =
        parse_btree_page(m_parsed, page.data(), static_cast<uint32>(page.size()), page_at, page_at,
                         m_page_size, &m_live, false, true, false, false, m_encoding, false, false);
    m_parsed_at = page_at;
    return m_parsed_ok;
}

bool whole_frame_cells::read_whole(carved_record& hit) {
    uint64 page_at = 0;
    if (hit.lost_types != 0 || hit.header_corrected != 0 ||
        !page_holding(hit.file_offset, page_at)) {
        return false;
    }
    try {
        if (!parse_page(page_at)) {
            return false;
        }
        for (auto& [key, entry] : m_parsed) {
            for (auto& [rowid_key, cell] : entry.cells) {
                if (cell.cell_file_offset != hit.file_offset ||
                    cell.values.size() != hit.values.size()) {
                    continue;
                }
                // The carve reads a NULL as "": the walk's rowid for it is the walk's own.
                for (std::size_t i = 0; i < cell.values.size(); ++i) {
                    if (value_code::kind_of(cell.value_codes[i]) == value_code::null) {
                        cell.values[i].clear();
                    }
                }
                hit.values = cell.values;
                hit.value_codes = cell.value_codes;
                hit.truncated = cell.cut ? 1 : 0;
                return true;
            }
        }
    } catch (const std::bad_alloc&) {
        return false;  // the hit stays as the carve read it
    }
    return false;
}
