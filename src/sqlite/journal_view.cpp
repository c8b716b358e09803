#include "sqlite/journal_view.h"

#include <sys/stat.h>

#include <algorithm>
#include <iterator>
#include <limits>
#include <memory>
#include <new>

#include "io/uni_fileio.h"
#include "sqlite/db_file.h"
#include "sqlite/journal_header.h"
#include "sqlite/sqlite_format.h"
#include "sqlite/wal_image.h"

namespace {

// The page count that the journal's saved page 1 stores, while its change counter is
// current; 0 when the journal saves no page 1 or its count is not to be trusted.
uint32 restored_page_count(uni::fileio& journal, const std::map<uint64, uint64>& restored) {
    const auto page_1 = restored.find(1);
    if (page_1 == restored.end()) {
        return 0;
    }
    sqlite_db_header header;
    auto got = static_cast<uint32>(header.bytes.size());
    if (!journal.read_at(header.bytes.data(), &got, page_1->second) || got != header.bytes.size()) {
        return 0;
    }
    return header.page_count();
}

// The page size the main file's header stores; 0 when its page 1 does not read as a
// database header (the journal may restore it).
uint32 main_page_size(uni::fileio& main) {
    sqlite_db_header header;
    auto got = static_cast<uint32>(header.bytes.size());
    if (!main.read_at(header.bytes.data(), &got, 0) || got != header.bytes.size() ||
        !is_sqlite_header(kq::byte_reader(header.bytes.data(), got)) || !header.page_size_valid()) {
        return 0;
    }
    return header.page_size();
}

// The pages a rollback can give the database: those of the main file, and past its end one
// for each image the journal restores there. A transaction that shrank the file saved every
// page it cut off before the commit truncated it (all but the page holding the lock byte at
// 1 GiB, which no database uses), so a sound journal states no more.
uint32 held_pages(const journal_rollback& rollback, uint64 main_size) {
    const uint64 in_main = pages_in_file(main_size, rollback.page_size);
    uint64 past = static_cast<uint64>(
        std::distance(rollback.restored.upper_bound(in_main),
                      rollback.restored.upper_bound(rollback.stated_pages)));
    const uint64 lock_page = sqlite_format::file_header::lock_byte_offset / rollback.page_size + 1;
    if (lock_page > in_main && lock_page <= in_main + past + 1 &&
        lock_page <= rollback.stated_pages) {
        ++past;
    }
    return static_cast<uint32>(std::min<uint64>(in_main + past, std::numeric_limits<uint32>::max()));
}

}  // namespace

bool read_journal_rollback(journal_rollback& out, uni::fileio& journal, uint64 main_size) {
    out = journal_rollback{};
    if (!read_rollback_pages(out.restored, out.page_size, journal, &out.stated_pages) ||
        out.page_size == 0) {
        out.restored.clear();
        return false;
    }
    // A stated size past what the files hold would have the view, and every walk of it, span
    // pages that exist nowhere: the header field is damaged, and the files' own size stands.
    const uint32 held = held_pages(out, main_size);
    out.size_damaged = out.stated_pages > held;
    out.initial_pages = std::min(out.stated_pages, held);
    out.live_pages = out.initial_pages;
    const uint32 counted = restored_page_count(journal, out.restored);
    if (counted != 0 && counted < out.live_pages) {
        out.live_pages = counted;
    }
    return true;
}

namespace {

// Lays the plan's images (read from the journal open in journal) over the main file.
bool lay_rollback_view(uni::fileio& file, const std::string& db_path, const journal_rollback& plan,
                       std::unique_ptr<uni::fileio> journal) {
    if (plan.live_pages == 0 || plan.restored.empty() || !file.open(db_path, false, false, false)) {
        (void)file.close();
        return false;
    }
    const uint32 stored = main_page_size(file);
    std::map<uint64, uint64> pages;  // offset in the view -> offset of its bytes in the journal
    for (const auto& [number, data] : plan.restored) {
        if (number <= plan.live_pages) {
            pages.emplace_hint(pages.end(), (number - 1) * plan.page_size, data);
        }
    }
    if ((stored != 0 && stored != plan.page_size) ||
        !file.set_read_patches(std::move(journal), pages, plan.page_size,
                               uint64{plan.live_pages} * plan.page_size)) {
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

// The journal beside db_path, when no log is: the log, not the journal, is then the
// companion.
bool open_journal_of(uni::fileio& journal, const std::string& db_path) {
    struct stat64 info {};
    return !db_path.empty() && !is_wal_path(db_path) &&
           ::stat64((db_path + "-wal").c_str(), &info) != 0 &&
           journal.open(db_path + "-journal", false, false, false);
}

}  // namespace

bool open_rollback_view(uni::fileio& file, const std::string& db_path, journal_rollback* rollback) {
    (void)file.close();  // a file the reader had opened for reading: nothing to lose
    try {
        auto journal = std::make_unique<uni::fileio>();
        journal_rollback plan;
        if (!open_journal_of(*journal, db_path) ||
            !read_journal_rollback(plan, *journal, main_file_size(db_path)) ||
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

bool open_rollback_view(uni::fileio& file, const std::string& db_path,
                        const journal_rollback& rollback) {
    (void)file.close();
    try {
        auto journal = std::make_unique<uni::fileio>();
        return open_journal_of(*journal, db_path) &&
               lay_rollback_view(file, db_path, rollback, std::move(journal));
    } catch (const std::bad_alloc&) {
        (void)file.close();
        return false;
    }
}
