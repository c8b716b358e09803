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
        !is_sqlite_header(kq::byte_reader(header.bytes.data(), got)) ||
        !header.page_size_valid()) {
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

bool open_rollback_view(uni::fileio& file, const std::string& db_path, journal_rollback* rollback) {
    (void)file.close();  // a file the reader had opened for reading: nothing to lose
    struct stat64 info {};
    if (db_path.empty() || is_wal_path(db_path) || ::stat64((db_path + "-wal").c_str(), &info) == 0) {
        return false;
    }
    journal_rollback plan;
    std::map<uint64, uint64> pages;  // offset in the view -> offset of its bytes in the journal
    auto journal = std::make_unique<uni::fileio>();
    try {
        if (!journal->open(db_path + "-journal", false, false, false) ||
            !read_journal_rollback(plan, *journal) || plan.live_pages == 0 ||
            !file.open(db_path, false, false, false)) {
            (void)file.close();
            return false;
        }
        const uint32 stored = main_page_size(file);
        if (stored != 0 && stored != plan.page_size) {
            (void)file.close();
            return false;
        }
        const uint64 size = uint64{plan.live_pages} * plan.page_size;
        for (const auto& [number, data] : plan.restored) {
            if (number <= plan.live_pages) {
                pages.emplace_hint(pages.end(), (number - 1) * plan.page_size, data);
            }
        }
        if (!file.set_read_patches(std::move(journal), pages, plan.page_size, size)) {
            (void)file.close();
            return false;
        }
    } catch (const std::bad_alloc&) {
        (void)file.close();
        return false;
    }
    if (rollback != nullptr) {
        *rollback = std::move(plan);
    }
    return true;
}
