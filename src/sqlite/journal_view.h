#pragma once
// The database as the SQLite library reads it once a hot rollback journal is played back:
// the main file with the journal's saved page images laid over it, cut where the rollback
// ends the database. The own parser reads the live rows through it, as it reads a log's.

#include <map>
#include <string>

#include "sqlite/db_file.h"
#include "text/kq_types.h"

namespace uni {
class fileio;
}

// What a rollback of a hot journal does to the database.
struct journal_rollback {
    // Page number -> journal file offset of the image the rollback writes back: the first
    // record of each page among those it plays (read_rollback_pages).
    std::map<uint64, uint64> restored;
    // The page size the rolled-back database is read at, in which the counts below are
    // given: the journal's own, at which its images are written back, unless the rollback
    // writes none and the main file's header gives another (a page-size field its records
    // do not verify at: the library then only cuts the file, and reads it at its own size).
    uint32 page_size = 0;
    uint32 journal_page_size = 0;  // the journal's own, as its header gives it
    // The file's size in pages when the transaction began, as far as the main file and the
    // journal hold it (stated_pages, or where the rollback's file holds only zeros past the
    // pages they hold, those).
    uint32 initial_pages = 0;
    uint32 stated_pages = 0;  // the size the journal's header stores, in its own pages
    // The header states more pages than a sound journal can: past the 1 MiB step of the
    // platform's growth that holds what the main file and the journal's images give the
    // rolled-back database. A damaged field, which sizes nothing read here.
    bool size_damaged = false;
    // The rolled-back database's size in pages: the initial size, or the page count of the
    // restored page 1 when that is smaller and current (a file grown in 1 MiB steps is larger
    // than its database; the library ends the database at the count), held to what the files
    // can account for: a count past them never sizes the view.
    uint32 live_pages = 0;
    // The playback ended at a short read: the file's end cuts the journal inside a record or
    // a later segment's header, so the images after the cut are lost and the rollback leaves
    // the transaction's writes on their pages (rollback_playback::cut).
    bool cut = false;
    uint32 cut_page = 0;  // rollback_playback::cut_page
    // Where the playback stopped short of the file's end (rollback_playback::unplayed_from).
    uint64 unplayed_from = 0;
    // The page 1 the rollback writes back is of another state than the main file's: its
    // change counter is neither the file's nor one below it, where a transaction of this
    // database raises it by one when it writes page 1. A journal of another database, most
    // likely; the rollback is the library's all the same.
    bool other_state = false;
    uint32 saved_change_counter = 0;  // of the page 1 the journal saves, with other_state
    uint32 file_change_counter = 0;   // of the main file's page 1, with other_state
    // The header's page size is one none of the records verifies at (the playback restores
    // nothing), and they verify at the main file's: that size; else 0. The caller may play
    // the records there where the library cannot read what its own rollback leaves.
    uint32 verified_page_size = 0;

    // Where the rolled-back database ends in the file: after live_pages, or before the page
    // the playback's cut runs through, where it cuts one of those (a cut at the journal's
    // page size, the database read at another).
    [[nodiscard]] uint64 end_offset() const;
};

// Reads what a rollback of the journal plays, beside a main file of main_size bytes whose
// first 100 bytes are main_header (its page size stands for a journal page size of 0, and
// its page count ends the database where the journal restores no page 1). False where no
// playback takes place: the journal is not hot, committed, names a super-journal, or its
// first header gives sizes the library refuses (read_rollback_playback); or the main file is
// empty. A playback that restores no page still cuts the database to the size the header
// states. main_fits: the main file's page 1 fits the page size its header gives
// (page_1_fits); where it does not, no database is read at that size, and images of larger
// pages than it are read at their own size.
[[nodiscard]] bool read_journal_rollback(journal_rollback& out, uni::fileio& journal,
                                         uint64 main_size, const sqlite_db_header& main_header,
                                         uint32 page_size = 0, bool main_fits = true);

// Whether the page 1 of the database open in main, read at page_size (its header's), is a
// b-tree page of that size: its content area and every cell it names lie inside it. A
// page-size field damaged to less than the size the file was written at leaves them past
// it. True where page 1 does not read as a b-tree page at all: nothing then shows a size.
[[nodiscard]] bool page_1_fits(uni::fileio& main, uint32 page_size);

// Whether the "-wal" beside the database at db_path gives the live database: the library
// sees it (it holds bytes) and it applies at least one frame (read_wal_winning). The library
// rolls a hot journal back before it opens the log, so beside a log that applies none (one
// holding only its header, or a header SQLite refuses) the journal's rollback is the live
// database, as without the log.
[[nodiscard]] bool log_applies_frames(const std::string& db_path);

// Whether the "-journal" beside the database at db_path is one the library plays back
// although a "-wal" that applies frames lies beside it too: it rolls the journal back first,
// then reads the log over the rolled-back file, which velk does not model (it reads the log
// over the file as it stands, and carves the journal's images).
[[nodiscard]] bool hot_journal_beside_log(const std::string& db_path);

// read_journal_rollback of the "-journal" beside the database at db_path, unless a "-wal"
// that applies frames is beside it (log_applies_frames).
[[nodiscard]] bool read_rollback_beside(journal_rollback& out, const std::string& db_path);

// read_journal_rollback of the "-journal" beside the database at db_path whatever log lies
// beside it: the library plays a hot journal before it opens any log, and a caller that takes
// the log as none (its frames give no database it reads) reads the rollback alone.
[[nodiscard]] bool read_rollback_beside_any_log(journal_rollback& out,
                                                const std::string& db_path);

// Closes file and opens the database at db_path for reading as its "-journal"'s rollback
// leaves it (uni::fileio::set_read_patches): the restored images are read from the journal
// when a read reaches them, the rest from the main file, and the file ends at the
// rolled-back database's size. Nothing is written. False (the file closed) when a "-wal" that
// applies frames is beside the database (the log, not the journal, is then its companion), or when
// no playback takes place. A journal whose page size is not the main file's (a VACUUM that changed
// it) gives a view at its own page size, as the library's rollback writes its images. rollback,
// when given, receives what the rollback plays.
// page_size, when not 0, is the page size the journal's records are played at in place of
// its header's (read_rollback_playback).
[[nodiscard]] bool open_rollback_view(uni::fileio& file, const std::string& db_path,
                                      journal_rollback* rollback = nullptr, uint32 page_size = 0);
// Closes file and opens the database at db_path for reading as the library reads it beside
// a hot "-journal" and a "-wal" that applies frames: the journal rolled back first, then the
// log's winning frames (page number -> frame offset, as read_wal_winning found them) laid
// over the rolled-back database. The restored images the log does not replace and the log's
// pages are held in memory (no more than the two files hold). False (the file closed) where
// no playback takes place, or where the rollback, the log and the file are not all of one
// page size. rollback receives what the rollback plays, less the pages the log replaces.
[[nodiscard]] bool open_log_over_rollback_view(uni::fileio& file, const std::string& db_path,
                                               const std::map<uint64, uint64>& winning,
                                               journal_rollback& rollback);

// The same for a rollback read_journal_rollback already read from the journal beside db_path,
// whatever log lies beside it (the library plays a hot journal before it reads any log).
[[nodiscard]] bool open_rollback_view(uni::fileio& file, const std::string& db_path,
                                      const journal_rollback& rollback);
