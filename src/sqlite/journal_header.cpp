#include "sqlite/journal_header.h"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <vector>

#include "io/uni_fileio.h"
#include "sqlite/read_window.h"
#include "sqlite/region_map.h"
#include "sqlite/sqlite_format.h"
#include "text/byte_reader.h"

namespace jf = sqlite_format::journal;

namespace {

uint32 header_word(const journal_header& header, std::size_t at) {
    const kq::byte_reader view(header.bytes.data(), header.bytes.size());
    uint32 value = 0;
    (void)view.be32_at(at, value);  // every named offset lies inside the 516 bytes
    return value;
}

bool is_page_size(uint32 size) {
    return size >= jf::min_page_size && size <= jf::max_page_size && std::has_single_bit(size);
}

// Whether the first `count` bytes are all zero: a magic not yet written (a segment copied
// before its first sync), or a whole header zeroed at commit (journal_mode=PERSIST).
bool is_zeroed(const kq::byte_reader& view, std::size_t count) {
    for (std::size_t at = 0; at < count; ++at) {
        uint8 b = 0;
        if (!view.u8_at(at, b) || b != 0) {
            return false;
        }
    }
    return true;
}

bool read_exact(uni::fileio& file, uint8* buffer, uint32 length, uint64 offset) {
    uint32 got = length;
    return file.read_at(buffer, &got, offset) && got == length;
}

// The records' page numbers and the segment headers lie a page apart or less: read through a
// window, a journal of thousands of records costs a few dozen reads, not one per record.
bool read_exact(read_window& file, uint8* buffer, uint32 length, uint64 offset) {
    kq::byte_reader view;
    if (!file.view_following(offset, length, view) || view.size() != length) {
        return false;
    }
    for (uint32 i = 0; i < length; ++i) {
        (void)view.u8_at(i, buffer[i]);  // i < length == view.size()
    }
    return true;
}

constexpr uint64 all_records = std::numeric_limits<uint64>::max();

// A segment still being written, or a journal written without syncs, has its records run to
// the end of the file.
uint64 record_limit(uint32 stored) {
    return stored == jf::record_count_unsynced || stored == jf::record_count_no_sync
               ? all_records
               : stored;
}

// The nonce record `at`'s checksum was summed under: its stored checksum less the page bytes
// the checksum takes. The records of one segment share it, whatever SQLite drew for it.
bool record_nonce(read_window& journal, uint64 at, uint64 record_size, uint32& nonce) {
    const uint64 page_size = record_size - jf::record_overhead;
    kq::byte_reader record;
    if (!journal.view_following(at, static_cast<uint32>(record_size), record) ||
        record.size() != record_size) {
        return false;
    }
    uint32 sum = 0;
    for (uint64 i = page_size; i > jf::checksum_stride;) {
        i -= jf::checksum_stride;
        uint8 b = 0;
        (void)record.u8_at(jf::record_page_data + i, b);  // inside the page
        sum += b;
    }
    uint32 stored = 0;
    if (!record.be32_at(jf::record_page_data + page_size, stored)) {
        return false;
    }
    nonce = stored - sum;
    return true;
}

// Whether the record at `at` holds the checksum its segment's nonce gives its page: SQLite
// plays a record back only then, and takes the first one that fails for the journal's end.
bool record_sums_right(read_window& journal, uint64 at, uint64 record_size, uint32 nonce) {
    uint32 summed = 0;
    return record_nonce(journal, at, record_size, summed) && summed == nonce;
}

// Keeps a record's image: a page journaled twice keeps its first, the content before the
// transaction, and every image goes to images; page numbers start at 1, so a record of page
// 0 saves no page.
void take_record(std::map<uint64, uint64>& pages, std::vector<uint64>* images, uint32 page,
                 uint64 at) {
    if (page == 0) {
        return;
    }
    (void)pages.emplace(page, at + jf::record_page_data);
    if (images != nullptr) {
        images->push_back(at + jf::record_page_data);
    }
}

// Adds page number -> data offset for up to limit whole records from at; a record that ends
// exactly at the end of the file is whole (a journal copied mid-transaction ends so).
// Returns the offset after the last record taken. With playback (the nonce of the records'
// segment), a record of page 0 or one whose checksum fails ends the records, as it ends
// SQLite's playback of the journal (short_read is then set): no record after it is written
// back. A journal a commit left under journal_mode=PERSIST holds older transactions' records
// past the last one's, under other nonces.
uint64 read_records(std::map<uint64, uint64>& pages, read_window& journal, uint64 at,
                    uint64 record_size, uint64 limit, bool& short_read,
                    const uint32* playback = nullptr, std::vector<uint64>* images = nullptr) {
    const uint64 file_size = journal.file_size();
    for (uint64 n = 0; n < limit && at <= file_size && record_size <= file_size - at; ++n) {
        std::array<uint8, 4> number{};
        if (!read_exact(journal, number.data(), 4, at + jf::record_page_number)) {
            short_read = true;
            break;
        }
        const uint32 page = be32_or_minus1(number.data());
        if (playback != nullptr &&
            (page == 0 || !record_sums_right(journal, at, record_size, *playback))) {
            short_read = true;
            break;
        }
        take_record(pages, images, page, at);
        at += record_size;
    }
    return at;
}

// A record at `at` whose page number is one a database can have; a sector other than the
// journal's own puts the header's zero padding, or bytes inside a page, there instead.
bool names_plausible_page(read_window& journal, uint64 at, uint64 record_size) {
    const uint64 file_size = journal.file_size();
    std::array<uint8, 4> number{};
    if (at > file_size || record_size > file_size - at ||
        !read_exact(journal, number.data(), 4, at + jf::record_page_number)) {
        return false;
    }
    const uint32 page = be32_or_minus1(number.data());
    return page >= 1 && page <= jf::max_plausible_page;
}

// Whether a record at `at` names a page a database can have and sums under nonce at
// page_size.
bool summed_record_at(read_window& journal, uint64 at, uint32 page_size, uint32 nonce) {
    const uint64 record_size = uint64{page_size} + jf::record_overhead;
    return names_plausible_page(journal, at, record_size) &&
           record_sums_right(journal, at, record_size, nonce);
}

// A later segment's header: the magic (or zeros, not yet synced), a nonce or initial size as
// every header written by SQLite has, and the journal's page size; or, that field damaged, a
// first record (`sector` past the header) that sums under the header's nonce at that size:
// the library reads only a later header's count and nonce, and plays its records.
bool read_segment_header(read_window& journal, uint64 at, uint32 page_size, uint64 sector,
                         uint32& count, uint32* nonce_out = nullptr) {
    std::array<uint8, jf::segment_header_fields> fields{};
    if (!read_exact(journal, fields.data(), static_cast<uint32>(fields.size()), at)) {
        return false;
    }
    const kq::byte_reader view(fields.data(), fields.size());
    bool magic = true;
    bool zero = true;
    for (std::size_t i = 0; i < jf::magic_size; ++i) {
        uint8 b = 0;
        (void)view.u8_at(i, b);  // inside the 28 bytes
        magic = magic && b == jf::magic[i];
        zero = zero && b == 0;
    }
    uint32 size = 0;
    uint32 nonce = 0;
    uint32 initial = 0;
    if ((!magic && !zero) || !view.be32_at(jf::page_size, size) ||
        !view.be32_at(jf::nonce, nonce) || !view.be32_at(jf::initial_pages, initial) ||
        (nonce == 0 && initial == 0) ||
        (size != page_size &&
         (nonce == 0 || !summed_record_at(journal, at + sector, page_size, nonce)))) {
        return false;
    }
    if (nonce_out != nullptr) {
        *nonce_out = nonce;
    }
    return view.be32_at(jf::record_count, count);
}

// Adds the records from `at` on whose checksums the nonce gives (a record of page 0 saves no
// page); the offset after the last one.
uint64 read_summed_records(std::map<uint64, uint64>& pages, read_window& journal, uint64 at,
                           uint64 record_size, uint32 nonce, std::vector<uint64>* images) {
    const uint64 file_size = journal.file_size();
    uint32 found = 0;
    while (at <= file_size && record_size <= file_size - at &&
           record_nonce(journal, at, record_size, found) && found == nonce) {
        std::array<uint8, 4> number{};
        (void)read_exact(journal, number.data(), 4, at + jf::record_page_number);  // read above
        take_record(pages, images, be32_or_minus1(number.data()), at);
        at += record_size;
    }
    return at;
}

// No nonce: a record start whose header gives none (a 32-bit nonce never equals it).
constexpr uint64 no_nonce = std::numeric_limits<uint64>::max();

// Where records may start past the ones a journal's headers place: after its first header,
// and after every segment header still in the file, of this transaction or, in a persisted
// journal, of an older one (SQLite starts each transaction's journal at offset 0, so an older
// one's records lie past the newer ones' end at the alignment its own headers gave them).
// Each start maps to its header's nonce, or no_nonce for the first header's (its records
// share the nonce their checksums give).
std::map<uint64, uint64> record_starts(read_window& journal, uint64 first,
                                                      uint32 page_size) {
    std::map<uint64, uint64> starts{{first, no_nonce}};
    const uint64 file_size = journal.file_size();
    for (uint64 at = jf::sector; at < file_size && file_size - at > jf::segment_header_fields;
         at += jf::sector) {
        std::array<uint8, jf::segment_header_fields> fields{};
        uint32 sector = 0;
        if (!read_exact(journal, fields.data(), static_cast<uint32>(fields.size()), at) ||
            !kq::byte_reader(fields.data(), fields.size()).be32_at(jf::sector_size, sector) ||
            sector < jf::sector || sector > jf::max_sector || !std::has_single_bit(sector)) {
            continue;
        }
        uint32 count = 0;
        uint32 nonce = 0;
        if (read_segment_header(journal, at, page_size, sector, count, &nonce)) {
            (void)starts.emplace(at + sector, nonce);
        }
    }
    return starts;
}

// Whether a record whose page a database can have starts at `at`, its checksum summed under
// the nonce of the record after it, or of the header it follows (start_nonce): the two agree
// only at a record's true start. A last record the file's end leaves alone is taken on its
// page number. nonce receives its checksum's.
bool record_starts_at(read_window& journal, uint64 at, uint64 record_size, uint64 start_nonce,
                      uint32& nonce) {
    if (!names_plausible_page(journal, at, record_size) ||
        !record_nonce(journal, at, record_size, nonce)) {
        return false;
    }
    if (start_nonce == nonce) {
        return true;
    }
    const uint64 next = at + record_size;
    uint32 following = 0;
    if (record_size > journal.file_size() - next) {  // the record above is whole
        return true;
    }
    return record_nonce(journal, next, record_size, following) && following == nonce;
}

// The records past `from` that no header counts: runs of records under one nonce each, at
// any of the alignments the journal's headers give (record_starts), found in file order. The
// bytes no run covers (records at an alignment no header gives any more, or cut by the file's
// end) go to unread: they may still hold rows. Each offset is looked at once between runs,
// whatever number of headers the file holds.
void read_unplaced_records(std::map<uint64, uint64>& pages, read_window& journal, uint64 from,
                           uint64 record_size,
                           const std::map<uint64, uint64>& starts,
                           std::vector<uint64>* images, region_map* unread) {
    const uint64 file_size = journal.file_size();
    // The alignments of the starts passed so far, as offsets modulo the record size.
    std::vector<bool> aligned(static_cast<std::size_t>(record_size), false);
    auto next_start = starts.begin();
    uint64 covered = from;  // the end of the last run
    for (uint64 at = from; at < file_size && record_size <= file_size - at;) {
        for (; next_start != starts.end() && next_start->first <= at; ++next_start) {
            aligned[static_cast<std::size_t>(next_start->first % record_size)] = true;
        }
        if (!aligned[static_cast<std::size_t>(at % record_size)]) {
            ++at;
            continue;
        }
        const auto here = starts.find(at);
        const uint64 start_nonce = here != starts.end() ? here->second : no_nonce;
        uint32 nonce = 0;
        if (!record_starts_at(journal, at, record_size, start_nonce, nonce)) {
            ++at;
            continue;
        }
        if (unread != nullptr && at > covered) {
            (void)unread->emplace(covered, at - covered);
        }
        at = covered = read_summed_records(pages, journal, at, record_size, nonce, images);
    }
    if (unread != nullptr && covered < file_size) {
        (void)unread->emplace(covered, file_size - covered);
    }
}

// The records a persisted journal's page size is looked for in, from its first: the last
// transaction may have saved a single page, an older one's records lie at the same
// alignment past it.
constexpr uint64 persisted_probe_records = 8;

// Whether two neighbouring records among the first few from `first` at page_size name pages a
// database can have and sum under one nonce, as every two records of a transaction do. A
// nonce of 0 is none SQLite draws, and under it any run of zeros sums.
bool records_share_nonce(read_window& journal, uint64 first, uint32 page_size) {
    const uint64 record_size = uint64{page_size} + jf::record_overhead;
    uint32 before = 0;
    bool have_before = false;
    for (uint64 n = 0; n < persisted_probe_records; ++n) {
        const uint64 at = first + n * record_size;
        uint32 nonce = 0;
        if (!names_plausible_page(journal, at, record_size) ||
            !record_nonce(journal, at, record_size, nonce) || nonce == 0) {
            have_before = false;
            continue;
        }
        if (have_before && nonce == before) {
            return true;
        }
        before = nonce;
        have_before = true;
    }
    return false;
}

// Whether records at page_size share a nonce after a sector of 512 or 4096 bytes (SQLite's
// sizes, read_persisted_records) or after `sector`, the header's own.
bool records_verify_at(read_window& journal, uint32 page_size, uint64 sector) {
    return records_share_nonce(journal, sector, page_size) ||
           std::any_of(jf::persisted_sectors.begin(), jf::persisted_sectors.end(),
                       [&](uint32 first) {
                           return first != sector && records_share_nonce(journal, first, page_size);
                       });
}

// A journal that holds a single record after `sector`, as a transaction that changed one page
// leaves it: the file ends where one record of a page size does, and names a page a database
// can have. 0 for any other.
uint32 single_record_size(read_window& journal, uint64 sector) {
    const uint64 file_size = journal.file_size();
    if (file_size <= sector + jf::record_overhead ||
        file_size - sector - jf::record_overhead > jf::max_page_size) {
        return 0;
    }
    const auto size = static_cast<uint32>(file_size - sector - jf::record_overhead);
    return is_page_size(size) && names_plausible_page(journal, sector, file_size - sector) ? size
                                                                                           : 0;
}

// The page size a journal's records were written at, read from the records alone: the power of
// two from 512 to 65536 at which two neighbouring records name pages a database can have and
// sum under one nonce (at any other size that is a 1 in 2^32 chance), else the size of a single
// record the file holds alone. 0 when nothing shows a size.
uint32 records_written_size(read_window& journal, uint64 sector = jf::persisted_sectors[0]) {
    for (uint32 size = jf::min_page_size; size <= jf::max_page_size; size *= 2) {
        if (records_verify_at(journal, size, sector)) {
            return size;
        }
    }
    for (const uint64 first : {sector, uint64{jf::persisted_sectors[0]},
                               uint64{jf::persisted_sectors[1]}}) {
        if (const uint32 size = single_record_size(journal, first); size != 0) {
            return size;
        }
    }
    return 0;
}

// The page size a journal whose header gives none (zeroed at commit, or given back only its
// magic) is read at: fallback (the database's, or the header's field) where its records sum
// at it, else the one they sum at. Records of another page size (another database's journal,
// or the one a VACUUM that changed the page size left) read at the database's would be cut
// across their neighbours, and the rows only the journal holds lost. Where the records show no
// size, the fallback stays.
uint32 headerless_page_size(read_window& journal, uint32 fallback) {
    if (is_page_size(fallback) && records_verify_at(journal, fallback, jf::persisted_sectors[0])) {
        return fallback;
    }
    const uint32 written = records_written_size(journal);
    return written != 0 ? written : fallback;
}

// The records of a persisted journal, which run from the header's sector to the end of the
// file: the last transaction's, then any older ones a larger transaction left beyond them.
// page_size is the size they are read at; it becomes the one their checksums give where that
// is another (see headerless_page_size).
bool read_persisted_records(std::map<uint64, uint64>& pages, read_window& journal,
                            uint32& page_size, std::vector<uint64>* images, region_map* unread) {
    page_size = headerless_page_size(journal, page_size);
    if (!is_page_size(page_size)) {
        return false;  // no database page size to read the records at
    }
    const uint64 record_size = uint64{page_size} + jf::record_overhead;
    for (const uint32 sector : jf::persisted_sectors) {
        if (names_plausible_page(journal, sector, record_size)) {
            read_unplaced_records(pages, journal, sector, record_size,
                                  record_starts(journal, sector, page_size), images, unread);
            break;
        }
    }
    return !pages.empty();
}

void set_page_size(journal_header& header, uint32 size) {
    for (std::size_t i = 0; i < 4; ++i) {
        header.bytes[jf::page_size + i] = static_cast<uint8>(size >> (24 - 8 * i));
    }
}

// Whether the header's first record, after its sector, is whole at page_size: a page a
// database can have, summed under the header's nonce.
bool first_record_sums_at(read_window& journal, const journal_header& header, uint32 page_size) {
    return summed_record_at(journal, header.sector_size(), page_size, header.nonce());
}

// Where no record sums under the header's nonce (its first record torn, or the nonce not the
// one the records were written under: a header rewritten, the records an older transaction's),
// the size at which neighbouring records share a nonce of their own, when the header's size is
// not one: the header's records then lie at the size they verify at, not at one that cuts each
// image across its neighbours. 0 keeps the header's size.
uint32 unsummed_records_page_size(read_window& journal, const journal_header& header) {
    if (is_page_size(header.page_size()) &&
        records_verify_at(journal, header.page_size(), header.sector_size())) {
        return 0;
    }
    const uint32 written = records_written_size(journal, header.sector_size());
    return written != header.page_size() ? written : 0;
}

// The page size the journal's records were written at where the header's field does not give
// it: the one power of two from 512 to 65536 at which the first record sums under the header's
// nonce (a checksum that holds at a size other than the true one is a 1 in 2^32 chance), else
// the one unsummed_records_page_size gives. 0 when the header's own size sums right, when no
// size shows records (the header's size is then kept), and for a header a commit zeroed, which
// gives no nonce to sum under. A nonce of 0 is none SQLite draws, and under it any run of zero
// bytes sums: it sums no record, and only neighbouring records sharing their own nonce give a
// size.
uint32 records_page_size(read_window& journal, const journal_header& header) {
    if (is_zeroed(kq::byte_reader(header.bytes.data(), header.bytes.size()),
                  jf::persisted_zeroed)) {
        return 0;
    }
    if (header.nonce() != 0) {
        if (is_page_size(header.page_size()) &&
            first_record_sums_at(journal, header, header.page_size())) {
            return 0;
        }
        for (uint32 size = jf::min_page_size; size <= jf::max_page_size; size *= 2) {
            if (size != header.page_size() && first_record_sums_at(journal, header, size)) {
                return size;
            }
        }
    }
    return unsummed_records_page_size(journal, header);
}

// Whether a journal header at `at` starts with the magic: written once its segment's records
// were synced, which is when SQLite plays the segment back.
bool has_magic_at(read_window& journal, uint64 at) {
    std::array<uint8, jf::magic_size> magic{};
    return read_exact(journal, magic.data(), jf::magic_size, at) &&
           std::equal(magic.begin(), magic.end(), std::begin(jf::magic));
}

}  // namespace

void journal_header::clear() { bytes.fill(0); }

uint32 journal_header::page_size() const { return header_word(*this, jf::page_size); }

uint32 journal_header::nonce() const { return header_word(*this, jf::nonce); }

uint32 journal_header::initial_pages() const { return header_word(*this, jf::initial_pages); }

uint32 journal_header::sector_size() const {
    const uint32 stored = header_word(*this, jf::sector_size);
    return stored >= jf::sector && stored <= jf::max_sector && std::has_single_bit(stored)
               ? stored
               : static_cast<uint32>(jf::sector);
}

uint32 journal_header::first_page_number() const {
    return header_word(*this, jf::first_record + jf::record_page_number);
}

journal_fault check_journal_header(const journal_header& header, int32 length) {
    if (length < static_cast<int32>(jf::first_record)) {
        return journal_fault::too_short;
    }
    if (is_zeroed(kq::byte_reader(header.bytes.data(), header.bytes.size()),
                  jf::persisted_zeroed)) {
        return journal_fault::persisted;
    }
    if (header.nonce() == 0 && header.initial_pages() == 0) {
        return journal_fault::empty_header;
    }
    // Any other page size would make every record offset after the first one wrong.
    if (!is_page_size(header.page_size())) {
        return journal_fault::bad_page_size;
    }
    const std::size_t available = std::min<std::size_t>(static_cast<std::size_t>(length),
                                                        header.bytes.size());
    const kq::byte_reader view(header.bytes.data(), available);
    uint8 m0 = 0;
    uint8 m1 = 0;
    if (view.u8_at(0, m0) && view.u8_at(1, m1) && m0 == jf::magic[0] && m1 == jf::magic[1]) {
        return journal_fault::none;
    }
    if (available < jf::header_read_size || !is_zeroed(view, jf::magic_size)) {
        return journal_fault::no_magic;
    }
    const uint32 first = header.first_page_number();
    return first >= 1 && first <= jf::max_plausible_page ? journal_fault::none
                                                         : journal_fault::no_magic;
}

bool journal_header::is_valid(int32 length) const {
    return check_journal_header(*this, length) == journal_fault::none;
}

std::vector<uint64> journal_images_of_page(uni::fileio& journal, const std::vector<uint64>& images,
                                           uint32 page) {
    std::vector<uint64> out;
    for (const uint64 image : images) {
        std::array<uint8, sizeof(uint32)> number{};
        uint32 got = static_cast<uint32>(number.size());
        uint32 value = 0;
        if (image >= jf::record_page_data &&
            journal.read_at(number.data(), &got, image - jf::record_page_data) &&
            got == number.size() &&
            kq::byte_reader(number.data(), number.size()).be32_at(jf::record_page_number, value) &&
            value == page) {
            out.push_back(image);
        }
    }
    return out;
}

uint32 persisted_journal_page_size(uni::fileio& journal) {
    journal_header header;
    if (!journal.is_open() || !read_exact(journal, header.bytes.data(), jf::header_read_size, 0) ||
        check_journal_header(header, static_cast<int32>(jf::header_read_size)) !=
            journal_fault::persisted) {
        return 0;
    }
    read_window window(journal);
    return records_written_size(window);
}

bool read_journal_pages(std::map<uint64, uint64>& pages, uint32& page_size, uni::fileio& journal,
                        std::vector<uint64>* images, region_map* unread) {
    pages.clear();
    if (images != nullptr) {
        images->clear();
    }
    if (unread != nullptr) {
        unread->clear();
    }
    journal_header header;
    if (!journal.is_open() || !read_exact(journal, header.bytes.data(), jf::header_read_size, 0)) {
        return false;
    }
    read_window window(journal);
    // A hot header whose page size field is 0 stands for the database's page size, as the
    // library reads it; the caller passes that.
    if (header.page_size() == 0 && is_page_size(page_size) && has_magic_at(window, 0)) {
        set_page_size(header, page_size);
    }
    // A damaged page size field leaves the records as they were written: read at the size
    // their checksums give, not at one that would cut every image across its neighbours.
    if (const uint32 written = records_page_size(window, header); written != 0) {
        set_page_size(header, written);
    }
    const journal_fault fault =
        check_journal_header(header, static_cast<int32>(jf::header_read_size));
    read_window records(journal);
    if (fault == journal_fault::persisted) {
        return read_persisted_records(pages, records, page_size, images, unread);
    }
    // A header that gives neither a nonce nor a size for the database (a persisted one given
    // back its magic, say) places no record, but its records are still there, each summed under
    // its own transaction's nonce: read as a persisted journal's, at its page size field where
    // they sum at it.
    if (fault == journal_fault::empty_header) {
        if (is_page_size(header.page_size())) {
            page_size = header.page_size();
        }
        return read_persisted_records(pages, records, page_size, images, unread);
    }
    if (fault != journal_fault::none) {
        return false;
    }
    page_size = header.page_size();
    const uint64 record_size = uint64{page_size} + jf::record_overhead;
    const uint64 sector = header.sector_size();
    uint64 at = sector;
    uint32 count = header_word(header, jf::record_count);
    uint32 nonce = header.nonce();
    // Every round moves at least one sector on, or ends.
    while (true) {
        if (record_limit(count) == all_records) {
            // A segment not yet synced: its records run on as far as its nonce sums them.
            at = read_summed_records(pages, records, at, record_size, nonce, images);
            break;
        }
        // A counted record whose checksum the segment's nonce does not give ends the count,
        // as it ends the library's playback: a damaged count would otherwise read on across
        // the next segment's header, every later page misplaced. The records past it are
        // taken by their own checksums below.
        bool short_read = false;
        at = read_records(pages, records, at, record_size, count, short_read, &nonce, images);
        if (short_read) {
            break;
        }
        // A journal synced during its transaction goes on with a new header at the next
        // sector boundary; reading records straight on would misalign every later page.
        const uint64 next = (at + sector - 1) / sector * sector;
        if (!read_segment_header(records, next, page_size, sector, count, &nonce)) {
            break;
        }
        // SQLite moves on to the sector boundary without writing the bytes before it: they
        // keep what a larger, older transaction of a persisted journal left there.
        if (unread != nullptr && next > at) {
            (void)unread->emplace(at, next - at);
        }
        at = next + sector;
    }
    // Past the records the headers place lie older ones (a persisted journal keeps earlier
    // transactions' beyond a shorter later one), or this one's torn last records.
    read_unplaced_records(pages, records, at, record_size,
                          record_starts(records, sector, page_size), images, unread);
    return !pages.empty() && page_size != 0;
}

namespace {

// Whether the journal ends with a super-journal's name whose length and checksum read as the
// library reads them: a name of at least one byte, inside the file, its bytes summing to the
// checksum.
bool names_super_journal(uni::fileio& journal) {
    const uint64 size = journal.query_size();
    std::array<uint8, jf::super_trailer_size> trailer{};
    if (size < jf::super_trailer_size ||
        !read_exact(journal, trailer.data(), jf::super_trailer_size, size - jf::super_trailer_size)) {
        return false;
    }
    const kq::byte_reader tail(trailer.data(), trailer.size());
    const std::size_t from = jf::super_trailer_size;
    uint32 length = 0;
    uint32 checksum = 0;
    byte_array name;
    if (!std::equal(std::begin(jf::magic), std::end(jf::magic),
                    trailer.begin() + (from - jf::super_magic_from_end)) ||
        !tail.be32_at(from - jf::super_length_from_end, length) ||
        !tail.be32_at(from - jf::super_checksum_from_end, checksum) || length == 0 ||
        length > size - jf::super_trailer_size || length > jf::max_super_name) {
        return false;
    }
    name.resize(length);
    if (!read_exact(journal, name.data(), length, size - jf::super_trailer_size - length)) {
        return false;
    }
    // The library sums the name's bytes as its platform's plain char, signed on the machines
    // it runs on here, and takes a name that starts with a zero byte for none.
    uint32 sum = 0;
    for (const uint8 b : name) {
        sum += static_cast<uint32>(static_cast<int32>(static_cast<int8>(b)));
    }
    return sum == checksum && name.front() != 0;
}

}  // namespace

namespace {

// The sizes the library takes from a hot journal's first header: a power of two from 512 to
// 65536 for the page, from 32 to 65536 for the sector. Any other value tells it the header was
// never synced, and it plays nothing back.
bool playback_page_size(uint32 size) { return is_page_size(size); }

bool playback_sector_size(uint32 size) {
    return size >= jf::min_playback_sector && size <= jf::max_sector && std::has_single_bit(size);
}

// Where the library looks for the next segment header once the records before `at` are
// played: the first sector boundary at or after it.
uint64 next_header_at(uint64 at, uint64 sector) { return (at + sector - 1) / sector * sector; }

}  // namespace

bool read_rollback_playback(rollback_playback& out, uni::fileio& journal, uint32 db_page_size,
                            uint32 forced_page_size) {
    out = rollback_playback{};
    read_window records(journal);
    journal_header header;
    const uint64 file_size = journal.is_open() ? journal.query_size() : 0;
    // The library reads the first header only where a whole sector of its own (512 bytes)
    // lies in the file, and a first byte of 0 makes the journal no hot one at all.
    if (!journal.is_open() || file_size < jf::sector ||
        !read_exact(journal, header.bytes.data(), static_cast<uint32>(jf::sector), 0) ||
        !has_magic_at(records, 0) || names_super_journal(journal)) {
        return false;
    }
    // A page size of 0 is the database's own; the sector size places the records.
    uint32 page_size = forced_page_size != 0 ? forced_page_size : header.page_size();
    if (page_size == 0) {
        page_size = db_page_size != 0 ? db_page_size : jf::library_default_page_size;
    }
    const uint32 sector = header_word(header, jf::sector_size);
    if (!playback_page_size(page_size) || !playback_sector_size(sector)) {
        return false;
    }
    out.page_size = page_size;
    out.initial_pages = header.initial_pages();
    out.played = true;
    const uint64 record_size = uint64{page_size} + jf::record_overhead;
    // The page that holds the lock byte is never a database page: a record of it, as a record
    // of page 0, ends the playback.
    const uint64 lock_page = sqlite_format::file_header::lock_byte_offset / page_size + 1;
    uint32 count = header_word(header, jf::record_count);
    uint32 nonce = header.nonce();
    // Every round moves at least one sector on: the walk ends at the file's end.
    for (uint64 at = sector;;) {
        const uint64 limit = count == jf::record_count_no_sync
                                 ? (file_size - std::min<uint64>(file_size, sector)) / record_size
                                 : count;
        for (uint64 n = 0; n < limit; ++n, at += record_size) {
            std::array<uint8, 4> number{};
            // The page number and the page are read first: a short read of either ends the
            // playback there, as a journal the crash cut leaves it.
            const bool whole_number =
                at <= file_size && file_size - at >= 4 &&
                read_exact(records, number.data(), 4, at + jf::record_page_number);
            if (!whole_number || file_size - at < record_size - 4) {
                out.cut = true;
                // The record's page is one the transaction saved, so wrote: its image is lost.
                const uint32 page = whole_number ? be32_or_minus1(number.data()) : 0;
                if (page != 0 && page != lock_page && page <= out.initial_pages) {
                    out.cut_page = page;
                }
                return true;
            }
            const uint32 page = be32_or_minus1(number.data());
            if (page == 0 || page == lock_page) {
                out.unplayed_from = at;
                return true;
            }
            if (page > out.initial_pages) {
                continue;  // past the size the playback cut the file to: not written, not summed
            }
            if (file_size - at < record_size) {
                out.cut = true;  // the checksum is cut off
                out.cut_page = page;
                return true;
            }
            if (!record_sums_right(records, at, record_size, nonce)) {
                out.unplayed_from = at;
                return true;
            }
            // Each record is written as it is read: a page saved twice ends as its last image.
            out.pages[page] = at + jf::record_page_data;
        }
        at = next_header_at(at, sector);
        if (at > file_size || file_size - at < sector) {
            // No whole header fits: the playback ends. A header the file's end cuts is the
            // crash's work when the journal holds bytes past the records played.
            out.cut = at < file_size;
            return true;
        }
        if (!has_magic_at(records, at)) {
            out.unplayed_from = at;
            return true;
        }
        // A later header gives its record count and nonce; the library reads no other field
        // of it.
        std::array<uint8, jf::segment_header_fields> fields{};
        if (!read_exact(records, fields.data(), static_cast<uint32>(fields.size()), at)) {
            out.cut = true;
            return true;
        }
        const kq::byte_reader view(fields.data(), fields.size());
        (void)view.be32_at(jf::record_count, count);  // inside the 28 bytes
        (void)view.be32_at(jf::nonce, nonce);
        at += sector;
    }
}

bool read_rollback_pages(std::map<uint64, uint64>& pages, uint32& page_size, uni::fileio& journal,
                         uint32* initial_pages) {
    rollback_playback playback;
    const bool played = read_rollback_playback(playback, journal, page_size);
    pages = std::move(playback.pages);
    page_size = playback.page_size;
    if (initial_pages != nullptr) {
        *initial_pages = playback.initial_pages;
    }
    return played && !pages.empty();
}

uint32 be32_or_minus1(const uint8* p) {
    if (p == nullptr) {
        return 0xFFFFFFFFU;
    }
    uint32 value = 0;
    (void)kq::byte_reader(p, 4).be32_at(0, value);  // callers pass 4 readable bytes
    return value;
}

int32 journal_page_checksum(const journal_header& header, const uint8* page, uint32 length) {
    const uint32 size = header.page_size();
    const uint32 nonce = header.nonce();
    if (page == nullptr || length < size || nonce == 0 || size == 0) {
        return -1;
    }
    const kq::byte_reader view(page, length);
    uint32 sum = nonce;
    // Offsets page size - 200, - 400, ... down to the last one above 0.
    for (int64 at = int64{size} - jf::checksum_stride; at > 0; at -= jf::checksum_stride) {
        uint8 b = 0;
        (void)view.u8_at(static_cast<std::size_t>(at), b);  // at < size <= length
        sum += b;
    }
    return static_cast<int32>(sum);
}
