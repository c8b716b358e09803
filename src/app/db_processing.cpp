#include "app/db_processing.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "app/companion_state.h"
#include "app/input_path.h"
#include "app/private_db_copy.h"
#include "app/push_columns.h"
#include "app/push_layouts.h"
#include "app/push_query.h"
#include "app/push_record_index.h"
#include "app/push_table_type.h"
#include "app/velk_options.h"
#include "io/descriptor_watch.h"
#include "io/uni_file_info.h"
#include "io/uni_fileio.h"
#include "io/uni_path.h"
#include "sqlite/carved_record.h"
#include "sqlite/companion_name.h"
#include "sqlite/database_carver.h"
#include "sqlite/db_file.h"
#include "sqlite/journal_view.h"
#include "sqlite/oversized_payload.h"
#include "sqlite/page_size_field.h"
#include "sqlite/record_bits.h"
#include "sqlite/record_header.h"
#include "sqlite/schema_reader.h"
#include "sqlite/sqlite_api.h"
#include "sqlite/sqlite_format.h"
#include "sqlite/table_definition.h"
#include "sqlite/table_walk.h"
#include "sqlite/value_code.h"
#include "sqlite/wal_frames.h"
#include "sqlite/text_encoding_proof.h"
#include "sqlite/wal_header.h"
#include "sqlite/wal_image.h"
#include "text/console_output.h"
#include "text/control_escape.h"
#include "text/text_case.h"

namespace {

// The database header (SQLite file format 1.3) is read whole; its first 16 bytes hold the
// format text, which must begin with "sqlite" in any letter case.
constexpr uint64 header_length = 100;
constexpr std::size_t format_text_length = 16;
constexpr std::string_view format_word = "sqlite";

// The four tables in the order they are looked for, selected and walked.
constexpr std::array<uint32, 4> table_order = {push_table_notification, push_table_handler,
                                               push_table_channel, push_table_settings};

std::size_t slot_of(uint32 table_type) {
    switch (table_type) {
        case push_table_notification:
            return 0;
        case push_table_handler:
            return 1;
        case push_table_channel:
            return 2;
        default:
            return 3;
    }
}

// What one call keeps while it reads its input.
struct db_input {
    std::string path;       // as given, %VAR%-expanded: the input's name in the report
    std::string real_path;  // the file it reaches, links resolved: what is opened
    std::string shown;      // the name for messages: both names where a link lies between
    uni::fileio file;       // the original; with the image flag, its live view
    // The library's rows are read with the log applied, or a hot journal rolled back: file
    // then holds that view, for the schema, the roots and any walk done in place of a SELECT.
    bool live_image = false;
    // The log's current frames laid over the main file in that image (page number -> frame
    // offset): a row the walk reads on such a page lies in the log.
    wal_frame_map winning;
    // The schema came from the log alone: the main file's own page 1 does not give it.
    bool schema_from_log = false;
    // The live view is the rollback of a hot journal: the images it plays (page number ->
    // offset in the journal), where a row the walk reads on such a page lies.
    bool journal_view = false;
    journal_rollback rollback;
    // The live database's header: the main file's, or the rolled-back page 1's where a hot
    // journal's VACUUM changed the page size (the rollback restores the old one).
    sqlite_db_header header;
    // The main file's own header, for the walks of the file as it stands.
    sqlite_db_header main_header;
    // The encoding velk's own reads take texts in (decide_text_encoding), and whether it was
    // said already (the input read again as "-carve" reads it).
    text_encoding encoding = text_encoding::utf8;
    bool encoding_said = false;
    // The header's word names no encoding the format defines, and the log's page 1 or the
    // schema's rows prove one: the library reads the word's low bits, which name another
    // encoding wherever it fails.
    bool encoding_field_damaged = false;
    std::vector<std::string> names;
    std::vector<std::string> sql_texts;
    std::vector<uint64> root_pages;
    bool use_wal_image = false;
    // Per table: its root page names a page of the file, so a walk may start there.
    std::array<bool, 4> root_usable{};
    std::array<uint64, 4> root_page{};  // per table, as the schema gives it
    // The main-file pages (offsets) the companion replaces, when the walk reads the file as
    // it stands, and the label their rows take.
    // How the live database sees the pages a walk of the file as it stands reads.
    main_page_labels page_labels{{}, 0, std::numeric_limits<uint64>::max(), {}, 0, {}};
    // Why frames of the log are not applied, and how many, as the live view's walk of it
    // found (log_walked), else as say_unapplied_frames walks it.
    wal_chain_break chain_break;
    bool log_walked = false;
    // Why frames of the log are not applied was said already for this input.
    bool log_said = false;
    // The hot journal beside is another database's by the encoding its page 1 names, while
    // the library may still read what its rollback leaves: the file's own rows are walked.
    bool foreign_journal = false;
    // The file is read as it stands beside a log of another database whose page 1 the library
    // reads (log_gives_page_1): the file's own rows are none of the library's rows, and take
    // the label of pages the log replaces.
    bool file_rows_replaced = false;
    bool beside_foreign_log = false;  // the file is read as it stands beside such a log
    // The companion's view gives no schema velk reads, so the file is read as it stands
    // (read_file_beside_unreadable_view), while the library reads through the companion.
    bool view_unread = false;
    bool log_of_other_size = false;   // one whose frames apply, of pages of another size
    // The file's page-size field does not hold and its log commits page 1: the header, and
    // every read of the main file's page 1, give the log's page size (take_page_size_from_log).
    bool page_size_from_log = false;
    // The companions said to be unreadable ("-wal", "-journal"): read as without them.
    std::vector<std::string> companions_said;
    // How the companions were read (the log's view gave no schema and the file's own page 1
    // did; a hot journal's records played at the file's page size), for the labels.
    companion_reading companions;
    // Per table: velk's own walk read it in place of the library.
    std::array<bool, 4> walked_in_place{};
    // The library's last statement failed for want of memory on a cell whose payload length
    // no file can hold: that damage as the messages give it, and whether it lies in the
    // schema's tree, which every statement reads first and fails on.
    std::string library_damage;
    bool schema_damaged = false;
    // Beside a hot journal: the library reads the Notification table of the database the
    // rollback leaves. Where it does not (another database's images break the trees), the
    // rows the walk reads from the file as it stands are not proven live: they keep their
    // pages' labels. Unknown until a walk needs it.
    std::optional<bool> rollback_read;
    // Beside a hot journal, per table: the rows the walk of the live view read from the main
    // file as it stands (record offset -> digest of the values read), for the walk of the
    // file's own trees. Unknown until a walk reads them.
    std::array<std::optional<std::unordered_map<uint64, std::size_t>>, 4> read_in_place;
};

table_definition& definition_of(velk_options& options, uint32 table_type) {
    switch (table_type) {
        case push_table_notification:
            return options.m_notification_def;
        case push_table_handler:
            return options.m_handler_def;
        case push_table_channel:
            return options.m_channel_def;
        default:
            return options.m_settings_def;
    }
}

void status_line(const velk_options& options, const char* what, const std::string& path) {
    if (options.m_status_output) {
        (void)stderr_printf("%s %s\n", what, path.c_str());
    }
}

// A failure is written whatever "-quiet" says: it silences progress, never a file that
// could not be read.
void error_line(const char* what, const std::string& path) {
    (void)stderr_printf("%s %s\n", what, path.c_str());
}

// A file that could not be opened or read, with the system's reason (or what the file is).
void access_failure(const std::string& shown, const std::string& reason) {
    (void)stderr_printf("prob accessing file %s: %s\n", shown.c_str(), reason.c_str());
}

// One line naming the file and what stopped its reading, so that a report without rows is
// never taken for a database that holds none; written as every failure is.
void failure_line(const std::string& path, const std::string& what) {
    // Once a file could not be opened for want of descriptors nothing read is reported, and
    // the run's end says why: a line about that reading would speak of rows no one sees.
    if (uni::descriptors_ran_short()) {
        return;
    }
    (void)stderr_printf("prob reading %s: %s\n", path.c_str(), what.c_str());
}

// The library's text for the last failure on the options' connection.
std::string library_error_text(const velk_options& options) {
    const char* text = options.m_db.handle() != nullptr && g_sqlite_api.sqlite3_errmsg != nullptr
                           ? g_sqlite_api.sqlite3_errmsg(options.m_db.handle())
                           : nullptr;
    return text == nullptr || *text == '\0' ? std::string("the SQLite library failed")
                                            : std::string(text);
}

// ---- the file and its companions ----

// The input's name for messages: as given, followed by the file it reaches when a link
// lies on the way (a relative name alone is no reason to say both).
std::string shown_name(const std::string& given, const std::string& real_path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(given, error);
    if (!error && absolute.lexically_normal() == real_path) {
        return edges_visible(given);
    }
    return edges_visible(given) + " (resolved: " + real_path + ")";
}

// A companion's name for messages: beside the name given, or beside the file reached
// when a link lies between them, as the companion is read there.
std::string companion_shown(const db_input& in, const std::string& suffix) {
    if (suffix.empty()) {
        return in.shown;
    }
    return in.shown == edges_visible(in.path) ? edges_visible(in.path + suffix)
                                              : in.real_path + suffix;
}

// Resolves the name once (realpath) to the file it reaches: the database, its "-wal" and
// "-journal" beside that file, as the SQLite library takes them, and the private copy all
// come from there. Only a regular file is opened: a FIFO could block the run, a device be
// read without end, a folder read as nothing.
db_failure locate_input(db_input& in) {
    const int error = uni::resolve_path(in.path, in.real_path);
    if (error != 0) {
        access_failure(in.shown, std::strerror(error));  // a dangling link, a missing file
        return db_failure::not_read;
    }
    in.shown = shown_name(in.path, in.real_path);
    struct stat64 info {};
    if (::stat64(in.real_path.c_str(), &info) != 0) {
        access_failure(in.shown, std::strerror(errno));
        return db_failure::not_read;
    }
    if (const char* kind = uni::special_file_kind(info.st_mode); kind != nullptr) {
        access_failure(in.shown, std::string(kind) + ", not a regular file");
        return db_failure::not_read;
    }
    return db_failure::none;
}

// A companion the database cannot be read with is said once, in every mode, and the
// database is read as without it: one that cannot be read at all (a FIFO, a device, a
// folder: the private copy leaves it out, the own parser opens nothing there), and one that
// is not what its name says (the library and the own parser apply no page of it).
void check_companions(db_input& in) {
    for (const char* suffix : {"-wal", "-journal"}) {
        const std::string path = in.real_path + suffix;
        if (const std::string problem = companion_access_problem(path); !problem.empty()) {
            access_failure(companion_shown(in, suffix),
                           problem + "; the database is read without it");
            in.companions_said.emplace_back(suffix);
            continue;
        }
        const std::string kind = companion_kind_problem(path, suffix, in.header.page_size());
        if (!kind.empty()) {
            failure_line(companion_shown(in, suffix), kind);
        }
    }
}

// A companion the copy left out that the first look found readable (it changed since, or
// its read failed): said as the look would have said it.
void say_left_out(db_input& in, const private_db_copy& copy) {
    for (const copy_failure& left : copy.left_out()) {
        if (std::find(in.companions_said.begin(), in.companions_said.end(), left.suffix) ==
            in.companions_said.end()) {
            access_failure(companion_shown(in, left.suffix),
                           left.reason + "; the database is read without it");
            in.companions_said.push_back(left.suffix);
        }
    }
}

// ---- header and schema ----

// What a file that is no database is, where it is a companion given in the database's
// place: a log or a journal holds no schema of its own, and velk reads it as the companion
// of its database, or alone as a page chunk. Its database is named as SQLite pairs them: the
// companion's name without its suffix. Empty for any other file.
std::string companion_given_text(const db_input& in, const byte_array& head) {
    const output_refusal kind = sqlite_head_refusal(head);
    if (kind != output_refusal::sqlite_wal && kind != output_refusal::sqlite_journal) {
        return {};
    }
    const bool log = kind == output_refusal::sqlite_wal;
    const std::string_view suffix = log ? "-wal" : "-journal";
    std::string text = std::string(log ? ": a write-ahead log" : ": a rollback journal") +
                       ", read as the \"" + std::string(suffix) + "\" beside its database";
    if (companion_suffix_of(in.path) == suffix) {
        const std::string database = in.path.substr(0, in.path.size() - suffix.size());
        std::error_code ignored;
        text += std::filesystem::exists(database, ignored) ? " (-db " + database + ")"
                                                           : " (" + database + " is not there)";
    }
    return text + " or alone as a chunk (-parse_chunk)";
}

// Why the field does not hold, for the message that says it is damaged.
std::string field_fault_text(page_size_field_fault fault, const sqlite_db_header& header) {
    const std::string held = "it holds " + std::to_string(header.page_size());
    switch (fault) {
        case page_size_field_fault::no_page_size:
            return held + ", which is no page size";
        case page_size_field_fault::page_1_overflows:
            return held + ", at which page 1's cells run past the page's end";
        default:
            return held + ", at which the file holds fewer pages than the " +
                   std::to_string(header.page_count()) + " its header counts";
    }
}

// A file in WAL mode whose page-size field does not hold, beside a log that commits its page
// 1: the library reads page 1, and the page size, from the log, so velk reads every page of
// the file, the log's and its own, at the log's size, and says so, whatever "-quiet" says.
void take_page_size_from_log(db_input& in) {
    const uint32 size = log_page_size_over_damaged_field(in.file, in.header, in.real_path);
    if (size == 0) {
        return;
    }
    const page_size_field_fault fault = page_size_field_fault_of(in.file, in.header);
    const sqlite_db_header field = in.header;
    if (!lay_page_size(in.file, in.header, size)) {
        return;
    }
    in.page_size_from_log = true;
    if (!in.log_said) {  // an input read again has said it once
        failure_line(in.shown, "the header's page-size field is damaged (" +
                                   field_fault_text(fault, field) + "): its pages are read at " +
                                   std::to_string(size) +
                                   " bytes, the page size of the -wal whose frames hold its "
                                   "page 1, as the SQLite library reads them");
    }
}

// Opens the main file as it stands for reading, its page-size field read as the log gives it
// where take_page_size_from_log took that.
bool open_main_file(const db_input& in, uni::fileio& main) {
    if (!main.open(in.real_path, false, false, false)) {
        return false;
    }
    sqlite_db_header header = in.main_header;
    if (in.page_size_from_log && !lay_page_size(main, header, in.main_header.page_size())) {
        (void)main.close();  // opened for reading: nothing to lose
        return false;
    }
    return true;
}

db_failure read_header(velk_options& options, db_input& in) {
    byte_array head;
    if (!in.file.open(in.real_path, false, false, false)) {
        access_failure(in.shown, std::strerror(errno));
        return db_failure::not_read;
    }
    if (!in.file.read_at(head, header_length, 0) || head.empty()) {
        access_failure(in.shown, head.empty() && in.file.size() == 0
                                     ? std::string("the file is empty")
                                     : std::strerror(errno));
        return db_failure::not_read;
    }
    // A file shorter than the header reads as far as it goes; the rest stays zero.
    std::copy_n(head.begin(), std::min(head.size(), in.header.bytes.size()),
                in.header.bytes.begin());
    std::string format(in.header.bytes.begin(), in.header.bytes.begin() + format_text_length);
    if (!string_to_lower(format).starts_with(format_word)) {
        error_line("prob processing file",
                   in.shown + ": not an SQLite database" + companion_given_text(in, head));
        return db_failure::not_sqlite;
    }
    status_line(options, "analyzing", in.shown);
    take_page_size_from_log(in);
    options.m_page_size = in.header.page_size();
    in.main_header = in.header;
    return db_failure::none;
}

// The file offset of a root page; false for page 0 (no page) or a number whose offset does
// not fit in 64 bits. Either way no walk may start there.
bool root_offset_of(uint64 root_page, uint32 page_size, uint64& offset) {
    if (root_page == 0 || page_size == 0 ||
        root_page - 1 > std::numeric_limits<uint64>::max() / page_size) {
        return false;
    }
    offset = (root_page - 1) * page_size;
    return true;
}

// The table a lower-cased schema name stands for; 0 for none. The settings table counts
// only with "-incl_settings".
uint32 table_named(const velk_options& options, const std::string& name) {
    if (name == options.m_notification_table) {
        return push_table_notification;
    }
    if (name == options.m_handler_table) {
        return push_table_handler;
    }
    if (name == options.m_channel_table) {
        return push_table_channel;
    }
    if (options.m_incl_settings && name == options.m_settings_table) {
        return push_table_settings;
    }
    return 0;
}

bool all_tables_found(const velk_options& options) {
    return !options.m_notification_def.m_columns.empty() &&
           !options.m_handler_def.m_columns.empty() && !options.m_channel_def.m_columns.empty() &&
           (!options.m_incl_settings || !options.m_settings_def.m_columns.empty());
}

void load_definitions(velk_options& options, db_input& in) {
    const std::size_t n = std::min({in.names.size(), in.sql_texts.size(), in.root_pages.size()});
    for (std::size_t i = 0; i < n; ++i) {
        std::string name = in.names[i];
        const uint32 table_type = table_named(options, string_to_lower(name));
        if (table_type == 0) {
            continue;
        }
        table_definition& def = definition_of(options, table_type);
        // A text that does not parse leaves the definition without columns: the table
        // counts as missing.
        (void)def.load_create_sql(in.sql_texts[i], true);
        in.root_page[slot_of(table_type)] = in.root_pages[i];
        in.root_usable[slot_of(table_type)] =
            root_offset_of(in.root_pages[i], options.m_page_size, def.m_root_page_offset);
        if (all_tables_found(options)) {
            break;
        }
    }
}

void count_columns(table_definition& def) {
    def.m_column_count = static_cast<uint32>(count_mask_bits(def.m_column_mask));
}

// Only the notification table is needed: a database without the handler (or channel)
// table still holds its notifications, which are reported with those cells empty.
db_failure build_masks(velk_options& options) {
    if (options.m_notification_def.m_columns.empty()) {
        options.diag_line("prob finding schemas that should be present");
        return db_failure::tables_missing;
    }
    const bool have_handlers = !options.m_handler_def.m_columns.empty();
    const uint64 notification_mask = notification_column_mask(options.m_notification_def);
    const uint64 handler_mask = have_handlers ? handler_column_mask(options.m_handler_def) : 0;
    if (notification_mask == 0 || (have_handlers && handler_mask == 0)) {
        options.diag_line("prob getting masks for schemas");
        return db_failure::masks_missing;
    }
    count_columns(options.m_notification_def);
    if (have_handlers) {
        count_columns(options.m_handler_def);
    }
    if (!options.m_channel_def.m_columns.empty()) {
        (void)channel_column_mask(options.m_channel_def);  // stored in the definition
        count_columns(options.m_channel_def);
    }
    if (options.m_incl_settings && !options.m_settings_def.m_columns.empty()) {
        // The settings builder only computes the mask; it is kept here.
        options.m_settings_def.m_column_mask = settings_column_mask(options.m_settings_def);
        count_columns(options.m_settings_def);
    }
    return db_failure::none;
}

// What a hot journal's rollback cannot give whole, said: a header that states a size no
// sound journal states (the rolled-back database is read as far as the files go), and a file
// that ends inside the records or segment headers its transaction wrote (the rollback
// restores what lies before the cut, and the pages whose images lay past it keep the
// transaction's writes, which nothing tells from the database's own rows).
void say_rollback_faults(const db_input& in) {
    if (!in.journal_view) {
        return;
    }
    if (in.rollback.size_damaged && in.rollback.page_size == in.rollback.journal_page_size) {
        stderr_printf("prob reading %s-journal: its header states %u pages for the database when "
                      "the transaction began, more than the file and the journal hold: read as "
                      "%u pages\n",
                      in.path.c_str(), in.rollback.stated_pages, in.rollback.initial_pages);
    } else if (in.rollback.size_damaged) {
        // The stated size counts pages of the journal's size, the database another.
        stderr_printf("prob reading %s-journal: its header states %u pages of %u bytes for the "
                      "database when the transaction began, more than the file and the journal "
                      "hold: read as %u pages of %u bytes\n",
                      in.path.c_str(), in.rollback.stated_pages, in.rollback.journal_page_size,
                      in.rollback.initial_pages, in.rollback.page_size);
    }
    if (in.rollback.other_state) {
        stderr_printf("prob reading %s-journal: the page 1 it writes back has change counter %u "
                      "and the file's %u, where a transaction of this database raises it by one: "
                      "it may be the journal of another database; it is rolled back as the "
                      "library rolls it back\n",
                      in.path.c_str(), in.rollback.saved_change_counter,
                      in.rollback.file_change_counter);
    }
    if (in.rollback.restored.empty() && in.rollback.page_size != in.rollback.journal_page_size) {
        stderr_printf("prob reading %s-journal: its header gives a page size of %u, at which none "
                      "of its records verifies: its rollback restores no page and only cuts the "
                      "file after %u of those pages, and the database is read at its own page "
                      "size of %u\n",
                      in.path.c_str(), in.rollback.journal_page_size, in.rollback.stated_pages,
                      in.rollback.page_size);
    }
    if (in.rollback.cut) {
        stderr_printf("prob reading %s-journal: the file ends inside the records of its "
                      "interrupted transaction, so its rollback is not whole: rows read on pages "
                      "whose saved images were cut off may be the transaction's, not the "
                      "database's\n",
                      in.path.c_str());
    }
}

// A hot journal beside a log that applies frames (SQLite keeps no such pair for one
// database: a leftover, or a companion of another database): the library rolls the journal
// back before it reads the log over the rolled-back file, and so does velk where the three
// are of one page size, its rows labelled by where their pages lie; else velk reads the log
// over the file as it stands. Either way the journal's images are carved, and that is said.
void say_hot_journal_beside_log(const db_input& in) {
    if (in.companions.log_as_none) {
        return;  // the log is as none (roll_back_beside_unreadable_log said so)
    }
    if (in.journal_view) {
        stderr_printf(
            "prob reading %s-journal: a hot journal lies beside the -wal: it is rolled "
            "back before the log is read over it, as the SQLite library does, and its "
            "page images are carved\n",
            in.path.c_str());
        return;
    }
    if (hot_journal_beside_log(in.real_path)) {
        stderr_printf(
            "prob reading %s-journal: a hot journal lies beside the -wal: the SQLite "
            "library rolls it back before it reads the log, velk reads the log over "
            "the database as it stands (their page sizes differ) and only carves the "
            "journal\n",
            in.path.c_str());
    }
}

// A rollback that restores the database at another page size (a VACUUM that changed it was
// interrupted): the live database is read at the restored page 1's page size.
void take_rolled_back_header(velk_options& options, db_input& in) {
    if (!in.journal_view || in.rollback.page_size == in.header.page_size()) {
        return;
    }
    byte_array head;
    if (in.file.read_at(head, header_length, 0) && head.size() == in.header.bytes.size()) {
        std::copy(head.begin(), head.end(), in.header.bytes.begin());
        options.m_page_size = in.header.page_size();
    }
}

// Whether the database open in view, read at page_size, gives a schema the own parser reads.
bool view_gives_schema(uni::fileio& view, uint32 page_size) {
    std::vector<std::string> names;
    std::vector<std::string> sql_texts;
    std::vector<uint64> roots;
    bool use_image = false;
    return read_schema(names, sql_texts, roots, view, page_size, std::string(), use_image);
}

uint32 log_frame_page_size(const db_input& in);
bool log_of_other_size_is_files(const db_input& in);
void decide_input_encoding(db_input& in);

// What a log taken as none is, said: one whose frames give no schema velk reads, or one of
// pages of another size than the file's (in rollback mode, whose log it cannot be).
void say_log_as_none(const velk_options& options, const db_input& in, uint32 log_page_size,
                     bool unreadable) {
    const std::string what =
        unreadable ? std::string("the database its frames give has no schema velk can read (a "
                                 "log of another database, or a damaged one)")
                   : "its frames hold pages of " + std::to_string(log_page_size) +
                         " bytes and the database, in rollback mode, pages of " +
                         std::to_string(in.main_header.page_size()) + " (a log of another database)";
    const char* read = options.m_incl_slack || options.m_carve
                           ? "velk reads the database as the hot journal's rollback leaves it, as "
                             "without the log, its rows labelled by what the journal does to their "
                             "pages, and the log's frames are carved"
                           : "the report holds only what the SQLite library reads of it; "
                             "-incl_slack and -carve read the database as the hot journal's "
                             "rollback leaves it, as without the log, its rows labelled by what "
                             "the journal does to their pages, and carve the log's frames";
    stderr_printf("prob reading %s-wal: %s: %s\n", in.path.c_str(), what.c_str(), read);
}

// Beside a hot journal, a log that gives this database no page velk reads applies nothing:
// it is taken as none, as a log that applies no frame is, and the journal's rollback gives
// the live database, as without the log. The journal then decides which rows are the
// interrupted transaction's, and the log's frames are only carved. Such a log is one whose
// frames give no schema velk reads (another database's, of another page size, say), or, beside
// a file in rollback mode, one of pages of another size than the file's: another database's
// (log_of_file_page_size). A file last written in WAL mode beside a log of pages of another
// size is left to the log: that log may be the one whole part. True when the rolled-back
// database gives a schema and file is now its view, said; else the log's view stays.
bool roll_back_beside_unreadable_log(velk_options& options, db_input& in) {
    struct stat64 info {};
    if (!in.live_image || in.journal_view ||
        ::stat64((in.real_path + "-journal").c_str(), &info) != 0) {
        return false;
    }
    const uint32 log_page_size = log_frame_page_size(in);
    const bool other_size = log_page_size != 0 && log_page_size != in.main_header.page_size();
    if (other_size && log_of_other_size_is_files(in)) {
        return false;
    }
    const bool unreadable = !view_gives_schema(in.file, options.m_page_size);
    journal_rollback plan;
    uni::fileio view;
    if ((!unreadable && !other_size) || !read_rollback_beside_any_log(plan, in.real_path) ||
        !open_rollback_view(view, in.real_path, plan) || !view_gives_schema(view, plan.page_size)) {
        return false;
    }
    (void)view.close();  // opened for reading: nothing to lose
    in.winning.clear();
    in.live_image = in.journal_view = open_rollback_view(in.file, in.real_path, plan);
    if (!in.live_image) {
        return false;  // gone since: the file is read as it stands
    }
    in.rollback = std::move(plan);
    // Where the log gives no database, the library reads through it (another database's rows,
    // or none): the walks read the file's live rows beside the library's, as without the
    // journal (log_unreadable). Where it gives the file's own, the library reads that.
    in.companions.log_unreadable = unreadable;
    in.companions.log_as_none = true;
    options.m_companions = in.companions;
    take_rolled_back_header(options, in);
    if (!in.log_said) {  // an input read again has said it once
        say_log_as_none(options, in, log_page_size, unreadable);
    }
    return true;
}

// The library reads the database with its log applied (up to the last commit the
// checksum chain reaches), so the pages the own parser reads beside it (the schema, the
// roots, a walk in place of a failed SELECT) come from the same image: a page 1 or root
// the main file holds damaged, but the log holds whole, is read as the library reads it.
// Without a log, or with one that commits no page, the main file is read as it stands,
// unless a hot journal lies beside it: the library rolls that back before it reads, and the
// own parser reads the rolled-back database.
db_failure open_live_view(velk_options& options, db_input& in) {
    struct stat64 info {};
    if (!is_wal_path(in.real_path) && ::stat64((in.real_path + "-journal").c_str(), &info) == 0 &&
        !log_applies_frames(in.real_path)) {
        // No log that applies a frame: a hot journal beside the file is rolled back by the
        // library before it opens any log, so the live rows are those of the rolled-back
        // database.
        in.live_image = in.journal_view = open_rollback_view(in.file, in.real_path, &in.rollback);
        say_rollback_faults(in);
        take_rolled_back_header(options, in);
        if (in.live_image || open_main_file(in, in.file)) {
            return db_failure::none;
        }
        access_failure(in.shown, std::strerror(errno));  // gone since its header was read
        return db_failure::not_read;
    }
    if (is_wal_path(in.real_path) || ::stat64((in.real_path + "-wal").c_str(), &info) != 0) {
        return db_failure::none;  // no log; a log given as the database has none of its own
    }
    // One walk of the log finds both its winning frames and where its chain breaks.
    in.log_walked = true;
    {
        uni::fileio log;
        if (log.open(in.real_path + "-wal", false, true, false)) {
            (void)read_wal_winning(in.winning, log, &in.chain_break, in.header.page_size());
        }
    }
    in.live_image = in.journal_view =
        ::stat64((in.real_path + "-journal").c_str(), &info) == 0 &&
        open_log_over_rollback_view(in.file, in.real_path, in.winning, in.rollback);
    if (!in.live_image) {
        in.live_image = open_live_image(in.file, in.real_path, &in.winning);
        (void)roll_back_beside_unreadable_log(options, in);  // false: the log's view stays
    }
    say_hot_journal_beside_log(in);
    say_rollback_faults(in);
    if (!in.live_image) {
        in.winning.clear();
    }
    if (in.live_image || open_main_file(in, in.file)) {
        return db_failure::none;
    }
    access_failure(in.shown, std::strerror(errno));  // gone since its header was read
    return db_failure::not_read;
}

// The encoding the log beside the input names in its own frames of page 1 where the library
// applies none of them (its header damaged, say), so that the live view's page 1 is the main
// file's; nothing where frames apply or no log is there.
std::optional<text_encoding> unapplied_log_encoding(const db_input& in) {
    uni::fileio log;
    if (!in.winning.empty() || !log.open(in.real_path + "-wal", false, true, false)) {
        return std::nullopt;
    }
    return log_page_one_encoding(log, 0, in.main_header.page_size());
}

// The encoding of the live database's texts: the header's, or where its word names none, the
// live view's page 1 (the log's) or the schema's rows, else the page 1 of a log the library
// applies none of; a damaged word is said, whatever "-quiet" says, as the library cannot read
// such a database and velk's own reads stand in.
// Whether the main file's own schema rows, read as it stands, prove the encoding its header's
// word names: then no companion's page 1 changes how its texts read.
bool main_rows_prove_word(const db_input& in) {
    const uint32 word = in.main_header.encoding_word();
    uni::fileio main;
    if (!names_text_encoding(word) || !open_main_file(in, main)) {
        return false;
    }
    const std::optional<text_encoding> proven =
        schema_rows_encoding(main, in.main_header.page_size());
    return proven && *proven == text_encoding_of(word);
}

// The encoding word of the live view's page 1 (a companion's) where it names another
// encoding than the file's header and the file's own schema rows prove the header's: then
// that page 1 is another database's. 0 elsewhere.
uint32 foreign_page_1_word(db_input& in) {
    byte_array head;
    if (!names_text_encoding(in.main_header.encoding_word()) ||
        !in.file.read_at(head, header_length, 0)) {
        return 0;
    }
    const uint32 word = page_one_encoding_word(kq::byte_reader(head));
    return names_text_encoding(word) && word != in.main_header.encoding_word() &&
                   main_rows_prove_word(in)
               ? word
               : 0;
}

void decide_input_encoding(db_input& in) {
    const bool word_names = names_text_encoding(in.header.encoding_word());
    const database_encoding decided = decide_text_encoding(
        in.file, in.header.page_size(), in.header.encoding_word(),
        word_names ? std::nullopt : unapplied_log_encoding(in),
        word_names && !main_rows_prove_word(in));
    in.encoding = decided.encoding;
    in.encoding_field_damaged = decided.word != 0 && !names_text_encoding(decided.word) &&
                                decided.basis != encoding_basis::unproven;
    const std::string note = encoding_note(decided);
    if (!note.empty() && !in.encoding_said) {
        failure_line(in.shown, note);
    }
    in.encoding_said = true;
}

// The tables that may be missing without hiding the notifications: said, and their cells
// stay empty in the report.
void say_missing_tables(velk_options& options, const db_input& in) {
    const std::array<std::pair<uint32, const char*>, 3> optional = {
        {{push_table_handler, "handler"},
         {push_table_channel, "channel"},
         {push_table_settings, "settings"}}};
    for (const auto& [table_type, what] : optional) {
        const table_definition& def = definition_of(options, table_type);
        if (!def.m_columns.empty() ||
            (table_type == push_table_settings && !options.m_incl_settings)) {
            continue;
        }
        failure_line(in.shown, std::string("no ") + push_roles_for(table_type)->name +
                                   " table: the notifications are reported without their " + what);
    }
}

// Whether the file's page-size field holds (page_size_field_fault_of): page 1's b-tree fits a
// page of that size, and the page count the header stores lies within the file at it.
bool page_size_field_holds(const db_input& in) {
    uni::fileio main;
    return open_main_file(in, main) &&
           page_size_field_fault_of(main, in.main_header) == page_size_field_fault::none;
}

// Whether a log of pages of another size than the file's header gives may be the live
// database's. A database in WAL mode cannot change its page size, so only a file last written
// in WAL mode whose page-size field does not hold (damage changed it: the log may be the one
// whole part that gives the size) owns such a log; beside a file in rollback mode, or one whose
// field holds, it is another database's, and the file as it stands is the database.
bool log_of_other_size_is_files(const db_input& in) {
    return in.main_header.wal_mode() && !page_size_field_holds(in);
}

// Whether the log beside the input holds pages of the size the file's header gives (the
// size its frames show, read_log_layout), or none is read, or it is a log of another size
// that is another database's (log_of_other_size_is_files).
bool log_of_file_page_size(const db_input& in) {
    const uint32 size = log_frame_page_size(in);
    return size == 0 || size == in.main_header.page_size() || !log_of_other_size_is_files(in);
}

// The size of the pages the log beside the input holds, as its frames show it
// (read_log_layout); 0 where none is read.
uint32 log_frame_page_size(const db_input& in) {
    uni::fileio log;
    wal_header header;
    wal_stride layout;
    return log.open(in.real_path + "-wal", false, true, false) &&
                   read_log_layout(header, layout, log, in.main_header.page_size())
               ? layout.page_size
               : 0;
}

// A companion whose live view gives no schema the own parser reads: a hot journal whose
// rollback leaves none (one of another database, or one whose header cuts the file to
// nothing), or a log whose frames give none (one of another database, of another page size,
// or a damaged one). The library reads no database there either, and the database file still
// holds its rows. It is read as it stands, as without the companion, its rows taking the
// labels the companion gives their pages (find_main_page_labels), and that is said. False
// when the file gives no schema either.
bool read_file_beside_unreadable_view(velk_options& options, db_input& in,
                                      const std::string& foreign_encoding = std::string()) {
    if (!in.live_image) {
        return false;
    }
    const bool journal = in.journal_view && in.winning.empty();
    (void)in.file.close();  // the view, opened for reading
    uint32 page_size = in.main_header.page_size();
    bool use_image = false;
    if (!open_main_file(in, in.file) ||
        !read_schema(in.names, in.sql_texts, in.root_pages, in.file, page_size, std::string(),
                     use_image)) {
        return false;
    }
    in.live_image = in.journal_view = in.use_wal_image = false;
    in.rollback = journal_rollback{};
    in.winning.clear();
    in.header = in.main_header;
    options.m_page_size = page_size;
    // The encoding was decided on the companion's view, whose page 1 is another database's
    // where the companion is: the file's own records are read in the encoding its own header
    // (or, where that names none, its own pages) gives.
    decide_input_encoding(in);
    // A journal's rollback still labels the pages it writes back; a log whose database has no
    // schema replaces none of the file's pages: the file is the database as it stands. But a
    // log of pages of another size than the file's header gives may be the one whole part:
    // the library reads page 1, and the page size, through it, and a damaged field leaves
    // the file's trees unread at its size. The carve then reads the log as the live
    // database's, so that the rows of the file's own pages are still carved.
    in.companions.log_unreadable = !journal && log_of_file_page_size(in);
    options.m_companions = in.companions;
    in.beside_foreign_log = in.companions.log_unreadable;
    in.view_unread = true;
    const char* suffix = journal ? "journal" : "wal";
    const char* view =
        journal ? "the database its rollback leaves" : "the database its frames give";
    const char* whose = journal ? "a journal" : "a log";
    const char* labels =
        journal ? ", its rows labelled by what the journal does to their pages" : "";
    const char* carved = journal ? "the journal's page images" : "the log's frames";
    // The default report holds the library's rows, which it reads through the companion:
    // nothing of the file as it stands is read there, and the message names what reads it.
    const std::string read =
        options.m_incl_slack || options.m_carve
            ? std::string("the database file is read as it stands") + labels + ", and " + carved +
                  " are carved"
            : std::string(
                  "the report holds only what the SQLite library reads of it; "
                  "-incl_slack and -carve read the database file as it stands") +
                  labels + ", and carve " + carved;
    if (!foreign_encoding.empty()) {
        in.foreign_journal = journal;
        in.log_of_other_size = !journal;
        stderr_printf("prob reading %s-%s: %s (%s of another database): %s\n", in.path.c_str(),
                      suffix, foreign_encoding.c_str(), whose, read.c_str());
        return true;
    }
    stderr_printf(
        "prob reading %s-%s: %s has no schema velk can read (%s of another database, "
        "or a damaged one): %s\n",
        in.path.c_str(), suffix, view, whose, read.c_str());
    return true;
}

// What shows a hot journal another database's: the page 1 it writes back names another text
// encoding than the file's header, where both name one and the file's own schema rows are
// stored in the header's. A database's encoding is fixed once it holds a table, so no
// transaction of this one saved such a page 1; where the file's schema rows are stored in
// the journal's encoding, the file's word is the damaged one and the journal its own. Empty
// where nothing shows it.
std::string journal_of_another_encoding(db_input& in) {
    const uint32 word = in.journal_view && in.winning.empty() ? foreign_page_1_word(in) : 0;
    if (word == 0) {
        return std::string();
    }
    return std::string("the page 1 it writes back names the text encoding ") +
           text_encoding_name(text_encoding_of(word)) + " and the file's header " +
           text_encoding_name(in.main_header.encoding());
}

// Whether the log beside the input commits a page 1 the library applies. Beside another
// database's log the library takes page 1, and with it the page size and every tree, from
// there, and where it reads that database's Notification table (a log never checkpointed
// holds every page) the live rows are the log's, and the file's own rows, still all given,
// are those the log replaces. Without it the library reads the file's own page 1 and trees,
// and where it fails on what the log gives, the file's rows stand in for the live ones.
bool log_gives_page_1(const db_input& in) {
    uni::fileio log;
    wal_frame_map winning;
    return log.open(in.real_path + "-wal", false, true, false) &&
           read_wal_winning(winning, log, nullptr, 0) && winning.count(1) != 0;
}

// What shows a log another database's although its frames apply: they hold pages of another
// size than the file's header gives, and the file is in rollback mode or its page-size field
// holds (log_of_other_size_is_files). Empty where nothing shows it.
std::string log_of_another_page_size(const db_input& in) {
    if (!in.live_image || in.winning.empty() || in.journal_view) {
        return std::string();
    }
    const uint32 size = log_frame_page_size(in);
    if (size == 0 || size == in.main_header.page_size() || log_of_other_size_is_files(in)) {
        return std::string();
    }
    return "its frames hold pages of " + std::to_string(size) + " bytes and the file's header, " +
           (in.main_header.wal_mode() ? "whose page-size field holds, " : "in rollback mode, ") +
           "pages of " + std::to_string(in.main_header.page_size());
}

// What shows a log another database's although its frames apply and give a schema: the page 1
// its current frame holds names another text encoding than the file's header, where both name
// one and the file's own schema rows are stored in the header's, as a hot journal's saved
// page 1 shows it (journal_of_another_encoding). Empty where nothing shows it.
std::string log_of_another_encoding(db_input& in) {
    const uint32 word = in.live_image && !in.journal_view && in.winning.count(1) != 0
                            ? foreign_page_1_word(in)
                            : 0;
    if (word == 0) {
        return std::string();
    }
    return std::string("its page 1 names the text encoding ") +
           text_encoding_name(text_encoding_of(word)) + " and the file's header " +
           text_encoding_name(in.main_header.encoding());
}

// foreign_journal: what shows the hot journal beside another database's, where its rollback
// is set aside (read_file_beside_foreign_journal).
db_failure read_schema_and_masks(velk_options& options, db_input& in,
                                 const std::string& foreign_journal = std::string()) {
    // The live image is already the log's view: no further image is looked for.
    const std::string log_of = in.live_image ? std::string() : in.real_path;
    std::string foreign = foreign_journal.empty() ? log_of_another_page_size(in) : foreign_journal;
    if (foreign.empty()) {
        foreign = log_of_another_encoding(in);
    }
    if (!foreign.empty() ? !read_file_beside_unreadable_view(options, in, foreign)
                         : !read_schema(in.names, in.sql_texts, in.root_pages, in.file,
                                        options.m_page_size, log_of, in.use_wal_image) &&
                               !read_file_beside_unreadable_view(options, in)) {
        options.diag_line("prob parsing sqlite schema");
        failure_line(in.shown, in.header.page_size_valid()
                                   ? "the sqlite schema cannot be parsed"
                                   : "the page size is not one the format allows");
        return db_failure::schema_unreadable;
    }
    in.schema_from_log = in.use_wal_image;
    load_definitions(options, in);
    const db_failure fault = build_masks(options);
    if (fault == db_failure::tables_missing) {
        failure_line(in.shown,
                     std::string("no ") + push_roles_for(push_table_notification)->name + " table");
    } else if (fault == db_failure::masks_missing) {
        failure_line(in.shown, "a push table holds none of the known columns");
    } else {
        say_missing_tables(options, in);
    }
    return fault;
}

// ---- "-carve": the own b-tree walk ----

// The values of the known (selected and masked) columns, in column order, gathered at the
// front of the row itself: no list is built per row. A column the row is too short for
// takes default_of(column). Each element is a value, or what goes with one (its code).
template <typename element, typename default_fn>
void keep_in_column_order(const table_definition& def, std::vector<element>& row,
                          default_fn default_of) {
    const std::size_t stored = row.size();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < def.m_columns.size(); ++i) {
        const column_definition& col = def.m_columns[i];
        const uint64 bit = col.m_selected != 0 ? col.m_column_bit : 0;
        if (bit == 0 || (def.m_column_mask & bit) == 0) {
            continue;
        }
        // kept <= i: a value only ever moves towards the front.
        if (i < stored) {
            if (kept != i) {
                row[kept] = std::move(row[i]);
            }
        } else if (kept < row.size()) {
            row[kept] = default_of(col);
        } else {
            row.push_back(default_of(col));
        }
        ++kept;
    }
    row.resize(kept);
}

// The values of a walked row that the known columns of the definition hold, left in the
// row: in column order for the tables whose columns the mask builders marked, in bit order
// for the settings table (its values go to the mask's bits in the order given). A row too
// short for a column (added to the table after the row was written) gets the column's
// declared default, as SQLite gives it.
template <typename element, typename default_fn>
void keep_known_values(const table_definition& def, uint32 table_type, std::vector<element>& row,
                       default_fn default_of) {
    if (table_type != push_table_settings) {
        keep_in_column_order(def, row, default_of);
        return;
    }
    const push_table_roles* roles = push_roles_for(table_type);
    std::vector<std::pair<uint64, element>> taken;
    for (std::size_t i = 0; i < def.m_columns.size(); ++i) {
        const column_definition& col = def.m_columns[i];
        const uint64 bit = push_role_bit(*roles, col.m_name_lower);
        if (bit == 0 || (def.m_column_mask & bit) == 0) {
            continue;
        }
        taken.emplace_back(bit, i < row.size() ? std::move(row[i]) : default_of(col));
    }
    std::stable_sort(taken.begin(), taken.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    row.clear();
    for (auto& [bit, value] : taken) {
        row.push_back(std::move(value));
    }
}

bool is_rowid_alias(const column_definition& col) {
    return (col.m_constraints & col_primary_key) != 0 && col.m_type_mask == col_type_integer;
}

// The walker stands the rowid in for a NULL first column, as an INTEGER PRIMARY KEY is
// stored as NULL there. In a table whose first column is no such key (HandlerSettings keys
// on HandlerId and SettingKey) a stored NULL is the value itself, and a NULL HandlerId must
// stay NULL: the record header read with the row tells which it was.
void restore_null_first_column(const table_definition& def, table_record& row) {
    if (row.values.empty() || def.m_columns.empty() || is_rowid_alias(def.m_columns.front())) {
        return;
    }
    uint32 header_size = 0;
    std::vector<uint32> codes;
    std::vector<uint32> sizes;
    if (parse_record_header_all(header_size, codes, sizes, kq::byte_reader(row.bytes)) &&
        !codes.empty() && value_code::kind_of(codes.front()) == value_code::null) {
        row.values.front().clear();
    }
}

// The walk hands every value over as its text, which no longer tells a text ActivityId
// from a blob of the same bytes; the row's record header does. A row written before the
// column was added holds none and takes the declared default: none, or a text. 0 when the
// header cannot be read.
uint32 walked_activity_kind(const table_definition& def, const table_record& row) {
    for (std::size_t i = 0; i < def.m_columns.size(); ++i) {
        const column_definition& col = def.m_columns[i];
        if (col.m_selected == 0 || col.m_column_bit != notification_column::guid) {
            continue;
        }
        uint32 header_size = 0;
        std::vector<uint32> codes;
        std::vector<uint32> sizes;
        if (!parse_record_header_all(header_size, codes, sizes, kq::byte_reader(row.bytes))) {
            return 0;
        }
        if (i < codes.size()) {
            return value_code::kind_of(codes[i]);
        }
        return col.m_default.empty() ? value_code::null : value_code::text;
    }
    return 0;
}

// Whether a walked row can be a notification: its Type column, declared TEXT NOT NULL, holds
// a text or a blob. SQLite stores every other value given to a TEXT column as text (its
// affinity converts numbers, and NOT NULL refuses NULL), so a record with a number or NULL
// there, or without the column, is a cell of another table that a tree reached (a log or a
// journal of another database laid over the file links its own pages to the file's). A row
// whose record header does not read is kept: its values tell nothing either way.
bool holds_notification_type(const table_definition& def, const table_record& row) {
    for (std::size_t i = 0; i < def.m_columns.size(); ++i) {
        if (def.m_columns[i].m_column_bit != notification_column::type) {
            continue;
        }
        uint32 header_size = 0;
        std::vector<uint32> codes;
        std::vector<uint32> sizes;
        if (!parse_record_header_all(header_size, codes, sizes, kq::byte_reader(row.bytes))) {
            return true;
        }
        if (i >= codes.size()) {
            return false;
        }
        const uint32 kind = value_code::kind_of(codes[i]);
        return kind == value_code::text || kind == value_code::blob;
    }
    return true;
}

uint64 payload_bit_of(uint32 table_type);

// A payload read whole from a live cell is shown as the library shows it, up to its first
// zero byte: a zero byte there is stored data, not the damage a carved value's one may be.
void trim_walked_payload(uint32 table_type, uint64 mask, std::vector<std::string>& values) {
    const uint64 payload_bit = payload_bit_of(table_type);
    if (payload_bit == 0 || (mask & payload_bit) == 0) {
        return;
    }
    const auto index = static_cast<std::size_t>(count_mask_bits(mask & (payload_bit - 1)));
    if (index < values.size()) {
        values[index].resize(std::min(values[index].size(), values[index].find('\0')));
    }
}

// Whether a walked row with this label is a row of the live database, whose payload is shown
// as the library shows it. A row of a page its companion replaces is that page's stale (or
// uncommitted) version: its bytes are shown as the slack carve shows the same bytes. But a
// journal only decides a row's label: the rows the file's own trees give on a page a hot
// journal gives its interrupted transaction are the file's live rows as it stands, shown as
// the file read alone shows them.
bool walked_payload_as_library(uint32 source) {
    return source == record_source::carve_main || source == record_source::carve_main_from_wal ||
           source == record_source::wal_valid_page || source == record_source::journal_valid_page ||
           source == record_source::main_page_restored_from_journal;
}

template <typename record_type>
bool add_walked(std::vector<record_type>& list, table_definition& def, uint32 table_type,
                table_record& row, uint32 source) {
    const uint64 mask = def.m_column_mask;
    restore_null_first_column(def, row);
    keep_known_values(def, table_type, row.values,
                      [](const column_definition& col) { return col.m_default; });
    if (!row.value_codes.empty()) {
        // A row cut short: its cut marks follow its values (none for a default).
        keep_known_values(def, table_type, row.value_codes,
                          [](const column_definition&) { return uint32{0}; });
    }
    if (walked_payload_as_library(source)) {
        trim_walked_payload(table_type, mask, row.values);
    }
    const std::vector<std::string>& values = row.values;
    record_type& record = list.emplace_back();
    const bool filled =
        table_type == push_table_settings
            ? record.parse_record_values(values, true, row.file_offset, mask, source)
            : record.parse_table_record(values, row.value_codes, true, row.file_offset, mask,
                                        source, def);
    if (!filled) {
        list.pop_back();
        return false;
    }
    record.set_from_table_record(row, mask, table_type, def);
    return true;
}

// Joins a table's notification handler ids to m_used_handler_ids once the table is read:
// one look-up per distinct id instead of one per row, each a cache miss once the payloads
// lie between the set's nodes. The handlers, read after, find them there.
void join_used_handler_ids(velk_options& options, std::vector<int64>& ids) {
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    options.m_used_handler_ids.insert(ids.begin(), ids.end());
}

// A walked row as a record; a notification's handler id is left in handler_ids, for
// join_used_handler_ids when the walk ends.
void add_walked_row(velk_options& options, uint32 table_type, table_record& row, uint32 source,
                    std::vector<int64>& handler_ids) {
    table_definition& def = definition_of(options, table_type);
    switch (table_type) {
        case push_table_notification:
            if (holds_notification_type(def, row) &&
                add_walked(options.m_notifications, def, table_type, row, source)) {
                notification_record& notification = options.m_notifications.back();
                notification.m_guid_kind = walked_activity_kind(def, row);
                if (!notification.m_handler_id_null) {
                    handler_ids.push_back(notification.m_handler_id);
                }
            }
            break;
        case push_table_handler:
            if (add_walked(options.m_handlers, def, table_type, row, source)) {
                index_handler(options, options.m_handlers.size() - 1, true);
            }
            break;
        case push_table_channel:
            if (add_walked(options.m_channels, def, table_type, row, source)) {
                index_channel(options, options.m_channels.size() - 1);
            }
            break;
        default:
            if (add_walked(options.m_settings, def, table_type, row, source)) {
                index_settings(options, options.m_settings.size() - 1);
            }
            break;
    }
}

// Whether a walk can start at the table's root: the root names a page of the file that is
// a b-tree page. An empty table's root is a leaf without cells, and reads.
bool root_reads(velk_options& options, db_input& in, uint32 table_type) {
    const uint64 root = in.root_page[slot_of(table_type)];
    tree_pages trees;
    map_tree_pages(trees, in.file, root, options.m_page_size);
    return in.root_usable[slot_of(table_type)] &&
           (trees.leaves.count(root) != 0 || trees.interior.count(root) != 0);
}

// The label of the rows the walk reads in the main file: "carve main", or, where the main
// file's own page 1 gives no schema and the log's did, "carve main from wal data".
uint32 walked_main_source(const db_input& in) {
    if (in.file_rows_replaced) {
        return record_source::main_page_overwritten;
    }
    return in.schema_from_log ? record_source::carve_main_from_wal : record_source::carve_main;
}

// A walked row is placed where its cell's bytes lie and labelled by that place: a page the
// log's current frame holds is read there ("wal file valid page", at its offset in the log),
// and so is a page whose saved image a hot journal's rollback writes back ("journal file
// valid page", at its offset in the journal); any other page is the main file's, whose label the
// live database gives it. A row of a main-file page that the companion replaces is that page's
// stale version, and a row of a page past the live database's end or free in it is none of its
// rows: each takes the label the slack carve gives its page (which leaves such rows to the walk),
// so it is reported once, as what it is.
uint32 place_walked_row(const db_input& in, table_record& row) {
    const uint32 page_size = in.header.page_size();
    if (page_size != 0 && in.journal_view) {
        const auto image = in.rollback.restored.find(row.file_offset / page_size + 1);
        if (image != in.rollback.restored.end()) {
            row.file_offset = image->second + row.file_offset % page_size;
            return record_source::journal_valid_page;
        }
        // The rolled-back database reads every other page of its trees from the file as it
        // stands (a page whose image the journal's cut end lost, or one a journal of another
        // database links to): where the library reads that database, it reads the row there,
        // live, whatever label the carve gives the page's other bytes. Where it does not, the
        // row is not proven live: it keeps its page's label, the transaction's where the
        // journal gives it that (a version the file's own history rolls back is never live).
        if (in.winning.empty() && in.rollback_read.value_or(true)) {
            return walked_main_source(in);
        }
    }
    if (page_size != 0 && !in.winning.empty() && row.file_offset < in.page_labels.log_live_end) {
        const auto frame = in.winning.find(row.file_offset / page_size + 1);
        if (frame != in.winning.end()) {
            row.file_offset =
                frame->second + sqlite_format::wal_frame::header_size + row.file_offset % page_size;
            return record_source::wal_valid_page;
        }
    }
    // Any other row lies in the main file, whose pages the labels name at its own page size.
    return in.page_labels.source_of(row.file_offset, in.main_header.page_size(),
                                    walked_main_source(in));
}

// A row's values as a walk read them, to tell whether two walks read one cell alike.
std::size_t row_digest(const table_record& row) {
    constexpr std::size_t mix = 0x100000001b3U;  // FNV-1a's prime: every value moves the sum
    std::size_t digest = row.truncated ? 1U : 0U;
    for (const std::string& value : row.values) {
        digest = (digest ^ std::hash<std::string>{}(value)) * mix;
    }
    return digest;
}

using row_digests = std::unordered_map<uint64, std::size_t>;

// Walks one table of file, each row becoming a record as its leaf is read: the table is
// never held as rows and as records at once. Every page is read at most once per walk, so
// links that loop end it. With wanted (a walk of the main file as it stands), only the
// leaves it accepts are read, and each row is labelled by its main-file page; else file is
// the live view. False when the walk gave no row.
bool walk_table_of(velk_options& options, db_input& in, uni::fileio& file, uint32 table_type,
                   uint64 root_offset, const leaf_page_filter* wanted) {
    std::vector<int64> handler_ids;
    // Start 0 and a count with all bits set: every rowid, negative ones included. Texts are
    // read in the encoding the header declares.
    const uint32 page_size = wanted == nullptr ? options.m_page_size : in.main_header.page_size();
    // Beside a hot journal, the rows the live view reads from the file as it stands are kept
    // for the walk of the file's own trees.
    row_digests* in_place = nullptr;
    if (wanted == nullptr && in.journal_view && in.winning.empty() && page_size != 0) {
        in_place = &in.read_in_place[slot_of(table_type)].emplace();
    }
    const bool walked = for_each_table_record(
        file, root_offset, page_size, 0, std::numeric_limits<uint64>::max(), true, true,
        in.encoding,
        [&options, &in, table_type, &handler_ids, wanted, page_size, in_place](table_record& row) {
            if (in_place != nullptr &&
                in.rollback.restored.count(row.file_offset / page_size + 1) == 0) {
                (*in_place)[row.file_offset] = row_digest(row);
            }
            const uint32 source =
                wanted == nullptr ? place_walked_row(in, row)
                                  : in.page_labels.source_of(row.file_offset, page_size,
                                                             walked_main_source(in));
            add_walked_row(options, table_type, row, source, handler_ids);
        },
        wanted);
    join_used_handler_ids(options, handler_ids);
    return walked;
}

// The live rows of one table: its tree walked through the live view (each page as the log's
// current frame holds it, else as the main file does), as the library reads it.
bool walk_table_rows(velk_options& options, db_input& in, uint32 table_type) {
    return in.root_usable[slot_of(table_type)] &&
           walk_table_of(options, in, in.file, table_type,
                         definition_of(options, table_type).m_root_page_offset, nullptr);
}

// The roots (offsets) of the tables in the main file's own schema, by table slot (a log that
// rebuilt a table, as a VACUUM does, gives it another); where that schema does not name a
// table (or gives no schema), the live one's root stands in.
std::array<std::optional<uint64>, 4> main_roots_of(velk_options& options, const db_input& in,
                                                   uni::fileio& main) {
    std::array<std::optional<uint64>, 4> out{};
    for (const uint32 table_type : table_order) {
        // A live root lies at the live page size, which a VACUUM the journal undoes changed.
        if (in.root_usable[slot_of(table_type)] &&
            in.main_header.page_size() == in.header.page_size()) {
            out[slot_of(table_type)] = definition_of(options, table_type).m_root_page_offset;
        }
    }
    std::vector<std::string> names;
    std::vector<std::string> sql_texts;
    std::vector<uint64> roots;
    bool use_image = false;
    uint32 page_size = in.main_header.page_size();
    if (!read_schema(names, sql_texts, roots, main, page_size, std::string(), use_image)) {
        return out;
    }
    for (std::size_t i = 0; i < names.size() && i < roots.size(); ++i) {
        std::string name = names[i];
        const uint32 table_type = table_named(options, string_to_lower(name));
        uint64 offset = 0;
        if (table_type != 0 && root_offset_of(roots[i], page_size, offset)) {
            out[slot_of(table_type)] = offset;
        }
    }
    return out;
}

// The rows of the main file's own version of the table (its tree from root) that are none
// of the live rows: the leaves of its tree as it stands that the log replaces, that the live
// database freed or that lie past its end. Only those leaves are read; every other one is
// read live. Beside a hot journal every leaf is read (walk_own_rows_beside_journal).
void walk_own_rows_beside_journal(velk_options& options, db_input& in, uni::fileio& main,
                                  uint32 table_type, uint64 root);
bool file_read_whole_beside_journal(const db_input& in);

void walk_stale_rows(velk_options& options, db_input& in, uni::fileio& main, uint32 table_type,
                     uint64 root) {
    if (file_read_whole_beside_journal(in)) {
        walk_own_rows_beside_journal(options, in, main, table_type, root);
        return;
    }
    const uint32 page_size = in.main_header.page_size();
    const uint32 live = walked_main_source(in);
    const leaf_page_filter stale = [&in, page_size, live](uint64 number) {
        return in.page_labels.source_of((number - 1) * page_size, page_size, live) != live;
    };
    (void)walk_table_of(options, in, main, table_type, root, &stale);  // none: nothing to add
}

// Beside a hot journal (no log giving the live database), the main file's own trees are read
// whole, every leaf: a journal decides the label of a row of the file, never whether it
// appears. Another database's journal leaves the rolled-back trees reaching none of the
// file's leaves, or reaching them as pages of another tree, and its images lie over the
// overflow pages of the file's rows, or reads the file at its own page size.
bool file_read_whole_beside_journal(const db_input& in) {
    return in.journal_view && in.winning.empty();
}

std::size_t rows_of(const velk_options& options, uint32 table_type);

// The rows of one table that the rolled-back database reads from the main file as it stands
// (pages no image of the journal covers): record offset -> digest. The live walk kept them
// where it read the table (-carve, or a walk in place of the library); else the live view is
// walked for them alone.
const row_digests& rows_read_in_place(velk_options& options, db_input& in, uint32 table_type) {
    std::optional<row_digests>& kept = in.read_in_place[slot_of(table_type)];
    if (kept) {
        return *kept;
    }
    row_digests& out = kept.emplace();
    const uint32 page_size = options.m_page_size;
    if (!in.root_usable[slot_of(table_type)] || page_size == 0) {
        return out;
    }
    (void)for_each_table_record(  // no row: none read in place
        in.file, definition_of(options, table_type).m_root_page_offset, page_size, 0,
        std::numeric_limits<uint64>::max(), true, true, in.encoding,
        [&in, &out, page_size](table_record& row) {
            if (in.rollback.restored.count(row.file_offset / page_size + 1) == 0) {
                out[row.file_offset] = row_digest(row);
            }
        });
    return out;
}

// Whether a record's place is an offset in the main file (a walk's row that no image of a
// companion holds).
template <typename record_type>
bool placed_in_main_file(const record_type& record) {
    if (!record.m_recovered || !record.has_record_offset()) {
        return false;
    }
    const uint32 source = record_source::of_word(record.m_source_word);
    return source != record_source::journal_valid_page && source != record_source::wal_valid_page &&
           source != record_source::wal_page_superseded &&
           source != record_source::wal_page_uncommitted &&
           source != record_source::wal_slack_in_valid_page;
}

template <typename record_type>
std::unordered_set<uint64> main_file_offsets(const std::vector<record_type>& list) {
    std::unordered_set<uint64> out;
    for (const record_type& record : list) {
        if (placed_in_main_file(record)) {
            out.insert(record.m_record_offset);
        }
    }
    return out;
}

std::unordered_set<uint64> main_file_offsets_of(const velk_options& options, uint32 table_type) {
    switch (table_type) {
        case push_table_notification:
            return main_file_offsets(options.m_notifications);
        case push_table_handler:
            return main_file_offsets(options.m_handlers);
        case push_table_channel:
            return main_file_offsets(options.m_channels);
        default:
            return main_file_offsets(options.m_settings);
    }
}

// Drops the notifications of the first `count` (the live walk's) placed in the main file at
// the offsets in `superseded`: the file's own reading of those cells stands in their place.
void drop_superseded_notifications(velk_options& options, std::size_t count,
                                   const std::unordered_set<uint64>& superseded) {
    auto& list = options.m_notifications;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i < count && placed_in_main_file(list[i]) &&
            superseded.count(list[i].m_record_offset) != 0) {
            continue;
        }
        if (kept != i) {
            list[kept] = std::move(list[i]);
        }
        ++kept;
    }
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(kept), list.end());
}

bool library_reads_notifications(velk_options& options, db_input& in);

// Whether the SQLite library reads the Notification table of the database the rollback
// leaves, asked once per input (select_tables knows it already where it read or mended the
// table). The rows the walks gave so far are kept aside while it is asked.
bool rollback_read_by_library(velk_options& options, db_input& in) {
    if (!in.rollback_read) {
        std::vector<notification_record> kept;
        kept.swap(options.m_notifications);
        std::unordered_set<int64> used;
        used.swap(options.m_used_handler_ids);
        const uint32 table_type = options.m_table_type;
        in.rollback_read = library_reads_notifications(options, in);
        options.m_table_type = table_type;
        options.m_notifications.swap(kept);
        options.m_used_handler_ids.swap(used);
    }
    return *in.rollback_read;
}

using rows_read_otherwise = std::vector<std::pair<table_record, uint32>>;

// The rows of the file's own tree that the rolled-back database reads otherwise at their
// places, each with its page's label (walk_own_rows_beside_journal).
void give_rows_read_otherwise(velk_options& options, db_input& in, uint32 table_type,
                              rows_read_otherwise& rows, std::vector<int64>& handler_ids) {
    const bool library_reads = rollback_read_by_library(options, in);
    const uint32 live = walked_main_source(in);
    const std::unordered_set<uint64> given = main_file_offsets_of(options, table_type);
    const std::size_t before = rows_of(options, table_type);
    std::unordered_set<uint64> superseded;
    for (auto& [row, source] : rows) {
        if (library_reads && source == live) {
            continue;  // the library's database holds the page as it stands: its reading stands
        }
        if (!library_reads && given.count(row.file_offset) != 0) {
            if (table_type != push_table_notification) {
                continue;  // indexed already: the walk's reading stays
            }
            superseded.insert(row.file_offset);
        }
        add_walked_row(options, table_type, row,
                       source == live ? record_source::main_page_restored_from_journal : source,
                       handler_ids);
    }
    if (!superseded.empty()) {
        drop_superseded_notifications(options, before, superseded);
    }
}

// The rows of the main file's own version of the table beside a hot journal, every leaf of
// its tree as the file stands. A row of a page the live database does not hold as it stands
// takes that page's label, as walk_stale_rows gives it. A row the rolled-back database reads
// alike at the same place is one of its live rows, read with them; one on a leaf no
// rolled-back tree of its table reaches is none of its rows, and takes the interrupted
// transaction's label. A row the rolled-back database reads otherwise at the same place (its
// overflow chain runs through a page the journal writes back, or the journal is cut) is
// decided once the walk is done: where the library reads the rolled-back database, its
// reading of a page it holds as it stands stays the live row of that place; where it does
// not, nothing proves that reading, and the file's own takes its place, under the
// transaction's label.
void walk_own_rows_beside_journal(velk_options& options, db_input& in, uni::fileio& main,
                                  uint32 table_type, uint64 root) {
    const row_digests& in_place = rows_read_in_place(options, in, table_type);
    const uint32 page_size = in.main_header.page_size();
    const uint32 live = walked_main_source(in);
    rows_read_otherwise read_otherwise;
    std::vector<int64> handler_ids;
    (void)for_each_table_record(  // no row: nothing to add
        main, root, page_size, 0, std::numeric_limits<uint64>::max(), true, true,
        in.encoding, [&](table_record& row) {
            const uint32 source = in.page_labels.source_of(row.file_offset, page_size, live);
            const auto read = in_place.find(row.file_offset);
            if (read != in_place.end() && read->second != row_digest(row)) {
                read_otherwise.emplace_back(std::move(row), source);
                return;
            }
            if (read != in_place.end() && source == live) {
                return;  // a live row, read alike through the rolled-back database
            }
            add_walked_row(options, table_type, row,
                           source == live ? record_source::main_page_restored_from_journal : source,
                           handler_ids);
        });
    if (!read_otherwise.empty()) {
        give_rows_read_otherwise(options, in, table_type, read_otherwise, handler_ids);
    }
    join_used_handler_ids(options, handler_ids);
}

// As walk_table_rows; false when the walk could not start at the table's root (said here):
// the carve that follows reads the leaves no walk reaches.
bool walk_table(velk_options& options, db_input& in, uint32 table_type) {
    if (walk_table_rows(options, in, table_type)) {
        return true;
    }
    if (root_reads(options, in, table_type)) {
        return true;  // a table without rows
    }
    const table_definition& def = definition_of(options, table_type);
    failure_line(in.path, "the " + def.m_name + " table cannot be walked from its root page " +
                              std::to_string(in.root_page[slot_of(table_type)]));
    options.m_handler_table_unread =
        options.m_handler_table_unread || table_type == push_table_handler;
    return false;
}

// Whether the main file's own page 1 gives a schema, the log aside: where it does not, the
// rows the walk reads in the main file were found through the log's schema.
bool main_gives_schema(const db_input& in, uni::fileio& main) {
    std::vector<std::string> names;
    std::vector<std::string> sql_texts;
    std::vector<uint64> roots;
    bool use_image = false;
    uint32 page_size = in.main_header.page_size();
    return read_schema(names, sql_texts, roots, main, page_size, std::string(), use_image);
}

// How the live database sees the main file's pages, and whether the main file's own page 1
// gives the schema the walk's rows were found through, read once per input before a walk:
// no companion, or one that does not read, replaces nothing. The main file stays open in
// main.
void find_page_labels(db_input& in, uni::fileio& main) {
    if (!open_main_file(in, main)) {
        return;
    }
    (void)find_main_page_labels(in.page_labels, in.real_path, main, in.main_header, in.companions);
    if (in.live_image && !in.journal_view && !in.schema_from_log) {
        in.schema_from_log = !main_gives_schema(in, main);
    }
}

// Whether the rolled-back database may read a row from a page of the file as it stands (no
// image the journal plays) that the labels do not give the live database: one the
// interrupted transaction wrote, past the end, or free. Only there does the label of a
// walked row hang on whether the library reads that database.
bool rollback_reads_labelled_pages(const db_input& in) {
    const uint32 page_size = in.header.page_size();
    if (!in.journal_view || !in.winning.empty() || page_size == 0) {
        return false;
    }
    const uint64 end = in.rollback.end_offset();
    if (in.page_labels.live_end < end) {
        return true;
    }
    return std::any_of(in.page_labels.replaced.begin(), in.page_labels.replaced.end(),
                       [&in, page_size, end](uint64 at) {
                           return at < end && in.rollback.restored.count(at / page_size + 1) == 0;
                       });
}

// Whether the table is read for this run: found in the schema, and the settings table only
// with "-incl_settings".
bool table_read(velk_options& options, uint32 table_type) {
    return !definition_of(options, table_type).m_columns.empty() &&
           (table_type != push_table_settings || options.m_incl_settings);
}

// Every row of every table found, in b-tree order: the live rows through the live view,
// then, where a log lies over the main file, the main file's stale rows beside them. A walk
// that fails leaves its table empty and the others are still walked; a notification table
// that cannot be walked fails the read, as its SELECT would.
db_failure walk_tables(velk_options& options, db_input& in) {
    uni::fileio main;
    find_page_labels(in, main);
    if (rollback_reads_labelled_pages(in)) {
        in.rollback_read = library_reads_notifications(options, in);
    }
    std::array<std::optional<uint64>, 4> main_roots{};
    if (in.live_image && main.is_open()) {
        main_roots = main_roots_of(options, in, main);
    }
    db_failure fault = db_failure::none;
    for (const uint32 table_type : table_order) {
        if (!table_read(options, table_type)) {
            continue;
        }
        if (!walk_table(options, in, table_type) && table_type == push_table_notification) {
            fault = db_failure::walk_failed;
        }
        if (const std::optional<uint64>& root = main_roots[slot_of(table_type)]; root) {
            walk_stale_rows(options, in, main, table_type, *root);
        }
    }
    options.m_stale_rows_walked = in.journal_view;
    return fault;
}

void note_walked_in_place_of_library(velk_options& options, const db_input& in);

// Beside a log whose database has no schema velk reads, or a hot journal of another
// database's encoding, the library reads through the companion (another database's rows, or
// none) while the file as it stands still holds its own live rows: "-incl_slack" reads them
// with the own walk, as "-carve" does, besides the library's rows. A table the walk already
// read in the library's place is not read again.
void walk_file_beside_unreadable_log(velk_options& options, db_input& in) {
    if (!in.companions.log_unreadable && !in.foreign_journal) {
        return;
    }
    // A log of another size that commits no page 1 leaves the library reading the file's own
    // page 1 and trees: its rows are the file's, and a table it failed on was walked already.
    if (in.log_of_other_size && !in.file_rows_replaced) {
        return;
    }
    if (in.page_labels.live_end == std::numeric_limits<uint64>::max()) {
        uni::fileio main;
        find_page_labels(in, main);
    }
    bool walked = false;
    for (const uint32 table_type : table_order) {
        if (table_read(options, table_type) && !in.walked_in_place[slot_of(table_type)] &&
            walk_table_rows(options, in, table_type)) {
            walked = true;
        }
    }
    if (walked) {
        note_walked_in_place_of_library(options, in);
    }
}

// Beside a companion, "-incl_slack" reads the main file's stale rows as "-carve" does: its
// own trees walked over the pages the companion replaces (a hot journal's interrupted
// transaction wrote them, or a log's current frames hold them) and those the live database
// frees or ends before, each row read by its own record header, whatever columns its schema
// added, and its payload followed onto its overflow pages. The record finder alone misses
// rows there that the file read alone gives as live. The library's rows are those of the
// live database and are read apart.
void walk_stale_rows_beside(velk_options& options, db_input& in) {
    uni::fileio main;
    find_page_labels(in, main);
    if (!main.is_open() ||
        (in.page_labels.replaced.empty() && !file_read_whole_beside_journal(in))) {
        return;
    }
    const std::array<std::optional<uint64>, 4> main_roots = main_roots_of(options, in, main);
    for (const uint32 table_type : table_order) {
        const std::optional<uint64>& root = main_roots[slot_of(table_type)];
        if (table_read(options, table_type) && root) {
            walk_stale_rows(options, in, main, table_type, *root);
        }
    }
    options.m_stale_rows_walked = true;
}

// ---- default mode: the SQLite library ----

// A live payload is shown as stored up to its first zero byte and never takes a damage
// marker, so its value keeps the length of its text; every other value keeps its byte
// length (a GUID's zero bytes are part of it).
uint64 payload_bit_of(uint32 table_type) {
    switch (table_type) {
        case push_table_notification:
            return notification_column::payload;
        case push_table_handler:
            return handler_column::data_40;
        default:
            return 0;
    }
}

// What the rows of one SELECT share, and what they collect until it ends.
struct selected_rows {
    // The base part every record of the SELECT starts from: its mask, table type, column
    // initials and schema signature. Made once, as building the initials takes a string
    // stream.
    sqlite_metadata shape;
    // The notifications' handler ids, for join_used_handler_ids when the SELECT ends.
    std::vector<int64> handler_ids;
};

// The fill of a selected row. A notification takes the kinds of its values too: its
// ActivityId is shown by how it was stored.
template <typename record_type>
bool fill_selected(record_type& record, const table_definition& def, int32 count,
                   const std::vector<const char*>& values, const std::vector<uint32>& lengths,
                   const std::vector<uint32>& codes) {
    const auto minimum = static_cast<int32>(def.m_column_count);
    if constexpr (std::is_same_v<record_type, notification_record>) {
        return record.parse_fields_ex(count, values, lengths, codes, false, 0, def.m_column_mask,
                                      minimum, record_source::sqlite_lib);
    } else {
        return record.parse_fields(count, values, lengths, false, 0, def.m_column_mask, minimum,
                                   record_source::sqlite_lib);
    }
}

// A record of the list from one selected row. Within a SELECT, the record's base part
// starts as the SELECT's shape and the parse adds where the row came from; a lone row
// takes its mask and table from the definition itself.
template <typename record_type>
bool add_selected(std::vector<record_type>& list, table_definition& def, uint32 table_type,
                  int32 count, const std::vector<const char*>& values,
                  const std::vector<uint32>& lengths, const std::vector<uint32>& codes,
                  const selected_rows* rows) {
    record_type& record = list.emplace_back();
    if (rows != nullptr) {
        static_cast<sqlite_metadata&>(record) = rows->shape;
    }
    if (!fill_selected(record, def, count, values, lengths, codes)) {
        list.pop_back();
        return false;
    }
    if (rows == nullptr) {
        record.set_mask_and_table(def.m_column_mask, table_type, def);
    }
    return true;
}

// A notification row of a SELECT leaves its handler id with the SELECT; a lone row is
// indexed at once.
void index_selected_notification(velk_options& options, selected_rows* rows) {
    if (rows == nullptr) {
        index_notification(options, options.m_notifications.size() - 1);
        return;
    }
    const notification_record& notification = options.m_notifications.back();
    if (!notification.m_handler_id_null) {
        rows->handler_ids.push_back(notification.m_handler_id);
    }
}

int32 store_row(velk_options& options, int32 count, const std::vector<const char*>& values,
                const std::vector<uint32>& lengths, const std::vector<uint32>& codes,
                selected_rows* rows) {
    if (!options.m_db.is_open()) {
        return 1;
    }
    const uint32 table_type = options.m_table_type;
    switch (table_type) {
        case push_table_notification:
            if (add_selected(options.m_notifications, options.m_notification_def, table_type, count,
                             values, lengths, codes, rows)) {
                index_selected_notification(options, rows);
            }
            break;
        case push_table_handler:
            if (add_selected(options.m_handlers, options.m_handler_def, table_type, count, values,
                             lengths, codes, rows)) {
                index_handler(options, options.m_handlers.size() - 1, true);
            }
            break;
        case push_table_channel:
            if (add_selected(options.m_channels, options.m_channel_def, table_type, count, values,
                             lengths, codes, rows)) {
                index_channel(options, options.m_channels.size() - 1);
            }
            break;
        case push_table_settings:
            if (add_selected(options.m_settings, options.m_settings_def, table_type, count, values,
                             lengths, codes, rows)) {
                index_settings(options, options.m_settings.size() - 1);
            }
            break;
        default:
            break;
    }
    return 0;
}

int32 on_push_row(velk_options& options, int32 count, const std::vector<const char*>& values,
                  std::vector<uint32>& lengths, const std::vector<uint32>& codes,
                  selected_rows& rows) {
    const uint64 payload_bit = payload_bit_of(options.m_table_type);
    const uint64 mask = definition_of(options, options.m_table_type).m_column_mask;
    if (payload_bit != 0 && (mask & payload_bit) != 0) {
        const auto index = static_cast<std::size_t>(count_mask_bits(mask & (payload_bit - 1)));
        if (index < lengths.size() && index < values.size()) {
            // A blob's bytes need not be followed by a zero byte: the text is looked for
            // within the value's own length.
            const char* value = values[index];
            const void* zero = value == nullptr ? nullptr : std::memchr(value, 0, lengths[index]);
            if (zero != nullptr) {
                lengths[index] = static_cast<uint32>(static_cast<const char*>(zero) - value);
            }
        }
    }
    return store_row(options, count, values, lengths, codes, &rows);
}

// The damage that fails the library for want of memory: a cell whose payload length no file
// can hold, in the schema's tree where the statement failed as it was prepared (the library
// reads the schema then), else in the tree of the table it read. Empty where there is none:
// memory did run short.
std::string library_damage_text(velk_options& options, db_input& in, uint32 table_type,
                                bool at_prepare) {
    std::vector<uint64> roots{1};  // the schema's root (1.6)
    std::string tree = "the schema table";
    if (!at_prepare) {
        if (!in.root_usable[slot_of(table_type)]) {
            return {};
        }
        roots = {in.root_page[slot_of(table_type)]};
        tree = "the " + definition_of(options, table_type).m_name + " table";
    }
    oversized_payload found;
    if (!find_oversized_payload(found, in.file, options.m_page_size, roots)) {
        return {};
    }
    return "a cell on page " + std::to_string(found.page) + " of " + tree +
           " gives a payload length of " + std::to_string(found.payload_length) +
           " bytes, more than the " + std::to_string(in.file.size()) + " bytes of the database";
}

bool select_table(velk_options& options, db_input& in, uint32 table_type) {
    std::ostringstream sql;
    const table_definition& def = definition_of(options, table_type);
    if (!build_select_sql(sql, table_type, def.m_column_mask)) {
        return false;
    }
    options.m_table_type = table_type;
    selected_rows rows;
    rows.shape.set_mask_and_table(def.m_column_mask, table_type, def);
    in.library_damage.clear();
    in.schema_damaged = false;
    const bool read = select_push_rows(
        options, &options.m_db, sql.str(),
        [&rows](velk_options& o, int32 count, const std::vector<const char*>& values,
                std::vector<uint32>& lengths, const std::vector<uint32>& codes) {
            return on_push_row(o, count, values, lengths, codes, rows);
        },
        [&options, &in, table_type](bool at_prepare) {
            in.library_damage = library_damage_text(options, in, table_type, at_prepare);
            in.schema_damaged = at_prepare && !in.library_damage.empty();
            return in.library_damage;
        });
    // Rows delivered before a failing step stay, and so do their handler ids.
    join_used_handler_ids(options, rows.handler_ids);
    return read;
}

// ---- a SELECT that failed partway ----

// The rows a failed SELECT left, set aside while the own walk reads the table anew.
struct set_aside_rows {
    std::vector<notification_handler_record> handlers;
    std::vector<wns_push_channel_record> channels;
    std::vector<handler_settings_record> settings;
};

std::size_t rows_of(const velk_options& options, uint32 table_type) {
    switch (table_type) {
        case push_table_notification:
            return options.m_notifications.size();
        case push_table_handler:
            return options.m_handlers.size();
        case push_table_channel:
            return options.m_channels.size();
        default:
            return options.m_settings.size();
    }
}

// Empties the table and its index. The notifications are not kept: without them, the input
// is read again as "-carve" reads it (velk_run.cpp).
void set_aside(velk_options& options, uint32 table_type, set_aside_rows& out) {
    switch (table_type) {
        case push_table_notification:
            options.m_notifications.clear();
            options.m_used_handler_ids.clear();
            break;
        case push_table_handler:
            out.handlers = std::exchange(options.m_handlers, {});
            options.m_handler_index.clear();
            break;
        case push_table_channel:
            out.channels = std::exchange(options.m_channels, {});
            options.m_channel_index.clear();
            break;
        default:
            out.settings = std::exchange(options.m_settings, {});
            options.m_settings_index.clear();
            break;
    }
}

// The rows set aside, back in the store with their index, when the walk found none.
void put_back(velk_options& options, uint32 table_type, set_aside_rows& rows) {
    switch (table_type) {
        case push_table_handler:
            options.m_handlers = std::move(rows.handlers);
            for (std::size_t i = 0; i < options.m_handlers.size(); ++i) {
                index_handler(options, i, true);
            }
            break;
        case push_table_channel:
            options.m_channels = std::move(rows.channels);
            for (std::size_t i = 0; i < options.m_channels.size(); ++i) {
                index_channel(options, i);
            }
            break;
        case push_table_settings:
            options.m_settings = std::move(rows.settings);
            for (std::size_t i = 0; i < options.m_settings.size(); ++i) {
                index_settings(options, i);
            }
            break;
        default:
            break;
    }
}

// Over a b-tree whose links loop, the library gives the same rows again and again until it
// notices. A live table holds each rowid once, so a notification whose Order came before
// is the library going round the loop: it is dropped, and that is said.
void drop_repeated_notifications(velk_options& options, const db_input& in) {
    std::vector<notification_record>& list = options.m_notifications;
    if ((options.m_notification_def.m_column_mask & notification_column::id) == 0) {
        return;  // no Order to tell a repeat by
    }
    std::unordered_set<int64> seen;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!seen.insert(list[i].m_id).second) {
            continue;
        }
        if (kept != i) {
            list[kept] = std::move(list[i]);
        }
        ++kept;
    }
    const std::size_t given = list.size();
    if (kept == given) {
        return;
    }
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(kept), list.end());
    failure_line(in.shown, "the library gave " + std::to_string(given - kept) + " of its " +
                               std::to_string(given) + " " + options.m_notification_def.m_name +
                               " rows again before it failed: each row is reported once");
}

// A walk in place of the library reported the live rows, those of a rollback's images
// included; one that read the main file as it stands (no log or rollback laid over it)
// reported the rows of every leaf its trees reach, those past the database's end under that
// label: the carve leaves them to it, as it does under -carve.
void note_walked_in_place_of_library(velk_options& options, const db_input& in) {
    options.m_live_rows_walked = true;
    if (!in.live_image) {
        options.m_stale_rows_walked = true;
    }
}

// What stands for the rows of a notification table whose SELECT failed (or of a handler,
// channel or settings table whose walk reads another database than the library:
// fill_failed_table). Under "-incl_slack" the own walk of the live view reads the table in
// place of whatever the library gave, and says so; a walk that finds no row leaves a handler,
// channel or settings table as the library left it, and the notification table empty.
// Without "-incl_slack" the library's rows stay, each notification once. True when the walk
// read the table.
bool mend_failed_select(velk_options& options, db_input& in, uint32 table_type) {
    if (!options.m_incl_slack) {
        if (table_type == push_table_notification) {
            drop_repeated_notifications(options, in);
        }
        return false;
    }
    const std::size_t given = rows_of(options, table_type);
    set_aside_rows aside;
    set_aside(options, table_type, aside);
    if (in.page_labels.live_end == std::numeric_limits<uint64>::max()) {
        uni::fileio main;
        find_page_labels(in, main);
    }
    in.rollback_read = false;
    if (!walk_table_rows(options, in, table_type)) {
        put_back(options, table_type, aside);
        return false;
    }
    in.walked_in_place[slot_of(table_type)] = true;
    note_walked_in_place_of_library(options, in);
    failure_line(in.shown, "the library failed on the " +
                               definition_of(options, table_type).m_name + " table after " +
                               std::to_string(given) +
                               " rows: velk's own walk read the table in their place (" +
                               std::to_string(rows_of(options, table_type)) + " rows)");
    return true;
}

// ---- a handler, channel or settings table the library failed on ----

// What tells a row of the table from the others, whichever reader gave it: its key column
// where the table declares it (RecordId, ChannelId, HandlerId and SettingKey), else the
// values the report shows of it.
std::string row_key(const notification_handler_record& row, uint64 mask) {
    return (mask & handler_column::handler_id) != 0 ? std::to_string(row.m_handler_id)
                                                    : row.m_primary_id;
}

std::string row_key(const wns_push_channel_record& row, uint64 mask) {
    if ((mask & channel_column::text_1) != 0) {
        return row.m_text_1;
    }
    return std::to_string(row.m_handler_id) + '\n' + row.m_text_4;
}

std::string row_key(const handler_settings_record& row, uint64 /*mask*/) {
    return std::to_string(row.m_handler_id) + '\n' + row.m_name;
}

// Of the rows past `given` (the walk's, after the library's), keeps those whose key none of
// the library's rows holds, in their order; the number kept. The walk's rows are not held
// against each other: each is a cell of the table, as a walk that replaces the library's
// rows keeps it.
template <typename record_type>
std::size_t keep_rows_not_given(std::vector<record_type>& list, std::size_t given, uint64 mask) {
    std::unordered_set<std::string> keys;
    for (std::size_t i = 0; i < given; ++i) {
        keys.insert(row_key(list[i], mask));
    }
    std::size_t kept = given;
    for (std::size_t i = given; i < list.size(); ++i) {
        if (keys.count(row_key(list[i], mask)) != 0) {
            continue;
        }
        if (kept != i) {
            list[kept] = std::move(list[i]);
        }
        ++kept;
    }
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(kept), list.end());
    return kept - given;
}

// The walk's rows past `given` that the library gave too dropped, the table's index built
// anew over what stays; the number of rows the walk adds.
std::size_t keep_walked_rows_not_given(velk_options& options, uint32 table_type,
                                       std::size_t given) {
    const uint64 mask = definition_of(options, table_type).m_column_mask;
    std::size_t added = 0;
    switch (table_type) {
        case push_table_handler:
            added = keep_rows_not_given(options.m_handlers, given, mask);
            options.m_handler_index.clear();
            for (std::size_t i = 0; i < options.m_handlers.size(); ++i) {
                index_handler(options, i, true);
            }
            break;
        case push_table_channel:
            added = keep_rows_not_given(options.m_channels, given, mask);
            options.m_channel_index.clear();
            for (std::size_t i = 0; i < options.m_channels.size(); ++i) {
                index_channel(options, i);
            }
            break;
        default:
            added = keep_rows_not_given(options.m_settings, given, mask);
            options.m_settings_index.clear();
            for (std::size_t i = 0; i < options.m_settings.size(); ++i) {
                index_settings(options, i);
            }
            break;
    }
    return added;
}

// The word the report's cells of a table stand for.
const char* cells_word(uint32 table_type) {
    switch (table_type) {
        case push_table_handler:
            return "handler";
        case push_table_channel:
            return "channel";
        default:
            return "settings";
    }
}

// Whether velk's own walk of the input reads the database the library reads. Not where the
// file is read as it stands beside a companion whose view gives no schema velk reads, the
// library reading through that companion (another database's log or journal), unless the
// log, of another page size, commits no page 1: the library then reads the file's own page
// 1 and trees.
bool walk_reads_library_database(const db_input& in) {
    return !in.view_unread || (in.log_of_other_size && !in.file_rows_replaced);
}

// A table neither the library nor velk's own walk reads (beyond the rows the library gave
// before it failed): said as a missing table is, naming it, and a handler table's notifications
// are written after the carve, so that the handlers it recovers join them.
void say_table_unread(velk_options& options, const db_input& in, uint32 table_type,
                      std::size_t given, bool walked) {
    const std::string& name = definition_of(options, table_type).m_name;
    const std::string walk = walked ? ", and velk's own walk reads none of it" : "";
    if (given != 0) {
        failure_line(in.shown, "the library failed on the " + name + " table after " +
                                   std::to_string(given) + " rows" + walk +
                                   ": the notifications are reported with those rows alone");
        return;
    }
    if (table_type == push_table_handler) {
        options.m_handler_table_unread = true;
    }
    failure_line(in.shown, "the " + name + " table cannot be read: the library failed on it" +
                               walk + ": the notifications are reported without their " +
                               cells_word(table_type));
}

// A handler, channel or settings table whose SELECT failed, in every mode: the rows the
// library gave stay the live rows, and velk's own walk of the live view (each page read
// once) gives the rows of the table the library did not, told by their key; said on a line
// naming the table, so that cells the library left blank are never read as "no handler" or
// "no channel". Where the walk reads another database than the library, or none of the
// table, the table is said to be unread, as a missing one is (under "-incl_slack" the walk of
// the file as it stands reads it in place of the library's rows there, as it always did).
void fill_failed_table(velk_options& options, db_input& in, uint32 table_type) {
    const std::size_t given = rows_of(options, table_type);
    if (!walk_reads_library_database(in)) {
        if (!mend_failed_select(options, in, table_type)) {
            say_table_unread(options, in, table_type, given, false);
        }
        return;
    }
    if (in.page_labels.live_end == std::numeric_limits<uint64>::max()) {
        uni::fileio main;
        find_page_labels(in, main);
    }
    if (!walk_table_rows(options, in, table_type)) {
        say_table_unread(options, in, table_type, given, true);
        return;
    }
    const std::size_t walked = rows_of(options, table_type) - given;
    const std::size_t added = keep_walked_rows_not_given(options, table_type, given);
    in.walked_in_place[slot_of(table_type)] = true;
    note_walked_in_place_of_library(options, in);
    failure_line(in.shown, "the library failed on the " +
                               definition_of(options, table_type).m_name + " table after " +
                               std::to_string(given) + " rows: velk's own walk read " +
                               std::to_string(walked) + " rows of it and adds the " +
                               std::to_string(added) + " the library did not give");
}

// Whether the library could not read for want of a place in the temporary folder: no copy
// could be made there (no folder, no room, a path too long for the library), or the copy
// was made but the -shm the library needs beside it was not. The evidence is not at fault.
bool temp_folder_failed(const private_db_copy& copy) {
    const copy_fault fault = copy.failure().fault;
    return fault == copy_fault::temp_folder || fault == copy_fault::target ||
           copy.index_lacks_room();
}

// The library read nothing, and why was said: velk's own walk of the live view reads every
// table in its place, in every mode, as "-carve" does (each row labelled by where its cell
// lies), and that is said too, so that no report is taken for the library's. select_failed
// when the notification table cannot be walked either (said by walk_table).
db_failure walk_in_place_of_library(velk_options& options, db_input& in) {
    set_aside_rows none;
    set_aside(options, push_table_notification, none);  // whatever the library gave, if any
    if (in.page_labels.live_end == std::numeric_limits<uint64>::max()) {
        uni::fileio main;
        find_page_labels(in, main);
    }
    in.rollback_read = false;
    note_walked_in_place_of_library(options, in);
    db_failure fault = db_failure::none;
    std::string counts;
    for (const uint32 table_type : table_order) {
        const table_definition& def = definition_of(options, table_type);
        if (def.m_columns.empty() ||
            (table_type == push_table_settings && !options.m_incl_settings)) {
            continue;
        }
        if (!walk_table(options, in, table_type)) {
            fault = table_type == push_table_notification ? db_failure::select_failed : fault;
            continue;
        }
        in.walked_in_place[slot_of(table_type)] = true;
        counts += (counts.empty() ? "" : ", ") + std::to_string(rows_of(options, table_type)) +
                  " " + def.m_name;
    }
    // The damage in the schema that failed the library, where that was why.
    const std::string why = "the SQLite library could not read it" +
                            (in.schema_damaged ? ": " + in.library_damage : std::string());
    if (!counts.empty()) {
        const std::string walked = "velk's own walk read the live rows in its place (";
        failure_line(in.shown, why + ": " + walked + counts + " rows)");
    } else if (in.schema_damaged) {
        failure_line(in.shown, why);
    }
    return fault;
}

// A failed SELECT, with the library's own text; except where the temporary folder took the
// copy but has no room for the library's index beside it: "disk I/O error" would blame the
// evidence, so the lack of room is named with the folder's variable, as for the copy itself.
void say_select_failure(const velk_options& options, const db_input& in,
                        const private_db_copy& copy) {
    if (copy.index_lacks_room()) {
        (void)stderr_printf("cannot make the -shm of the copy of %s in %s %s: %s\n",
                            in.shown.c_str(), copy.temp_base_variable().c_str(),
                            copy.temp_base().c_str(), std::strerror(ENOSPC));
        return;
    }
    // Want of memory over a payload length no file holds is that damage: said as such.
    failure_line(in.shown,
                 in.library_damage.empty() ? library_error_text(options) : in.library_damage);
}

// A handler, channel or settings table: one the schema lacks was said when it was read; a
// failed SELECT is said and mended. The notifications stand either way.
void select_other_table(velk_options& options, db_input& in, const private_db_copy& copy,
                        uint32 table_type) {
    if (definition_of(options, table_type).m_columns.empty() ||
        (table_type == push_table_settings && !options.m_incl_settings) ||
        select_table(options, in, table_type)) {
        return;
    }
    say_select_failure(options, in, copy);
    fill_failed_table(options, in, table_type);
}

// A hot rollback journal (an interrupted transaction) makes a read-only open fail: the
// library must roll the journal back before it can read, and that is a write. The library
// works on our private copy, so the copy may be opened read-write and rolled back there,
// which gives the last committed state; the evidence itself is never written, and the
// library reaches no file outside the copy's folder whatever the journal names. True when
// the copy has a journal and was reopened.
bool reopen_for_hot_journal(velk_options& options, const private_db_copy& copy) {
    std::error_code ignored;
    if (copy.path().empty() || !std::filesystem::exists(copy.path() + "-journal", ignored)) {
        return false;
    }
    const std::string path = options.m_db.db_path();
    options.m_db.close();
    const bool reopened = options.m_db.open_confined(copy.path(), copy.folder(), true);
    options.m_db.set_db_path(path);
    return reopened;
}

// Why the private copy could not be made: a file that could not be read is named with the
// system's reason; a temporary folder that could not take the copy is named with its own.
void say_copy_failure(const db_input& in, const private_db_copy& copy) {
    const copy_failure& failure = copy.failure();
    const std::string name = companion_shown(in, failure.suffix);
    if (failure.fault == copy_fault::source) {
        access_failure(name, failure.reason);
        return;
    }
    (void)stderr_printf("cannot copy %s into %s %s: %s\n", name.c_str(),
                        copy.temp_base_variable().c_str(), copy.temp_base().c_str(),
                        failure.reason.c_str());
}

// The connection for the evidence. A database with no log or journal beside it is read in
// place, immutable: nothing is written and no temporary space is needed. Any other, and
// one whose path is too long for the library, is read from a private copy, through a file
// layer that keeps the library inside the copy's folder.
bool open_for_select(velk_options& options, private_db_copy& copy, const db_input& in) {
    if (!needs_private_copy(in.real_path)) {
        if (options.m_db.open_immutable(in.real_path)) {
            return true;
        }
        access_failure(in.shown, "the SQLite library cannot open it");
        return false;
    }
    // The copy of an earlier input may still be going on its own thread: its room in the
    // temporary folder is given back before this copy takes room there, so a batch in a
    // small TMPDIR reads every input a slower run would. A single input never waits here.
    finish_background_removal();
    if (!copy.make(in.real_path)) {
        say_copy_failure(in, copy);
        return false;
    }
    if (options.m_db.open_confined(copy.path(), copy.folder(), false)) {
        return true;
    }
    access_failure(in.shown, "the SQLite library cannot open it");
    return false;
}

// The names outside the copy's folder that the library reached for while it rolled the
// copy's journal back (a super-journal and what it lists): refused, each said once (the
// message writes a control character in the name as a visible escape). The live rows are
// what the library shows without them.
void say_refused_names(const velk_options& options, const std::string& shown) {
    for (const std::string& name : options.m_db.refused_names()) {
        failure_line(
            shown, "the -journal names a super-journal outside the copy: " + name + "; left alone");
    }
}

// ---- rows the library read from pages no file holds ----

// Whether the notification table's Order is its rowid (an INTEGER PRIMARY KEY, as the
// platform declares it): a row the walk reads is then known by the Order the library gives.
bool order_is_rowid(const table_definition& def) {
    return std::any_of(def.m_columns.begin(), def.m_columns.end(), [](const auto& col) {
        return col.m_selected != 0 && col.m_column_bit == notification_column::id &&
               is_rowid_alias(col);
    });
}

// A rollback (or a log) can end the live database past the main file's end with pages that
// neither the file nor any image holds: an auto-vacuum commit truncated them away, and a page
// freed unchanged before it was never saved. The library reads such a page as zeros, and a
// row whose overflow chain ends on one comes back whole to it, its lost bytes zeros (its
// payload ends early, the columns after it are empty). The own walk of the same view ends
// the chain there and finds the row cut: the library's row of that Order is marked
// truncated, as every row with a value velk cannot give is.
void mark_rows_on_missing_pages(velk_options& options, db_input& in) {
    const table_definition& def = options.m_notification_def;
    if (!in.live_image || in.file.holds(0, in.file.size()) || options.m_notifications.empty() ||
        !in.root_usable[slot_of(push_table_notification)] || !order_is_rowid(def)) {
        return;
    }
    std::unordered_set<int64> cut;
    (void)for_each_table_record(  // no row: nothing is cut
        in.file, def.m_root_page_offset, options.m_page_size, 0, std::numeric_limits<uint64>::max(),
        true, false, in.encoding, [&cut](table_record& row) {
            if (row.truncated) {
                cut.insert(row.rowid);
            }
        });
    for (notification_record& notification : options.m_notifications) {
        if (!notification.m_recovered && cut.count(notification.m_id) != 0) {
            notification.m_truncated = true;
        }
    }
}

// A notification SELECT that failed after some rows, with no walk in its place: the rows it
// gave are reported, and the run fails. The report is then not the table's whole, which the
// failure alone does not say (it reads as "nothing read"); the examiner learns it here.
void say_partial_report(const velk_options& options, const db_input& in, bool walked) {
    if (walked || options.m_notifications.empty()) {
        return;
    }
    const std::size_t count = options.m_notifications.size();
    failure_line(in.shown, "the report is partial: it holds the " + std::to_string(count) + " " +
                               options.m_notification_def.m_name + (count == 1 ? " row" : " rows") +
                               " the library gave before it failed (-incl_slack reads the "
                               "table with velk's own walk)");
}

// The SELECTs on the open connection. A notification SELECT that fails for want of room
// for the -shm beside the copy fails every other too: the own walk reads them all instead.
db_failure select_with_library(velk_options& options, db_input& in, private_db_copy& copy) {
    // Notifications first: the handlers' short-name width follows the handlers they use.
    // A hot journal fails the first statement before any row; the retry on the rolled-back
    // copy is the one whose failure counts.
    bool read = select_table(options, in, push_table_notification);
    if (!read && options.m_notifications.empty() && reopen_for_hot_journal(options, copy)) {
        read = select_table(options, in, push_table_notification);
    }
    if (!read) {
        // A damaged encoding field fails the library on the schema's texts before any row,
        // and its message quotes them as it misreads them: the word was said instead, and
        // velk's own walk reads the rows in the encoding they are stored in, in every mode.
        if (in.encoding_field_damaged) {
            return walk_in_place_of_library(options, in);
        }
        // A payload length no file holds in the schema's tree fails every statement before
        // any row: the library reads nothing of this input, as that line says.
        if (in.schema_damaged) {
            return walk_in_place_of_library(options, in);
        }
        say_select_failure(options, in, copy);
        if (copy.index_lacks_room()) {
            return walk_in_place_of_library(options, in);
        }
        read = mend_failed_select(options, in, push_table_notification);
        say_partial_report(options, in, read);
    } else if (in.journal_view) {
        in.rollback_read = true;  // the library reads the database the rollback leaves
    }
    mark_rows_on_missing_pages(options, in);
    // Rows delivered before a failing step stay, and so do their handlers and channels.
    if (read || !options.m_notifications.empty()) {
        for (const uint32 table_type :
             {push_table_handler, push_table_channel, push_table_settings}) {
            select_other_table(options, in, copy, table_type);  // said, not fatal
        }
    }
    return read ? db_failure::none : db_failure::select_failed;
}

db_failure select_tables(velk_options& options, db_input& in) {
    auto owned_copy = std::make_unique<private_db_copy>();
    private_db_copy& copy = *owned_copy;
    const std::string& path = in.path;
    if (!open_for_select(options, copy, in)) {
        options.m_db.set_db_path(path);
        return temp_folder_failed(copy) ? walk_in_place_of_library(options, in)
                                        : db_failure::not_read;
    }
    options.m_db.set_db_path(path);
    say_left_out(in, copy);
    const db_failure fault = select_with_library(options, in, copy);
    say_refused_names(options, in.shown);
    // Every row is read: the connection goes before its copy does, which is removed while
    // the report is written.
    options.m_db.close();
    options.m_db.set_db_path(path);
    remove_in_background(std::move(owned_copy));
    return fault;
}

// Why a damaged log's header lets the library apply none of its frames, or where it stops
// applying them: the cause as the line names it. A break among the frames of a transaction
// still open is no damage and is not named.
std::string unapplied_cause_text(const wal_chain_break& broken) {
    const auto frame = std::to_string(broken.first_frame);
    switch (broken.cause) {
        case wal_unapplied_cause::header_magic:
            return "its header's magic is damaged";
        case wal_unapplied_cause::header_page_size:
            return "its header gives page size " + std::to_string(broken.header_page_size) +
                   ", its frames hold pages of " + std::to_string(broken.frame_page_size) +
                   " bytes";
        case wal_unapplied_cause::header_salts:
            return "its header's salts match no frame";
        case wal_unapplied_cause::chain_break:
            return "its checksum chain breaks at frame " + frame;
        case wal_unapplied_cause::log_cut:
            return "it ends inside frame " + frame;
        case wal_unapplied_cause::never_committed:
        case wal_unapplied_cause::none:
            break;
    }
    return {};
}

std::string frame_count(uint64 count, const char* kind) {
    return std::to_string(count) + (count == 1 ? " frame" : " frames") + kind;
}

// The frames left out, each kind with its own count: those a break withholds from a commit
// past it, those no commit follows, and those a checkpoint left from an earlier generation
// of the log; a kind without frames is not named. The frames of a log whose header lets
// none apply (its first frame of other salts than the header's among them: the chain breaks
// there), or that lost its last commit frame to a cut, are of one kind and counted whole.
std::string unapplied_counts_text(const wal_chain_break& broken) {
    const uint64 split = broken.withheld + broken.never_committed + broken.earlier_generation;
    if (split == 0 || (broken.cause != wal_unapplied_cause::chain_break &&
                       broken.cause != wal_unapplied_cause::never_committed)) {
        return frame_count(broken.frames, "");
    }
    std::vector<std::string> kinds;
    if (broken.withheld != 0) {
        kinds.push_back(frame_count(broken.withheld, ""));
    }
    if (broken.never_committed != 0) {
        const bool committed = broken.last_commit != 0 || broken.withheld != 0;
        kinds.push_back(frame_count(broken.never_committed,
                                    committed ? " after its last commit (never committed)"
                                              : " before any commit (never committed)"));
    }
    if (broken.earlier_generation != 0) {
        kinds.push_back(frame_count(broken.earlier_generation, " of an earlier generation"));
    }
    std::string text;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        if (i != 0) {
            text += i + 1 == kinds.size() ? " and " : ", ";
        }
        text += kinds[i];
    }
    return text;
}

// The library applies a log only up to the last commit its checksum chain reaches, and none
// of it when the log's header is damaged; the frames it leaves out hold rows the live view
// cannot show. Said once per input, in every mode, and not fatal: the live view stays what
// the library shows. The default mode's live view walked the log already; -carve walks it
// here, the log beside the input as it stands.
void say_unapplied_frames(db_input& in) {
    if (!in.log_walked && !is_wal_path(in.real_path)) {
        uni::fileio log;
        if (log.open(in.real_path + "-wal", false, true, false)) {
            (void)find_wal_chain_break(in.chain_break, log, in.header.page_size());
        }
    }
    const wal_chain_break& broken = in.chain_break;
    if (broken.frames == 0 || broken.cause == wal_unapplied_cause::none) {
        return;
    }
    // A break among frames no commit follows is named by no cause: the counts say it.
    std::string cause = unapplied_cause_text(broken);
    if (!cause.empty()) {
        cause += ": ";
    }
    (void)stderr_printf(
        "prob reading %s-wal: %s%s not applied to the live rows (-carve and -incl_slack read "
        "them)\n",
        in.path.c_str(), cause.c_str(), unapplied_counts_text(broken).c_str());
}

// Whether the SQLite library reads the Notification table whole from a private copy of the
// input, which it rolls back as it rolls a hot journal back. The rows it gives are dropped;
// nothing is said (a copy that cannot be made counts as read: the select says why later).
bool library_reads_notifications(velk_options& options, db_input& in) {
    private_db_copy copy;
    finish_background_removal();
    if (!copy.make(in.real_path) ||
        !options.m_db.open_confined(copy.path(), copy.folder(), false)) {
        options.m_db.set_db_path(in.path);
        return true;
    }
    bool read = select_table(options, in, push_table_notification);
    if (!read && options.m_notifications.empty() && reopen_for_hot_journal(options, copy)) {
        read = select_table(options, in, push_table_notification);
    }
    options.m_db.close();
    options.m_db.set_db_path(in.path);
    options.m_notifications.clear();
    options.m_used_handler_ids.clear();
    return read;
}

// A hot journal whose header gives a page size none of its records verifies at: the library
// restores nothing and only cuts the file at that size. Where it then cannot read the
// Notification table, the records, which verify at the file's page size, decide which rows
// are the interrupted transaction's: the journal is played at that size, as a sound header
// would have it, and the schema read again from what that rollback leaves. Said.
db_failure roll_back_where_records_verify(velk_options& options, db_input& in) {
    const uint32 page_size = in.rollback.verified_page_size;
    if (!in.journal_view || page_size == 0 || library_reads_notifications(options, in)) {
        return db_failure::none;
    }
    journal_rollback rollback;
    if (!open_rollback_view(in.file, in.real_path, &rollback, page_size)) {
        // The view the header's page size gives stays the live one.
        return open_rollback_view(in.file, in.real_path, &in.rollback) ? db_failure::none
                                                                       : db_failure::not_read;
    }
    in.rollback = std::move(rollback);
    in.companions.journal_page_size = page_size;
    options.m_companions = in.companions;
    stderr_printf(
        "prob reading %s-journal: the SQLite library cannot read the Notification "
        "table of the database that rollback leaves: velk plays the journal's records "
        "at %u bytes a page, at which they verify, so that they decide which rows are "
        "the interrupted transaction's\n",
        in.path.c_str(), page_size);
    in.names.clear();
    in.sql_texts.clear();
    in.root_pages.clear();
    return read_schema_and_masks(options, in);
}

// A hot journal whose saved page 1 names another encoding than the file's header is another
// database's (journal_of_another_encoding). Where the library still reads a Notification
// table through its rollback, that is the live database, and its rows are given as the
// library reads them; where it reads none, the file as it stands holds the rows, and is read
// as it stands, in its own encoding, said.
db_failure read_file_beside_foreign_journal(velk_options& options, db_input& in) {
    const std::string foreign = journal_of_another_encoding(in);
    if (foreign.empty() || library_reads_notifications(options, in)) {
        return db_failure::none;
    }
    in.names.clear();
    in.sql_texts.clear();
    in.root_pages.clear();
    return read_schema_and_masks(options, in, foreign);
}

// A header's file format versions and change counter, for a message.
std::string header_state_text(const sqlite_db_header& header) {
    const std::string versions =
        header.write_version() == header.read_version()
            ? "read/write versions " + std::to_string(header.read_version())
            : "write version " + std::to_string(header.write_version()) + ", read version " +
                  std::to_string(header.read_version());
    return versions + ", change counter " + std::to_string(header.change_counter());
}

// A log beside a file in rollback mode whose page 1 is in WAL mode with a lower change counter
// than the file's: a log kept from before the database left WAL mode (which checkpoints the log
// and deletes it), while the file was written on after. The library applies it all the same
// (it opens any log beside a database), so the live rows are the log's older ones and the
// file's newer rows are none of them: that is said, whatever "-quiet" says, as nothing else in
// the report shows why the file's own rows are not live.
void say_log_predating_file(const velk_options& options, db_input& in) {
    byte_array head;
    if (!in.live_image || in.winning.count(1) == 0 || in.main_header.wal_mode() ||
        !in.file.read_at(head, header_length, 0) || head.size() != header_length) {
        return;
    }
    sqlite_db_header logged;
    std::copy(head.begin(), head.end(), logged.bytes.begin());
    if (!logged.wal_mode() || logged.change_counter() >= in.main_header.change_counter()) {
        return;
    }
    const char* changes =
        options.m_incl_slack || options.m_carve
            ? "the live rows are the log's, and the file's newer rows are given as rows of the "
              "pages the log replaces (\"main db page to be overwritten from wal\"), ends before "
              "(\"main db past end\") or frees (\"main db slack\")"
            : "the report holds the log's rows and none of the file's newer ones (-incl_slack and "
              "-carve give those as rows of the pages the log replaces, ends before or frees)";
    (void)stderr_printf(
        "prob reading %s-wal: its page 1 (%s) predates the file's rollback-mode header (%s): a "
        "log left from the database's WAL period, which the SQLite library applies all the "
        "same: %s\n",
        in.path.c_str(), header_state_text(logged).c_str(),
        header_state_text(in.main_header).c_str(), changes);
}

db_failure read_database(velk_options& options, db_input& in) {
    db_failure fault = locate_input(in);
    // The slack carve of this input reads the same file and the companions beside it; a
    // name that reaches no file may still have them (a log whose database is gone), while
    // a name that reaches a device, FIFO or folder has nothing to carve.
    if (!in.real_path.empty()) {
        options.m_db_file = fault == db_failure::none ? in.real_path : std::string();
    } else {
        options.m_db_file = in.path;
    }
    if (fault != db_failure::none) {
        return fault;
    }
    fault = read_header(options, in);
    if (fault == db_failure::none && !in.log_said) {
        check_companions(in);
    }
    if (fault == db_failure::none) {
        fault = open_live_view(options, in);
    }
    if (fault != db_failure::none) {
        return fault;
    }
    decide_input_encoding(in);
    fault = read_schema_and_masks(options, in);
    if (fault == db_failure::none) {
        fault = read_file_beside_foreign_journal(options, in);
    }
    if (fault == db_failure::none) {
        fault = roll_back_where_records_verify(options, in);
    }
    if (fault == db_failure::none && in.beside_foreign_log) {
        in.file_rows_replaced = log_gives_page_1(in) && library_reads_notifications(options, in);
        // Where the library gives none of the log's rows, no report line holds its current
        // frames' rows but the carve's.
        in.companions.log_rows_unread = !in.file_rows_replaced;
        options.m_companions = in.companions;
    }
    // Said also where no table could be read: the slack carve reads the log all the same.
    if (!in.log_said) {
        say_log_predating_file(options, in);
        say_unapplied_frames(in);
    }
    if (fault != db_failure::none) {
        return fault;
    }
    if (options.m_carve) {
        return walk_tables(options, in);
    }
    fault = select_tables(options, in);
    const std::size_t read_rows = options.m_notifications.size();
    if (options.m_incl_slack) {
        walk_file_beside_unreadable_log(options, in);
    }
    // A Notification table whose layout is unknown (a damaged CREATE text) names no column
    // the walk could read by its name: the carve's known layouts read those rows instead.
    if (fault == db_failure::none && options.m_incl_slack &&
        (in.journal_view || !in.winning.empty()) &&
        notification_layout_unknown(options.m_notification_def, true) == nullptr) {
        walk_stale_rows_beside(options, in);
    }
    if (!in.winning.empty() || in.companions.log_unreadable) {
        options.m_rows_walked_beside_log = options.m_notifications.size() - read_rows;
    }
    return fault;
}

}  // namespace

bool process_db_file(velk_options* options, std::string path) {
    if (options == nullptr) {
        return false;
    }
    if (path.empty()) {
        options->m_db_failure = db_failure::not_read;
        return false;
    }
    // The library read nothing of this input, and it is read again as "-carve" reads it
    // (velk_run.cpp): what its first reading said of the log stands.
    const bool read_again = options->m_carve && options->m_db_failure == db_failure::select_failed;
    options->reset_results();
    options->m_db_file.clear();
    db_input in;
    in.log_said = read_again;
    in.encoding_said = read_again;
    in.shown = input_name_shown(*options, path);
    in.path = expand_input_path(*options, path);  // walked names are opened as found
    options->m_db.set_db_path(in.path);
    in.use_wal_image = options->m_carve;
    options->m_db_failure = read_database(*options, in);
    if (options->m_db_failure != db_failure::none) {
        return false;
    }
    options->m_have_input = true;
    return true;
}

void trim_live_payload(uint32 table_type, uint64 mask, std::vector<std::string>& values) {
    trim_walked_payload(table_type, mask, values);
}

int32 store_selected_row(velk_options& options, int32 count, const std::vector<const char*>& values,
                         const std::vector<uint32>& lengths) {
    return store_row(options, count, values, lengths, {}, nullptr);
}

int on_select_row(void* context, int count, char** values, char** names) {
    (void)names;  // rows are mapped by their mask, never by column name
    if (context == nullptr) {
        return 1;
    }
    auto& options = *static_cast<velk_options*>(context);
    std::vector<const char*> row;
    if (values != nullptr && count > 0) {
        const std::span<char* const> texts(values, static_cast<std::size_t>(count));
        row.assign(texts.begin(), texts.end());
    }
    return store_selected_row(options, count, row, {});
}
