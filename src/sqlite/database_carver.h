#pragma once
// Carving a database and its companion: the regions where deleted or superseded records may
// survive (page slack and free pages of the main file, main-file pages a current WAL frame
// replaces, superseded and current WAL frames, slack inside current WAL pages, pages saved
// in a rollback journal), each scanned with the caller's record finder.

#include <set>
#include <string>
#include <vector>

#include "sqlite/carved_record.h"
#include "sqlite/region_map.h"
#include "sqlite/region_scan.h"
#include "text/kq_types.h"

namespace uni {
class fileio;
}
struct sqlite_db_header;

// Adds (without emptying slack) every free page of the freelist as a whole-page region and
// the freeblocks and gaps of every other page from page 2 on, up to the database's end (the
// header's page count while its change counter is current, else the file's end). True when
// slack is not empty.
[[nodiscard]] bool find_db_slack(region_map& slack, uni::fileio& db,
                                 const sqlite_db_header& header);

// The main file past the database's end (the header's page count, while its change counter
// is current), in runs of whole pages; pages in overwritten (a log's replacements) are left
// out. tail is emptied first. True when there is any.
[[nodiscard]] bool find_db_tail(region_map& tail, uni::fileio& db, const sqlite_db_header& header,
                                const region_map& overwritten);

// Carves the database at db_path and, with use_companions, its "-wal" (else its "-journal")
// companion, scanning in this order: main-file slack (source 2), main-file pages the log
// overwrites (6) or a hot journal's interrupted transaction wrote (14: those the journal
// restores or the rollback cuts off, and the leaves the main file's trees reach that the
// rolled-back database's do not), the cells of table leaves no walk reaches (3), the file
// past the live database's end (13: the page count of page 1 as the log gives it, else the
// header's), superseded frames (7), frames after the log's last commit (15), the cells of
// current leaves no tree of the live database reaches (9, with include_wal_valid_pages) or
// every page image of every journal record (11), slack in current WAL pages (8). A journal
// whose header a commit zeroed is read at the database's page size. A non-empty table name is
// lower-cased in place and its CREATE TABLE text, read from the schema, gives the column bounds.
// Unless append, hits is emptied first. With progress, one "percent done" figure covers the whole
// carve, main file and companion together. Every record is placed at its cell. With
// include_wal_valid_pages (the live rows were walked through the live view, the stale ones in the
// main file as it stands), a cell of a replaced, freed or past-the-end page that the main file's
// own trees reach is left to that walk, and a cell of a current leaf that a live tree reaches is no
// carve's, nor one of a journal image the rollback writes back that a rolled-back tree reaches.
// True when hits is not empty.
[[nodiscard]] bool carve_database(std::vector<carved_record>& hits, const std::string& db_path,
                                  std::string& table_name, record_finder_fn finder, bool append,
                                  bool use_companions, uint32 min_columns, uint32 max_columns,
                                  bool include_wal_valid_pages, bool structured, bool progress,
                                  void* context);

// How the live database sees the main file's pages, for the label of a row read there.
struct main_page_labels {
    // The pages (by offset) the companion replaces, and the label their rows take: those a
    // current "-wal" frame holds (main_page_overwritten), else those a hot "-journal"'s
    // interrupted transaction wrote (main_page_restored_from_journal).
    std::set<uint64> replaced;
    uint32 replaced_source = record_source::main_page_overwritten;
    // Where the live database ends in the file: the log's last valid commit, else the
    // header's page count while its change counter is current, else the file's end.
    uint64 live_end = 0;
    // The pages (by offset) the live database's freelist holds, read through its log.
    std::set<uint64> free_pages;
    // Where the live database ends as the log gives it, which may lie past the main file's
    // end: a page the log holds below it is one of the live database's.
    uint64 log_live_end = 0;
    // Beside a log that gives the live database, the pages a hot journal's rollback writes
    // back or cuts off that no current frame holds: the interrupted transaction's
    // (main_page_restored_from_journal).
    std::set<uint64> restored;

    // The label of a row a walk of the main file as it stands read at offset: its page's,
    // when the live database does not hold the page as it stands there; else walked.
    [[nodiscard]] uint32 source_of(uint64 offset, uint32 page_size, uint32 walked) const;
};

// How the caller read the database's companions, which the carve and the labels follow.
struct companion_reading {
    // The database the log's frames give has no schema the caller could read while the
    // file's own page 1 gives one (a log of another database, or a damaged one): the caller
    // read the file as it stands, so the log replaces none of its pages and its frames are
    // only carved.
    bool log_unreadable = false;
    // Beside such a log, or one of another page size than a file in rollback mode (another
    // database's), a hot journal whose rollback gives a schema: the log applies nothing velk
    // reads, so it is taken as none and the caller read the rolled-back database, as without
    // the log. The journal decides the labels of the file's pages; the log's frames are only
    // carved.
    bool log_as_none = false;
    // Beside the file read as it stands, a log of another database whose rows the library
    // does not give (it reads the file's own page 1, or fails): the cells of its current
    // frames' leaves are no live row of the report, and are carved in every recovering mode,
    // as -carve carves them.
    bool log_rows_unread = false;
    // A hot journal whose header gives a page size none of its records verifies at, beside a
    // database the library cannot read once its own rollback restored nothing: the caller
    // played the records at this size (the file's, at which they verify), so that they
    // decide which rows are the interrupted transaction's. 0: the header's.
    uint32 journal_page_size = 0;
};

// Fills labels for the database open in db (at db_path) and its companion. True when the
// companion replaces any page.
[[nodiscard]] bool find_main_page_labels(main_page_labels& labels, const std::string& db_path,
                                         uni::fileio& db, const sqlite_db_header& header,
                                         const companion_reading& reading = {});

// What a carve's caller adds to its reading of a database beside a hot journal.
struct interrupted_transaction_reading {
    // The finder's context for the pages the interrupted transaction wrote, whose records
    // it wrote with its own schema (one that added columns, say); null: the carve's context.
    void* context = nullptr;
    // The finder's context for the records of a companion that is another database's (its
    // page 1 names another encoding): its table may hold columns the file's does not; null:
    // the carve's context.
    void* other_database_context = nullptr;
    // The caller walked the main file's own trees over the pages the transaction wrote, those
    // the rolled-back database frees and those past its end, as with include_wal_valid_pages
    // (or, with no log in use, walked the main file as it stands in place of the library):
    // the cells that walk read are left to it.
    bool stale_rows_walked = false;
    // The caller's own walk read the live rows in place of the library (as under -carve):
    // the cells of the journal's played images that the walk read are left to it.
    bool live_rows_walked = false;
    // Where the rows the caller's walks reported lie (sorted record offsets), in the main
    // file and in the journal: the carve leaves exactly those cells to them. Null: the cells
    // the file's trees reach, as the flags above say.
    const std::vector<uint64>* walked_main_cells = nullptr;
    const std::vector<uint64>* walked_journal_cells = nullptr;
    companion_reading companions;
};

// As carve_database, each hit handed to sink as the carve finds it, in the same order. True
// when the sink took any hit.
[[nodiscard]] bool carve_database(carved_hit_sink& sink, const std::string& db_path,
                                  std::string& table_name, record_finder_fn finder,
                                  bool use_companions, uint32 min_columns, uint32 max_columns,
                                  bool include_wal_valid_pages, bool structured, bool progress,
                                  void* context,
                                  const interrupted_transaction_reading& interrupted = {});
