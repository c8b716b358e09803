#include "sqlite/journal_view.h"

#include <sys/stat.h>

#include <algorithm>
#include <iterator>
#include <limits>
#include <memory>
#include <new>

#include "io/uni_fileio.h"
#include "sqlite/companion_name.h"
#include "sqlite/db_file.h"
#include "sqlite/journal_header.h"
#include "sqlite/sqlite_format.h"
#include "sqlite/wal_frames.h"
#include "sqlite/wal_header.h"
#include "sqlite/wal_image.h"
#include "text/byte_reader.h"

namespace {

// The header of the page 1 the journal saves; false when it saves none or it cannot be read.
bool restored_header(sqlite_db_header& header, uni::fileio& journal,
                     const std::map<uint64, uint64>& restored) {
    const auto page_1 = restored.find(1);
    if (page_1 == restored.end()) {
        return false;
    }
    auto got = static_cast<uint32>(header.bytes.size());
    return journal.read_at(header.bytes.data(), &got, page_1->second) &&
           got == header.bytes.size();
}

// The main file's header as the library reads it before it rolls a journal back; zeros when
// the file holds none.
sqlite_db_header main_header_of(uni::fileio& main) {
    sqlite_db_header header;
    auto got = static_cast<uint32>(header.bytes.size());
    if (!main.read_at(header.bytes.data(), &got, 0) || got != header.bytes.size()) {
        header.bytes.fill(0);
    }
    return header;
}

// The pages a rollback can give the database: those of the main file, and past its end one
// for each image the journal restores there (the playback writes none past the size it cuts
// the file to). stated: the size the journal's header states, in the rollback's pages.
uint32 held_pages(const journal_rollback& rollback, uint64 main_size, uint32 stated) {
    const uint64 in_main = pages_in_file(main_size, rollback.page_size);
    uint64 past = static_cast<uint64>(
        std::distance(rollback.restored.upper_bound(in_main), rollback.restored.end()));
    // SQLite saves no image of the page holding the lock byte: one the restored pages reach
    // is held too.
    const uint64 lock_page = sqlite_format::file_header::lock_byte_offset / rollback.page_size + 1;
    if (lock_page > in_main && lock_page <= in_main + past + 1 &&
        lock_page <= stated) {
        ++past;
    }
    return static_cast<uint32>(std::min<uint64>(in_main + past, std::numeric_limits<uint32>::max()));
}

// The most pages a rollback can give the database content: what the files hold, or more
// where the transaction's commit cut the file and the pages it cut off were free ones SQLite
// saved no image of (an auto-vacuum commit does that): the restored page 1, saved before the
// transaction changed it, counts them. Past it, the rollback's file holds only zeros.
uint32 content_bound(const journal_rollback& rollback, uint64 main_size, uint32 stated,
                     uint32 counted) {
    return std::max(held_pages(rollback, main_size, stated), counted);
}

// The most pages the view of the rolled-back database holds: content_bound's count is a field,
// so the zeros it adds past what the files hold are held to those the journal accounts for
// (the commit that cut a page off changed its 4-byte entry, in a free-list trunk or a pointer
// map page, in a page the journal saved). A damaged count never sizes the view, nor any walk
// of it; the library's copy is rolled back as the fields say (bound_stated_size).
uint32 view_bound(const journal_rollback& rollback, uint64 main_size, uint32 stated,
                  uint64 journal_size) {
    return static_cast<uint32>(
        std::min<uint64>(uint64{held_pages(rollback, main_size, stated)} + journal_size / 4,
                         std::numeric_limits<uint32>::max()));
}

// The page size the database as the rollback leaves it is read at: page 1's as the rollback
// leaves it. The journal's where it writes page 1 back (a VACUUM's old size), and where its
// images, smaller than the file's pages, would fill pages only in part; else the main file's
// own, as the library reads the file it only cut, or wrote images of another database's
// larger pages into (each image then covers whole pages of the file). The journal's where
// the main file gives no valid one, or one its own page 1 does not fit (main_fits false: a
// damaged field, at which no database reads; the images are then the database's pages).
uint32 rolled_back_page_size(const journal_rollback& rollback, const sqlite_db_header& main_header,
                             bool main_fits) {
    if (!main_header.page_size_valid()) {
        return rollback.journal_page_size;
    }
    const uint32 main_size = main_header.page_size();
    if (rollback.restored.empty()) {
        return main_size;
    }
    if (rollback.restored.count(1) != 0 || rollback.journal_page_size < main_size || !main_fits) {
        return rollback.journal_page_size;
    }
    return main_size;
}

// Each restored image of the journal's larger pages, as the file's pages of page_size it
// covers: page number -> the journal offset of that part of the image.
void split_images(std::map<uint64, uint64>& restored, uint32 image_size, uint32 page_size) {
    const uint64 parts = image_size / page_size;
    std::map<uint64, uint64> split;
    for (const auto& [number, data] : restored) {
        for (uint64 i = 0; i < parts; ++i) {
            split.emplace_hint(split.end(), (number - 1) * parts + i + 1, data + i * page_size);
        }
    }
    restored = std::move(split);
}

// count pages of from_size bytes in pages of to_size bytes, a last page in part counted.
uint32 pages_at(uint32 count, uint32 from_size, uint32 to_size) {
    const uint64 bytes = uint64{count} * from_size;
    return static_cast<uint32>(
        std::min<uint64>((bytes + to_size - 1) / to_size, std::numeric_limits<uint32>::max()));
}

// Whether a stated size is one a sound journal can give: the file's size in pages when the
// transaction began, which the platform grows in steps of 1 MiB (and cuts back to one), so
// it lies within the step that holds the content; past that, the field is damaged.
bool stated_size_sound(uint32 stated, uint32 bound, uint32 page_size) {
    constexpr uint64 step = sqlite_format::file_header::platform_growth_step;
    const uint64 grown = (uint64{bound} * page_size + step - 1) / step * step;
    return stated <= std::max<uint64>(bound, grown / page_size);
}

}  // namespace

bool page_1_fits(uni::fileio& main, uint32 page_size) {
    namespace bt = sqlite_format::btree_page;
    constexpr std::size_t at = sqlite_format::file_header::size;  // page 1's b-tree header
    byte_array bytes;
    if (page_size == 0 || !main.read_at(bytes, page_size, 0)) {
        return true;
    }
    const kq::byte_reader page(bytes);
    uint8 type = 0;
    uint16 count = 0;
    uint16 content = 0;
    // Page 1 holds the schema table's root: a table page.
    if (!page.u8_at(at + bt::type, type) ||
        (type != bt::leaf_table && type != bt::interior_table) ||
        !page.be16_at(at + bt::cell_count, count) ||
        !page.be16_at(at + bt::content_start, content)) {
        return true;
    }
    const uint32 start = content == 0 ? sqlite_format::file_header::page_size_65536 : content;
    if (start > page_size) {
        return false;
    }
    const std::size_t pointers =
        at + (type == bt::leaf_table ? bt::leaf_header_size : bt::interior_header_size);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t pointer = pointers + bt::cell_pointer_size * i;
        uint16 cell = 0;
        if (pointer + bt::cell_pointer_size > page_size) {
            return false;  // the pointer array itself runs past the page
        }
        if (!page.be16_at(pointer, cell)) {
            break;  // a file cut inside page 1: what it holds is judged
        }
        if (cell >= page_size) {
            return false;
        }
    }
    return true;
}

bool read_journal_rollback(journal_rollback& out, uni::fileio& journal, uint64 main_size,
                           const sqlite_db_header& main_header, uint32 page_size, bool main_fits) {
    out = journal_rollback{};
    rollback_playback playback;
    // The library takes the page size field alone (page 1 may be one the journal restores),
    // and leaves a journal beside an empty database alone (it deletes it).
    const uint32 db_page_size = main_header.page_size_valid() ? main_header.page_size() : 0;
    if (main_size == 0 || !read_rollback_playback(playback, journal, db_page_size, page_size)) {
        return false;
    }
    // A page-size field none of the records verifies at: whether they verify at the file's.
    rollback_playback at_file_size;
    const bool verified_at_file_size =
        playback.pages.empty() && db_page_size != 0 && playback.page_size != db_page_size &&
        read_rollback_playback(at_file_size, journal, db_page_size, db_page_size) &&
        !at_file_size.pages.empty();
    out.restored = std::move(playback.pages);
    out.journal_page_size = playback.page_size;
    out.verified_page_size = verified_at_file_size ? db_page_size : 0;
    out.stated_pages = playback.initial_pages;
    out.cut = playback.cut;
    out.cut_page = playback.cut_page;
    out.unplayed_from = playback.unplayed_from;
    // Records the journal's page size does not verify at restore nothing: the library then
    // only cuts the file (at stated pages of the journal's size) and reads the database at
    // its own page size, the counts below taken in its pages.
    out.page_size = rolled_back_page_size(out, main_header, main_fits);
    if (out.page_size < out.journal_page_size && !out.restored.empty()) {
        // A journal of another database's larger pages, page 1 not among them: the library
        // reads the file at its own page size, the images written over whole pages of it.
        split_images(out.restored, out.journal_page_size, out.page_size);
    }
    const uint32 stated = pages_at(out.stated_pages, out.journal_page_size, out.page_size);
    if (out.cut_page != 0) {
        out.cut_page = static_cast<uint32>(
            (uint64{out.cut_page - 1} * out.journal_page_size) / out.page_size + 1);
    }
    // Past what the files hold, the rollback's file holds zeros: the view, and every walk of
    // it, ends there. A size no sound journal states is a damaged field, said by the caller.
    // The database ends where page 1 as the rollback leaves it counts, while that count is
    // current: the restored image, else the main file's own page 1.
    const bool page_1_restored = out.restored.count(1) != 0;
    sqlite_db_header saved;
    const bool saved_read = restored_header(saved, journal, out.restored);
    // The page count of the saved page 1, while its change counter is current.
    const uint32 counted = page_1_restored ? (saved_read ? saved.page_count() : 0)
                                           : main_header.page_count();
    if (saved_read && main_header.change_counter() != saved.change_counter() &&
        main_header.change_counter() != saved.change_counter() + 1) {
        out.other_state = true;
        out.saved_change_counter = saved.change_counter();
        out.file_change_counter = main_header.change_counter();
    }
    const uint32 bound = content_bound(out, main_size, stated, page_1_restored ? counted : 0);
    out.size_damaged = !stated_size_sound(stated, bound, out.page_size);
    out.initial_pages = std::min(stated, bound);
    out.live_pages = out.initial_pages;
    if (counted != 0 && counted < out.live_pages) {
        out.live_pages = counted;
    }
    out.live_pages = std::min(out.live_pages, view_bound(out, main_size, stated, journal.size()));
    return true;
}

uint64 journal_rollback::end_offset() const {
    const uint64 end = uint64{live_pages} * page_size;
    if (page_size == journal_page_size || page_size == 0) {
        return end;
    }
    // A page the cut leaves in part holds no whole row of the database: it ends before it.
    const uint64 cut_at = uint64{stated_pages} * journal_page_size;
    return std::min(end, cut_at / page_size * page_size);
}

namespace {

// Lays the plan's images (read from the journal open in journal) over the main file.
bool lay_rollback_view(uni::fileio& file, const std::string& db_path, const journal_rollback& plan,
                       std::unique_ptr<uni::fileio> journal) {
    if (plan.page_size == 0 || !file.open(db_path, false, false, false)) {
        (void)file.close();
        return false;
    }
    std::map<uint64, uint64> pages;  // offset in the view -> offset of its bytes in the journal
    for (const auto& [number, data] : plan.restored) {
        if (number <= plan.live_pages) {
            pages.emplace_hint(pages.end(), (number - 1) * plan.page_size, data);
        }
    }
    if (!file.set_read_patches(std::move(journal), pages, plan.page_size, plan.end_offset())) {
        (void)file.close();
        return false;
    }
    return true;
}

// The size of the file at path; 0 when it cannot be had (the view then fails to open it).
uint64 main_file_size(const std::string& path) {
    struct stat64 info {};
    return ::stat64(path.c_str(), &info) == 0 && info.st_size > 0 ? static_cast<uint64>(info.st_size)
                                                                   : 0;
}

// The header of the main file at path, as main_header_of reads it.
sqlite_db_header main_header_of(const std::string& path) {
    uni::fileio main;
    if (!main.open(path, false, false, false)) {
        return {};
    }
    return main_header_of(main);
}

// page_1_fits of the main file at path, at the page size its header gives.
bool main_fits_of(const std::string& path) {
    uni::fileio main;
    return !main.open(path, false, false, false) ||
           page_1_fits(main, main_header_of(main).page_size());
}

// The journal beside db_path, unless a log that applies frames is: the log, not the
// journal, is then the companion.
bool open_journal_of(uni::fileio& journal, const std::string& db_path) {
    return !db_path.empty() && !is_wal_path(db_path) &&
           journal.open(db_path + "-journal", false, false, false) && !log_applies_frames(db_path);
}

}  // namespace

bool open_rollback_view(uni::fileio& file, const std::string& db_path, journal_rollback* rollback,
                        uint32 page_size) {
    (void)file.close();  // a file the reader had opened for reading: nothing to lose
    try {
        auto journal = std::make_unique<uni::fileio>();
        journal_rollback plan;
        if (!open_journal_of(*journal, db_path) ||
            !read_journal_rollback(plan, *journal, main_file_size(db_path), main_header_of(db_path),
                                   page_size, main_fits_of(db_path)) ||
            !lay_rollback_view(file, db_path, plan, std::move(journal))) {
            return false;
        }
        if (rollback != nullptr) {
            *rollback = std::move(plan);
        }
        return true;
    } catch (const std::bad_alloc&) {
        (void)file.close();
        return false;
    }
}

namespace {

// The page_size bytes at offset of source, appended to patches at `at`; false when they do not
// read whole.
bool take_patch(std::map<uint64, byte_array>& patches, uni::fileio& source, uint64 offset,
                uint32 page_size, uint64 at) {
    byte_array bytes;
    if (!source.read_at(bytes, page_size, offset) || bytes.size() != page_size) {
        return false;
    }
    patches.emplace(at, std::move(bytes));
    return true;
}

// The page size the log's header gives; 0 when it does not read.
uint32 log_page_size(uni::fileio& log) {
    wal_header header;
    return read_wal_header(header, log) ? header.page_size() : 0;
}

}  // namespace

bool open_log_over_rollback_view(uni::fileio& file, const std::string& db_path,
                                 const std::map<uint64, uint64>& winning,
                                 journal_rollback& rollback) {
    (void)file.close();
    try {
        uni::fileio journal;
        uni::fileio log;
        journal_rollback plan;
        const uint64 main_size = main_file_size(db_path);
        if (winning.empty() || is_wal_path(db_path) ||
            !journal.open(db_path + "-journal", false, false, false) ||
            !log.open(db_path + "-wal", false, false, false) ||
            !read_journal_rollback(plan, journal, main_size, main_header_of(db_path), 0,
                                   main_fits_of(db_path)) ||
            plan.page_size != plan.journal_page_size || plan.page_size != log_page_size(log)) {
            return false;
        }
        const uint32 page_size = plan.page_size;
        std::map<uint64, byte_array> patches;
        for (auto it = plan.restored.begin(); it != plan.restored.end();) {
            const uint64 at = (it->first - 1) * page_size;
            if (winning.count(it->first) != 0 || it->first > plan.live_pages ||
                !take_patch(patches, journal, it->second, page_size, at)) {
                it = plan.restored.erase(it);  // the log's page, or none the view holds
                continue;
            }
            ++it;
        }
        uint64 size = plan.end_offset();
        for (const auto& [number, frame] : winning) {
            const uint64 at = (number - 1) * page_size;
            // A frame's page number is a field: one past the largest view a log gives is not
            // laid, as the log's own view (open_live_image) lays none there, so the view and
            // every walk sized by it follow the files, never the number.
            if (at + page_size > max_wal_image_size) {
                continue;
            }
            if (take_patch(patches, log, frame + sqlite_format::wal_frame::header_size, page_size,
                           at)) {
                size = std::max(size, at + page_size);
            }
        }
        if (!file.open(db_path, false, false, false) ||
            !file.set_read_patches(std::move(patches), size)) {
            (void)file.close();
            return false;
        }
        rollback = std::move(plan);
        return true;
    } catch (const std::bad_alloc&) {
        (void)file.close();
        return false;
    }
}

bool log_applies_frames(const std::string& db_path) {
    if (db_path.empty() || is_wal_path(db_path) || !library_sees_file(db_path + "-wal")) {
        return false;
    }
    try {
        uni::fileio log;
        wal_frame_map winning;
        const sqlite_db_header header = main_header_of(db_path);
        return log.open(db_path + "-wal", false, true, false) &&
               read_wal_winning(winning, log, nullptr,
                                header.page_size_valid() ? header.page_size() : 0);
    } catch (const std::bad_alloc&) {
        // A log the walk cannot hold counts as one that applies frames, as before.
        return true;
    }
}

bool hot_journal_beside_log(const std::string& db_path) {
    try {
        uni::fileio journal;
        journal_rollback plan;
        return !db_path.empty() && !is_wal_path(db_path) &&
               journal.open(db_path + "-journal", false, false, false) &&
               log_applies_frames(db_path) &&
               read_journal_rollback(plan, journal, main_file_size(db_path),
                                     main_header_of(db_path), 0, main_fits_of(db_path));
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool read_rollback_beside(journal_rollback& out, const std::string& db_path) {
    try {
        uni::fileio journal;
        return open_journal_of(journal, db_path) &&
               read_journal_rollback(out, journal, main_file_size(db_path), main_header_of(db_path),
                                     0, main_fits_of(db_path));
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool read_rollback_beside_any_log(journal_rollback& out, const std::string& db_path) {
    try {
        uni::fileio journal;
        return !db_path.empty() && !is_wal_path(db_path) &&
               journal.open(db_path + "-journal", false, false, false) &&
               read_journal_rollback(out, journal, main_file_size(db_path), main_header_of(db_path),
                                     0, main_fits_of(db_path));
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool open_rollback_view(uni::fileio& file, const std::string& db_path,
                        const journal_rollback& rollback) {
    (void)file.close();
    try {
        // The caller read the rollback and decided it is played: beside a log that applies
        // frames too, as the library plays it before it reads the log.
        auto journal = std::make_unique<uni::fileio>();
        return !db_path.empty() && !is_wal_path(db_path) &&
               journal->open(db_path + "-journal", false, false, false) &&
               lay_rollback_view(file, db_path, rollback, std::move(journal));
    } catch (const std::bad_alloc&) {
        (void)file.close();
        return false;
    }
}
