#include "app/slack_carving.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/carved_push_records.h"
#include "app/input_path.h"
#include "app/push_record_finder.h"
#include "app/velk_options.h"
#include "io/uni_file_info.h"
#include "io/uni_fileio.h"
#include "sqlite/carved_record.h"
#include "sqlite/companion_name.h"
#include "sqlite/database_carver.h"
#include "sqlite/db_file.h"
#include "sqlite/journal_header.h"
#include "sqlite/region_map.h"
#include "sqlite/region_scan.h"
#include "sqlite/schema_reader.h"
#include "sqlite/sqlite_format.h"
#include "sqlite/table_definition.h"
#include "sqlite/text_encoding_proof.h"
#include "sqlite/wal_frames.h"
#include "sqlite/wal_header.h"
#include "text/console_output.h"
#include "text/control_escape.h"
#include "text/percent_progress.h"

namespace {

// A chunk of raw pages carries no header that gives its page size; the platform writes
// its databases with 4096-byte pages.
constexpr uint32 chunk_page_size = 4096;
// Without a schema, the notification table is taken in its ten-column layout until a hit
// says otherwise (add_carved_records rebuilds the definition per hit).
constexpr uint64 chunk_notification_mask = 0x3FF;
constexpr uint32 chunk_notification_columns = 10;
// How a chunk file is read: its byte regions, their page size, whether every page sits
// behind a WAL frame header, and the text encoding of its records.
struct chunk_layout {
    region_map regions;
    uint32 page_size = chunk_page_size;
    bool wal_frames = false;
    text_encoding encoding = text_encoding::utf8;
    std::string encoding_note;  // what the examiner is told of it (encoding_note)
    bool raw_pages = false;  // pages may begin anywhere, records lie across the reads' ends
};

// A chunk that begins with a database header (a whole file, or its first pages) declares
// the encoding of its texts there; where its word names none, the schema's rows in the chunk
// may prove it. A log's frame of page 1 and a journal's saved page 1 begin with that header
// too (read_chunk_layout). Bare pages declare none: their texts are read as UTF-8.
void read_chunk_encoding(uni::fileio& file, chunk_layout& layout) {
    sqlite_db_header header;
    uint32 got = static_cast<uint32>(header.bytes.size());
    // A file shorter than the header reads short (and false): it declares nothing.
    if (!file.read_at(header.bytes.data(), &got, 0) ||
        !is_sqlite_header(kq::byte_reader(header.bytes.data(), header.bytes.size()))) {
        return;
    }
    const database_encoding decided =
        decide_text_encoding(file, header.page_size(), header.encoding_word());
    layout.encoding = decided.encoding;
    layout.encoding_note = encoding_note(decided);
}

// A rollback journal keeps each saved page between its record's page number and its
// checksum: read as plain pages, a record near an image's end would run on into those words
// and the next image, and take their bytes for its values. Each image is read as a page of
// its own at the journal's page size, and the bytes no record covers (older records at an
// alignment no header gives any more, a record cut short) as they are. A journal whose
// header keeps its magic gives its page size there; one a commit zeroed (journal_mode=PERSIST)
// gives none, and no database beside a chunk does: it is read at the size its records' checksums
// give. Read as raw pages, its records would run on from an image's end into the next one's
// bytes, and a payload that spilled would be taken for one held whole. Any other file is no
// journal read so.
bool read_journal_layout(uni::fileio& file, chunk_layout& layout) {
    namespace jf = sqlite_format::journal;
    std::array<uint8, jf::magic_size> magic{};
    uint32 got = jf::magic_size;
    if (!file.read_at(magic.data(), &got, 0) || got != jf::magic_size) {
        return false;
    }
    uint32 page_size = 0;
    if (!std::equal(magic.begin(), magic.end(), std::begin(jf::magic))) {
        page_size = persisted_journal_page_size(file);
        if (page_size == 0) {
            return false;
        }
    }
    std::map<uint64, uint64> pages;
    std::vector<uint64> images;
    region_map unread;
    if (!read_journal_pages(pages, page_size, file, &images, &unread) || images.empty() ||
        page_size == 0) {
        return false;
    }
    // The saved page 1 a rollback would write back, then any later one, names the encoding
    // of the journal's records.
    if (const std::optional<text_encoding> named =
            page_one_images_encoding(file, journal_images_of_page(file, images, 1))) {
        layout.encoding = *named;
    }
    layout.regions = std::move(unread);
    for (const uint64 image : images) {
        layout.regions[image] = page_size;
    }
    layout.page_size = page_size;
    layout.wal_frames = false;
    layout.raw_pages = false;
    return true;
}

// A file that begins with a WAL header (or whose frames show it is a log, its header damaged)
// is read as frames from the end of that header, at the page size its frames hold (the
// header's word where they fit it); frames of another size read as 4096-byte chunks would
// straddle frame headers and cut the records at every frame boundary. Any other file is one
// region of plain pages. False when the file's first bytes cannot be read (an empty file).
bool read_chunk_layout(uni::fileio& file, chunk_layout& layout) {
    byte_array head(wal_header::size);
    uint32 got = wal_header::size;
    if (!file.read_at(head.data(), &got, 0)) {
        return false;
    }
    read_chunk_encoding(file, layout);
    // A log is read at the size its frames hold, which a damaged header word may not give;
    // a chunk knows no database page size to weigh against it. A log whose magic is damaged
    // is one still where its frames show it (their checksums chain under their own salts):
    // read as raw bytes, its pages would not be told from the frame headers between them.
    wal_header header;
    wal_stride stride;
    const bool log = read_log_layout(header, stride, file, 0);
    const uint64 size = file.query_size();
    layout.regions.clear();
    if (log && size > wal_header::size) {
        // The log's latest frame of page 1 that names an encoding names that of its records.
        std::vector<uint64> page_one = frames_of_page(file, 1);
        std::reverse(page_one.begin(), page_one.end());
        if (const std::optional<text_encoding> named = page_one_images_encoding(file, page_one)) {
            layout.encoding = *named;
        }
        layout.regions[wal_header::size] = size - wal_header::size;
        layout.page_size = stride.page_size;
        layout.wal_frames = true;
        return true;
    }
    if (read_journal_layout(file, layout)) {
        return true;
    }
    layout.page_size = chunk_page_size;
    layout.wal_frames = false;
    // The scan finds where each run of pages begins, and reads the bytes between runs and
    // those that hold no pages (a run of bare records) across the ends of its reads.
    layout.raw_pages = true;
    layout.regions[0] = size;
    return true;
}

// Why a chunk could not be opened or read (error: errno of the failure): what the file is
// when it is no regular file, that it is empty, or the system's reason.
std::string chunk_access_failure(const std::string& path, int error) {
    struct stat64 info {};
    if (::stat64(path.c_str(), &info) != 0) {
        return std::strerror(errno);
    }
    if (const char* kind = uni::special_file_kind(info.st_mode); kind != nullptr) {
        return std::string(kind) + ", not a regular file";
    }
    if (info.st_size == 0) {
        return "the file is empty";
    }
    return std::strerror(error != 0 ? error : EIO);
}

// A copy cut short (a partial acquisition, a truncated image) holds the rows of the pages it
// still has and no more: said, also under "-quiet", so that a short report is not taken for
// the whole database. A page cut inside is missing as a page (its rows past the cut are
// gone), though what it still holds is read as far as it goes.
void say_if_cut_off(const std::string& path, const std::string& shown) {
    uni::fileio db;
    sqlite_db_header header;
    if (!open_db_file(db, header, path)) {
        return;  // no page size to count in: the read has said why
    }
    const uint32 page_size = header.page_size();
    const uint64 whole = db.size() / page_size;
    const uint32 counted = header.page_count();
    if (whole >= counted) {
        return;  // also when the header's count is not to be trusted (0)
    }
    const std::string part =
        db.size() % page_size != 0 ? " (and part of page " + std::to_string(whole + 1) + ")" : "";
    stderr_printf("prob reading %s: cut off after %llu of its %u pages%s: only those were read\n",
                  shown.c_str(), static_cast<unsigned long long>(whole), counted, part.c_str());
}

// Columns an interrupted transaction may have added that its records hold and the main file
// does not declare (its page 1 never reached the file): the platform adds a few at a time.
constexpr std::size_t undeclared_added_columns = 4;

// The notification table as the main file's own page 1 declares it (the main file as the
// transaction left it, no log's image); empty when the main file gives no schema.
table_definition declared_notification_def(const std::string& path, const velk_options& options) {
    table_definition def;
    uni::fileio db;
    sqlite_db_header header;
    if (open_db_file(db, header, path)) {
        // No schema row: def stays without columns, none declared.
        (void)load_table_definition(def, db, header.page_size(), std::string(),
                                    options.m_notification_table);
    }
    return def;
}

// The live table with a few added columns the finder may follow: the layout of records written
// by a table that gained columns the declaration read does not name.
void widen_notification_def(table_definition& def, const velk_options& options) {
    def = options.m_notification_def;
    for (std::size_t i = 1; i <= undeclared_added_columns; ++i) {
        column_definition& added = def.m_columns.emplace_back();
        added.clear();
        added.m_name = "undeclared column " + std::to_string(i);
        added.m_name_lower = added.m_name;
    }
}

// The notification layout of the records a hot journal's interrupted transaction wrote: the
// table as the main file's own page 1 declares it, where the transaction changed it there
// (added a column, say); else the live table with a few added columns the finder may follow,
// as a transaction that added them before its page 1 reached the file leaves records that
// hold them and no word of them. Records written before them hold fewer columns, which the
// layout takes too. A log beside the journal changes none of it: the library rolls the
// journal back before it reads the log. False when no journal lies beside the file or the
// live table's layout is not known.
bool interrupted_notification_def(table_definition& def, const std::string& path,
                                  const velk_options& options) {
    struct stat64 info {};
    // A FIFO, device or folder at the journal's name is no journal: read as without it.
    if (::stat64((path + "-journal").c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        options.m_notification_def.m_columns.empty()) {
        return false;
    }
    def = declared_notification_def(path, options);
    if (!def.m_columns.empty() &&
        def.m_columns.size() != options.m_notification_def.m_columns.size()) {
        return true;
    }
    widen_notification_def(def, options);
    return true;
}

}  // namespace

bool carve_db_slack(const std::string& path, bool append, bool include_wal_valid_pages,
                    velk_options& options) {
    if (path.empty()) {
        return false;
    }
    if (!append) {
        // Handlers, channels and settings stay: the recovered notifications are linked to the
        // live ones.
        options.clear_notifications();
    }
    // Messages name the input as the examiner gave it; path may be the file a link reaches.
    const std::string shown =
        edges_visible(options.m_db.db_path().empty() ? path : options.m_db.db_path());
    say_if_cut_off(path, shown);
    say_if_notification_layout_unknown(options, shown);
    std::string no_table;
    // Each hit becomes a record as it is found: a carve is never held as hits too.
    carved_record_adder adder(options);
    // The pages a hot journal's interrupted transaction wrote are searched with its own
    // notification layout, its other records with the live one.
    interrupted_transaction_reading interrupted;
    interrupted.stale_rows_walked = options.m_stale_rows_walked;
    interrupted.live_rows_walked = options.m_live_rows_walked;
    interrupted.companions = options.m_companions;
    interrupted.walked_main_cells = &options.m_walked_main_cells;
    interrupted.walked_journal_cells = &options.m_walked_journal_cells;
    std::unique_ptr<velk_options> transaction_layout;
    table_definition written;
    if (interrupted_notification_def(written, path, options)) {
        transaction_layout = std::make_unique<velk_options>();
        transaction_layout->m_carve_tables = options.m_carve_tables;
        transaction_layout->m_notification_def = std::move(written);
        interrupted.context = transaction_layout.get();
    }
    // Another database's companion holds records of its own table, which may have gained
    // columns the file's has not: they are searched with a few added columns.
    std::unique_ptr<velk_options> other_layout;
    if (!options.m_notification_def.m_columns.empty()) {
        other_layout = std::make_unique<velk_options>();
        other_layout->m_carve_tables = options.m_carve_tables;
        widen_notification_def(other_layout->m_notification_def, options);
        interrupted.other_database_context = other_layout.get();
    }
    // The main file's records are searched with the widest layout they may hold: where the
    // file's own page 1 declares more columns than the live table has (a hot journal, its own
    // or another database's, rolls back to a schema with fewer), rows with those columns lie
    // in its slack, and the wider layout takes the shorter rows too.
    void* context = &options;
    std::unique_ptr<velk_options> file_layout;
    if (table_definition declared = declared_notification_def(path, options);
        declared.m_columns.size() > options.m_notification_def.m_columns.size()) {
        file_layout = std::make_unique<velk_options>();
        file_layout->m_carve_tables = options.m_carve_tables;
        file_layout->m_notification_def = std::move(declared);
        context = file_layout.get();
    }
    // The carver reads the database's text encoding from its header and tells the finder.
    const bool found = carve_database(adder, path, no_table, find_push_records, true, 1, 1,
                                      include_wal_valid_pages, false, options.m_status_output,
                                      context, interrupted);
    adder.finish();
    return found;
}

bool parse_chunk_file(velk_options* options, std::string path) {
    if (options == nullptr || path.empty()) {
        return false;
    }
    options->reset_results();
    const std::string shown = input_name_shown(*options, path);
    // Expands in place (walked names stay as found); the copy it returns is not needed.
    (void)expand_input_path(*options, path);
    options->m_db.set_db_path(path);
    uni::fileio file(path, false, false, false);
    chunk_layout layout;
    if (!file.is_valid() || !read_chunk_layout(file, layout)) {
        // Missing, empty, unreadable or a folder; said, with why, also under "-quiet".
        const int error = errno;
        stderr_printf("prob accessing file %s: %s\n", shown.c_str(),
                      chunk_access_failure(path, error).c_str());
        return false;
    }
    if (options->m_status_output) {
        stderr_printf("analyzing %s\n", path.c_str());
    }
    if (!layout.encoding_note.empty()) {
        stderr_printf("prob reading %s: %s\n", shown.c_str(), layout.encoding_note.c_str());
    }
    options->m_notification_def.m_column_mask = chunk_notification_mask;
    options->m_notification_def.m_column_count = chunk_notification_columns;
    const table_definition no_schema;
    percent_progress progress(options->m_status_output);
    progress.add_work(region_bytes(layout.regions));
    // Each hit becomes a record as it is found: a chunk of millions of records is never held
    // as hits too.
    carved_record_adder adder(*options);
    const bool found =
        scan_regions(adder, layout.regions, file, no_schema, find_push_records,
                     record_source::carve_blob, layout.page_size, layout.encoding, 0, 0,
                     layout.wal_frames, false, &progress, options, layout.raw_pages);
    adder.finish();
    progress.finish();
    if (!found) {
        // Written whatever "-quiet" says: the examiner must learn that the chunk gave nothing.
        stderr_printf("problem finding proper signatures to parse in %s\n", shown.c_str());
        return false;
    }
    if (options->notification_count() == 0) {
        // Without a schema a notification is known by its layout alone: one whose table has
        // other columns than the platform's (an added column, say) is not recognised.
        const std::size_t others =
            options->m_handlers.size() + options->m_channels.size() + options->m_settings.size();
        stderr_printf(
            "prob reading %s: no notification found: a chunk is read without a "
            "schema, and no record in it has a notification layout velk knows "
            "(%zu other records found)\n",
            shown.c_str(), others);
    }
    return true;
}
