#include "app/velk_run.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <new>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/db_processing.h"
#include "app/input_path.h"
#include "app/output_guard.h"
#include "app/private_db_copy.h"
#include "app/report_writer.h"
#include "app/run_banner.h"
#include "app/slack_carving.h"
#include "app/stdin_stream_ex.h"
#include "app/velk_options.h"
#include "app/velk_usage.h"
#include "app/wow64_redirect_adt.h"
#include "cmdline/cmd_args.h"
#include "cmdline/cmdline_ctx.h"
#include "cmdline/file_filters.h"
#include "cmdline/record_writer.h"
#include "io/descriptor_watch.h"
#include "io/file_entry.h"
#include "io/stop_cleanup.h"
#include "io/uni_fileio.h"
#include "io/uni_stdio.h"
#include "text/console_output.h"
#include "text/control_escape.h"
#include "text/host_probe.h"
#include "text/memory_watch.h"
#include "time/kq_time.h"

namespace {

// Writes the notifications of one step, then empties the list for the next step; the
// run's last step leaves them in the store for retire_records.
void report_and_empty(std::ostream& out, velk_options& options, bool last_step) {
    if (options.notification_count() == 0) {
        return;
    }
    write_results(out, options);
    if (!last_step) {
        options.clear_notifications();
    }
}

// The store of the run's last input from the end of the run to the end of the process.
struct retired_records {
    std::vector<notification_record> notifications;
    std::unordered_set<int64> used_handler_ids;
    std::vector<notification_handler_record> handlers;
    std::map<int64, int32> handler_index;
    std::vector<wns_push_channel_record> channels;
    std::multimap<int64, int32> channel_index;
    std::vector<handler_settings_record> settings;
    std::multimap<int64, int32> settings_index;
};

// Once the report is written and its file closed and checked, nothing reads the records
// again. Freed block by block (several blocks a record, hundreds of thousands on a large
// database) they would take a tenth of the run, where the system takes the whole heap back
// at once when the process ends. So they move to a holder that is never destroyed: a leak
// check still finds every block reachable. A second run in the same process swaps the
// first run's records back into its store, which frees them: only one run's are kept.
void retire_records(velk_options& options) {
    // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): never deleted, on purpose
    static retired_records* const retired = new retired_records;
    retired->notifications.swap(options.m_notifications);
    retired->used_handler_ids.swap(options.m_used_handler_ids);
    retired->handlers.swap(options.m_handlers);
    retired->handler_index.swap(options.m_handler_index);
    retired->channels.swap(options.m_channels);
    retired->channel_index.swap(options.m_channel_index);
    retired->settings.swap(options.m_settings);
    retired->settings_index.swap(options.m_settings_index);
}

// One page chunk; true when records were found in it.
bool run_chunk(velk_options& options, std::ostream& out, const std::string& path, bool single) {
    if (!parse_chunk_file(&options, path)) {
        options.diag_line(input_failure_item(options, path, "problem parsing chunk"));
        return false;
    }
    report_and_empty(out, options, single);
    return true;
}

// One database: its live rows, then, with "-incl_slack", what its slack and companion files
// still hold; the counts go to the diagnostics file for a single "-db" only. False when the
// reading of the database failed, at any step, and no notification was recovered from it
// either (said): an examiner must not read a clean status as "read, and empty". Rows read
// before a failing step are reported all the same.
bool run_database(velk_options& options, std::ostream& out, const std::string& path,
                  bool single) {
    bool read = process_db_file(&options, path);
    const db_failure failure = options.m_db_failure;
    bool recovered = false;
    // Under "-incl_slack", a notification table the library could not read at all (a cut or
    // damaged copy) is read by the own walk instead, as "-carve" reads it: every live row its
    // pages still hold comes back as "carve main", and the carve that follows takes the
    // leaves the walk does not reach. This input is then carved as under "-carve".
    if (!read && failure == db_failure::select_failed && options.m_incl_slack && !options.m_carve &&
        options.m_notifications.empty()) {
        options.m_carve = true;  // the input loop restores it for the next input
        read = process_db_file(&options, path);
        recovered = !options.m_notifications.empty();
    }
    if (uni::descriptors_ran_short()) {
        return false;  // nothing read is reported, and the run's end says why
    }
    if (!read) {
        options.diag_line(input_failure_item(options, path, "problem selecting tables"));
    } else if (single && options.m_notifications.size() > options.m_rows_walked_beside_log) {
        options.diag_printf("%d records found", static_cast<int>(options.m_notifications.size() -
                                                                 options.m_rows_walked_beside_log));
    }
    // The rows the walks beside a log recovered count with the slack carve's.
    const std::size_t walked_beside_log = options.m_rows_walked_beside_log;
    options.keep_walked_cells();
    // Where no handler table was read (none, or none that reads), the rows read so far are
    // written after the carve, in their place before its rows: the handlers it recovers join
    // them as they join its own.
    std::vector<notification_record> held;
    if (options.m_incl_slack &&
        (options.m_handler_def.m_column_count == 0 || options.m_handler_table_unread)) {
        held.swap(options.m_notifications);
    }
    report_and_empty(out, options, single && !options.m_incl_slack);
    // The file database processing resolved the input to (its companions lie beside it);
    // a copy, as the carve may change the store it belongs to.
    const std::string expanded = options.m_db_file;
    const bool carved =
        options.m_incl_slack && carve_db_slack(expanded, false, options.m_carve, options);
    if (single && (carved || (options.m_incl_slack && walked_beside_log != 0))) {
        options.diag_printf("%d slack recs found",
                            static_cast<int>(options.notification_count() + walked_beside_log));
    }
    if (!held.empty()) {
        write_results(out, options, held);
    }
    if (carved) {
        write_results(out, options);
        // Only notifications make report lines: handlers or settings alone recover none.
        recovered = recovered || options.notification_count() != 0;
    }
    const bool failed = db_failure_is_fatal(failure);
    // A file that did not open or is no database has said so: the carve had nothing to read.
    const bool had_pages = failure != db_failure::not_read && failure != db_failure::not_sqlite;
    if (failed && !recovered && options.m_incl_slack && had_pages) {
        stderr_printf("prob reading %s: the carve recovered no notification either\n",
                      path.c_str());
    }
    return !failed || recovered;
}

// One accepted name of the input loop, as a page chunk or as a database with its slack;
// true when it was read.
bool process_name(velk_options& options, std::ostream& out, const std::string& name) {
    if (options.m_parse_chunk) {
        return run_chunk(options, out, name, false);
    }
    return run_database(options, out, name, false);
}

// Where the input loop's names come from, for its messages.
std::string name_source(const velk_options& options) {
    if (options.m_pipe) {
        return "standard input";
    }
    return "folder " + walked_folder_shown(options);
}

[[nodiscard]] bool open_name_source(kqportdir::stdin_stream_ex& names,
                                    const velk_options& options) {
    if (options.m_pipe) {
        return names.open_stdin(true);
    }
    // A database is read with its companions; a page chunk is read alone.
    names.set_companions_read_with_database(!options.m_parse_chunk);
    if (!names.open_dir(options.m_enum_dir, options.m_num_subdirs, options.m_filters)) {
        return false;
    }
    names.set_folder_shown(walked_folder_shown(options));
    return true;
}

// Whether a name passes the file filters. A name whose signature test could not open the
// file is taken all the same: the driver then reports it, where a skip would hide it from
// the examiner.
bool name_passes_filters(const velk_options& options, file_entry_ex& entry,
                         const std::string& name) {
    entry.m_modified = 0;  // filled again by the time-window test, for this name
    bool could_not_open = false;
    return path_passes_filters(options, &could_not_open, name, options.m_filters, &entry, false) ||
           could_not_open;
}

// The results or diagnostics file may lie in the walked folder or be listed by mistake:
// reading it as evidence would report the run's own output (and a database's companion
// would be read from it). Known by the files opened, whatever their names reach now.
bool is_own_output_file(const velk_options& options, const output_files& outputs,
                        const std::string& name) {
    std::string opened = name;
    (void)expand_input_path(options, opened);  // expands in place
    std::string which = outputs.reached_by(opened);
    if (which.empty()) {
        which = output_named_by(options, opened);
    }
    if (which.empty()) {
        return false;
    }
    stderr_printf("skipping %s: it is the %s\n", name.c_str(), which.c_str());
    return true;
}

// Counts of one input loop.
struct loop_counts {
    uint32 accepted = 0;  // names that passed the filters
    uint32 read = 0;      // of those, inputs that were read
};

// Every name of the "-pipe" list or the "-enumdir" walk that passes the file filters is
// processed on its own: each starts from an empty store, and afterwards "-carve" is back at
// its parsed value and the connection closed. Once the report can no longer be written
// (standard output closed, a full disk), or a file could not be opened for want of
// descriptors, no further input is read: its rows would be lost, and the end of the run says
// so.
loop_counts read_names(velk_options& options, std::ostream& out, const output_files& outputs,
                       kqportdir::stdin_stream_ex& names) {
    const bool saved_carve = options.m_carve;
    loop_counts counts;
    file_entry_ex entry;
    std::string name;
    while (out && !uni::descriptors_ran_short() && names.read_line(name, true)) {
        if (name.empty() || !name_passes_filters(options, entry, name)) {
            continue;
        }
        ++counts.accepted;
        if (is_own_output_file(options, outputs, name)) {
            continue;
        }
        // A file the list names again gives the same rows again: read once, said.
        std::string opened = name;
        if (!names.first_reading(name, expand_input_path(options, opened))) {
            continue;
        }
        options.m_db.set_db_path(name);
        // As read; the drivers expand %VAR% references, except in names the walk found. A
        // name may hold any byte: written by the rule of the command line above it.
        std::string shown = name;
        options.diag_line(escape_to_one_line(shown));
        if (process_name(options, out, name)) {
            ++counts.read;
        }
        options.m_carve = saved_carve;
        name.clear();
        options.m_db.close();
    }
    return counts;
}

// The input loop: 0 once any accepted input was read; each one that failed has said so.
int32 run_input_loop(velk_options& options, std::ostream& out, const output_files& outputs) {
    options.m_db.close();
    kqportdir::stdin_stream_ex names(&options);
    if (!open_name_source(names, options)) {
        stderr_printf("prob opening input names from %s\n", name_source(options).c_str());
        return run_status_failed;
    }
    const loop_counts counts = read_names(options, out, outputs, names);
    // A walk that could not list a folder has already said why it found nothing.
    if (counts.accepted == 0 && names.unlisted_folders() == 0) {
        stderr_printf("no input file accepted from %s\n", name_source(options).c_str());
    }
    return counts.read > 0 ? run_status_ok : run_status_failed;
}

// What became of the results file, where the end of the run says it: a run that failed
// after it wrote report lines says where they stay once its status is known (a diagnostics
// file or memory may still fail it), and a run that want of memory unwound says there what
// its results file was left as.
enum class results_left { unsaid, lines, kept, removed };

struct run_end_note {
    std::string path;  // the results file, when "-out" named one
    int64 size = -1;   // as it closed holding report lines; -1: not known
    results_left left = results_left::unsaid;
    // The diagnostics file, where its failure alone failed the run: the report is whole.
    std::string diagnostics_lost;
};

run_end_note& run_end() {
    static run_end_note note;
    return note;
}

// The results file when "-out" gave one (opened and checked before: see open_output_files),
// else standard output. Null when the file cannot take the report. The file keeps what it
// holds until the first block of the report reaches it: a run that fails before any report
// line leaves an earlier report as it was. A file removed meanwhile fails the write that
// finds it so, and with it the run, at once: what it would write is lost with the file. A
// signal that stops the run says what the file holds then (made: the run created it).
std::ostream* open_output(uni::fileio& results, const velk_options& options,
                          opened_output& opened, bool made) {
    if (options.m_out_path.empty()) {
        return &std::cout;
    }
    run_end().path = options.m_out_path;
    std::ostream* stream = nullptr;
    if (results.attach_descriptor(opened.release(), options.m_out_path, false)) {
        results.empty_at_first_write();
        results.fail_once_removed();
        // A second results file in one process (tests) is not said: the first one is.
        (void)results.tell_stop(shown_in_message(options.m_out_path), made);
        stream = results.get_ostream();
    }
    if (stream == nullptr) {
        stderr_printf("prob opening results file: %s for writing\n",
                      shown_in_message(options.m_out_path).c_str());
    }
    return stream;
}

// What a results file that a write failed on holds (size -1: not known), for the examiner
// to decide whether to keep it.
std::string report_left_at(const std::string& path, int64 size) {
    const std::string shown = shown_in_message(path);
    if (size < 0) {
        return "a partial report stays at " + shown;
    }
    if (size == 0) {
        return "nothing of the report stays at " + shown;
    }
    return "a partial report of " + std::to_string(size) + " bytes stays at " + shown;
}

// Closes the results file: its last buffered block is written here, and a write that
// failed at any point (a full disk) fails the run, saying why and what the file holds. A file
// removed during the run (or its folder) took the report with it: that fails the run too, as
// for the diagnostics file. False when the run fails here (said); identity receives the
// file's device and inode as it closed.
bool close_output(uni::fileio& results, const velk_options& options, struct stat64& identity) {
    const std::string& path = options.m_out_path;
    results.flush();
    const bool known = results.stat(identity);
    const bool closed = results.close();
    if (results.removed() || (closed && known && identity.st_nlink == 0)) {
        stderr_printf("prob writing results file: %s: it was removed during the run\n",
                      shown_in_message(path).c_str());
        return false;
    }
    if (!closed) {
        stderr_printf("prob writing results file: %s: %s; %s\n", shown_in_message(path).c_str(),
                      std::strerror(results.write_error()),
                      report_left_at(path, results.closed_size()).c_str());
        return false;
    }
    return true;
}

// Removes the results file the run made, while its name still is that file itself (identity
// as it closed); false, with errno when the removal failed, where it is not removed.
bool remove_made_file(const std::string& path, const struct stat64& identity) {
    struct stat64 now {};
    if (identity.st_ino == 0 || ::lstat64(path.c_str(), &now) != 0 ||
        now.st_dev != identity.st_dev || now.st_ino != identity.st_ino) {
        errno = 0;
        return false;
    }
    return ::unlink(path.c_str()) == 0;
}

// Notes what the closed results file holds, for the end of the run to say (lines: report
// lines reached it; failed: the run failed). A run that failed before any report line leaves
// no results file it made: the banner alone is also the whole report of a database without
// notifications, read and found empty; one that was there keeps every byte. False, with
// errno, where a file the run made could not be removed.
bool note_results_left(const uni::fileio& results, bool lines, bool failed, bool made,
                       const struct stat64& identity) {
    run_end_note& note = run_end();
    if (lines) {
        note.left = results_left::lines;
        note.size = results.closed_size();
    } else if (failed && !made) {
        note.left = results_left::kept;
    } else if (failed) {
        if (remove_made_file(note.path, identity)) {
            note.left = results_left::removed;
        } else if (errno != 0) {
            return false;
        }
    }
    return true;
}

// A file that could not be opened for want of descriptors changed what was read from then
// on (a companion read as none, the library's rows as velk's own), and none of it was
// reported: said with the file, the system's reason and the process's limit on open files,
// which the examiner can raise.
void say_short_of_descriptors() {
    const uni::descriptor_shortage first = uni::first_descriptor_shortage();
    std::string limit;
    rlimit open_files{};
    if (first.error == EMFILE && ::getrlimit(RLIMIT_NOFILE, &open_files) == 0 &&
        open_files.rlim_cur != RLIM_INFINITY) {
        limit = " (the limit on open files is " + std::to_string(open_files.rlim_cur) + ")";
    }
    const std::string file = first.path.empty() ? "a file" : first.path;
    stderr_printf("prob running velk: cannot open %s: %s%s; the report is not complete: it "
                  "holds nothing read from then on\n",
                  file.c_str(), std::strerror(first.error), limit.c_str());
}

// Closes the results file of a run that ended with status, the banner taking banner_bytes of
// it; made: the run created the file. A run that failed before any report line writes
// nothing into it: a file the run made is removed, and one that was there (or that a link
// named) keeps every byte, as an earlier report is still the examiner's and the banner alone
// would read as the report of a database read and found empty. A failed run that wrote report
// lines leaves them. The end of the run says which (note_results_left).
int32 finish_results_file(uni::fileio& results, const velk_options& options, int32 status,
                          bool made, int64 banner_bytes) {
    const bool failed = status != run_status_ok || kq::memory_ran_short();
    const bool lines = results.output_taken() > static_cast<uint64>(banner_bytes);
    if (failed && !lines) {
        results.discard_output();
    }
    struct stat64 identity {};
    if (!close_output(results, options, identity)) {
        return run_status_failed;
    }
    if (!note_results_left(results, lines, failed, made, identity)) {
        stderr_printf("prob removing results file %s: %s; it is empty\n",
                      shown_in_message(options.m_out_path).c_str(), std::strerror(errno));
    }
    return status;
}

// The results file when want of memory unwinds the run before finish_results_file closed
// it, as that does, said at the end of the run: the report lines it took are written (a run
// cut short keeps what it had), and without any a file the run made is removed and one that
// was there keeps its bytes.
class results_unwind_close {
public:
    results_unwind_close(uni::fileio& results, bool made, int64 banner_bytes)
        : m_results(results), m_made(made), m_banner_bytes(banner_bytes) {}
    ~results_unwind_close() {
        if (!m_results.is_open()) {
            return;
        }
        const bool lines = m_results.output_taken() > static_cast<uint64>(m_banner_bytes);
        if (!lines) {
            m_results.discard_output();
        }
        struct stat64 identity {};
        if (!m_results.stat(identity)) {
            identity = {};
        }
        // A failure here is the run's shortage of memory, which the end of the run says.
        if (!m_results.close()) {
            return;
        }
        // Said nothing here, where memory ran out: a removal that failed leaves the file.
        (void)note_results_left(m_results, lines, true, m_made, identity);
    }
    results_unwind_close(const results_unwind_close&) = delete;
    results_unwind_close& operator=(const results_unwind_close&) = delete;

private:
    uni::fileio& m_results;
    bool m_made;
    int64 m_banner_bytes;
};

// Everything after a successful option parse; the results file closes before the options
// go, as the options' store may still be read while the file is written.
int32 run_with_options(velk_options& options, output_files& outputs, const std::string& banner,
                       const std::string& program_path) {
    uni::fileio results;
    const bool made = outputs.results.created();  // asked before the descriptor is handed over
    std::ostream* out = open_output(results, options, outputs.results, made);
    if (out == nullptr) {
        return run_status_failed;
    }
    *out << banner << '\n';
    const int64 banner_bytes = static_cast<int64>(banner.size()) + 1;
    const results_unwind_close unwinding(results, made, banner_bytes);
    // What the option parse looked for (another system's version file) is no input: only
    // what the inputs' reading fails to open keeps rows out of the report.
    uni::forget_descriptor_shortage();
    int32 status = run_inputs(options, *out, program_path, outputs);
    finish_background_removal();  // no copy of evidence outlives the run
    if (uni::descriptors_ran_short()) {
        say_short_of_descriptors();
        status = run_status_failed;
    }
    // Every copy is gone: the run is over once its report is whole, and a signal from then
    // on ends nothing (the status is the run's). A results file is a regular file, which
    // takes the last bytes without waiting for anyone: the run is over before they are
    // written, so a file that holds the whole report is never one a signal ended. Standard
    // output may wait on a reader that never reads, whom a signal must still end: there the
    // run is over once its last write has returned.
    const bool to_file = results.is_open();
    if (to_file) {
        uni::close_stop_watch();
    }
    out->flush();
    if (!to_file) {
        uni::close_stop_watch();
        return status;
    }
    return finish_results_file(results, options, status, made, banner_bytes);
}

}  // namespace

int32 run_inputs(velk_options& options, std::ostream& out, const std::string& program_path,
                 const output_files& outputs) {
    if (options.m_pipe || options.m_enum_dir_given) {
        return run_input_loop(options, out, outputs);
    }
    // A copy: the drivers rewrite the connection's path member.
    const std::string path = options.m_db.db_path();
    if (options.m_parse_chunk) {
        return run_chunk(options, out, path, true) ? run_status_ok : run_status_failed;
    }
    if (options.m_have_input) {
        return run_database(options, out, path, true) ? run_status_ok : run_status_failed;
    }
    usage(program_path);
    return run_status_failed;
}

namespace {

// Any of descriptors 0, 1 and 2 that is closed is opened on /dev/null before any file is:
// a file opened later takes the lowest free number, and a results or diagnostics file on
// descriptor 1 or 2 would receive the report or the messages. Standard output is opened
// for reading only, so that writing the report to it still fails as on a closed descriptor
// and the final check says so; standard input reads nothing, standard error discards.
void restore_standard_descriptors() {
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        const int opened = ::open("/dev/null", fd == STDERR_FILENO ? O_WRONLY : O_RDONLY);
        if (opened != -1 && opened != fd) {
            // Only when a lower descriptor was closed too and is not restored yet.
            (void)::dup2(opened, fd);
            (void)::close(opened);
        }
    }
}

// The refusals name the file as typed, as every message shows a typed name: a blank at its
// edge would hide which file was meant.
void say_also_results(const std::string& path) {
    stderr_printf("prob opening file %s for diagnostics: it is also the results file, aborting\n",
                  shown_in_message(path).c_str());
}

void say_refused(const std::string& path, const char* role, const output_verdict& verdict) {
    stderr_printf("prob opening file %s for %s: %s, aborting\n", shown_in_message(path).c_str(),
                  role, refusal_text(verdict).c_str());
}

// The first look, by name, before anything is opened: what a file there now must not be.
bool output_name_allowed(const std::string& path, const char* role, const output_guard& guard) {
    if (path.empty()) {
        return true;
    }
    output_verdict verdict = judge_output_file(path, guard.inputs);
    if (verdict.refusal == output_refusal::none) {
        verdict = judge_batch_output(path, guard);
    }
    if (verdict.refusal == output_refusal::none) {
        return true;
    }
    say_refused(path, role, verdict);
    return false;
}

// Opens one output file and judges the open file again (the name may have changed since
// the first look).
bool open_checked(const std::string& path, const char* role, const output_guard& guard,
                  opened_output& opened) {
    if (path.empty()) {
        return true;
    }
    const output_verdict verdict = open_output_file(path, guard, opened);
    if (verdict.refusal == output_refusal::none) {
        return true;
    }
    say_refused(path, role, verdict);
    return false;
}

bool empty_checked(const std::string& path, const char* role, opened_output& opened) {
    if (!opened.is_open() || opened.empty_it()) {
        return true;
    }
    output_verdict verdict;
    verdict.refusal = output_refusal::open_failed;
    verdict.error = errno;
    say_refused(path, role, verdict);
    return false;
}

// Both output files opened before either is emptied: neither may be evidence, an input, a
// file that cannot take a report, or the other one; each is judged by its name first and by
// the open file after. The diagnostics file is then emptied and taken up by the options; the
// results file is emptied by the report's first write.
bool open_output_files(velk_options& options, output_files& outputs) {
    const output_guard guard = output_guard_of(options);
    if (!output_name_allowed(options.m_out_path, "output", guard) ||
        !output_name_allowed(options.m_diag_path, "diagnostics", guard)) {
        return false;
    }
    if (!options.m_out_path.empty() && same_file(options.m_out_path, options.m_diag_path)) {
        say_also_results(options.m_diag_path);
        return false;
    }
    if (!open_checked(options.m_out_path, "output", guard, outputs.results) ||
        !open_checked(options.m_diag_path, "diagnostics", guard, outputs.diagnostics)) {
        return false;
    }
    if (outputs.results.same_file_as(outputs.diagnostics)) {
        say_also_results(options.m_diag_path);
        return false;
    }
    if (!empty_checked(options.m_diag_path, "diagnostics", outputs.diagnostics)) {
        return false;
    }
    if (options.m_diag_path.empty() ||
        options.attach_diag_file(outputs.diagnostics.release(), options.m_diag_path)) {
        return true;
    }
    stderr_printf("prob opening file %s for diagnostics, aborting\n",
                  shown_in_message(options.m_diag_path).c_str());
    return false;
}

// A diagnostics file that failed (said by the caller) fails the run. Where nothing else had,
// every report line reached the report all the same, which the end of the run says, unless
// the report fails yet (standard output, memory).
int32 fail_for_lost_diagnostics(int32 status, const std::string& path) {
    if (status == run_status_ok) {
        run_end().diagnostics_lost = path;
    }
    return run_status_failed;
}

void write_option_notes(const velk_options& options) {
    for (const std::string& note : options.m_option_notes) {
        stderr_printf("%s\n", note.c_str());
    }
}

// The run once its options are accepted: the output files checked and opened, the inputs
// read and reported. A diagnostics file that lost an item fails the run like a results file.
int32 run_accepted(velk_options& options, cmdline_ctx& context, const std::string& banner,
                   const std::string& program_path) {
    write_option_notes(options);
    output_files outputs;
    if (!open_output_files(options, outputs)) {
        return run_status_failed;
    }
    context.init(options, signal_completion_stub);
    int32 status = run_with_options(options, outputs, banner, program_path);
    if (options.diag_write_failed()) {
        stderr_printf("prob writing diagnostics file: %s: %s\n",
                      shown_in_message(options.m_diag_path).c_str(),
                      std::strerror(options.diag_write_error()));
        context.m_diag_path.clear();  // said once; the end of the run adds nothing to it
        status = fail_for_lost_diagnostics(status, options.m_diag_path);
    }
    retire_records(options);
    return status;
}

// Help, banner and options; the options record lives here, so its diagnostics file is
// closed when this returns.
int32 run_options(std::vector<std::string>& args, cmdline_ctx& context) {
    auto redirect_guard = std::make_unique<wow64_redirect_adt>();
    const kq::time start = kq::time::now();
    const std::string version_line = velk_version_line();
    const std::string program_path = args[0];  // the parsers may take items out of args
    if (help_requested(args)) {
        usage(program_path);
        return run_status_ok;
    }
    const std::string banner = banner_text(args, start, version_line);
    redirect_guard.reset();
    velk_options options;
    if (!options.parse(args)) {
        std::cout << banner << '\n' << std::flush;
        usage(program_path);
        return run_status_failed;
    }
    return run_accepted(options, context, banner, program_path);
}

int32 run_tool(int argc, char** argv) {
    std::vector<std::string> args;
    (void)string_list_from_argv(args, argc, argv);  // an empty list is refused just below
    cmdline_ctx context;
    if (args.empty()) {
        return run_status_failed;
    }
    int32 status = run_options(args, context);
    // The elapsed time goes to the end of the diagnostics file, closed by now.
    if (!context.finish()) {
        stderr_printf("prob writing diagnostics file: %s: %s\n",
                      shown_in_message(context.m_diag_path).c_str(), context.diag_fault().c_str());
        status = fail_for_lost_diagnostics(status, context.m_diag_path);
    }
    return status;
}

// Standard output for the run: std::cout writes through a buffer that keeps why its first
// write failed, and gets its own buffer back when the run ends.
class watched_standard_output {
public:
    watched_standard_output() : m_previous(std::cout.rdbuf(&m_buffer)) {}
    ~watched_standard_output() { std::cout.rdbuf(m_previous); }
    watched_standard_output(const watched_standard_output&) = delete;
    watched_standard_output& operator=(const watched_standard_output&) = delete;

    [[nodiscard]] int write_error() const { return m_buffer.write_error(); }

private:
    uni::stdio_write_buf m_buffer{stdout};
    std::streambuf* m_previous;
};

// A write to standard output that fails (a full disk, a closed pipe) leaves no trace of its
// own: the report would end with a clean status. Its buffered end is written here, and any
// write that failed on the way fails the run, with one message and the system's reason.
int32 finish_standard_output(int32 status, const watched_standard_output& watched) {
    std::cout.flush();
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    const int flush_error = flushed ? 0 : errno;
    if (static_cast<bool>(std::cout) && flushed && std::ferror(stdout) == 0) {
        return status;
    }
    run_end().diagnostics_lost.clear();  // the report is not whole either
    // A write made around the stream (printf) that failed has left no reason behind.
    const int error = watched.write_error() != 0 ? watched.write_error() : flush_error;
    if (error == 0) {
        stderr_printf("prob writing to standard output\n");
    } else {
        stderr_printf("prob writing to standard output: %s\n", std::strerror(error));
    }
    return run_status_failed;
}

// The end of a run that could not be whole for want of memory: the report so far stays,
// but it is not the whole one: said on one line, written without any allocation, and
// failed. The private copy being read is gone by now; a copy going on its own thread is
// waited for.
int32 end_out_of_memory() {
    run_end().diagnostics_lost.clear();  // the report is not whole either
    finish_background_removal();
    std::cout.flush();
    clear_status_line();
    write_to_stderr("prob running velk: out of memory; the report is not complete\n");
    return run_status_failed;
}

}  // namespace

namespace {

// Said last by a run that failed, once its status is known; a write failure has already
// said what the file holds, and a removed file holds nothing. A run that only its
// diagnostics file failed has a whole report, at the results file or on standard output.
void say_what_the_run_left() {
    const run_end_note& note = run_end();
    if (!note.diagnostics_lost.empty()) {
        const std::string lost = shown_in_message(note.diagnostics_lost);
        if (note.path.empty()) {
            stderr_printf("the run failed: diagnostics were lost from %s\n", lost.c_str());
        } else {
            stderr_printf(
                "the run failed: the whole report stays at %s; diagnostics were lost from %s\n",
                shown_in_message(note.path).c_str(), lost.c_str());
        }
        return;
    }
    const char* const why = "the run failed before any report line";
    switch (note.left) {
        case results_left::lines:
            stderr_printf("the run failed: %s\n", report_left_at(note.path, note.size).c_str());
            break;
        case results_left::kept:
            stderr_printf("left results file %s as it was: %s\n",
                          shown_in_message(note.path).c_str(), why);
            break;
        case results_left::removed:
            stderr_printf("removed results file %s: %s\n", shown_in_message(note.path).c_str(),
                          why);
            break;
        case results_left::unsaid:
            break;
    }
}

int32 run_guarded(int argc, char** argv) {
    const row_format_room room;  // the room this thread formats report rows in
    const watched_standard_output watched;
    try {
        const int32 status = run_tool(argc, argv);
        // A part that kept what it had when memory ran short ended without an exception:
        // its rows, or the rows after them, are missing all the same.
        if (kq::memory_ran_short()) {
            return end_out_of_memory();
        }
        return finish_standard_output(status, watched);
    } catch (const std::bad_alloc&) {
        // Memory ran out where no smaller way on was left; the unwinding removed the private
        // copy being read.
        return end_out_of_memory();
    }
}

int32 run_watched(int argc, char** argv) {
    run_end() = {};  // a run before this one in the same process said its own
    const int32 status = run_guarded(argc, argv);
    if (status == run_status_failed) {
        say_what_the_run_left();
    }
    return status;
}

}  // namespace

int32 velk_run(int argc, char** argv) {
    restore_standard_descriptors();
    // A closed pipe or the file-size limit fails the write that meets it, which its writer
    // says, instead of ending the run at once with the private copy still on disk.
    uni::ignore_write_failure_signals();
    // A signal from here on removes the private copy, says so once and ends the run by itself.
    uni::watch_stop_signals();
    kq::watch_memory();
    const int32 status = run_watched(argc, argv);
    // Every copy is gone and the report written: a signal from here on ends nothing, and one
    // whose stop is under way ends the process before this returns.
    uni::close_stop_watch();
    return status;
}
