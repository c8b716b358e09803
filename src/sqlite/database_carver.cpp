// Section numbers cite SQLite's "Database File Format", https://www.sqlite.org/fileformat2.html.

#include "sqlite/database_carver.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <iterator>
#include <limits>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "io/thread_start.h"
#include "io/uni_fileio.h"
#include "sqlite/btree_page.h"
#include "sqlite/companion_name.h"
#include "sqlite/db_file.h"
#include "sqlite/journal_header.h"
#include "sqlite/journal_view.h"
#include "sqlite/page_rows.h"
#include "sqlite/page_slack.h"
#include "sqlite/read_window.h"
#include "sqlite/region_scan.h"
#include "sqlite/schema_reader.h"
#include "sqlite/sqlite_format.h"
#include "sqlite/table_definition.h"
#include "sqlite/table_walk.h"
#include "sqlite/text_encoding_proof.h"
#include "sqlite/value_code.h"
#include "sqlite/wal_frames.h"
#include "sqlite/wal_header.h"
#include "sqlite/wal_image.h"
#include "text/byte_reader.h"
#include "text/percent_progress.h"
#include "text/text_case.h"

namespace fl = sqlite_format::freelist_trunk;

namespace {

// A database whose header cannot be read is carved in pages of this size.
constexpr uint32 default_page_size = 4096;

bool read_whole_page(uni::fileio& db, byte_array& page, uint64 offset) {
    auto got = static_cast<uint32>(page.size());
    return db.read_at(page.data(), &got, offset) && got == page.size();
}

// The leaves a trunk page lists, when the list fits the page (1.5: 4 x count + 8 bytes).
void add_trunk_leaves(std::set<uint64>& free_pages, const kq::byte_reader& trunk,
                      uint64 pages_in_file) {
    const uint64 page_size = trunk.size();
    uint32 count = 0;
    if (!trunk.be32_at(fl::leaf_count, count) ||
        uint64{count} * fl::leaf_size + fl::leaves > page_size) {
        return;
    }
    for (uint32 i = 0; i < count; ++i) {
        uint32 leaf = 0;
        (void)trunk.be32_at(fl::leaves + fl::leaf_size * i, leaf);  // the list fits the page
        // A leaf number of 0 or past the file names no page of it.
        if (leaf != 0 && leaf <= pages_in_file) {
            free_pages.insert((leaf - uint64{1}) * page_size);
        }
    }
}

// Follows the freelist trunks, each read by read_page(page, offset). Each trunk is taken
// once and must lie inside the file, so a chain that loops or points past the file ends
// after at most one step per page.
template <typename page_reader>
void collect_free_pages_by(std::set<uint64>& free_pages, const page_reader& read_page,
                           byte_array& page, uint32 first_trunk, uint64 pages_in_file) {
    std::set<uint32> visited;
    for (uint32 trunk = first_trunk;
         trunk != 0 && trunk <= pages_in_file && visited.insert(trunk).second;) {
        const uint64 at = (trunk - uint64{1}) * page.size();
        free_pages.insert(at);
        if (!read_page(page, at)) {
            break;
        }
        const kq::byte_reader view(page);
        add_trunk_leaves(free_pages, view, pages_in_file);
        trunk = 0;
        (void)view.be32_at(fl::next_trunk, trunk);  // inside the page
    }
}

void collect_free_pages(std::set<uint64>& free_pages, uni::fileio& db, byte_array& page,
                        uint32 first_trunk, uint64 pages_in_file) {
    collect_free_pages_by(
        free_pages, [&db](byte_array& out, uint64 at) { return read_whole_page(db, out, at); },
        page, first_trunk, pages_in_file);
}

// Where the database ends in its file. The header's page count marks it while the change
// counter it was written with is current: SQLite reads no page past it, and the platform
// grows its files in steps of 1 MiB, so stale pages of a larger past, or bytes that never
// were a page of this database, may lie beyond. Otherwise (an older writer, a count not set)
// the file's end is the only mark there is.
uint64 database_end(const sqlite_db_header& header, uint64 file_size) {
    const uint64 counted = uint64{header.page_count()} * header.page_size();
    return counted != 0 && counted < file_size ? counted : file_size;
}

// What the slack pass learns of the main file's pages besides their slack.
struct page_census {
    std::set<uint64> free_pages;    // offsets of the freelist's pages
    std::set<uint64> table_leaves;  // offsets of the other pages whose type is a table leaf
    // The type byte of every page read: the tree walk that follows needs no more of a
    // leaf, and reading every leaf again for it would read the whole file a second time.
    known_page_types types;
};

// Keeps the hits of a scan, and about how much memory they take.
class held_hits : public carved_hit_sink {
public:
    void take(carved_record& hit) override {
        m_bytes +=
            sizeof(carved_record) + hit.bytes.size() + hit.value_codes.size() * sizeof(uint32);
        for (const std::string& value : hit.values) {
            m_bytes += sizeof(std::string) + value.size();
        }
        m_hits.push_back(std::move(hit));
    }
    [[nodiscard]] uint64 bytes() const { return m_bytes; }
    std::vector<carved_record>& hits() { return m_hits; }

private:
    std::vector<carved_record> m_hits;
    uint64 m_bytes = 0;
};

// Region bytes copied out of the pass's pages, for the scan on the second thread.
struct slack_batch {
    struct piece {
        uint64 offset;      // the region's
        uint64 length;      // the region's
        std::size_t from;   // where its bytes start in `bytes`
        std::size_t bytes;  // how many the file holds of it
    };
    byte_array bytes;
    std::vector<piece> pieces;
};

// The slack scan taken along the slack pass, which holds every page as it goes, so that the
// scan need not read the file again. The pass copies the bytes of each region out to a
// thread that scans them while it reads on (or, with no thread to be had, scans them
// itself). The hits are held: the tree walk after the pass may still change the slack (a
// damaged page carved whole, or read with its lost type restored), and they stand in for
// the scan's only when it did not. Regions from `through` on (past a page the pass could not
// read, or once the held hits grow too large) are left to the scan.
class slack_prescan {
public:
    slack_prescan(const table_definition& def, record_finder_fn finder, uint32 page_size,
                  text_encoding encoding, uint32 min_columns, uint32 max_columns, bool structured,
                  void* context, const region_map& replaced)
        : m_scan(m_held, def, finder, record_source::main_db_slack, page_size, encoding,
                 min_columns, max_columns, structured, context),
          m_page_size(page_size),
          m_replaced(replaced) {
        if (!m_scan.active()) {
            m_through = 0;
        }
    }
    slack_prescan(const slack_prescan&) = delete;
    slack_prescan& operator=(const slack_prescan&) = delete;
    ~slack_prescan() { finish(); }

    // Starts the thread that scans the regions handed to it; without it they are scanned
    // as they come.
    void start() {
        if (m_through == 0 || std::thread::hardware_concurrency() < 2) {
            return;
        }
        // Without a thread the pass scans the regions itself.
        (void)uni::try_start_thread(m_thread, [this] { run(); });
    }
    // Scans the regions in the page at `at` (its bytes, as far as the file goes).
    void take_page(const region_map& slack, uint64 at, const kq::byte_reader& page) {
        if (!holds(at)) {
            return;
        }
        if (!m_thread.joinable() && m_held.bytes() > held_hits_limit) {
            stop(at);
            return;
        }
        for (auto it = slack.lower_bound(at); it != slack.end() && it->first - at < m_page_size;
             ++it) {
            if (replaced(it->first)) {
                continue;
            }
            if (m_thread.joinable()) {
                hand_over(it->first, it->second, page, at);
            } else {
                m_scanned.emplace_back(it->first, it->second);
                m_scan.scan(it->first, it->second, page, at);
            }
        }
    }
    // A free page: scanned whole, as the pass adds it once it is done.
    void take_free_page(uint64 at, const kq::byte_reader& page) {
        region_map whole{{at, m_page_size}};
        take_page(whole, at, page);
    }
    void stop(uint64 at) { m_through = std::min(m_through, at); }
    // Whether the regions at `at` are still scanned here.
    [[nodiscard]] bool holds(uint64 at) const { return at < m_through && !m_full; }
    // Waits for the regions handed over to be scanned; the results below are read after it.
    void finish() {
        if (!m_thread.joinable()) {
            return;
        }
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_batch.pieces.empty()) {
                m_queue.push_back(std::move(m_batch));
            }
            m_done = true;
        }
        m_changed.notify_all();
        m_thread.join();
        stop(m_scanned_through);
    }

    // Whether the slack before `through` is what was scanned, region for region.
    [[nodiscard]] bool stands(const region_map& slack) const {
        auto it = slack.begin();
        for (const auto& region : m_scanned) {
            if (it == slack.end() || it->first != region.first || it->second != region.second) {
                return false;
            }
            ++it;
        }
        return it == slack.end() || it->first >= m_through;
    }
    [[nodiscard]] uint64 through() const { return m_through; }
    [[nodiscard]] uint64 scanned_bytes() const {
        uint64 total = 0;
        for (const auto& [offset, length] : m_scanned) {
            total += length;
        }
        return total;
    }
    std::vector<carved_record>& hits() { return m_held.hits(); }

private:
    // The held hits of a large file's slack take a few bytes per byte of slack: beyond this
    // the rest is read again instead of held.
    static constexpr uint64 held_hits_limit = uint64{64} << 20;
    // Region bytes handed over at a time, and the most batches waiting: the copies in flight
    // stay within a few MiB.
    static constexpr std::size_t batch_bytes = std::size_t{1} << 20;
    static constexpr std::size_t most_waiting = 8;

    // Whether the region at `offset` lies in a page the companion replaces: such slack is
    // dropped, its page scanned whole instead.
    [[nodiscard]] bool replaced(uint64 offset) const {
        auto it = m_replaced.upper_bound(offset);
        return it != m_replaced.begin() && offset - std::prev(it)->first < m_page_size;
    }

    // Copies the bytes the page holds of the region at `offset` into the batch being filled,
    // and hands the batch over once it is large enough.
    void hand_over(uint64 offset, uint64 length, const kq::byte_reader& page, uint64 at) {
        const uint64 in_page = offset - at;
        // A piece of the page goes with the head of the cell after it (held_region_scan::scan).
        const uint64 wanted =
            length + (length < m_page_size ? held_region_scan::piece_head_reach : 0);
        const std::size_t held =
            in_page < page.size()
                ? static_cast<std::size_t>(std::min<uint64>(wanted, page.size() - in_page))
                : 0;
        kq::byte_reader bytes;
        (void)page.sub(static_cast<std::size_t>(std::min<uint64>(in_page, page.size())), held,
                       bytes);  // inside the page by the clip above
        m_batch.pieces.push_back({offset, length, m_batch.bytes.size(), bytes.size()});
        m_batch.bytes.insert(m_batch.bytes.end(), bytes.data(), bytes.data() + bytes.size());
        if (m_batch.bytes.size() < batch_bytes) {
            return;
        }
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_queue.size() < most_waiting; });
        m_queue.push_back(std::move(m_batch));
        m_batch = slack_batch();
        lock.unlock();
        m_changed.notify_all();
    }

    // The scanning thread: takes the batches in the order they were handed over.
    void run() {
        for (;;) {
            slack_batch batch;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_changed.wait(lock, [this] { return !m_queue.empty() || m_done; });
                if (m_queue.empty()) {
                    return;
                }
                batch = std::move(m_queue.front());
                m_queue.pop_front();
            }
            m_changed.notify_all();
            if (!m_full) {
                scan_batch(batch);
            }
        }
    }

    // Scans the batch's regions until the held hits grow too large (or no memory is left
    // for them): that region and all after it are then left to the scan.
    void scan_batch(const slack_batch& batch) {
        const kq::byte_reader bytes(batch.bytes);
        for (const slack_batch::piece& piece : batch.pieces) {
            if (m_held.bytes() > held_hits_limit) {
                m_scanned_through = piece.offset;
                m_full = true;
                return;
            }
            const std::size_t hits_before = m_held.hits().size();
            try {
                kq::byte_reader held;
                (void)bytes.sub(piece.from, piece.bytes, held);  // copied so above
                m_scan.scan(piece.offset, piece.length, held, piece.offset);
                m_scanned.emplace_back(piece.offset, piece.length);
            } catch (const std::bad_alloc&) {
                m_held.hits().resize(hits_before);  // the region's own hits go with it
                m_scanned_through = piece.offset;
                m_full = true;
                return;
            }
        }
    }

    held_hits m_held;
    held_region_scan m_scan;
    uint32 m_page_size;
    const region_map& m_replaced;
    std::vector<std::pair<uint64, uint64>> m_scanned;
    uint64 m_through = std::numeric_limits<uint64>::max();
    // Of the scanning thread: the first region it left, once it stopped.
    uint64 m_scanned_through = std::numeric_limits<uint64>::max();
    std::atomic<bool> m_full = false;
    slack_batch m_batch;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<slack_batch> m_queue;
    bool m_done = false;
    std::jthread m_thread;  // last: joined before the members it uses go
};

// Takes the slack and census of every page from page 2 up to `end` that is not free; a
// prescan, when given, scans each page's slack (and each free page) while it is held.
void census_pages(region_map& slack, page_census& census, read_window& pages, uint32 page_size,
                  uint64 end, slack_prescan* prescan) {
    for (uint64 at = page_size; at < end; at += page_size) {
        const bool free = census.free_pages.count(at) != 0;
        if (free && (prescan == nullptr || !prescan->holds(at))) {
            continue;
        }
        kq::byte_reader view;
        if (!pages.view(at, page_size, end, view)) {
            if (prescan != nullptr) {
                prescan->stop(at);
            }
            if (free) {
                continue;  // the scan reads it again; the pages after it still have slack
            }
            break;
        }
        if (free) {
            prescan->take_free_page(at, view);
            continue;
        }
        (void)find_cut_page_slack(slack, view, page_size, at, true);  // growth seen below
        uint8 type = 0;
        if (view.u8_at(sqlite_format::btree_page::type, type)) {
            census.types.set(at / page_size + 1, type);
            if (type == sqlite_format::btree_page::leaf_table) {
                census.table_leaves.insert(at);
            }
        }
        if (prescan != nullptr) {
            prescan->take_page(slack, at, view);
        }
    }
}

// Adds the slack of every page of the database from page 2 on that is not free, then each
// free page whole, and takes the census of the pages on the way. Pages past the database's
// end are none of its own: no b-tree holds them, whatever they look like. False when the
// header is no database's or no page buffer can be had.
// end: where the live database ends in the file (live_database_end); live_free: the pages
// (by offset) the live database's freelist holds, read through its log, when it has one.
bool find_slack_and_free_pages(region_map& slack, page_census& census, uni::fileio& db,
                               const sqlite_db_header& header, slack_prescan* prescan, uint64 end,
                               const std::set<uint64>& live_free) {
    const uint32 page_size = header.page_size();
    if (!db.is_open() ||
        !is_sqlite_header(kq::byte_reader(header.bytes.data(), header.bytes.size())) ||
        page_size == 0) {
        return false;
    }
    byte_array page;
    try {
        page.resize(page_size);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // A page cut by the end of the file counts: a free page's first part is still free.
    std::set<uint64>& free_pages = census.free_pages;
    // The file's own freelist is followed through the whole file: a trunk past the live end
    // (a log of another database gives a shorter one) still lists free pages below it.
    collect_free_pages(free_pages, db, page, header.freelist_trunk(),
                       pages_in_file(db.size(), page_size));
    free_pages.erase(free_pages.lower_bound(end), free_pages.end());
    // A page the log's transactions freed is free in the live database, whatever the main
    // file's tree still says of it.
    free_pages.insert(live_free.begin(), live_free.lower_bound(end));
    // A freelist naming page 1 puts a region before all the pages the pass holds.
    if (prescan != nullptr && free_pages.count(0) != 0) {
        prescan->stop(0);
    }
    // Page 1 starts with the file header and holds the schema: it is not carved here. The
    // last page of a file cut short is read as far as it goes: its freeblocks and gap still
    // hold rows up to the cut.
    read_window pages(db);
    census_pages(slack, census, pages, page_size, end, prescan);
    for (const uint64 at : free_pages) {
        (void)slack.emplace(at, page_size);  // a region already there under it stays
    }
    return true;
}

}  // namespace

bool find_db_slack(region_map& slack, uni::fileio& db, const sqlite_db_header& header) {
    page_census census;
    return find_slack_and_free_pages(slack, census, db, header, nullptr,
                                     database_end(header, db.size()), {}) &&
           !slack.empty();
}

namespace {

// The main file from `end` on, in runs of whole pages, less the pages in overwritten.
bool find_tail_from(region_map& tail, uni::fileio& db, uint32 page_size, uint64 end,
                    const region_map& overwritten) {
    tail.clear();
    if (!db.is_open() || page_size == 0) {
        return false;
    }
    // One region per run of pages: a page the companion replaces is scanned as such instead.
    const uint64 file_size = db.size();
    uint64 run = file_size;  // the start of the run being gathered; file_size while none
    for (uint64 at = end; at < file_size; at += page_size) {
        if (overwritten.count(at) != 0) {
            if (run < at) {
                (void)tail.emplace(run, at - run);
            }
            run = file_size;
            continue;
        }
        run = std::min(run, at);
    }
    if (run < file_size) {
        (void)tail.emplace(run, file_size - run);
    }
    return !tail.empty();
}

}  // namespace

bool find_db_tail(region_map& tail, uni::fileio& db, const sqlite_db_header& header,
                  const region_map& overwritten) {
    return find_tail_from(tail, db, header.page_size(),
                          database_end(header, db.is_open() ? db.size() : 0), overwritten);
}

namespace {

// The companion of a database, with what its reader found.
struct companion {
    uni::fileio wal;
    bool wal_in_use = false;
    // The log applies at least one frame: it, not a hot journal beside it, gives the live
    // database (the library rolls the journal back before it opens the log, and a log that
    // applies nothing leaves the rolled-back database as it is).
    bool log_live = false;
    region_map overwritten;
    wal_frame_map winning;
    region_map superseded;
    region_map uncommitted;  // frames after the last commit the log's chain reaches
    region_map wal_slack;
    uint32 wal_page_size = 0;  // the log's frames' own (read_log_layout)
    uni::fileio journal;
    bool journal_in_use = false;
    std::map<uint64, uint64> journal_pages;
    // The data offset of every record the journal holds, a page saved twice included, and
    // the bytes past its records that no record read covers.
    std::vector<uint64> journal_images;
    region_map journal_unread;
    uint32 journal_page_size = 0;  // the journal's own, from its header
    // What a rollback of a hot journal plays, and the leaves the rolled-back database's
    // trees reach (by page number).
    journal_rollback rollback;
    std::set<uint64> rollback_leaves;
    // The main-file pages the companion replaces: those a current frame holds, or those
    // the journal restores when it is rolled back.
    region_map replaced;
    uint32 replaced_source = record_source::main_page_overwritten;
    // Beside a log that gives the live database, the main-file pages a hot journal's rollback
    // writes back (or cuts off) that no current frame holds: the library rolls the journal
    // back before it reads the log, so their rows as the file holds them are the interrupted
    // transaction's, not live ones.
    region_map journal_replaced;
    // The live database's size in pages as the companion gives it: the log's last valid
    // commit, or the size a hot journal's rollback leaves; 0 when it gives none.
    uint32 live_pages = 0;
    // The main file's page 1 fits its header's page size (page_1_fits), as the journal's
    // rollback is read.
    bool main_fits = true;
    // The pages (by offset) of the live database's freelist read through the log: its page 1
    // and trunks are the log's current frames of them, else the main file's.
    std::set<uint64> live_free;
};

// The main-file pages a hot journal restores when it is rolled back (as far as the file
// holds them), and every page past the database the rollback leaves. The rollback leaves the
// size the journal saved, or the restored page 1's count when that is smaller: a file grown
// in chunks (the platform grows it 1 MiB at a time) is larger than its database, and the
// library ends the database at the count. Past that end, only the interrupted transaction
// wrote: SQLite appends a transaction's new pages there (without saving an image of them,
// even where the file already held them), whether or not it reached page 1 to count them,
// and what a rollback-mode file held there before is the zeros of its growth.
// Those pages go into replaced, what the rollback plays into rollback; false when the journal
// is no hot one the library plays back.
bool restored_pages_of(region_map& replaced, journal_rollback& rollback, uni::fileio& journal,
                       const sqlite_db_header& main_header, uint32 page_size, uint64 file_size,
                       uint32 journal_page_size, bool main_fits) {
    if (!read_journal_rollback(rollback, journal, file_size, main_header, journal_page_size,
                               main_fits)) {
        return false;
    }
    // Every page of the file (of page_size) a part of [from, to) lies in.
    const auto replace_range = [&replaced, page_size, file_size](uint64 from, uint64 to) {
        for (uint64 at = from / page_size * page_size; at < to && at < file_size; at += page_size) {
            (void)replaced.emplace(at, std::min<uint64>(page_size, file_size - at));
        }
    };
    if (rollback.page_size != page_size) {
        // A VACUUM that changed the page size wrote the whole file anew at its new size; the
        // rolled-back database, at the old one, lies in the journal's images (or, for a
        // journal of another database, in the file's bytes read at its size): no page of the
        // file holds a live row as it stands.
        replace_range(0, file_size);
        return true;
    }
    if (rollback.journal_page_size != page_size && !rollback.restored.empty()) {
        // Images of another page size written over the file's pages (split_images): the
        // journal is of no database of this file's layout, so nothing proves a page of the
        // file the live database's as it stands. Every page takes the transaction's label,
        // as where the rollback reads at the journal's size; a row the rolled-back database's
        // trees reach is still live where the library reads it (the caller's walk says so).
        replace_range(0, file_size);
        return true;
    }
    // Each image replaces the file's page it is written over (a journal of another database's
    // larger pages is taken in parts of the file's page size: split_images).
    const uint64 image = rollback.page_size;
    for (const auto& [page_number, data_offset] : rollback.restored) {
        replace_range((page_number - 1) * image, page_number * image);
    }
    // A page whose record the journal's cut end holds was written by the transaction too.
    if (const uint64 cut = rollback.cut_page; cut != 0) {
        replace_range((cut - 1) * image, cut * image);
    }
    // Past the database the rollback leaves, every page is the transaction's (a stated size
    // of 0 empties the file).
    replace_range(rollback.end_offset(), file_size);
    return true;
}

// The pages the companion replaces, and its live size, as a hot journal's rollback gives them.
void find_restored_pages(companion& c, const sqlite_db_header& main_header, uint32 page_size,
                         uint64 file_size, uint32 journal_page_size) {
    if (restored_pages_of(c.replaced, c.rollback, c.journal, main_header, page_size, file_size,
                          journal_page_size, c.main_fits)) {
        c.replaced_source = record_source::main_page_restored_from_journal;
        c.live_pages = c.rollback.live_pages;
    }
}

// The log and the journal beside a database. A log that applies a frame gives the live
// database; the journal's images are then only carved. Beside a log that applies none (an
// empty one, one holding only its header, one whose header SQLite refuses), a hot journal is
// rolled back as without it, and the log's frames are carved all the same. page_size is the
// database's: a journal whose header a commit zeroed is read at it. log_unreadable: as
// companion_reading's.
void open_log_or_journal(companion& c, const std::string& db_path, uint32 page_size,
                         bool log_unreadable) {
    // An empty log is none to the library.
    if (library_sees_file(db_path + "-wal") && c.wal.open(db_path + "-wal", false, false, false)) {
        // The frames are read at the size they hold, which a damaged log header may not give.
        wal_header header;
        wal_stride layout;
        c.wal_in_use = read_log_layout(header, layout, c.wal, page_size) &&
                       read_wal_frames(c.overwritten, c.winning, c.superseded, c.wal_slack, c.wal,
                                       page_size, &c.live_pages, &c.uncommitted);
        c.wal_page_size = layout.page_size;
        c.log_live = c.wal_in_use && !c.winning.empty() && !log_unreadable;
        if (!c.wal_in_use) {
            (void)c.wal.close();  // opened for reading: nothing to lose
        }
    }
    if (c.journal.open(db_path + "-journal", false, false, false)) {
        c.journal_page_size = page_size;  // replaced by the header's, when it gives one
        c.journal_in_use =
            read_journal_pages(c.journal_pages, c.journal_page_size, c.journal, &c.journal_images,
                               &c.journal_unread);
        // A journal with no whole record to scan may still be rolled back (the playback cuts
        // the file to the size its header states): it stays open for find_restored_pages.
    }
}

// A frame of a page past the size the log's last commit gives (a later commit shrank the
// database, as a vacuum does) is no page of the live database: the frame is superseded, and
// the main file's page there is past the live end, not one the log replaces.
void drop_pages_past_commit(companion& c, uint32 page_size) {
    namespace wf = sqlite_format::wal_frame;
    c.replaced.erase(c.replaced.lower_bound(uint64{c.live_pages} * page_size), c.replaced.end());
    for (auto it = c.winning.upper_bound(c.live_pages); it != c.winning.end();
         it = c.winning.erase(it)) {
        const uint64 data = it->second + wf::header_size;
        c.wal_slack.erase(c.wal_slack.lower_bound(data),
                          c.wal_slack.lower_bound(data + c.wal_page_size));
        (void)c.superseded.emplace(data, c.wal_page_size);
    }
}

// Page `at` (an offset in the main file) of the live database: the log's current frame of
// it, else the main file's page.
bool read_live_page(companion& c, uni::fileio& db, byte_array& page, uint64 at) {
    namespace wf = sqlite_format::wal_frame;
    const auto frame = c.winning.find(at / page.size() + 1);
    if (frame == c.winning.end()) {
        return read_whole_page(db, page, at);
    }
    uint32 got = static_cast<uint32>(page.size());
    return c.wal_page_size == page.size() &&
           c.wal.read_at(page.data(), &got, frame->second + wf::header_size) && got == page.size();
}

// The live database's header: page 1 as the log's current frame holds it, else the main
// file's; page is left a page_size buffer for further reads. False when it cannot be read, or
// when a hot journal's rollback, not the file, gives the live database.
bool read_live_header(sqlite_db_header& live_header, byte_array& page, companion& c,
                      uni::fileio& db, uint32 page_size) {
    // Without a log or a rollback the live database is the main file as it stands: a leaf a
    // tree reaches on its freelist (one a transaction took back without its trunk reaching the
    // file) is none of its rows either.
    const bool rolled_back = c.replaced_source == record_source::main_page_restored_from_journal;
    if (rolled_back || !db.is_open() || page_size == 0) {
        return false;
    }
    try {
        page.resize(page_size);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!read_live_page(c, db, page, 0) || page.size() < live_header.bytes.size()) {
        return false;
    }
    std::copy_n(page.begin(), live_header.bytes.size(), live_header.bytes.begin());
    return true;
}

// The live database's freelist, read through the log (its transactions may have freed
// pages whose main-file version still reads as a table leaf). Kept in c.live_free.
void find_live_free_pages(companion& c, uni::fileio& db, uint32 page_size, uint64 live_end) {
    byte_array page;
    sqlite_db_header live_header;
    if (!read_live_header(live_header, page, c, db, page_size)) {
        return;
    }
    collect_free_pages_by(
        c.live_free,
        [&c, &db](byte_array& out, uint64 at) { return read_live_page(c, db, out, at); }, page,
        live_header.freelist_trunk(), pages_in_file(live_end, page_size));
}

// The live database's size is the page count of its page 1 as the log gives it, while that
// page's change counter is current (1.3.7), as SQLite's b-tree takes it: a commit frame's
// size is the pager's, which counts a file grown in 1 MiB steps whole and the pages of an
// insert that a statement rolled back. Frames of pages past it are none of the live database.
void count_live_pages(companion& c, uni::fileio& db, uint32 page_size) {
    byte_array page;
    sqlite_db_header live_header;
    if (c.live_pages == 0 || !read_live_header(live_header, page, c, db, page_size)) {
        return;
    }
    const uint32 counted = live_header.page_count();
    if (counted != 0 && counted < c.live_pages) {
        c.live_pages = counted;
        drop_pages_past_commit(c, page_size);
    }
}

// The pages a hot journal beside a log that gives the live database writes back or cuts off
// (find_restored_pages), less those a current frame holds: c.journal_replaced.
void find_restored_pages_beside_log(companion& c, const sqlite_db_header& header, uint32 page_size,
                                    uint64 file_size) {
    region_map restored;
    journal_rollback rollback;
    if (!restored_pages_of(restored, rollback, c.journal, header, page_size, file_size, 0,
                           c.main_fits) ||
        rollback.page_size != page_size || rollback.journal_page_size != page_size) {
        return;  // not hot, or a rollback at another page size: no page of this size
    }
    for (const auto& [at, length] : restored) {
        if (c.replaced.count(at) == 0) {
            c.journal_replaced.emplace(at, length);
        }
    }
}

void open_companion(companion& c, const std::string& db_path, const sqlite_db_header& header,
                    uint32 page_size, uint64 file_size, const companion_reading& reading) {
    open_log_or_journal(c, db_path, page_size, reading.log_unreadable || reading.log_as_none);
    if (c.log_live) {
        c.replaced = std::move(c.overwritten);
        if (c.live_pages != 0) {
            drop_pages_past_commit(c, page_size);
        }
        if (c.journal.is_open() && file_size != 0) {
            find_restored_pages_beside_log(c, header, page_size, file_size);
        }
    } else if (c.journal.is_open() && (c.winning.empty() || reading.log_as_none)) {
        // A log that applies frames, read or not, is the one the library opens after the
        // rollback: the journal decides only beside a log that applies none, or one whose
        // frames give no database velk reads, which is taken as none.
        find_restored_pages(c, header, page_size, file_size, reading.journal_page_size);
    }
}

// Where the live database ends in the main file: at the size the log's last valid commit
// gives (the main file's header is the last checkpoint's), else where the header ends it.
// A hot journal's cut leaves the header's end: the pages it cuts off are the journal's.
uint64 live_database_end(const companion& c, const sqlite_db_header& header, uint64 file_size) {
    if (c.log_live && c.live_pages != 0) {
        return std::min(uint64{c.live_pages} * header.page_size(), file_size);
    }
    return database_end(header, file_size);
}

std::vector<uint64> read_schema_roots(uni::fileio& db, uint32 page_size,
                                      const std::string& db_path,
                                      bool* table_root_lost = nullptr);
bool is_table_leaf_at(uni::fileio& file, uint64 at);

// The trees of the schema and of every table the file's schema names, as a walk from their roots
// through file finds them (db_path: where a log's image is looked for when page 1 does not
// parse; empty, none is).
void map_schema_trees(tree_pages& trees, uni::fileio& file, uint32 page_size,
                      const std::string& db_path, const known_page_types* known = nullptr) {
    map_tree_pages(trees, file, 1, page_size, known);
    for (const uint64 root : read_schema_roots(file, page_size, db_path, &trees.broken)) {
        map_tree_pages(trees, file, root, page_size, known);
    }
}

// Whether page holds a table leaf as SQLite writes one on a page it takes off the freelist:
// it reads such a page as zeros (its content is not needed) and writes the header, the cell
// pointers and the cells, so nothing but zeros lies between them, and no freeblock or
// fragment is there yet. A leaf freed earlier keeps what it held when it was freed: cells
// deleted before (freeblocks), the stale bytes a page rebuilt with fewer cells leaves
// between its pointers and its cells, or, emptied, its old cells past a content start of the
// page's end.
bool reads_as_fresh_leaf(const kq::byte_reader& page, uint32 page_size) {
    namespace bt = sqlite_format::btree_page;
    uint8 type = 0;
    uint16 freeblock = 0;
    uint16 count = 0;
    uint16 content = 0;
    uint8 fragments = 0;
    if (!page.u8_at(bt::type, type) || type != bt::leaf_table ||
        !page.be16_at(bt::first_freeblock, freeblock) || freeblock != 0 ||
        !page.be16_at(bt::cell_count, count) || count == 0 ||
        !page.be16_at(bt::content_start, content) ||
        !page.u8_at(bt::fragmented_bytes, fragments) || fragments != 0) {
        return false;
    }
    const std::size_t start = content == 0 ? std::size_t{page_size} : content;
    const std::size_t pointers_end = bt::leaf_header_size + bt::cell_pointer_size * count;
    if (start < pointers_end || start > page.size()) {
        return false;
    }
    for (std::size_t at = pointers_end; at < start; ++at) {
        uint8 b = 0;
        (void)page.u8_at(at, b);  // below start, inside the page
        if (b != 0) {
            return false;
        }
    }
    return true;
}

// The free leaves the interrupted transaction took off a freelist trunk whose image the
// journal saved (it changed that trunk) and wrote cells into, while neither that trunk nor
// the new leaf's parent had reached the file: the file's trunk still lists the page, and no
// tree reaches it. Among such a trunk's leaves (listed, by offset), one is told by its fresh
// content (reads_as_fresh_leaf); the others hold what they held when they were freed.
void add_fresh_free_leaves(companion& c, uni::fileio& db, uint32 page_size,
                           const std::set<uint64>& listed) {
    const uint64 file_size = db.size();
    byte_array page;
    for (const uint64 at : listed) {
        if (at < file_size && read_page_prefix(db, at, page_size, page) &&
            reads_as_fresh_leaf(kq::byte_reader(page), page_size)) {
            (void)c.replaced.emplace(at, std::min<uint64>(page_size, file_size - at));
        }
    }
}

// The rolled-back database's freelist (into c.live_free), and the free pages of it that the
// interrupted transaction reused (into c.replaced). A page the transaction took from it, but
// whose new parent had not reached the file, is free in the database the library reads,
// whatever it holds now, and no orphan of its trees. view: the rolled-back database.
void find_reused_free_pages(companion& c, uni::fileio& db, uni::fileio& view, uint32 page_size) {
    byte_array page;
    sqlite_db_header header;
    if (read_page_prefix(view, 0, page_size, page) && page.size() == page_size) {
        std::copy_n(page.begin(), header.bytes.size(), header.bytes.begin());
        const uint64 pages_held = pages_in_file(view.size(), page_size);
        std::set<uint64> journaled_lists;  // the leaves of the trunks the journal saved
        const auto read_trunk = [&](byte_array& out, uint64 at) {
            if (!read_whole_page(view, out, at)) {
                return false;
            }
            if (c.rollback.restored.count(at / page_size + 1) != 0) {
                add_trunk_leaves(journaled_lists, kq::byte_reader(out), pages_held);
            }
            return true;
        };
        collect_free_pages_by(c.live_free, read_trunk, page, header.freelist_trunk(), pages_held);
        add_fresh_free_leaves(c, db, page_size, journaled_lists);
    }
    // A page free in the rolled-back database that the file's own freelist no longer names,
    // and that now reads as a table leaf, is one the transaction took off the freelist and
    // wrote cells into before its parent's new link reached the file.
    const uint64 file_size = db.size();
    std::set<uint64> main_free;
    if (read_page_prefix(db, 0, page_size, page) && page.size() == page_size) {
        std::copy_n(page.begin(), header.bytes.size(), header.bytes.begin());
        collect_free_pages(main_free, db, page, header.freelist_trunk(),
                           pages_in_file(file_size, page_size));
    }
    for (const uint64 at : c.live_free) {
        if (at < file_size && main_free.count(at) == 0 && is_table_leaf_at(db, at)) {
            (void)c.replaced.emplace(at, std::min<uint64>(page_size, file_size - at));
        }
    }
}

// The table leaves the interrupted transaction of a hot journal wrote besides the pages the
// journal restores or cuts off (replaced already): free pages it reused. SQLite saves no image
// of a free page it takes, so the rollback leaves such a page free, holding the transaction's
// cells. One is a leaf the main file's own trees reach and the rolled-back database's do not,
// or, where its parent's new link had not reached the file yet, a page free in the rolled-back
// database that the file's own freelist no longer names. Each is replaced as the restored
// ones are. The rolled-back trees' leaves are kept for the carve of the journal, and the
// rolled-back database's free pages in c.live_free.
void find_interrupted_leaves(companion& c, uni::fileio& db, const std::string& db_path,
                             uint32 page_size) {
    uni::fileio view;
    if (!open_rollback_view(view, db_path, c.rollback)) {
        return;
    }
    if (c.rollback.page_size != page_size) {
        // The file holds no page of the rolled-back database (find_restored_pages): only the
        // rolled-back trees' leaves are wanted, at the journal's page size.
        tree_pages rolled_back;
        map_schema_trees(rolled_back, view, c.rollback.page_size, std::string());
        c.rollback_leaves = std::move(rolled_back.leaves);
        return;
    }
    tree_pages main;
    map_schema_trees(main, db, page_size, std::string());
    // The view differs from the file only where the journal's images lie over it: the kinds
    // the walk of the file found stand for every other page, so the rolled-back trees read
    // those images and the interior pages alone, not every leaf again.
    namespace bt = sqlite_format::btree_page;
    known_page_types known;
    for (const uint64 number : main.leaves) {
        known.set(number, main.index.count(number) != 0 ? bt::leaf_index : bt::leaf_table);
    }
    for (const uint64 number : main.interior) {
        known.set(number, main.index.count(number) != 0 ? bt::interior_index : bt::interior_table);
    }
    for (const uint64 number : main.damaged) {
        known.set(number, 0);
    }
    tree_pages rolled_back;
    map_schema_trees(rolled_back, view, page_size, std::string(), &known);
    const uint64 file_size = db.size();
    for (const uint64 number : main.leaves) {
        const uint64 at = (number - 1) * page_size;
        if (rolled_back.leaves.count(number) == 0 && at < file_size) {
            (void)c.replaced.emplace(at, std::min<uint64>(page_size, file_size - at));
        }
    }
    c.rollback_leaves = std::move(rolled_back.leaves);
    find_reused_free_pages(c, db, view, page_size);
}

// Beside a log that gives the live database, the table leaves a hot journal's interrupted
// transaction wrote besides the pages the journal restores, as find_interrupted_leaves finds
// them without the log: the library rolls the journal back before it reads the log, so the
// rows the file holds there are the transaction's still, unless a current frame holds the
// page (the log's, c.replaced) or a tree of the live database (the log read over the
// rollback) reaches it, whose rows the library reads from the file. Into c.journal_replaced.
void find_interrupted_leaves_beside_log(companion& c, uni::fileio& db, const std::string& db_path,
                                        const sqlite_db_header& header) {
    const uint32 page_size = header.page_size();
    companion alone;  // the journal as the library plays it before it opens the log
    region_map restored;
    if (!restored_pages_of(restored, alone.rollback, c.journal, header, page_size, db.size(), 0,
                           c.main_fits) ||
        alone.rollback.page_size != page_size || alone.rollback.journal_page_size != page_size ||
        alone.rollback.restored.empty()) {
        return;
    }
    find_interrupted_leaves(alone, db, db_path, page_size);
    std::vector<uint64> written;
    for (const auto& [at, length] : alone.replaced) {
        if (restored.count(at) == 0 && c.replaced.count(at) == 0 &&
            c.journal_replaced.count(at) == 0) {
            written.push_back(at);
        }
    }
    if (written.empty()) {
        return;
    }
    tree_pages live;
    uni::fileio view;
    journal_rollback played;
    if (open_log_over_rollback_view(view, db_path, c.winning, played)) {
        map_schema_trees(live, view, page_size, std::string());
    }
    for (const uint64 at : written) {
        if (live.leaves.count(at / page_size + 1) == 0) {
            (void)c.journal_replaced.emplace(at, alone.replaced.at(at));
        }
    }
}

// The encoding the log's own page 1 names: its current frame of page 1 first, then its
// other frames of it, the latest first. Nothing where the log holds no page 1 that names one.
std::optional<text_encoding> log_encoding(companion& c) {
    const auto current = c.winning.find(1);
    return log_page_one_encoding(c.wal, current != c.winning.end() ? current->second : 0,
                                 c.wal_page_size);
}

// The encoding the journal's own saved page 1 names: the image a rollback writes back (the
// first record of page 1) first, then any later one.
std::optional<text_encoding> journal_encoding(companion& c) {
    return page_one_images_encoding(c.journal,
                                    journal_images_of_page(c.journal, c.journal_images, 1));
}

// The encoding the carve reads the main file's texts in: the header's, or where its word
// names none, the live view's (the log's page 1, else what the schema's rows prove, else the
// page 1 a log the library applies none of names), as the live rows are read. A companion's
// own regions take the encoding their own page 1 names (scan_companion).
text_encoding carve_encoding(uni::fileio& db, const sqlite_db_header& header,
                             const std::string& db_path, companion& c) {
    if (names_text_encoding(header.encoding_word())) {
        return header.encoding();
    }
    uni::fileio live;
    uni::fileio& view = c.log_live && open_live_image(live, db_path, &c.winning) ? live : db;
    const std::optional<text_encoding> log_named =
        c.wal_in_use && !c.log_live ? log_encoding(c) : std::nullopt;
    return decide_text_encoding(view, header.page_size(), header.encoding_word(), log_named)
        .encoding;
}

// The companion of the database at db_path, with the live database's freelist when db holds
// it open (else its pages are taken at page_size).
void open_companion_of(companion& c, const std::string& db_path, uni::fileio& db,
                       const sqlite_db_header& header, uint32 page_size,
                       const companion_reading& reading) {
    if (!db.is_open()) {
        open_companion(c, db_path, sqlite_db_header{}, page_size, 0, reading);
        return;
    }
    const uint64 file_size = db.size();
    c.main_fits = page_1_fits(db, header.page_size());
    open_companion(c, db_path, header, header.page_size(), file_size, reading);
    if (c.journal_in_use && !c.rollback.restored.empty()) {
        find_interrupted_leaves(c, db, db_path, header.page_size());
    }
    if (c.log_live && c.journal.is_open() && file_size != 0) {
        find_interrupted_leaves_beside_log(c, db, db_path, header);
    }
    count_live_pages(c, db, header.page_size());
    // The log may hold pages past the main file's end: its freelist may name them.
    const uint64 log_end = uint64{c.live_pages} * header.page_size();
    find_live_free_pages(c, db, header.page_size(), std::max(log_end, file_size));
    // A current frame of a free page (a trunk the log rewrote) holds no live row: the whole
    // page is its slack. A log taken as none frees nothing: the free pages are the
    // rolled-back database's, not its own.
    if (reading.log_as_none) {
        return;
    }
    namespace wf = sqlite_format::wal_frame;
    for (const auto& [number, frame] : c.winning) {
        if (c.live_free.count((number - 1) * header.page_size()) != 0) {
            const uint64 data = frame + wf::header_size;
            c.wal_slack.erase(c.wal_slack.lower_bound(data),
                              c.wal_slack.lower_bound(data + c.wal_page_size));
            (void)c.wal_slack.emplace(data, c.wal_page_size);
        }
    }
}

// Slack inside a page the log replaces is scanned with that whole page instead.
void drop_overwritten_slack(region_map& slack, const region_map& overwritten, uint32 page_size) {
    for (const auto& [page_offset, length] : overwritten) {
        slack.erase(slack.lower_bound(page_offset), slack.lower_bound(page_offset + page_size));
    }
}

// The roots the main file's schema names (read from the file, or from its "-wal" image when
// page 1 does not parse); empty when no schema row reads.
std::vector<uint64> read_schema_roots(uni::fileio& db, uint32 page_size,
                                      const std::string& db_path, bool* table_root_lost) {
    std::vector<std::string> names;
    std::vector<std::string> sql_texts;
    std::vector<uint64> roots;
    bool use_wal_image = false;  // the image, when needed, is a local file
    (void)read_schema(names, sql_texts, roots, db, page_size, db_path, use_wal_image);
    if (table_root_lost != nullptr) {
        // A view or a trigger has root 0; a table never does.
        for (std::size_t i = 0; i < roots.size() && i < sql_texts.size(); ++i) {
            std::string head = sql_texts[i].substr(0, std::string_view("create table").size());
            if (roots[i] == 0 && string_to_lower(head) == "create table") {
                *table_root_lost = true;
            }
        }
    }
    return roots;  // a schema that does not read leaves every leaf unreached
}

// Adds the whole page at `at` (as far as the file goes) as a region of its own; its slack
// is dropped, as the whole page covers it.
void add_whole_page(region_map& pages, region_map& slack, uint64 at, uint32 page_size,
                    uint64 file_size) {
    (void)pages.emplace(at, std::min<uint64>(page_size, file_size - at));
    slack.erase(slack.lower_bound(at), slack.lower_bound(at + page_size));
}

// The parts of an unreached table leaf at `at` that its slack does not cover: its header,
// cell pointers and cells. The slack (freeblocks and the gap) stays with the slack scan,
// so a row deleted from the page is still told from one that was live in it.
void add_leaf_cells(region_map& pages, const region_map& slack, uint64 at, uint64 length) {
    uint64 from = at;
    const uint64 end = at + length;
    for (auto it = slack.lower_bound(at); it != slack.end() && it->first < end; ++it) {
        if (it->first > from) {
            (void)pages.emplace(from, it->first - from);
        }
        from = std::max(from, std::min(end, it->first + it->second));
    }
    if (from < end) {
        (void)pages.emplace(from, end - from);
    }
}

// Every table leaf page present after page 1 (the last one as far as the file goes) that no
// walk from a root the schema names reaches, and is neither free nor replaced by the log:
// the rows of a table whose interior page is lost, or of a database whose schema is lost or
// cut (a partial copy whose schema pages are past its end), are reached this way or not at
// all. No tree of the file holds them: they are carved as free space, never as live rows.
void add_orphan_leaves(region_map& pages, const region_map& slack, uni::fileio& db,
                       uint32 page_size, const tree_pages& trees, const page_census& census,
                       const std::set<uint64>& overwritten, const std::set<uint64>& live_leaves) {
    for (const uint64 at : census.table_leaves) {
        const uint64 number = at / page_size + 1;
        if (trees.leaves.count(number) == 0 && live_leaves.count(number) == 0 &&
            overwritten.count(at) == 0) {
            add_leaf_cells(pages, slack, at, std::min<uint64>(page_size, db.size() - at));
        }
    }
}

// Whether a page read with the interior table type is one: its cells and its right child
// name pages of the file. A leaf read so takes its first cell pointers for the right child,
// a number far past any file of its size.
bool reads_as_interior(const byte_array& page, uint64 at, uint32 page_size, uint64 pages_held) {
    page_descriptor d;
    if (!walk_pages(d, page.data(), static_cast<uint32>(page.size()), at, at, page_size, nullptr,
                    false, false, text_encoding::utf8)) {  // the child pages alone are wanted
        return false;
    }
    return std::all_of(d.children.begin(), d.children.end(), [&](const auto& child) {
        return child.second.child_page != 0 && child.second.child_page <= pages_held;
    });
}

// Whether a page read with the table leaf type is one: every cell pointer its header counts
// lands past the pointer array and gives a cell.
bool reads_as_leaf(const byte_array& page, uint32 page_size) {
    namespace bt = sqlite_format::btree_page;
    const kq::byte_reader view(page);
    uint16 count = 0;
    cell_map cells;
    if (!view.be16_at(bt::cell_count, count) ||
        read_cell_pointers(cells, view, page_size, 0, false) != page_fault::none ||
        cells.size() != count) {
        return false;
    }
    const std::size_t pointers_end = bt::leaf_header_size + bt::cell_pointer_size * count;
    return cells.begin()->first >= pointers_end;
}

// The table page type a page whose type byte alone was lost most likely had, judged by the
// header, pointers and cells it still holds; 0 when it reads as neither kind (a page zeroed
// or overwritten whole). page comes back with that type in place.
uint8 restore_table_type(byte_array& page, uint64 at, uint32 page_size, uint64 pages_held) {
    namespace bt = sqlite_format::btree_page;
    for (const uint8 type : {bt::interior_table, bt::leaf_table}) {
        page[bt::type] = type;
        const bool fits = type == bt::interior_table
                              ? reads_as_interior(page, at, page_size, pages_held)
                              : reads_as_leaf(page, page_size);
        if (fits) {
            return type;
        }
    }
    return 0;
}

// The table leaves below an interior page read with the type it had lost (its children and
// theirs), that no walk of the trees reached: a link names each, so they are rows of the
// tree, carved as the walk would have read them, where no walk goes past the damaged page.
void add_leaves_below(region_map& pages, const region_map& slack, uni::fileio& db,
                      const byte_array& page, uint64 at, uint32 page_size, tree_pages& trees,
                      const page_census& census) {
    page_descriptor d;
    if (!walk_pages(d, page.data(), static_cast<uint32>(page.size()), at, at, page_size, nullptr,
                    false, false, text_encoding::utf8)) {
        return;
    }
    tree_pages below;
    for (const auto& child : d.children) {
        if (!trees.met(child.second.child_page)) {
            map_tree_pages(below, db, child.second.child_page, page_size, &census.types);
        }
    }
    for (const uint64 number : below.leaves) {
        const uint64 leaf = (number - 1) * page_size;
        if (!trees.met(number) && census.table_leaves.count(leaf) != 0) {
            add_leaf_cells(pages, slack, leaf, std::min<uint64>(page_size, db.size() - leaf));
            trees.leaves.insert(number);
        }
    }
}

// A page a root or interior link names that is no b-tree page any more. Read with the type it
// most likely had, its slack goes to the slack scan and, on a leaf, its cells are carved as
// rows, so a deleted row in it is still told from a live one; read as an interior page, the
// table leaves below it are carved as rows too (add_leaves_below); a page that reads as
// neither is carved whole.
void add_damaged_page(region_map& pages, region_map& slack, uni::fileio& db, uint64 at,
                      uint32 page_size, tree_pages& trees, const page_census& census) {
    byte_array page;
    if (!read_page_prefix(db, at, page_size, page)) {
        return;
    }
    const uint8 type = restore_table_type(page, at, page_size, pages_in_file(db.size(), page_size));
    if (type == 0) {
        add_whole_page(pages, slack, at, page_size, db.size());
        return;
    }
    (void)find_cut_page_slack(slack, kq::byte_reader(page), page_size, at, true);  // may be none
    if (type == sqlite_format::btree_page::leaf_table) {
        add_leaf_cells(pages, slack, at, page.size());
    } else if (page.size() == page_size) {
        add_leaves_below(pages, slack, db, page, at, page_size, trees, census);
    }
}

// The parts of the main file whose rows no walk reads, for the carve: the cells of the table
// leaves no walk reaches, and the pages a root or interior link names that are no b-tree
// page any more. Page 1 holds the file header and the schema: it is never among them. The
// walks go through `view`, the pages whose rows were read: the main file as it stands, or
// the image with the log applied, through which a leaf of the main file is reached by the
// log's version of its root (db_path then empty: the image is the log's view already).
// live_leaves: the leaves (by number) the live rows were read from besides, the rolled-back
// database's beside a hot journal: a page its trees reach holds live rows, not orphans.
void find_unreached_pages(region_map& pages, region_map& orphans, region_map& slack,
                          tree_pages& trees, uni::fileio& db, uni::fileio& view, uint32 page_size,
                          const std::string& db_path, const page_census& census,
                          const std::set<uint64>& overwritten, const std::set<uint64>& live_leaves) {
    // The census was taken of the main file; view is that file or the log laid over it,
    // whose pages the walk reads again (the census answers only for pages no patch covers).
    map_schema_trees(trees, view, page_size, db_path, &census.types);
    const std::set<uint64> damaged = trees.damaged;  // the leaves below one join the trees
    for (const uint64 number : damaged) {
        const uint64 at = (number - 1) * page_size;
        if (number != 1 && census.free_pages.count(at) == 0 && overwritten.count(at) == 0) {
            add_damaged_page(pages, slack, db, at, page_size, trees, census);
        }
    }
    add_orphan_leaves(orphans, slack, db, page_size, trees, census, overwritten, live_leaves);
}

// Adds the file offset of every cell the table leaf at `at` of `file` names (page_offset:
// where the page's bytes start in the file; a WAL frame's page starts after its header).
void add_leaf_cell_offsets(std::set<uint64>& cells, uni::fileio& file, uint64 page_offset,
                           uint32 page_size) {
    byte_array page;
    cell_map pointers;
    uint8 type = 0;
    if (!read_page_prefix(file, page_offset, page_size, page)) {
        return;
    }
    const kq::byte_reader view(page);
    const std::size_t header = btree_header_offset(view);
    if (!view.u8_at(header + sqlite_format::btree_page::type, type) ||
        type != sqlite_format::btree_page::leaf_table) {
        return;
    }
    // A damaged pointer array gives the cells it still names.
    (void)read_cell_pointers(pointers, view, page_size, 0, false);
    for (const auto& [offset, cell] : pointers) {
        cells.insert(page_offset + offset);
    }
}

// The cells of the journal's images that the walk of the rolled-back database reads as live
// rows (-carve): the leaves of its trees whose image the rollback writes back.
void find_rolled_back_cells(std::set<uint64>& cells, companion& c) {
    for (const auto& [number, data_offset] : c.rollback.restored) {
        if (number <= c.rollback.live_pages && c.rollback_leaves.count(number) != 0) {
            add_leaf_cell_offsets(cells, c.journal, data_offset, c.rollback.page_size);
        }
    }
}

// One region set of one file. The sets are queued first, so the size of the whole carve is
// known before its first chunk and the progress figure never goes back.
struct scan_job {
    region_map regions;
    uni::fileio* file;
    uint32 source;
    bool wal_frames;
    uint32 chunk_size;
    // The hits of the regions before `regions`, scanned while an earlier pass held their
    // bytes, and the bytes those regions cover: given first, in the scan's order.
    std::vector<carved_record> held = {};
    uint64 held_work = 0;
    // The finder's context for these regions; null: the carve's.
    void* context = nullptr;
    // The encoding the regions' texts are read in; none: the carve's (the main file's).
    std::optional<text_encoding> encoding = std::nullopt;
    // The regions lie in a companion whose own page 1 names another encoding than the file's
    // shows: another database's, whose records are marked so (other_database_flag).
    bool other_database = false;
};

// Passes hits on, each marked as another database's record.
class other_database_sink : public carved_hit_sink {
public:
    explicit other_database_sink(carved_hit_sink& sink) : m_sink(sink) {}
    void take(carved_record& hit) override {
        hit.source_word |= record_source::other_database_flag;
        m_sink.take(hit);
    }

private:
    carved_hit_sink& m_sink;
};

struct carve_run {
    carved_hit_sink& sink;
    const table_definition& def;
    record_finder_fn finder;
    uint32 page_size;
    // The main file's; a companion's regions take the encoding its own page 1 names
    // (scan_job::encoding), which is the file's unless the companion is another database's.
    text_encoding encoding;
    uint32 min_columns;
    uint32 max_columns;
    bool structured;
    void* context;
    std::vector<scan_job>& jobs;

    // Regions of the main file, in its pages.
    void scan(region_map regions, uni::fileio& file, uint32 source, bool wal_frames) const {
        scan_at(std::move(regions), file, source, wal_frames, page_size);
    }
    void scan_at(region_map regions, uni::fileio& file, uint32 source, bool wal_frames,
                 uint32 chunk_size) const {
        jobs.push_back({std::move(regions), &file, source, wal_frames, chunk_size});
    }
    // The main file's slack: the hits the slack pass held, when the slack still stands as
    // that pass scanned it, then the regions it left.
    void scan_slack(region_map slack, uni::fileio& file, slack_prescan& prescan) const {
        scan_job job{{}, &file, record_source::main_db_slack, false, page_size};
        if (prescan.stands(slack)) {
            job.held = std::move(prescan.hits());
            job.held_work = prescan.scanned_bytes();
            slack.erase(slack.begin(), slack.lower_bound(prescan.through()));
        }
        job.regions = std::move(slack);
        jobs.push_back(std::move(job));
    }

    void run_jobs(bool progress) const {
        percent_progress meter(progress);
        // A meter that draws nothing needs no total: the region lists, hundreds of
        // thousands long on a large file, are then not walked for it.
        for (std::size_t i = 0; progress && i < jobs.size(); ++i) {
            meter.add_work(region_bytes(jobs[i].regions) + jobs[i].held_work);
        }
        for (scan_job& job : jobs) {
            other_database_sink marked(sink);
            carved_hit_sink& to = job.other_database ? marked : sink;
            for (carved_record& hit : job.held) {
                to.take(hit);
            }
            std::vector<carved_record>().swap(job.held);  // given: their memory goes back
            meter.advance(job.held_work);
            // A region set with nothing to scan adds nothing; the result is the hits themselves.
            (void)scan_regions(to, job.regions, *job.file, def, finder, job.source, job.chunk_size,
                               job.encoding.value_or(encoding), min_columns, max_columns,
                               job.wal_frames, structured, &meter,
                               job.context != nullptr ? job.context : context, false);
        }
        meter.finish();
    }
};

// Queues the companion's own regions, in pages of the size its header gives: chunks of
// another size would straddle its frame headers or records. Their texts are read in the
// encoding the companion's own page 1 names: another database's companion holds that
// database's records, and the file's own companion names the file's encoding (also where the
// file's word was damaged, or is still 0 beside a log the library does not apply). Where the
// companion holds no page 1 that names one, the carve's encoding (main) stands. Where the
// file's own schema rows prove the encoding its records are read in (file_proven) and the
// companion's page 1 names another, the companion is another database's, and its records are
// marked so; where they prove none, or the companion's, the file's word may be the damaged one
// and the companion its own.
void scan_companion(std::vector<scan_job>& jobs, companion& c, bool include_wal_valid_pages,
                    text_encoding main, bool file_proven, void* other_database_context) {
    const std::optional<text_encoding> from_log =
        c.wal_in_use ? log_encoding(c) : std::optional<text_encoding>();
    const std::optional<text_encoding> from_journal =
        c.journal_in_use ? journal_encoding(c) : std::optional<text_encoding>();
    const auto queue = [&](region_map regions, uni::fileio& file, uint32 source, uint32 chunk_size,
                           std::optional<text_encoding> encoding) {
        jobs.push_back({std::move(regions), &file, source, false, chunk_size});
        jobs.back().encoding = encoding;
        jobs.back().other_database = file_proven && encoding && *encoding != main;
        if (jobs.back().other_database) {
            jobs.back().context = other_database_context;
        }
    };
    if (c.wal_in_use) {
        queue(std::move(c.superseded), c.wal, record_source::wal_page_superseded, c.wal_page_size,
              from_log);
        queue(std::move(c.uncommitted), c.wal, record_source::wal_page_uncommitted, c.wal_page_size,
              from_log);
    }
    if (c.winning.empty() && c.journal_pages.empty()) {
        return;
    }
    if (c.wal_in_use && include_wal_valid_pages) {
        // The cells of the current frames' leaves that no tree of the live database reaches:
        // the walk of the live view reads every other live cell. Known only once the trees
        // are mapped (orphan_frame_leaves); the job keeps the place of its scan.
        queue({}, c.wal, record_source::wal_valid_page, c.wal_page_size, from_log);
    }
    if (c.journal_in_use) {
        region_map pages;
        // Every image, not only the one a rollback would play: a later record of a page holds
        // it as a later transaction found it (a persisted journal keeps several).
        for (const uint64 data_offset : c.journal_images) {
            pages.emplace(data_offset, c.journal_page_size);
        }
        pages.insert(c.journal_unread.begin(), c.journal_unread.end());
        queue(std::move(pages), c.journal, record_source::carve_journal, c.journal_page_size,
              from_journal);
    }
    if (c.wal_in_use) {
        queue(std::move(c.wal_slack), c.wal, record_source::wal_slack_in_valid_page,
              c.wal_page_size, from_log);
    }
}

// The jobs that need nothing of the main file's pass (the pages the companion replaces and
// the companion's own regions) are scanned on a thread of their own while that pass runs,
// their hits held until the carve gives every job's hits in its order. The regions are taken
// a few MiB at a time; once the held hits grow past a bound, the rest is left to the scan
// in order. A carve of a named table waits for its columns and scans in order only. The
// same thread then lays the log's live view over the main file, which the tree walk after
// the pass reads through.
class job_prescan {
public:
    job_prescan(const table_definition& def, record_finder_fn finder, text_encoding encoding,
                uint32 min_columns, uint32 max_columns, bool structured, void* context)
        : m_def(def),
          m_finder(finder),
          m_encoding(encoding),
          m_min_columns(min_columns),
          m_max_columns(max_columns),
          m_structured(structured),
          m_context(context) {}

    // Asks for the live view of the database at db_path with the log's winning frames laid
    // over it; it is there (or failed) once finish returns.
    void want_live_view(const std::string& db_path, const wal_frame_map& winning) {
        m_db_path = db_path;
        m_winning = &winning;
    }
    // Starts the scan of jobs (with scan_jobs) and the live view, which nothing else touches
    // until finish. On one core, or without a thread to be had, the jobs stay as they are,
    // to be scanned in order, and finish lays the view.
    void start(std::vector<scan_job>& jobs, bool scan_jobs) {
        if (std::thread::hardware_concurrency() < 2) {
            return;
        }
        // Without a thread nothing is scanned ahead.
        (void)uni::try_start_thread(m_thread, [this, &jobs, scan_jobs] {
            if (scan_jobs) {
                run(jobs);
            }
            lay_live_view();
        });
    }
    void finish() {
        if (m_thread.joinable()) {
            m_thread.join();
        }
        lay_live_view();  // when no thread did
    }
    // The live view, when one was asked for and could be laid.
    [[nodiscard]] uni::fileio* live_view() { return m_live_open ? &m_live : nullptr; }

private:
    // Regions taken at a time: the bound is checked between them.
    static constexpr uint64 batch_bytes = uint64{4} << 20;
    static constexpr uint64 held_hits_limit = uint64{64} << 20;

    void lay_live_view() {
        if (m_winning != nullptr && !m_live_laid) {
            m_live_laid = true;
            m_live_open = open_live_image(m_live, m_db_path, m_winning);
        }
    }

    void run(std::vector<scan_job>& jobs) {
        uint64 held = 0;
        try {
            for (scan_job& job : jobs) {
                held += scan_ahead(job, held);
            }
        } catch (const std::bad_alloc&) {
            // The batches held so far stand; the rest is scanned in order.
        }
    }

    // Scans the job's first regions into its held hits and drops them from its regions; the
    // bytes the held hits take.
    uint64 scan_ahead(scan_job& job, uint64 held_before) {
        uint64 held = 0;
        while (!job.regions.empty() && held_before + held <= held_hits_limit) {
            region_map batch;
            uint64 bytes = 0;
            for (auto it = job.regions.begin(); it != job.regions.end() && bytes < batch_bytes;
                 ++it) {
                batch.emplace_hint(batch.end(), *it);
                bytes += std::min(it->second, batch_bytes);
            }
            held_hits hits;
            (void)scan_regions(hits, batch, *job.file, m_def, m_finder, job.source, job.chunk_size,
                               job.encoding.value_or(m_encoding), m_min_columns, m_max_columns,
                               job.wal_frames, m_structured, nullptr,
                               job.context != nullptr ? job.context : m_context, false);
            job.held.insert(job.held.end(), std::make_move_iterator(hits.hits().begin()),
                            std::make_move_iterator(hits.hits().end()));
            job.held_work += region_bytes(batch);
            held += hits.bytes();
            job.regions.erase(job.regions.begin(), job.regions.upper_bound(batch.rbegin()->first));
        }
        return held;
    }

    const table_definition& m_def;
    record_finder_fn m_finder;
    text_encoding m_encoding;
    uint32 m_min_columns;
    uint32 m_max_columns;
    bool m_structured;
    void* m_context;
    std::string m_db_path;
    const wal_frame_map* m_winning = nullptr;
    uni::fileio m_live;
    bool m_live_laid = false;
    bool m_live_open = false;
    std::jthread m_thread;  // last: joined before the members it uses go
};

}  // namespace

namespace {

// What the main file gives the carve besides the pages its companion replaces.
struct main_regions {
    region_map slack;
    region_map unreached;
    // The cells of the table leaves no tree of the file reaches (add_orphan_leaves), and
    // whether a walk of those trees met damage or found no schema (tree_pages::broken).
    region_map orphans;
    bool trees_broken = false;
    region_map tail;
    // The trees of the live database, mapped through the log's view (-carve): the log's
    // current leaves they do not reach are carved. Without them (no main file to lay the log
    // over), every current leaf is.
    tree_pages live_trees;
    // The cells of replaced pages, of pages the live database freed and of pages past the
    // live end, that the walk of the file as it stands reads (-carve): reported by it, under
    // their pages' label, and not carved again.
    std::set<uint64> walked_cells;
};

// The cells of the leaves that the walk of the file as it stands reaches, whose rows that
// walk reports under their page's label: the pages the companion replaces, those the live
// database freed, and those past the live end.
void find_walked_cells(main_regions& m, uni::fileio& db, uint32 page_size, const companion& c,
                       const std::string& db_path, const page_census& census,
                       const std::set<uint64>& replaced, uint64 end) {
    tree_pages trees;
    map_schema_trees(trees, db, page_size, db_path, &census.types);
    const auto add_if_walked = [&](uint64 at) {
        if (trees.leaves.count(at / page_size + 1) != 0) {
            add_leaf_cell_offsets(m.walked_cells, db, at, page_size);
        }
    };
    for (const uint64 at : replaced) {
        add_if_walked(at);
    }
    for (const uint64 at : c.live_free) {
        if (at < end && replaced.count(at) == 0) {
            add_if_walked(at);
        }
    }
    for (const auto& [from, length] : m.tail) {
        for (uint64 at = from; at - from < length; at += page_size) {
            add_if_walked(at);
        }
    }
}

// Whether the page whose bytes start at `at` of file is a table leaf (1.6).
bool is_table_leaf_at(uni::fileio& file, uint64 at) {
    uint8 type = 0;
    uint32 got = 1;
    return file.read_at(&type, &got, at + sqlite_format::btree_page::type) && got == 1 &&
           type == sqlite_format::btree_page::leaf_table;
}

// The cells of the log's current table leaves that no tree of the live database (trees,
// mapped through the live view) reaches: a leaf the log holds for a page no table links to
// any more. Its slack stays with the slack scan of the current pages. Overflow and interior
// pages are left out: their bytes are parts of live cells, not rows.
void find_orphan_frame_cells(region_map& cells, companion& c, const region_map& wal_slack,
                             const tree_pages& trees) {
    namespace wf = sqlite_format::wal_frame;
    for (const auto& [number, frame] : c.winning) {
        const uint64 data = frame + wf::header_size;
        if (trees.leaves.count(number) != 0 || trees.interior.count(number) != 0 ||
            trees.damaged.count(number) != 0 || !is_table_leaf_at(c.wal, data)) {
            continue;
        }
        add_leaf_cells(cells, wal_slack, data, c.wal_page_size);
    }
}

// stale_rows_walked: the caller walked the main file's own trees over the pages the live
// database does not hold as they stand (find_walked_cells).
void find_main_regions(main_regions& m, uni::fileio& db, const sqlite_db_header& header,
                       const std::string& db_path, const companion& c, bool include_wal_valid_pages,
                       bool stale_rows_walked, slack_prescan& prescan, job_prescan& early) {
    const uint32 page_size = header.page_size();
    // Past the live database's end no page is one of its own, whatever the main file's
    // header says: such pages are carved as past the end, never as slack or table rows.
    const uint64 end = live_database_end(c, header, db.size());
    page_census census;
    // No slack: no error.
    (void)find_slack_and_free_pages(m.slack, census, db, header, &prescan, end, c.live_free);
    prescan.finish();
    early.finish();
    drop_overwritten_slack(m.slack, c.replaced, page_size);
    drop_overwritten_slack(m.slack, c.journal_replaced, page_size);
    // Scanned as the pages the companions replace: the log's, and a hot journal's beside it.
    region_map whole = c.replaced;
    whole.insert(c.journal_replaced.begin(), c.journal_replaced.end());
    std::set<uint64> replaced;
    for (const auto& [at, length] : whole) {
        replaced.insert(at);
    }
    // The live rows were read through the log: a leaf the live view reaches is no orphan.
    // The live view is laid from the winning frames the companion's walk of the log found.
    uni::fileio* live = early.live_view();
    tree_pages trees;
    find_unreached_pages(m.unreached, m.orphans, m.slack, trees, db,
                         live != nullptr ? *live : db, page_size,
                         live != nullptr ? std::string() : db_path, census, replaced,
                         c.rollback_leaves);
    // A damaged page past the end is carved with the tail.
    m.unreached.erase(m.unreached.lower_bound(end), m.unreached.end());
    m.orphans.erase(m.orphans.lower_bound(end), m.orphans.end());
    m.trees_broken = trees.broken || trees.leaves.empty();
    (void)find_tail_from(m.tail, db, page_size, end, whole);  // most files have none
    if (stale_rows_walked) {
        find_walked_cells(m, db, page_size, c, db_path, census, replaced, end);
    }
    if (include_wal_valid_pages && live != nullptr) {
        m.live_trees = std::move(trees);
    }
}

// Passes hits on to the caller's sink, counting them: a record that the walk of the file as
// it stands already reported under its page's label (a replaced page, a page the live
// database freed, one past the live end) is dropped.
class carve_sink : public carved_hit_sink {
public:
    carve_sink(carved_hit_sink& sink, uint32 replaced_source, const std::set<uint64>& walked_cells,
               const std::set<uint64>& journal_cells, const interrupted_transaction_reading& read)
        : m_sink(sink),
          m_replaced_source(replaced_source),
          m_walked_cells(walked_cells),
          m_journal_cells(journal_cells),
          m_reported_main(read.walked_main_cells),
          m_reported_journal(read.walked_journal_cells) {}
    void take(carved_record& hit) override {
        const uint32 source = record_source::of_word(hit.source_word);
        if ((source == m_replaced_source || source == record_source::main_db_past_end ||
             source == record_source::main_db_slack ||
             source == record_source::main_page_restored_from_journal) &&
            left_to_walk(m_walked_cells, m_reported_main, hit)) {
            return;
        }
        if (source == record_source::carve_journal &&
            left_to_walk(m_journal_cells, m_reported_journal, hit)) {
            return;
        }
        ++taken;
        m_sink.take(hit);
    }
    std::size_t taken = 0;

private:
    carved_hit_sink& m_sink;
    uint32 m_replaced_source;
    const std::set<uint64>& m_walked_cells;
    // The live cells of the journal's played images, which the walk of the rolled-back
    // database reported.
    const std::set<uint64>& m_journal_cells;
    const std::vector<uint64>* m_reported_main;
    const std::vector<uint64>* m_reported_journal;

    // Whether the hit's cell is one a walk reported a row at: the caller's list, where it
    // gives one (a walk through a log's view reaches pages the file's own trees do not, and a
    // walk that failed reported nothing), else the cells the file's trees reach that the
    // caller's flags say were walked.
    static bool left_to_walk(const std::set<uint64>& walked, const std::vector<uint64>* reported,
                             const carved_record& hit) {
        return reported != nullptr
                   ? std::binary_search(reported->begin(), reported->end(), hit.file_offset)
                   : walked.count(hit.file_offset) != 0;
    }
};

}  // namespace

bool carve_database(std::vector<carved_record>& hits, const std::string& db_path,
                    std::string& table_name, record_finder_fn finder, bool append,
                    bool use_companions, uint32 min_columns, uint32 max_columns,
                    bool include_wal_valid_pages, bool structured, bool progress, void* context) {
    if (!append) {
        hits.clear();
    }
    carved_hit_vector_sink sink(hits);
    // Refused (no path, no bounds) whatever the hits appended to hold; else the hits tell.
    const bool carved =
        carve_database(sink, db_path, table_name, finder, use_companions, min_columns, max_columns,
                       include_wal_valid_pages, structured, progress, context);
    const bool refused =
        db_path.empty() || (table_name.empty() && min_columns == 0 && max_columns == 0);
    return carved || (!refused && !hits.empty());
}

bool carve_database(carved_hit_sink& sink, const std::string& db_path, std::string& table_name,
                    record_finder_fn finder, bool use_companions, uint32 min_columns,
                    uint32 max_columns, bool include_wal_valid_pages, bool structured,
                    bool progress, void* context,
                    const interrupted_transaction_reading& interrupted) {
    (void)string_to_lower(table_name);
    if (db_path.empty() || (table_name.empty() && min_columns == 0 && max_columns == 0)) {
        return false;
    }
    uni::fileio db;
    sqlite_db_header header;
    const bool db_open = open_db_file(db, header, db_path);
    const uint32 page_size = db_open ? header.page_size() : default_page_size;
    companion c;
    if (use_companions) {
        open_companion_of(c, db_path, db, header, page_size, interrupted.companions);
    }
    std::set<uint64> journal_walked;
    if (include_wal_valid_pages || interrupted.live_rows_walked) {
        find_rolled_back_cells(journal_walked, c);
    }
    table_definition def;
    const text_encoding encoding =
        db_open ? carve_encoding(db, header, db_path, c) : text_encoding::utf8;
    // A named table's columns are read from the schema only when there is slack to scan:
    // its regions are scanned after the pass, as the bounds are not known during it.
    const bool ahead = table_name.empty();
    // The pages the companions replace are scanned whole, under their own label.
    region_map replaced = c.replaced;
    replaced.insert(c.journal_replaced.begin(), c.journal_replaced.end());
    slack_prescan prescan(def, finder, page_size, encoding, min_columns, max_columns, structured,
                          context, replaced);
    // The pages the companion replaces, then the companion's own regions.
    std::vector<scan_job> companion_jobs;
    companion_jobs.push_back({c.replaced, &db, c.replaced_source, false, page_size});
    if (!c.journal_replaced.empty()) {
        companion_jobs.push_back({c.journal_replaced, &db,
                                  record_source::main_page_restored_from_journal, false,
                                  page_size});
        companion_jobs.back().context = interrupted.context;
    }
    if (c.replaced_source == record_source::main_page_restored_from_journal) {
        companion_jobs.back().context = interrupted.context;
    }
    // The slack of the current pages, which its own job takes: the cells carved from an
    // orphan leaf of the log are what it leaves of the page. Another database's log whose
    // rows the library does not give has its current leaves carved whole in every mode.
    const bool current_frames = include_wal_valid_pages || interrupted.companions.log_rows_unread;
    region_map frame_slack;
    if (c.wal_in_use && current_frames) {
        frame_slack = c.wal_slack;
    }
    scan_companion(companion_jobs, c, current_frames, encoding,
                   db_open && schema_rows_encoding(db, page_size) == encoding,
                   interrupted.other_database_context);
    job_prescan early(def, finder, encoding, min_columns, max_columns, structured, context);
    // The trees are walked through the log's view, as the live rows are read.
    if (db_open && c.log_live) {
        early.want_live_view(db_path, c.winning);
    }
    early.start(companion_jobs, ahead);
    if (!ahead) {
        prescan.stop(0);
    }
    prescan.start();
    main_regions m;
    if (db_open) {
        const bool walked =
            include_wal_valid_pages ||
            (interrupted.stale_rows_walked &&
             (c.replaced_source == record_source::main_page_restored_from_journal || !c.log_live));
        find_main_regions(m, db, header, db_path, c, include_wal_valid_pages, walked, prescan,
                          early);
    }
    early.finish();
    std::vector<scan_job> jobs;
    for (scan_job& job : companion_jobs) {
        if (job.source == record_source::wal_valid_page) {
            find_orphan_frame_cells(job.regions, c, frame_slack, m.live_trees);
        }
    }
    carve_sink counted(sink, c.replaced_source, m.walked_cells, journal_walked, interrupted);
    const carve_run run{counted,     def,         finder,     page_size, encoding,
                        min_columns, max_columns, structured, context,   jobs};
    if ((!m.slack.empty() || !c.replaced.empty()) &&
        (table_name.empty() || load_table_definition(def, db, page_size, db_path, table_name))) {
        run.scan_slack(std::move(m.slack), db, prescan);
        jobs.push_back(std::move(companion_jobs.front()));
    }
    run.scan(std::move(m.unreached), db, record_source::carve_main, false);
    // Where every tree of the file walks whole, no tree holds an orphan leaf's rows: as far as
    // the file shows they lie in free space, whatever a journal beside it says of the page.
    // Where a tree is damaged or the schema lost, the walk's rows are reached this way or not
    // at all, and they are the walk's.
    run.scan(std::move(m.orphans), db,
             m.trees_broken ? record_source::carve_main : record_source::main_db_slack, false);
    run.scan(std::move(m.tail), db, record_source::main_db_past_end, false);
    jobs.insert(jobs.end(), std::make_move_iterator(companion_jobs.begin() + 1),
                std::make_move_iterator(companion_jobs.end()));
    run.run_jobs(progress);
    return counted.taken != 0;
}

bool find_main_page_labels(main_page_labels& labels, const std::string& db_path, uni::fileio& db,
                           const sqlite_db_header& header, const companion_reading& reading) {
    labels = main_page_labels{};
    const uint64 file_size = db.is_open() ? db.size() : 0;
    labels.live_end = database_end(header, file_size);
    if (!db.is_open() || header.page_size() == 0) {
        return false;
    }
    companion c;
    open_companion_of(c, db_path, db, header, header.page_size(), reading);
    for (const auto& [at, length] : c.replaced) {
        labels.replaced.insert(at);
    }
    for (const auto& [at, length] : c.journal_replaced) {
        labels.restored.insert(at);
    }
    labels.replaced_source = c.replaced_source;
    labels.live_end = live_database_end(c, header, file_size);
    labels.log_live_end = c.log_live ? uint64{c.live_pages} * header.page_size() : 0;
    labels.free_pages = std::move(c.live_free);
    return !labels.replaced.empty() || !labels.restored.empty();
}

uint32 main_page_labels::source_of(uint64 offset, uint32 page_size, uint32 walked) const {
    if (page_size == 0) {
        return walked;
    }
    const uint64 page = offset - offset % page_size;
    if (replaced.count(page) != 0) {
        return replaced_source;
    }
    if (restored.count(page) != 0) {
        return record_source::main_page_restored_from_journal;
    }
    if (page >= live_end) {
        return record_source::main_db_past_end;
    }
    return free_pages.count(page) != 0 ? record_source::main_db_slack : walked;
}
