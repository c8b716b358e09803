#pragma once
// The cells of a log's current pages whose payload runs onto overflow pages. A carve of such a
// page reads each cell's local part alone, cut where the page ends; the row is live all the
// same, and the library reads it whole, its chain through the log's current frames. So is it
// read again here: its chain followed through the live view (each overflow page as the log's
// current frame holds it, else as the main file does), as the table walk reads a chain.

#include <set>
#include <string>

#include "io/uni_fileio.h"
#include "sqlite/carved_record.h"
#include "sqlite/page_rows.h"
#include "sqlite/text_encoding.h"
#include "sqlite/wal_frames.h"
#include "text/kq_types.h"

class whole_frame_cells {
public:
    // wal is the log whose current frames (winning) the hits come from, page_size its page
    // size; db_path the main database the live view is laid over.
    whole_frame_cells(uni::fileio& wal, const wal_frame_map& winning, uint32 page_size,
                      std::string db_path, text_encoding encoding);
    whole_frame_cells(const whole_frame_cells&) = delete;
    whole_frame_cells& operator=(const whole_frame_cells&) = delete;

    // hit: a record of a current frame, placed at its cell, that the carve cut short (at the
    // page end, or where a hit found inside it begins). When the page names a cell there, the
    // hit takes its values read whole (or as far as its chain holds, cut there) and true is
    // returned; otherwise the hit stays as it is.
    bool read_whole(carved_record& hit);

private:
    // The log offset of the current page (its data, past the frame header) holding `at`.
    [[nodiscard]] bool page_holding(uint64 at, uint64& page_at) const;
    // The page at page_at parsed with its chains read through the live view.
    bool parse_page(uint64 page_at);

    uni::fileio& m_wal;
    uint32 m_page_size;
    std::string m_db_path;
    text_encoding m_encoding;
    std::set<uint64> m_pages;  // log offsets of the current pages' data
    uni::fileio m_live;
    bool m_live_tried = false;
    const wal_frame_map& m_winning;
    // The page parsed last: a page's cut cells are read one after another.
    uint64 m_parsed_at = 0;
    bool m_parsed_ok = false;
    page_descriptor_map m_parsed;
};
