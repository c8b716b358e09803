#pragma once
// Files that must not outlive the process: removed whenever a signal would end it and a
// process can catch it (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU,
// SIGVTALRM, SIGPROF, the real-time signals, and the faults SIGSEGV, SIGBUS, SIGABRT, ...),
// before the signal ends it: an examiner's Ctrl-C, a killed batch job, a closed terminal, a
// CPU limit, a crash. SIGPIPE and SIGXFSZ end nothing: the run ignores them
// (ignore_write_failure_signals), so a write into a closed pipe or past the file-size limit
// fails as a write (EPIPE, EFBIG) and its writer says so.
//
// Signals often come more than once: `timeout` signals the process and then its whole group,
// a second Ctrl-C follows the first, and each may land on any thread. The handler stays in
// place for all of them, and the first to run takes the stop: the others pass over, so none
// can end the process by its default action while the copy is still being removed. The stop
// waits for a registration under way on another thread (a folder made but not yet listed), so
// it never misses a copy; it renames each listed folder before emptying it, so a thread still
// at work (the copy being made, the library adding its index) can add nothing to it; it
// silences standard error for everyone else, whose failures it causes, and writes its one
// line whole; then it raises its signal again with the default action, so that the process
// ends as that signal would have ended it. A signal that was ignored or had a handler of its
// own when the watch began (a run under nohup, a sanitizer's fault handler) is left as it was.
//
// A handler may only do async-signal-safe work, so everything it reads is prepared
// beforehand and it allocates nothing: the lists hold the full names, the line is built in
// fixed room. No thread is started for any of it: a process with a second thread pays for
// locking in every allocation and read of the library's, for the whole run.

#include <signal.h>

#include <array>
#include <atomic>
#include <string>

#include "text/kq_types.h"

namespace uni {

// The files to remove and the folder they lie in (removed after them).
struct stop_cleanup_list {
    static constexpr std::size_t max_files = 4;
    std::array<std::string, max_files> files;  // empty names are passed over
    std::string folder;                        // empty: none
};

// The file the report is written into ("-out"), for the stop's line to say what became of
// it: an earlier report kept whole, or how much of the new one stays. The report's writes
// into it are each made whole before a stop looks (each is made under stop_signals_held),
// and none begins once a stop has: the size the line says is the size that stays.
struct stop_report_file {
    int descriptor = -1;  // open while registered
    std::string shown;    // its name as every message shows it
    bool made = false;    // created by the run: it held nothing before
    // Set, under stop_signals_held, once the file was emptied for the report: what it held
    // before is gone from then on.
    std::atomic<bool> emptied{false};
};

// Installs the handlers and keeps standard error as it is now for the stop's line: called at
// the start of the run, and by register_stop_cleanup (once per process). A run that was over
// (close_stop_watch) is open again.
void watch_stop_signals();

// The run is over: a signal sent from now on ends nothing (the process is ending by itself,
// its copies gone), so no stop begins a line that the end would cut short. Where a stop is
// already under way on another thread, it does not return: the stop ends the process.
void close_stop_watch();

// Registers a list that stays unchanged and alive until unregister_stop_cleanup. The slot to
// unregister with, or -1 when every slot is taken (the list is then removed only by its
// owner).
[[nodiscard]] int register_stop_cleanup(const stop_cleanup_list& list);
// The stop no longer looks at the slot's list; -1 does nothing. Where a stop is under way and
// may be reading the list, it does not return: the stop ends the process.
void unregister_stop_cleanup(int slot);

// Registers the report's file, which stays alive, its fields unchanged but `emptied`, until
// unregister_stop_report. One at a time: false when another is registered (its stop line
// then says nothing of this one).
[[nodiscard]] bool register_stop_report(const stop_report_file& file);
// The stop no longer looks at the file, which may then be closed; a file that is not the
// registered one changes nothing. Where a stop is under way and may be reading it, it does
// not return: the stop ends the process.
void unregister_stop_report(const stop_report_file& file);

// Sets SIGPIPE and SIGXFSZ to be ignored for the whole process: a write into a closed pipe
// then fails with EPIPE and one past the file-size limit with EFBIG, where the signals would
// have ended the process at once, silently and with the private copy still on disk.
void ignore_write_failure_signals();

// For its lifetime the signals sent from outside are held back in this thread, and a stop on
// another thread waits for it to end, so that a folder made and registered within it is
// never left between the two steps, and a write into the report's file is never found half
// made. Where a stop has begun already, the constructor does not return: the stop ends the
// process, and no folder is made that it would miss, nor a write that it would not say.
class stop_signals_held {
public:
    stop_signals_held();
    ~stop_signals_held();
    stop_signals_held(const stop_signals_held&) = delete;
    stop_signals_held& operator=(const stop_signals_held&) = delete;

private:
    bool m_held = false;
    sigset_t m_saved{};  // the thread's earlier signal mask
};

}  // namespace uni
