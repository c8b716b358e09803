#include "sqlite/wal_frames.h"

#include <array>
#include <new>
#include <vector>

#include "io/uni_fileio.h"
#include "sqlite/page_slack.h"
#include "sqlite/read_window.h"
#include "sqlite/sqlite_format.h"
#include "sqlite/wal_checksum.h"
#include "sqlite/wal_header.h"
#include "sqlite/wal_page_size.h"

namespace wf = sqlite_format::wal_file;
namespace wr = sqlite_format::wal_frame;

namespace {

// The state of one pass over the frames. Offsets are 64-bit throughout: a log may pass
// 4 GiB, and (page number - 1) * page size does for page numbers near 2^32.
struct frame_walk {
    wal_frame_map& winning;
    region_map& superseded;
    region_map& uncommitted;
    wal_stride layout;  // the frames' size, salts and checksum byte order
    // SQLite applies the log's frames: its header validates and names the frames' size and
    // salts. Where it does not, no frame becomes current.
    bool applies = true;
    std::map<uint32, uint64> pending;  // current generation, not yet committed
    std::vector<uint64> rewritten;     // pending frames a later frame of their page replaced
    std::vector<uint64> set_aside;     // frames of another generation
    uint64 break_frame = 0;            // from 1: where the chain first broke; 0 while whole
    uint64 frames_past_break = 0;      // of this generation, from the break on
    uint64 last_commit = 0;            // from 1: the last commit frame the chain reaches
    // The frames after that commit, by what kept them out (wal_chain_break), counted as the
    // walk passes them: open_frames is reset by each commit frame of this generation, applied
    // or not, and so ends as the count of those no commit follows.
    uint64 open_frames = 0;
    uint64 withheld = 0;
    uint64 earlier_generation = 0;
    uint64 frames_walked = 0;
    uint64 header_salt_frames = 0;   // frames that carry the header's salts
    bool ends_inside_frame = false;  // the log's last bytes are a frame cut short
    uint32 live_pages = 0;  // the database size that last commit frame gives

    void note_break(uint64 frame_number) {
        if (break_frame == 0) {
            break_frame = frame_number;
        }
    }

    void supersede(uint64 frame_offset) {
        (void)superseded.emplace(frame_offset + wr::header_size, layout.page_size);
    }
    void leave_uncommitted(uint64 frame_offset) {
        (void)uncommitted.emplace(frame_offset + wr::header_size, layout.page_size);
    }

    // A frame of this generation at or past the break: a commit frame there would have
    // committed every frame since the last applied commit, had the chain reached it.
    void pass_unapplied(uint64 frame_offset, bool is_commit) {
        ++frames_past_break;
        ++open_frames;
        if (is_commit) {
            withheld += open_frames;
            open_frames = 0;
        }
        leave_uncommitted(frame_offset);
    }

    // Every page of the transaction takes its own latest frame; the frame it replaces, if
    // an earlier transaction had one, is superseded. Where SQLite applies no frame, the
    // transaction's frames are superseded all the same: committed, yet not current.
    void commit() {
        for (const auto& [page, frame] : pending) {
            if (!applies) {
                supersede(frame);
                continue;
            }
            const auto [it, added] = winning.emplace(page, frame);
            if (!added) {
                supersede(it->second);
                it->second = frame;
            }
        }
        for (const uint64 frame : rewritten) {
            supersede(frame);
        }
        pending.clear();
        rewritten.clear();
    }

    void add_current(uint32 page, uint64 frame, bool is_commit) {
        const auto [it, added] = pending.emplace(page, frame);
        if (!added) {
            rewritten.push_back(it->second);  // rewritten within the same transaction
            it->second = frame;
        }
        if (is_commit) {
            commit();
        }
    }

    // A commit of another generation means the pending transaction and every frame set
    // aside so far were never the log's current content.
    void add_foreign(uint64 frame, bool is_commit) {
        set_aside.push_back(frame);
        if (is_commit) {
            abandon();
        }
    }

    // The pending transaction never committed; the frames of another generation belong to
    // a log that a checkpoint ended.
    void abandon() {
        for (const auto& [page, pending_frame] : pending) {
            leave_uncommitted(pending_frame);
        }
        for (const uint64 frame : rewritten) {
            leave_uncommitted(frame);
        }
        for (const uint64 aside : set_aside) {
            supersede(aside);
        }
        pending.clear();
        rewritten.clear();
        set_aside.clear();
    }
};

// The frames are read in order, so every read may run on to the end of the log.
uint64 wal_end(const read_window& wal) { return wal.file_size(); }

bool read_frame_header(read_window& wal, uint64 offset, wal_frame_header& out) {
    kq::byte_reader bytes;
    return wal.view(offset, wr::header_size, wal_end(wal), bytes) &&
           bytes.size() == wr::header_size && out.read(bytes);
}

// The checksum chain as SQLite checks it: it starts over the header, which must carry its
// own checksum, and goes on through each frame that it reaches intact. Once a frame breaks
// it (or a frame of another generation interrupts it), no later frame can be current.
// Where the header is damaged, the frames' own chain: the first frame is taken as written,
// and each later one must carry its checksum on.
class frame_chain {
public:
    explicit frame_chain(const wal_header& header)
        : m_sum(header.big_endian_checksum(), header.checksum_1(), header.checksum_2()),
          m_big_endian(header.big_endian_checksum()),
          m_intact(header.checksum_holds(header.big_endian_checksum())),
          m_seeded(true) {}
    explicit frame_chain(bool big_endian)
        : m_sum(big_endian), m_big_endian(big_endian), m_intact(true), m_seeded(false) {}

    // Carries the chain over a frame of the current generation; false once it is broken.
    bool extend(read_window& wal, uint64 at, const wal_frame_header& frame, uint32 page_size) {
        if (!m_intact) {
            return false;
        }
        kq::byte_reader page;
        m_intact = wal.view(at + wr::header_size, page_size, wal_end(wal), page) &&
                   page.size() == page_size;
        if (m_intact && !m_seeded) {
            m_sum = wal_checksum(m_big_endian, frame.checksum_1(), frame.checksum_2());
            m_seeded = true;
            return true;
        }
        wal_checksum next = m_sum;
        const auto& head = frame.bytes();
        m_intact = m_intact && next.add(kq::byte_reader(head.data(), wr::checksummed_header)) &&
                   next.add(page) && next.matches(frame.checksum_1(), frame.checksum_2());
        if (m_intact) {
            m_sum = next;
        }
        return m_intact;
    }
    void interrupt() { m_intact = false; }

private:
    wal_checksum m_sum;
    bool m_big_endian;
    bool m_intact;
    bool m_seeded;  // false until the first frame of the frames' own chain is taken
};

// SQLite applies the frames only when the header validates, its checksum holds, and its
// page size and salts are those of the frames.
bool header_applies(const wal_header& header, const wal_stride& layout) {
    return header.is_valid() && header.page_size() == layout.page_size &&
           layout.salt_1 == header.salt_1() && layout.salt_2 == header.salt_2() &&
           header.checksum_holds(header.big_endian_checksum());
}

void walk_one_frame(frame_walk& w, frame_chain& chain, read_window& frames, uint64 at,
                    uint64 number, const wal_frame_header& frame, const wal_header& header) {
    w.header_salt_frames += frame.salts_match(header) ? 1 : 0;
    if (!w.layout.salts_of(frame)) {
        chain.interrupt();
        w.note_break(number);
        if (frame.awaits_commit()) {
            w.pass_unapplied(at, frame.is_commit());
        } else {
            ++w.earlier_generation;
            w.add_foreign(at, frame.is_commit());
        }
    } else if (chain.extend(frames, at, frame, w.layout.page_size)) {
        w.add_current(frame.page_number(), at, frame.is_commit());
        w.last_commit = frame.is_commit() ? number : w.last_commit;
        w.open_frames = frame.is_commit() ? 0 : w.open_frames + 1;
        if (w.applies && frame.is_commit()) {
            w.live_pages = frame.commit_size();
        }
    } else {
        // Past the break the frame is no content of the log, yet its page is evidence.
        w.note_break(number);
        w.pass_unapplied(at, frame.is_commit());
    }
    w.frames_walked = number;
}

void walk_frames(frame_walk& w, uni::fileio& wal, const wal_header& header) {
    const uint64 file_size = wal.size();
    const uint64 frame_size = wr::header_size + uint64{w.layout.page_size};
    wal_frame_header frame;
    // SQLite reads the frames at the header's word; frames of another length break its
    // chain at the first, so none of them is applied, though each is read here whole.
    frame_chain chain = w.applies ? frame_chain(header) : frame_chain(w.layout.big_endian_checksum);
    read_window frames(wal);
    for (uint64 at = wf::header_size; at < file_size; at += frame_size) {
        // A frame cut short by the end of the log was never completely written: SQLite
        // itself ignores it, and its page could not be read.
        if (file_size - at < frame_size) {
            w.ends_inside_frame = true;
            break;
        }
        if (!read_frame_header(frames, at, frame) || frame.page_number() == 0) {
            break;
        }
        const uint64 number = (at - wf::header_size) / frame_size + 1;
        walk_one_frame(w, chain, frames, at, number, frame, header);
    }
    w.abandon();  // left without a commit of their own
}

void add_winning_regions(region_map& overwritten, region_map& wal_slack,
                         const wal_frame_map& winning, uni::fileio& wal, uint32 page_size) {
    byte_array page;
    for (const auto& [number, frame] : winning) {
        (void)overwritten.emplace((number - 1) * page_size, page_size);
        const uint64 data = frame + wr::header_size;
        if (wal.read_at(page, page_size, data) && page.size() == page_size) {
            // Page 1 begins with the database header and yields no slack.
            (void)find_page_slack(wal_slack, kq::byte_reader(page), data, true);
        }
    }
}

}  // namespace

namespace {

bool read_header_bytes(wal_header& header, uni::fileio& wal) {
    std::array<uint8, wf::header_size> bytes{};
    uint32 got = wf::header_size;
    header.clear();
    return wal.is_open() && wal.read_at(bytes.data(), &got, 0) &&
           header.read(kq::byte_reader(bytes.data(), got));
}

}  // namespace

bool read_wal_header(wal_header& header, uni::fileio& wal) {
    return read_header_bytes(header, wal) && header.is_valid();
}

bool read_wal_layout(wal_header& header, uint32& page_size, uni::fileio& wal,
                     uint32 db_page_size) {
    page_size = 0;
    if (!read_header_bytes(header, wal)) {
        return false;
    }
    const wal_header_fault fault = header.check();
    if (fault != wal_header_fault::none && fault != wal_header_fault::bad_page_size) {
        return false;
    }
    page_size = find_wal_page_size(header, wal, db_page_size);
    return page_size != 0;
}

bool read_log_layout(wal_header& header, wal_stride& stride, uni::fileio& wal,
                     uint32 db_page_size) {
    stride = wal_stride{};
    if (!read_header_bytes(header, wal)) {
        return false;
    }
    stride = find_wal_stride(header, wal, db_page_size);
    const wal_header_fault fault = header.check();
    if (fault == wal_header_fault::none || fault == wal_header_fault::bad_page_size) {
        return stride.page_size != 0;
    }
    // A damaged magic or version leaves the frames to say that the file is a log at all.
    return stride.shown_by_frames();
}

namespace {

frame_walk walk_of(wal_frame_map& winning, region_map& superseded, region_map& uncommitted,
                   const wal_stride& layout, const wal_header& header) {
    return frame_walk{winning, superseded, uncommitted, layout, header_applies(header, layout),
                      {},      {},         {}};
}

}  // namespace

bool read_wal_frames(region_map& overwritten, wal_frame_map& winning, region_map& superseded,
                     region_map& wal_slack, uni::fileio& wal, uint32 db_page_size,
                     uint32* live_pages, region_map* uncommitted) {
    if (live_pages != nullptr) {
        *live_pages = 0;
    }
    overwritten.clear();
    winning.clear();
    superseded.clear();
    wal_slack.clear();
    region_map& never_committed = uncommitted != nullptr ? *uncommitted : superseded;
    never_committed.clear();
    wal_header header;
    wal_stride layout;
    if (!read_log_layout(header, layout, wal, db_page_size)) {
        return false;
    }
    try {
        frame_walk w = walk_of(winning, superseded, never_committed, layout, header);
        walk_frames(w, wal, header);
        if (live_pages != nullptr) {
            *live_pages = w.live_pages;
        }
        add_winning_regions(overwritten, wal_slack, winning, wal, layout.page_size);
    } catch (const std::bad_alloc&) {
        // The maps keep what was gathered.
    }
    return !winning.empty() || !superseded.empty() || !never_committed.empty();
}

namespace {

// Why SQLite applies no frame of a log whose header does not let it: the first damage it
// meets in the header.
wal_unapplied_cause header_cause(const frame_walk& w, const wal_header& header) {
    if (header.check() == wal_header_fault::bad_magic) {
        return wal_unapplied_cause::header_magic;
    }
    if (w.layout.page_size != header.page_size()) {
        return wal_unapplied_cause::header_page_size;
    }
    if (w.header_salt_frames == 0) {
        return wal_unapplied_cause::header_salts;
    }
    return wal_unapplied_cause::chain_break;  // the header's own checksum does not hold
}

// Why frames are not applied, and how many: every frame after the last commit SQLite
// applies is left out, whatever its salts; every frame, where the header lets it apply none.
// A break is named only where a commit frame past it shows that it withholds committed
// frames of the log's own; a break among frames no commit follows is a transaction still
// open, whose frames SQLite rewrites in place (their checksums are set only at the commit),
// and frames of an earlier generation alone are the usual end of a restarted log. An open
// transaction whose chain holds is no damage either. A log that ends inside a frame of an
// earlier generation lost nothing of its own: SQLite cuts a log to its size limit where the
// limit falls, and later overwrites it from the start.
wal_unapplied_cause applied_log_cause(const frame_walk& w) {
    if (w.withheld != 0) {
        return wal_unapplied_cause::chain_break;
    }
    if (w.frames_past_break != 0) {
        return wal_unapplied_cause::never_committed;
    }
    if (w.ends_inside_frame && w.break_frame == 0) {
        return wal_unapplied_cause::log_cut;
    }
    return wal_unapplied_cause::none;
}

void note_chain_break(wal_chain_break& out, const frame_walk& w, const wal_header& header) {
    if (w.layout.page_size != header.page_size()) {
        out.header_page_size = header.page_size();
        out.frame_page_size = w.layout.page_size;
    }
    if (!w.applies) {
        out.cause = header_cause(w, header);
        out.first_frame = 1;
        out.frames = w.frames_walked;
    } else if (const wal_unapplied_cause cause = applied_log_cause(w);
               cause != wal_unapplied_cause::none) {
        out.cause = cause;
        out.first_frame =
            cause == wal_unapplied_cause::log_cut ? w.frames_walked + 1 : w.break_frame;
        out.last_commit = w.last_commit;
        out.withheld = w.withheld;
        out.never_committed = w.open_frames;
        out.earlier_generation = w.earlier_generation;
        out.frames = w.withheld + w.open_frames + w.earlier_generation;
    }
    if (out.frames == 0) {
        out.cause = wal_unapplied_cause::none;
        out.first_frame = 0;
    }
}

}  // namespace

bool read_wal_winning(wal_frame_map& winning, uni::fileio& wal, wal_chain_break* broken,
                      uint32 db_page_size) {
    winning.clear();
    if (broken != nullptr) {
        *broken = wal_chain_break{};
    }
    wal_header header;
    wal_stride layout;
    if (!read_log_layout(header, layout, wal, db_page_size)) {
        return false;
    }
    region_map passed;  // superseded and uncommitted frames: walked past, not wanted
    try {
        frame_walk w = walk_of(winning, passed, passed, layout, header);
        walk_frames(w, wal, header);
        if (broken != nullptr) {
            note_chain_break(*broken, w, header);
        }
    } catch (const std::bad_alloc&) {
        // The map keeps what was gathered, as read_wal_frames keeps it; no count of frames
        // left out: the log could not be walked to its end.
    }
    return !winning.empty();
}

bool find_wal_chain_break(wal_chain_break& out, uni::fileio& wal, uint32 db_page_size) {
    wal_frame_map winning;
    (void)read_wal_winning(winning, wal, &out, db_page_size);
    return out.frames != 0;
}

std::vector<uint64> frames_of_page(uni::fileio& wal, uint32 page, uint32 db_page_size) {
    std::vector<uint64> frames;
    wal_header header;
    wal_stride layout;
    if (!read_log_layout(header, layout, wal, db_page_size)) {
        return frames;
    }
    const uint64 file_size = wal.size();
    const uint64 frame_size = wr::header_size + uint64{layout.page_size};
    // One frame header at a time: the pages between them are not wanted.
    for (uint64 at = wf::header_size; at < file_size && file_size - at >= frame_size;
         at += frame_size) {
        std::array<uint8, wr::header_size> bytes{};
        uint32 got = static_cast<uint32>(bytes.size());
        wal_frame_header frame;
        if (!wal.read_at(bytes.data(), &got, at) || got != bytes.size() ||
            !frame.read(kq::byte_reader(bytes.data(), bytes.size())) || frame.page_number() == 0) {
            break;
        }
        if (frame.page_number() == page) {
            frames.push_back(at + wr::header_size);
        }
    }
    return frames;
}

bool read_wal_frames_by_path(region_map& overwritten, wal_frame_map& winning,
                             region_map& superseded, region_map& wal_slack,
                             const std::string& path) {
    uni::fileio wal;
    if (!wal.open(path, false, true, false)) {
        overwritten.clear();
        winning.clear();
        superseded.clear();
        wal_slack.clear();
        return false;
    }
    return read_wal_frames(overwritten, winning, superseded, wal_slack, wal);
}
