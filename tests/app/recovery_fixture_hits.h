#pragma once
// What carving the recovery fixtures (tests/data/recovery/) must find, as
// "<record source>:<marker>" in carving order. The record finder's tests (through the
// carver) and the slack driver's tests (through its companion choice) expect the same hits.

#include <string>
#include <vector>

namespace recovery_hits {

// Deleted rows left in the main file's freeblocks.
inline const std::vector<std::string> deleted_slack = {
    "2:VELK-RECOVERY-DELETED-7", "2:VELK-RECOVERY-DELETED-5", "2:VELK-RECOVERY-DELETED-2"};

// The main file's page 7 as the open transaction left it (the hot journal restores it), then
// the journal's saved page 7: the live rows and the row secure delete removed from the file.
inline const std::vector<std::string> journal_pages = {"14:VELK-RECOVERY-LIVE-8",
                                                       "14:VELK-RECOVERY-LIVE-7",
                                                       "14:VELK-RECOVERY-LIVE-6",
                                                       "14:VELK-RECOVERY-LIVE-5",
                                                       "14:VELK-RECOVERY-LIVE-4",
                                                       "14:VELK-RECOVERY-LIVE-2",
                                                       "14:VELK-RECOVERY-LIVE-1",
                                                       "11:VELK-RECOVERY-LIVE-8",
                                                       "11:VELK-RECOVERY-LIVE-7",
                                                       "11:VELK-RECOVERY-LIVE-6",
                                                       "11:VELK-RECOVERY-LIVE-5",
                                                       "11:VELK-RECOVERY-LIVE-4",
                                                       "11:VELK-RECOVERY-JOURNAL-DELETED-3",
                                                       "11:VELK-RECOVERY-LIVE-2",
                                                       "11:VELK-RECOVERY-LIVE-1"};

// The main file's page 7 as it was, the superseded frame of page 7, and the deleted row's
// residue in the slack of the page's current frame.
inline const std::vector<std::string> wal_overwritten = {"6:VELK-RECOVERY-LIVE-8",
                                                         "6:VELK-RECOVERY-LIVE-7",
                                                         "6:VELK-RECOVERY-LIVE-6",
                                                         "6:VELK-RECOVERY-LIVE-5",
                                                         "6:VELK-RECOVERY-WAL-DELETED-4",
                                                         "6:VELK-RECOVERY-LIVE-3",
                                                         "6:VELK-RECOVERY-WAL-UPDATE-BEFORE-2",
                                                         "6:VELK-RECOVERY-LIVE-1",
                                                         "7:VELK-RECOVERY-LIVE-8",
                                                         "7:VELK-RECOVERY-LIVE-7",
                                                         "7:VELK-RECOVERY-LIVE-6",
                                                         "7:VELK-RECOVERY-LIVE-5",
                                                         "7:VELK-RECOVERY-WAL-DELETED-4",
                                                         "7:VELK-RECOVERY-LIVE-3",
                                                         "7:VELK-RECOVERY-WAL-UPDATE-AFTER-2",
                                                         "7:VELK-RECOVERY-LIVE-1",
                                                         "8:VELK-RECOVERY-WAL-DELETED-4"};

// As wal_overwritten, with a journal's saved images beside the log: the log is the live
// database's companion, and the journal's images are carved between its frames and the
// slack of its current pages, as "carve journal".
inline const std::vector<std::string> wal_beside_journal = [] {
    std::vector<std::string> hits(wal_overwritten.begin(), wal_overwritten.end() - 1);
    for (const auto& hit : journal_pages) {
        if (hit.rfind("11:", 0) == 0) {
            hits.push_back(hit);
        }
    }
    hits.push_back(wal_overwritten.back());
    return hits;
}();

// As wal_overwritten, when the log's current pages are asked for: their cells are the live
// rows, which the walk of the live view reads, so the carve adds none of them (the deleted
// row is in the current page's slack only); nor any cell of the main file's page 7, left to
// the walk of the file as it stands (under "-carve" it reports them with source 6).
inline const std::vector<std::string> wal_with_valid_pages = [] {
    std::vector<std::string> hits;
    for (const auto& hit : wal_overwritten) {
        if (hit.rfind("7:", 0) == 0) {
            hits.push_back(hit);
        }
    }
    hits.push_back(wal_overwritten.back());
    return hits;
}();

}  // namespace recovery_hits
