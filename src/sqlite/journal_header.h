#pragma once
// The rollback journal (the "-journal" companion of a database): its first header and where
// each journaled page's original content lies in the journal file, so that the carver can
// scan those pages. Checksums are not compared: a torn or unsynced journal still holds the
// old page images an examiner wants.

#include <array>
#include <map>
#include <vector>

#include "sqlite/region_map.h"
#include "text/kq_types.h"

namespace uni {
class fileio;
}

// The first 516 bytes of a journal: the header sector and the first record's page number.
struct journal_header {
    std::array<uint8, 516> bytes{};

    void clear();
    // length is the number of header bytes available.
    [[nodiscard]] bool is_valid(int32 length) const;
    [[nodiscard]] uint32 page_size() const;
    [[nodiscard]] uint32 nonce() const;
    [[nodiscard]] uint32 initial_pages() const;
    // The header's sector size when the format allows it (a power of two from 512 to
    // 65536), else 512: where the first page record starts.
    [[nodiscard]] uint32 sector_size() const;
    [[nodiscard]] uint32 first_page_number() const;
};

// Why a header is refused; journal_header::is_valid answers none as true.
enum class journal_fault {
    none,
    too_short,        // fewer than 512 header bytes
    empty_header,     // nonce and initial size both 0
    bad_page_size,    // not a power of two from 512 to 65536
    no_magic,         // no magic, and not a zeroed header before a plausible page record
    // Zeroed from the magic to the page size, as a commit under journal_mode=PERSIST leaves
    // it: the records stay, but the header no longer gives their page size or sector.
    persisted,
};
[[nodiscard]] journal_fault check_journal_header(const journal_header& header, int32 length);

// Page number -> journal file offset of that page's saved content, for every whole record from the
// header's sector size on; a page saved twice keeps its first record, and a record of page 0 names
// no page. page_size receives the journal's page size: the header's, or where the first record does
// not sum at it under the header's nonce, the power of two from 512 to 65536 at which it does (a
// damaged field; the records keep the size they were written at). A persisted journal
// (journal_fault::persisted) is read at the page size the caller passes, the database's, from the
// first of the sectors 512 and 4096 whose record names a plausible page. True when at least one
// page was found. images, when given, receives the data offset of every record read, in file order,
// a page saved twice included: each holds its page as an earlier transaction left it, and a
// persisted journal keeps those of several. Past the records the headers place (and throughout a
// persisted journal), records are taken in runs that share a checksum nonce, at the alignments the
// first header and every segment header still in the file give: an older transaction's records lie
// where its own headers put them. unread, when given, receives the bytes past those records that no
// run covers, and the padding between a segment's last record and the next header, which may still
// hold rows.
[[nodiscard]] bool read_journal_pages(std::map<uint64, uint64>& pages, uint32& page_size,
                                      uni::fileio& journal, std::vector<uint64>* images = nullptr,
                                      region_map* unread = nullptr);

// The images among images (data offsets, as read_journal_pages gives them) whose records
// save page `page`, in the same order: a record's page number lies just before its image.
[[nodiscard]] std::vector<uint64> journal_images_of_page(uni::fileio& journal,
                                                         const std::vector<uint64>& images,
                                                         uint32 page);

// The page size a journal a commit zeroed (journal_fault::persisted) was written at, read
// from its records where no header or database gives it: the power of two from 512 to 65536
// at which two neighbouring records among its first, after a sector of 512 or 4096 bytes,
// name pages a database can have and sum under one nonce (at any other size that is a
// 1 in 2^32 chance). 0 for any other journal, and for one whose records say no size (a
// single record, say).
[[nodiscard]] uint32 persisted_journal_page_size(uni::fileio& journal);

// The pages a rollback of the journal writes back into the database: those of the records
// each segment's header counts, from the first header on while each keeps its magic (a hot
// journal; SQLite stops its playback at a header without one, at a record of page 0 and at
// one whose checksum its segment's nonce does not give, and writes a database page only
// once its record is synced and counted). A header whose count says the journal is not
// synced (no-sync mode) has its records run to the end of the file. A journal a commit
// zeroed, truncated or deleted restores nothing, and so does one that names a super-journal:
// the library plays such a journal back only while its super-journal exists, which it never
// does beside the private copy the library reads. page_size receives the journal's, and
// initial_pages, when given, the database's size before the transaction (the rollback cuts
// the file there). True when a page is restored.
[[nodiscard]] bool read_rollback_pages(std::map<uint64, uint64>& pages, uint32& page_size,
                                       uni::fileio& journal, uint32* initial_pages = nullptr);

// What the library's playback of a hot journal does, each header field read as it reads it.
struct rollback_playback {
    // Page number -> journal offset of the image the playback writes there last.
    std::map<uint64, uint64> pages;
    uint32 page_size = 0;  // the first header's, or the database's where that field is 0
    // The first header's database size: before any record is played, the file is cut (or
    // grown with zeros) to it, and no record of a page past it is written.
    uint32 initial_pages = 0;
    // A playback takes place: the journal is hot and its first header sound. Nothing may be
    // restored even so; the file is still cut to initial_pages.
    bool played = false;
    // The playback ended at a short read: the file's end cuts a record, or a later segment's
    // header, that the records before it lead to.
    bool cut = false;
    // The page the record the file's end cuts names, where its number is whole and within
    // the stated size: the transaction wrote that page, and the rollback leaves it so.
    uint32 cut_page = 0;
    // Where the playback stopped at a record of page 0, of the lock page or whose checksum
    // is off, or at a later header without its magic; 0 when it ran to the file's end.
    uint64 unplayed_from = 0;
};

// Reads what the library plays back of the journal beside a database of db_page_size bytes a
// page (0: unknown): the first header's magic, sector size and page size decide whether it
// plays at all, its size where it cuts the file; each segment's count and nonce which of its
// records are written, up to the first record of page 0 or of the lock page, the first whose
// checksum is off, the first short read, or a later header without its magic. False when no
// playback takes place: the first byte or the magic is off, a size is one the library
// refuses, or the journal names a super-journal (see read_rollback_pages). page_size, when not
// 0, stands for the first header's page-size field (one its records do not verify at).
[[nodiscard]] bool read_rollback_playback(rollback_playback& out, uni::fileio& journal,
                                          uint32 db_page_size, uint32 page_size = 0);

// The big-endian word at p (4 readable bytes); 0xFFFFFFFF for a null pointer.
[[nodiscard]] uint32 be32_or_minus1(const uint8* p);

// The journal's page checksum: the nonce plus one byte of every 200 of the page. -1 for a
// null page, fewer bytes than the header's page size, or a nonce or page size of 0.
[[nodiscard]] int32 journal_page_checksum(const journal_header& header, const uint8* page,
                                          uint32 length);
