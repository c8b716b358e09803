#pragma once
// Files that must not outlive the process: removed whenever a signal would end it and a
// process can catch it (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU,
// SIGVTALRM, SIGPROF, the real-time signals, and the faults SIGSEGV, SIGBUS, SIGABRT, ...),
// before the signal ends it: an examiner's Ctrl-C, a killed batch job, a closed terminal, a
// CPU limit, a crash. SIGPIPE and SIGXFSZ end nothing: the run ignores them
// (ignore_write_failure_signals), so a write into a closed pipe or past the file-size limit
// fails as a write (EPIPE, EFBIG) and its writer says so.
//
// Signals sent from outside often come more than once: `timeout` signals the process and
// then its whole group, a second Ctrl-C follows the first. A handler that ran on one thread
// while the others went on could be cut short by the second signal (or race a thread still
// writing into the folder), leaving the copy behind. So the sent signals are held back in
// every thread from the start of the run (watch_stop_signals) and taken by one thread of
// their own, which waits for them: it takes the registry's lock (a copy half made or half
// removed is finished first, and no new one can start), removes every listed folder with
// whatever lies in it, writes one line on standard error that says what became of the copy,
// and raises the first signal again with its default action, so that the process ends as
// that signal would have ended it. Any further signal waits, held back, until then.
//
// The faults are raised by the thread that failed and cannot wait: their handler does only
// async-signal-safe work (unlink, rmdir, write, raise) on lists prepared beforehand. So
// do the sent signals' handlers, in a process that could not start the waiting thread.
// A signal that was ignored or had a handler of its own when the watch began (a run under
// nohup, a sanitizer's fault handler) is left as it was.

#include <signal.h>

#include <array>
#include <mutex>
#include <string>

#include "text/kq_types.h"

namespace uni {

// The files to remove and the folder they lie in (removed after them).
struct stop_cleanup_list {
    static constexpr std::size_t max_files = 4;
    std::array<std::string, max_files> files;  // empty names are passed over
    std::string folder;                        // empty: none
};

// Holds the sent signals in the calling thread (and so in every thread it starts later) and
// starts the thread that takes them; installs the faults' handler. Called at the start of the
// run, before any other thread; register_stop_cleanup calls it too (once per process).
void watch_stop_signals();

// The run is over: a signal sent from now on ends nothing (the process is ending by itself,
// its copies gone), so no stop begins a line that the end would cut short. Where a stop is
// already under way, it does not return: the stop ends the process. The next
// watch_stop_signals opens a new run.
void close_stop_watch();

// Registers a list that stays unchanged and alive until unregister_stop_cleanup. The slot to
// unregister with, or -1 when every slot is taken (the list is then removed only by its
// owner).
[[nodiscard]] int register_stop_cleanup(const stop_cleanup_list& list);
// The stop no longer looks at the slot's list; -1 does nothing. Waits while a stop removes
// the lists (the process then ends before this returns).
void unregister_stop_cleanup(int slot);

// Sets SIGPIPE and SIGXFSZ to be ignored for the whole process: a write into a closed pipe
// then fails with EPIPE and one past the file-size limit with EFBIG, where the signals would
// have ended the process at once, silently and with the private copy still on disk.
void ignore_write_failure_signals();

// For its lifetime, no stop removes the lists and ends the process (one that comes meanwhile
// waits, and then finds what was registered), so that a folder made and registered within it
// is never left between the two steps. Where the sent signals have handlers instead of the
// waiting thread, they are held back in this thread as well.
class stop_signals_held {
public:
    stop_signals_held();
    ~stop_signals_held();
    stop_signals_held(const stop_signals_held&) = delete;
    stop_signals_held& operator=(const stop_signals_held&) = delete;

private:
    std::unique_lock<std::recursive_mutex> m_registry;
    bool m_held = false;
    sigset_t m_saved{};  // the thread's earlier signal mask
};

}  // namespace uni
