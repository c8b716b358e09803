#include "sqlite/journal_view.h"

#include <sys/stat.h>

#include <memory>
#include <new>

#include "io/uni_fileio.h"
#include "sqlite/db_file.h"
#include "sqlite/journal_header.h"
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

}  // namespace

bool read_journal_rollback(journal_rollback& out, uni::fileio& journal) {
    out = journal_rollback{};
    if (!read_rollback_pages(out.restored, out.page_size, journal, &out.initial_pages)) {
        out.restored.clear();
        return false;
    }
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
        if (!open_journal_of(*journal, db_path) || !read_journal_rollback(plan, *journal) ||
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
