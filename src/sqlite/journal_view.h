#pragma once
// The database as the SQLite library reads it once a hot rollback journal is played back:
// the main file with the journal's saved page images laid over it, cut where the rollback
// ends the database. The own parser reads the live rows through it, as it reads a log's.

#include <map>
#include <string>

#include "text/kq_types.h"

namespace uni {
class fileio;
}

// What a rollback of a hot journal does to the database.
struct journal_rollback {
    // Page number -> journal file offset of the image the rollback writes back: the first
    // record of each page among those it plays (read_rollback_pages).
    std::map<uint64, uint64> restored;
    uint32 page_size = 0;      // the journal's own
    // The file's size in pages when the transaction began, as far as the main file and the
    // journal hold it (stated_pages, unless that is damaged).
    uint32 initial_pages = 0;
    uint32 stated_pages = 0;  // the size the journal's header stores
    // The header states more pages than the main file and the journal's images can give the
    // rolled-back database: a damaged field, which sizes nothing read here.
    bool size_damaged = false;
    // The rolled-back database's size in pages: the initial size, or the page count of the
    // restored page 1 when that is smaller and current (a file grown in 1 MiB steps is larger
    // than its database; the library ends the database at the count).
    uint32 live_pages = 0;
};

// Reads what a rollback of the journal plays, beside a main file of main_size bytes. False for
// a journal that restores nothing: not hot, committed, or naming a super-journal
// (read_rollback_pages).
[[nodiscard]] bool read_journal_rollback(journal_rollback& out, uni::fileio& journal,
                                         uint64 main_size);

// Closes file and opens the database at db_path for reading as its "-journal"'s rollback
// leaves it (uni::fileio::set_read_patches): the restored images are read from the journal
// when a read reaches them, the rest from the main file, and the file ends at the
// rolled-back database's size. Nothing is written. False (the file closed) when a "-wal" is
// beside the database (the log, not the journal, is then its companion), when the journal
// restores nothing, or when its page size is not the main file's. rollback, when given,
// receives what the rollback plays.
[[nodiscard]] bool open_rollback_view(uni::fileio& file, const std::string& db_path,
                                      journal_rollback* rollback = nullptr);
// The same for a rollback read_journal_rollback already read from the journal beside db_path.
[[nodiscard]] bool open_rollback_view(uni::fileio& file, const std::string& db_path,
                                      const journal_rollback& rollback);
