#include "io/stop_cleanup.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>

#include "text/waiting_write.h"

namespace uni {
namespace {

struct named_signal {
    int number;
    const char* name;
};

// The signals sent from outside whose default action ends the process: an examiner's
// Ctrl-C or Ctrl-\, kill, a closed terminal, timers and CPU limits, user signals.
constexpr std::array<named_signal, 13> sent_signals = {{
    {SIGHUP, "SIGHUP"},
    {SIGINT, "SIGINT"},
    {SIGQUIT, "SIGQUIT"},
    {SIGUSR1, "SIGUSR1"},
    {SIGUSR2, "SIGUSR2"},
    {SIGALRM, "SIGALRM"},
    {SIGTERM, "SIGTERM"},
    {SIGSTKFLT, "SIGSTKFLT"},
    {SIGIO, "SIGIO"},
    {SIGXCPU, "SIGXCPU"},
    {SIGVTALRM, "SIGVTALRM"},
    {SIGPROF, "SIGPROF"},
    {SIGPWR, "SIGPWR"},
}};

// The faults: raised by the process itself (a crash, a failed assertion), so they cannot
// be held back by a signal mask, but their handler still removes the copy.
constexpr std::array<named_signal, 7> fault_signals = {{
    {SIGILL, "SIGILL"},
    {SIGTRAP, "SIGTRAP"},
    {SIGABRT, "SIGABRT"},
    {SIGBUS, "SIGBUS"},
    {SIGFPE, "SIGFPE"},
    {SIGSEGV, "SIGSEGV"},
    {SIGSYS, "SIGSYS"},
}};

// Lists live at once: one private copy per input is all a run makes (and one more being
// removed on its own thread); tests make a few.
constexpr std::size_t slot_count = 8;

// Pointers are lock-free on every platform the tool builds on, so a handler may read
// them; a torn read could unlink a half-written list.
std::array<std::atomic<const stop_cleanup_list*>, slot_count> g_slots{};
static_assert(std::atomic<const stop_cleanup_list*>::is_always_lock_free);

// The report's file, where "-out" named one; null while none is open.
std::atomic<const stop_report_file*> g_report{nullptr};
static_assert(std::atomic<bool>::is_always_lock_free);

// Where the run stands for a stop. The first stop moves it from open to stopping: a later
// one passes over, as the first removes the files, says so and ends the process. The end of
// the run moves it from open to over: a signal sent after that ends nothing (the copy is gone
// and the process is ending), so no line is begun that the process's end would cut short;
// and an end that finds a stop under way waits for the stop to end the process.
enum run_state : int { run_open = 0, run_stopping = 1, run_over = 2 };
std::atomic<int> g_state{run_open};
static_assert(std::atomic<int>::is_always_lock_free);

// Registrations and unregistrations under way. A stop waits for them, so that it never
// misses a folder made but not yet listed, nor reads a list its owner is taking back. Each
// side makes itself known before it looks at the other (a stop sets g_state, then reads this;
// a registration counts itself here, then reads g_state), so at least one sees the other.
std::atomic<int> g_busy{0};

// How long a stop waits for a registration under way, in steps of a millisecond: one takes
// microseconds; the bound matters only where a fault interrupts the registering thread.
constexpr int busy_wait_steps = 2000;
// A folder that another thread is still writing into may not be empty at once: it is
// emptied again, every millisecond, for at most a second.
constexpr int removal_attempts = 1000;
constexpr long pause_step_ns = 1000000;
// How long the stop's line waits for room on a full non-blocking standard error, at most.
constexpr int line_patience_ms = 1000;

// The first real-time signal, read before any handler is installed: the library's answer
// is a function call, kept out of the handler.
int g_first_realtime = 0;

// The process the handlers were installed for: a forked child keeps them, but has a
// standard error of its own to say the line on.
pid_t g_watching = 0;

// Where the stop's line goes: standard error as it was when the watch began, on a descriptor
// of its own. Once a stop begins, descriptor 2 is pointed at /dev/null (g_null_descriptor),
// so that the threads still at work, whose files the stop takes away, cannot write their own
// failures ("unable to open database file") into the line or after it: they did not happen,
// the stop did. -1 where either could not be had: the line then goes to descriptor 2.
int g_error_descriptor = -1;
int g_null_descriptor = -1;

void pause_a_step() {
    const timespec pause{0, pause_step_ns};
    (void)::nanosleep(&pause, nullptr);
}

// Takes the first stop for the caller; a fault stops even a run that is over.
bool begin_stop(bool fault) {
    int expected = run_open;
    if (g_state.compare_exchange_strong(expected, run_stopping)) {
        return true;
    }
    return fault && expected == run_over &&
           g_state.compare_exchange_strong(expected, run_stopping);
}

// A stop under way ends the process: the caller, which must not go on, waits for it.
void wait_for_a_stop_under_way() {
    if (g_state.load() != run_stopping) {
        return;
    }
    for (;;) {
        (void)::pause();
    }
}

template <std::size_t count>
const char* name_in(const std::array<named_signal, count>& table, int signal_number) {
    for (const named_signal& entry : table) {
        if (entry.number == signal_number) {
            return entry.name;
        }
    }
    return nullptr;
}

// The stop's one line, built whole before one write: another thread's message cannot fall
// inside it. Fixed room, as a handler may not allocate; what does not fit is cut.
class stop_line {
public:
    void add(const char* text) {
        for (; *text != '\0' && m_length + 1 < m_text.size(); ++text) {
            m_text[m_length++] = *text;
        }
    }
    // The signal's name, without formatting: "SIGRTMIN+3" too.
    void add_signal_name(int signal_number) {
        const char* name = name_in(sent_signals, signal_number);
        if (name == nullptr) {
            name = name_in(fault_signals, signal_number);
        }
        if (name != nullptr) {
            add(name);
            return;
        }
        add("SIGRTMIN+");
        add_number(static_cast<uint64>(signal_number - g_first_realtime));
    }
    // A number in decimal, without formatting (the library's may allocate).
    void add_number(uint64 number) {
        std::array<char, 24> digits{};
        std::size_t at = digits.size() - 1;  // the last byte stays the terminating 0
        do {
            digits[--at] = static_cast<char>('0' + number % 10);
            number /= 10;
        } while (number > 0 && at > 0);
        add(&digits[at]);
    }
    // Ends the line with its line break (kept even when the text was cut) and writes it.
    void write() {
        m_text[m_length++] = '\n';
        const int to = g_error_descriptor >= 0 ? g_error_descriptor : STDERR_FILENO;
        // A stop cannot report a failed write anywhere: the result is dropped on purpose. A
        // standard error on a full non-blocking pipe is waited for, as every message is, but
        // for a while only: a reader that never reads must not keep the signal from ending
        // the process.
        (void)write_waiting(to, m_text.data(), m_length, line_patience_ms);
    }

private:
    // Room for the copy's folder and the results file's name, which its escapes may make
    // four times as long as the name is, and the words around them.
    std::array<char, 5 * PATH_MAX + 256> m_text{};
    std::size_t m_length = 0;
};

// From here on the other threads' messages go nowhere (see g_error_descriptor).
void silence_other_messages() {
    if (g_error_descriptor >= 0 && g_null_descriptor >= 0) {
        (void)::dup2(g_null_descriptor, STDERR_FILENO);
    }
}

// Joins head and tail into out; false when they do not fit.
template <std::size_t size>
bool join(std::array<char, size>& out, const char* head, const char* tail) {
    const std::size_t head_length = std::strlen(head);
    const std::size_t tail_length = std::strlen(tail);
    if (head_length + tail_length >= size) {
        return false;
    }
    std::memcpy(out.data(), head, head_length);
    std::memcpy(out.data() + head_length, tail, tail_length + 1);
    return true;
}

// The kernel's directory records, read by the stop alone.
alignas(dirent64) std::array<char, 4096> g_records{};

// Unlinks whatever the folder holds besides the listed names, through the system's own
// listing call: the C library's allocates, which a handler may not. The kernel's records
// are read field by field at their offsets in struct dirent64, which is their layout.
void empty_folder(const char* folder) {
    const int at = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (at < 0) {
        return;
    }
    std::array<char, 4096>& records = g_records;
    for (;;) {
        const long got = ::syscall(SYS_getdents64, at, records.data(), records.size());
        if (got <= 0) {
            break;
        }
        for (std::size_t offset = 0; offset + offsetof(dirent64, d_name) < std::size_t(got);) {
            unsigned short length = 0;
            std::memcpy(&length, records.data() + offset + offsetof(dirent64, d_reclen),
                        sizeof length);
            const char* name = records.data() + offset + offsetof(dirent64, d_name);
            if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) {
                (void)::unlinkat(at, name, 0);
            }
            if (length == 0) {
                break;
            }
            offset += length;
        }
    }
    (void)::close(at);
}

// What the folder is renamed to before it is emptied: beside it, so the rename stays within
// one file system, and unlike any name mkdtemp gives.
constexpr const char* removal_suffix = ".gone";

// Unlinks the listed names, each in the folder under its new name.
void unlink_listed(const stop_cleanup_list& list, const char* folder) {
    std::array<char, PATH_MAX> name{};
    for (const std::string& file : list.files) {
        if (file.empty()) {
            continue;
        }
        if (file.compare(0, list.folder.size(), list.folder) != 0) {
            (void)::unlink(file.c_str());  // not in the folder
        } else if (join(name, folder, file.c_str() + list.folder.size())) {
            (void)::unlink(name.data());
        }
    }
}

// Removes the listed files and their folder; true once the folder is gone (or there was
// none). The folder is first renamed: a thread still at work (the copy being made, the
// library adding its index) reaches it by its old name and can then add nothing to it, so
// emptying it ends. moved receives the folder's name as it is now.
bool remove_list(const stop_cleanup_list& list, std::array<char, PATH_MAX>& moved) {
    const char* folder = list.folder.c_str();
    if (!list.folder.empty() && join(moved, folder, removal_suffix) &&
        ::rename(folder, moved.data()) == 0) {
        folder = moved.data();
    } else if (!join(moved, folder, "")) {
        moved[0] = '\0';
    }
    for (int attempt = 0; attempt < removal_attempts; ++attempt) {
        unlink_listed(list, folder);
        if (list.folder.empty() || ::rmdir(folder) == 0 || errno == ENOENT) {
            return true;
        }
        if (errno != ENOTEMPTY && errno != EEXIST && errno != EBUSY) {
            return false;  // not ours to remove after all (its mode changed, a read-only mount)
        }
        empty_folder(folder);
        pause_a_step();
    }
    return false;
}

// The stop's room: only the first stop uses it, and a thread's stack may be small. At
// namespace scope, so that it is there before any handler runs, with no guard to take.
stop_line g_line;
std::array<char, PATH_MAX> g_left{};  // a folder that could not be removed, as named now
std::array<char, PATH_MAX> g_moved{};

// What the report's file holds as the stop finds it, in the words of a failed run: the
// earlier report untouched (nothing of the new one reached it), nothing, or how many bytes of
// the new one. No report write is under way any more (remove_and_say), and none begins.
void add_what_stays(stop_line& line, const stop_report_file& file) {
    if (!file.made && !file.emptied.load()) {
        line.add("left results file ");
        line.add(file.shown.c_str());
        line.add(" as it was");
        return;
    }
    struct stat64 info {};
    if (::fstat64(file.descriptor, &info) != 0) {
        line.add("a partial report stays at ");
    } else if (info.st_size <= 0) {
        line.add("nothing of the report stays at ");
    } else {
        line.add("a partial report of ");
        line.add_number(static_cast<uint64>(info.st_size));
        line.add(" bytes stays at ");
    }
    line.add(file.shown.c_str());
}

// Removes every registered list and says, on one line, what the signal did, what became of
// the copy (removed, or where it is still: a folder that could not be removed) and what the
// results file holds.
void remove_and_say(int signal_number) {
    silence_other_messages();
    for (int step = 0; g_busy.load() != 0 && step < busy_wait_steps; ++step) {
        pause_a_step();  // a registration under way on another thread ends first
    }
    bool any = false;
    for (const auto& slot : g_slots) {
        const stop_cleanup_list* list = slot.load();
        if (list == nullptr) {
            continue;
        }
        any = true;
        if (!remove_list(*list, g_moved)) {
            g_left = g_moved;
        }
    }
    stop_line& line = g_line;
    std::array<char, PATH_MAX>& left = g_left;
    line.add("interrupted by ");
    line.add_signal_name(signal_number);
    const char* before_report = ": ";
    if (any && left[0] == '\0') {
        line.add(", private copy of the database removed");
    } else if (any) {
        line.add(", private copy of the database could not be removed: ");
        line.add(left.data());
        before_report = "; ";
    }
    const stop_report_file* report = g_report.load();
    if (report != nullptr) {
        line.add(before_report);
        add_what_stays(line, *report);
    }
    line.write();
}

// Only async-signal-safe calls: rename, open, getdents64, unlink, rmdir, nanosleep, dup2,
// fstat, write, poll, sigaction, raise. Every handled signal is held in this thread while the
// handler runs, so the signal raised at its end, with its default action back, ends the
// process once the handler returns. A handler that finds the stop taken passes over: the signal is then
// the first one's to end the process by.
extern "C" void on_stop_signal(int signal_number) {
    const int saved_errno = errno;
    if (begin_stop(name_in(fault_signals, signal_number) != nullptr)) {
        remove_and_say(signal_number);
        struct sigaction default_action {};
        default_action.sa_handler = SIG_DFL;
        sigemptyset(&default_action.sa_mask);
        (void)::sigaction(signal_number, &default_action, nullptr);
        (void)::raise(signal_number);
    }
    errno = saved_errno;
}

template <typename visit>
void for_each_sent_signal(visit&& each) {
    for (const named_signal& entry : sent_signals) {
        each(entry.number);
    }
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) {
        each(number);
    }
}

template <typename visit>
void for_each_stop_signal(visit&& each) {
    for_each_sent_signal(each);
    for (const named_signal& entry : fault_signals) {
        each(entry.number);
    }
}

sigset_t all_stop_signals() {
    sigset_t set;
    sigemptyset(&set);
    for_each_stop_signal([&set](int number) { sigaddset(&set, number); });
    return set;
}

// The handler, for every signal still at its default action: one ignored (nohup) or handled
// by someone else (a sanitizer) is left as it is. No SA_RESETHAND: a second signal must find
// the handler too, not the default action that would end the process mid-removal. The others
// wait while one is handled in the same thread.
void install_handlers() {
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    action.sa_mask = all_stop_signals();
    for_each_stop_signal([&action](int number) {
        struct sigaction earlier {};
        if (::sigaction(number, nullptr, &earlier) != 0 || earlier.sa_handler != SIG_DFL ||
            (earlier.sa_flags & SA_SIGINFO) != 0) {
            return;
        }
        (void)::sigaction(number, &action, nullptr);
    });
}

// Standard error as it is now, for the line (a forked child's own, not its parent's).
void keep_standard_error() {
    for (int* descriptor : {&g_error_descriptor, &g_null_descriptor}) {
        if (*descriptor >= 0) {
            (void)::close(*descriptor);
        }
    }
    g_error_descriptor = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    g_null_descriptor = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
}

}  // namespace

void watch_stop_signals() {
    int over = run_over;
    (void)g_state.compare_exchange_strong(over, run_open);  // a new run in this process
    if (g_watching == ::getpid()) {
        return;
    }
    g_watching = ::getpid();
    g_first_realtime = SIGRTMIN;
    keep_standard_error();
    install_handlers();
}

void close_stop_watch() {
    int expected = run_open;
    if (g_state.compare_exchange_strong(expected, run_over)) {
        return;
    }
    wait_for_a_stop_under_way();
}

int register_stop_cleanup(const stop_cleanup_list& list) {
    watch_stop_signals();
    for (std::size_t i = 0; i < g_slots.size(); ++i) {
        const stop_cleanup_list* empty = nullptr;
        if (g_slots[i].compare_exchange_strong(empty, &list)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void unregister_stop_cleanup(int slot) {
    if (slot < 0 || static_cast<std::size_t>(slot) >= g_slots.size()) {
        return;
    }
    g_slots[static_cast<std::size_t>(slot)].store(nullptr);
    // A stop that read the slot before it was cleared may still be reading the list: the
    // owner must not take it back (and a stop that began later no longer sees it).
    wait_for_a_stop_under_way();
}

bool register_stop_report(const stop_report_file& file) {
    watch_stop_signals();
    const stop_report_file* none = nullptr;
    return g_report.compare_exchange_strong(none, &file);
}

void unregister_stop_report(const stop_report_file& file) {
    const stop_report_file* registered = &file;
    if (!g_report.compare_exchange_strong(registered, nullptr)) {
        return;
    }
    // As for a list: a stop that read it before may still be reading it.
    wait_for_a_stop_under_way();
}

void ignore_write_failure_signals() {
    for (const int number : {SIGPIPE, SIGXFSZ}) {
        struct sigaction action {};
        action.sa_handler = SIG_IGN;
        sigemptyset(&action.sa_mask);
        (void)::sigaction(number, &action, nullptr);
    }
}

stop_signals_held::stop_signals_held() {
    sigset_t held;
    sigemptyset(&held);
    for_each_sent_signal([&held](int number) { sigaddset(&held, number); });
    m_held = ::pthread_sigmask(SIG_BLOCK, &held, &m_saved) == 0;
    g_busy.fetch_add(1);
    if (g_state.load() == run_stopping) {
        // A stop began before this counted itself, and may not wait for it: nothing is made.
        g_busy.fetch_sub(1);
        wait_for_a_stop_under_way();
    }
}

stop_signals_held::~stop_signals_held() {
    g_busy.fetch_sub(1);
    if (m_held) {
        (void)::pthread_sigmask(SIG_SETMASK, &m_saved, nullptr);
    }
}

}  // namespace uni
