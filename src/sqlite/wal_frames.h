#pragma once
// The frames of a write-ahead log (4.1, 4.5): which frame holds the current version of each
// page, which frames are superseded, which were never committed, which main-file pages the
// current versions replace, and where the current versions hold unallocated space. A frame
// belongs to the log when its salts equal the header's and the cumulative checksum holds
// from the header up to it (4.2), as SQLite reads the log.
// Section numbers cite SQLite's "Database File Format", https://www.sqlite.org/fileformat2.html.

#include <map>
#include <string>
#include <vector>

#include "sqlite/region_map.h"
#include "sqlite/wal_page_size.h"
#include "text/kq_types.h"

namespace uni {
class fileio;
}

class wal_header;

// Reads the log's 32-byte header; false when it cannot be read or does not validate.
[[nodiscard]] bool read_wal_header(wal_header& header, uni::fileio& wal);

// Reads the log's header and finds the page size its frames are read at (wal_page_size.h;
// db_page_size is the database's, 0 when unknown): the header's word where the frames fit
// it, else the size they fit. A header whose page-size word alone is damaged is taken, as
// its frames still hold pages. False, page_size 0, when the header cannot be read, its
// magic or version is wrong, or no page size fits.
// The frames are walked at that size. Where it is not the header's word, SQLite applies
// none of them: every frame is then left out of the live view, and no frame wins.
[[nodiscard]] bool read_wal_layout(wal_header& header, uint32& page_size, uni::fileio& wal,
                                   uint32 db_page_size);

// As read_wal_layout, for a file that is a database's own log by its name: a header whose
// magic or version is damaged is taken as well, where the frames show their size by
// themselves (wal_stride::shown_by_frames). stride gives the frames' size, salts and
// checksum byte order. SQLite applies no frame of such a log.
[[nodiscard]] bool read_log_layout(wal_header& header, wal_stride& stride, uni::fileio& wal,
                                   uint32 db_page_size);

// Page number -> log offset of the frame (its frame header) that holds the page's current
// version.
using wal_frame_map = std::map<uint64, uint64>;

// Walks the frames of the log, at the page size read_log_layout finds (db_page_size as
// there), and fills the maps (emptied first):
// - overwritten: (page number - 1) * page size -> page size, per winning page (main file);
// - winning: page number -> frame offset;
// - superseded: frame offset + 24 -> page size, per frame that is no longer current;
// - wal_slack: freeblocks and gaps of the winning pages, at their log offsets;
// - uncommitted (when given; else these frames count among superseded): as superseded, per
//   frame of the log's generation after the last commit frame the checksum chain reaches.
// A frame becomes current when a commit frame of its generation follows it while the
// checksum chain holds; each page takes its own latest frame of the committed transaction.
// The frames after the last commit the chain reaches were never committed as far as the log
// shows, those past a break of the chain included (a commit frame past the break commits
// nothing): an earlier committed frame of the same page stays current. Frames of another
// generation are superseded. Where the header does not let SQLite apply any frame (its
// magic, salts, page-size word or own checksum damaged), no frame is current, and the
// frames' own chain, taken from the first frame on, tells those a commit closed
// (superseded) from those after the last commit it reaches (uncommitted).
// The walk ends at a frame header that cannot be read, a page number of 0, or a frame cut
// short by the end of the log. With live_pages, it takes the database size (in pages) that the
// last commit frame the chain reaches gives, 0 when none does: the live database ends there,
// whatever the main file's header says. True when a frame won, was superseded or was left
// uncommitted.
[[nodiscard]] bool read_wal_frames(region_map& overwritten, wal_frame_map& winning,
                                   region_map& superseded, region_map& wal_slack, uni::fileio& wal,
                                   uint32 db_page_size = 0, uint32* live_pages = nullptr,
                                   region_map* uncommitted = nullptr);

// Where the checksum chain of a log breaks. SQLite stops reading the log at the first frame
// that breaks it (a checksum that does not follow, or a frame of another generation): from
// there on no frame of the log's generation is applied to the live database, though a
// carve still reads their pages.
// The winning frames alone, as read_wal_frames finds them: for a reader that lays the
// log's pages over the main file and needs neither their regions nor their slack, whose
// search would read every winning page once more. True when a frame won. With broken,
// the same walk fills it as find_wal_chain_break does, so the log is read once for both.
struct wal_chain_break;
[[nodiscard]] bool read_wal_winning(wal_frame_map& winning, uni::fileio& wal,
                                    wal_chain_break* broken = nullptr, uint32 db_page_size = 0);

// Why frames of the log are not applied to the live database, the first that holds, in the
// log's order: the header, then a break of the chain, then the log's end.
enum class wal_unapplied_cause {
    none,
    header_magic,      // the header's magic is damaged: SQLite applies no frame
    header_page_size,  // the header's page-size word is not the frames' size: none applied
    header_salts,      // the header's salts are those of no frame: none applied
    // A frame breaks the checksum chain (first_frame) before a commit frame of the log's
    // generation, which it keeps from committing (withheld); or, at frame 1, the header's
    // own checksum does not hold.
    chain_break,
    // The chain breaks (at first_frame) only among frames that no commit frame of the log's
    // generation follows: a transaction open when the log was copied, whose frames SQLite
    // rewrites in place and sums only when it commits. No damage of the log is shown.
    never_committed,
    // The log ends inside frame first_frame: the frames after the last commit (whole, the
    // chain holding through them) lost the commit frame the cut took, if they had one.
    log_cut,
};

struct wal_chain_break {
    uint64 first_frame = 0;  // number of the frame at which the chain breaks, from 1
    // Frames after the last commit frame the chain reaches, to the end of the log: those
    // past the break and those of a transaction whose commit frame lies past it (or that
    // never committed). None of them is applied. Every frame, where the header is damaged.
    uint64 frames = 0;
    // Where the header lets SQLite apply frames, frames split by kind (they add up to it):
    // - withheld: of the log's generation (the header's salts, or the zero salts of frames
    //   awaiting their commit), up to the last commit frame of the generation past the break;
    // - never_committed: of the log's generation, with no commit frame of it after them;
    // - earlier_generation: of other salts, left from before a checkpoint restarted the log.
    uint64 withheld = 0;
    uint64 never_committed = 0;
    uint64 earlier_generation = 0;
    uint64 last_commit = 0;  // the last commit frame the chain reaches, from 1; 0 when none
    // Where the frames are not as long as the header's page-size word says: that word and
    // the page size they hold (both 0 where they agree).
    uint32 header_page_size = 0;
    uint32 frame_page_size = 0;
    wal_unapplied_cause cause = wal_unapplied_cause::none;  // none while frames is 0
};

// Walks the log as read_wal_frames does and fills out; true when frames are not applied for
// one of the causes above. A log whose frames cannot be read gives false. The frames of an
// open transaction at the end of a whole log are no damage: they make no cause, and neither
// do frames of an earlier generation after the last commit (a log that a checkpoint
// restarted), where nothing else is left out.
[[nodiscard]] bool find_wal_chain_break(wal_chain_break& out, uni::fileio& wal,
                                        uint32 db_page_size = 0);

// The data offsets of the log's frames of one page, in the log's order: the frames as
// read_wal_frames walks them at the size read_log_layout finds (db_page_size as there),
// every one of them whatever its salts or checksum, to a frame header that cannot be read, a
// page number of 0 or a frame cut short. Empty where the file is no log.
[[nodiscard]] std::vector<uint64> frames_of_page(uni::fileio& wal, uint32 page,
                                                 uint32 db_page_size = 0);

// Opens path and runs read_wal_frames.
[[nodiscard]] bool read_wal_frames_by_path(region_map& overwritten, wal_frame_map& winning,
                                           region_map& superseded, region_map& wal_slack,
                                           const std::string& path);
