#include "io/stop_cleanup.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>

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

// Where the run stands for a stop. The first stop moves it from open to stopping: a later
// one passes over, as the first removes the files, says so and ends the process. The end of
// the run moves it from open to over: a signal sent after that ends nothing (the copy is gone
// and the process is ending), so no line is begun that the process's end would cut short;
// and an end that finds a stop under way waits for the stop to end the process.
enum run_state : int { run_open = 0, run_stopping = 1, run_over = 2 };
std::atomic<int> g_state{run_open};
static_assert(std::atomic<int>::is_always_lock_free);

// Takes the first stop for the caller; a fault stops even a run that is over.
bool begin_stop(bool fault) {
    int expected = run_open;
    if (g_state.compare_exchange_strong(expected, run_stopping)) {
        return true;
    }
    return fault && expected == run_over &&
           g_state.compare_exchange_strong(expected, run_stopping);
}

// The first real-time signal, read before any handler is installed: the library's answer
// is a function call, kept out of the handler.
int g_first_realtime = 0;

// The signals the waiting thread takes: held back in every thread but taken by it.
sigset_t g_waited;

// Bytes of stack for the waiting thread: it calls little more than the system, and a small
// stack still fits under a tight address-space limit (ulimit -v).
constexpr std::size_t watch_stack_size = std::size_t{256} << 10U;

// A folder that another thread is still writing into may not be empty at once: it is
// emptied again, every millisecond, for at most a second.
constexpr int removal_attempts = 1000;
constexpr long removal_pause_ns = 1000000;

// Registration, unregistration and the stop take it: a stop never sees a folder made but
// not yet listed, nor a list whose owner is destroying it, and after a stop nothing can be
// registered. Recursive, as a folder is registered while stop_signals_held holds it. Never
// destroyed: the waiting thread may still take it while the process ends.
std::recursive_mutex& registry() {
    // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): lives as long as the process
    static auto* const lock = new std::recursive_mutex;
    return *lock;
}

// The process whose waiting thread runs (a forked child has none of its parent's threads).
pid_t g_watching = 0;

// Where the stop's line goes: standard error as it was when the watch began, on a descriptor
// of its own. Once a stop begins, descriptor 2 is pointed at /dev/null (null_descriptor), so
// that the threads still at work, whose files the stop takes away, cannot write their own
// failures ("unable to open database file") into the line or after it: they did not happen,
// the stop did. -1 where either could not be had: the line then goes to descriptor 2.
int g_error_descriptor = -1;
int g_null_descriptor = -1;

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
// inside it. Fixed room, as a signal handler may not allocate; what does not fit is cut.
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
        std::array<char, 12> digits{};
        std::size_t at = digits.size() - 1;  // the last byte stays the terminating 0
        int rest = signal_number - g_first_realtime;
        do {
            digits[--at] = static_cast<char>('0' + rest % 10);
            rest /= 10;
        } while (rest > 0 && at > 0);
        add(&digits[at]);
    }
    // Ends the line with its line break (kept even when the text was cut) and writes it.
    void write() {
        m_text[m_length++] = '\n';
        const int to = g_error_descriptor >= 0 ? g_error_descriptor : STDERR_FILENO;
        // A stop cannot report a failed write anywhere: the result is dropped on purpose.
        const ssize_t ignored = ::write(to, m_text.data(), m_length);
        (void)ignored;
    }

private:
    std::array<char, PATH_MAX + 128> m_text{};
    std::size_t m_length = 0;
};

// From here on the other threads' messages go nowhere (see g_error_descriptor).
void silence_other_messages() {
    if (g_error_descriptor >= 0 && g_null_descriptor >= 0) {
        (void)::dup2(g_null_descriptor, STDERR_FILENO);
    }
}

// Unlinks whatever the folder holds besides the listed names (the waiting thread only: the
// listing allocates, which a signal handler may not).
void empty_folder(const char* folder) {
    DIR* listing = ::opendir(folder);
    if (listing == nullptr) {
        return;
    }
    const int at = ::dirfd(listing);
    while (const dirent* entry = ::readdir(listing)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            (void)::unlinkat(at, entry->d_name, 0);
        }
    }
    (void)::closedir(listing);
}

// Joins head and tail into out; false when they do not fit (nothing is allocated: a signal
// handler calls it).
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

// What the folder is renamed to before it is emptied: beside it, so the rename stays within
// one file system, and unlike any name mkdtemp gives.
constexpr const char* removal_suffix = ".gone";

// Removes the listed files and their folder; true once the folder is gone (or there was
// none). The folder is first renamed: a thread still at work (the copy being made, the
// library adding its index) reaches it by its old name and can then add nothing to it, so
// emptying it ends. The listed names are unlinked in it, and, where may_list_folder, whatever
// else it holds. moved receives the folder's name as it is now.
bool remove_list(const stop_cleanup_list& list, bool may_list_folder,
                 std::array<char, PATH_MAX>& moved) {
    const char* folder = list.folder.c_str();
    if (!list.folder.empty() && join(moved, folder, removal_suffix) &&
        ::rename(folder, moved.data()) == 0) {
        folder = moved.data();
    } else if (!join(moved, folder, "")) {
        moved[0] = '\0';
    }
    std::array<char, PATH_MAX> file_name{};
    for (int attempt = 0; attempt < removal_attempts; ++attempt) {
        for (const std::string& file : list.files) {
            if (file.empty()) {
                continue;
            }
            // A name in the folder is unlinked under the folder's new name.
            const bool inside = file.compare(0, list.folder.size(), list.folder) == 0;
            if (!inside) {
                (void)::unlink(file.c_str());
            } else if (join(file_name, folder, file.c_str() + list.folder.size())) {
                (void)::unlink(file_name.data());
            }
        }
        if (list.folder.empty() || ::rmdir(folder) == 0 || errno == ENOENT) {
            return true;
        }
        if (errno != ENOTEMPTY && errno != EEXIST && errno != EBUSY) {
            return false;  // not ours to remove after all (its mode changed, a read-only mount)
        }
        if (may_list_folder) {
            empty_folder(folder);
        }
        const timespec pause{0, removal_pause_ns};
        (void)::nanosleep(&pause, nullptr);
    }
    return false;
}

// Removes every registered list and says, on one line, what the signal did and what became
// of the copy: removed, or where it is still (a folder that could not be removed).
void remove_and_say(int signal_number, bool may_list_folder) {
    silence_other_messages();
    bool any = false;
    // Where a folder that could not be removed is left, under the name it has now. Static:
    // only the first stop gets here, and a thread's stack may be small.
    static std::array<char, PATH_MAX> left{};
    std::array<char, PATH_MAX> name{};
    for (const auto& slot : g_slots) {
        const stop_cleanup_list* list = slot.load();
        if (list == nullptr) {
            continue;
        }
        any = true;
        if (!remove_list(*list, may_list_folder, name)) {
            left = name;
        }
    }
    // Static: only the first stop gets here, and a thread's stack may be small.
    static stop_line line;
    line.add("interrupted by ");
    line.add_signal_name(signal_number);
    if (any && left[0] == '\0') {
        line.add(", private copy of the database removed");
    } else if (any) {
        line.add(", private copy of the database could not be removed: ");
        line.add(left.data());
    }
    line.write();
}

// Gives the signal its default action back and raises it in this thread, where it is not
// held back: the process ends as the signal ends it. Only async-signal-safe calls.
void end_by(int signal_number) {
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    (void)::sigaction(signal_number, &default_action, nullptr);
    (void)::raise(signal_number);
}

// Only async-signal-safe calls: unlink, rmdir, nanosleep, write, sigaction, raise. Every
// handled signal is held while the handler runs, so the signal raised here ends the process
// once the handler returns. Another thread's handler that comes meanwhile passes over.
extern "C" void on_stop_signal(int signal_number) {
    const int saved_errno = errno;
    const bool fault = name_in(fault_signals, signal_number) != nullptr;
    if (begin_stop(fault)) {
        remove_and_say(signal_number, false);
        end_by(signal_number);
    }
    errno = saved_errno;
}

// The waiting thread's stop: with the registry held for good, the lists go, the line is
// written and the first signal ends the process. Nothing, where the run is over.
void stop_by(int signal_number) {
    registry().lock();  // never released once the stop begins: the process ends below
    if (!begin_stop(false)) {
        registry().unlock();
        return;
    }
    remove_and_say(signal_number, true);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal_number);
    end_by(signal_number);
    (void)::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);  // delivered here, and ends it
    // Every waited signal ends a process by default; should one not have, end as it would.
    ::_exit(128 + signal_number);
}

extern "C" void* watch_signals(void* /*unused*/) {
    for (;;) {
        siginfo_t info{};
        const int number = ::sigwaitinfo(&g_waited, &info);
        if (number > 0) {
            stop_by(number);
        }
    }
}

// Whether the signal's action is still the default one: one ignored (nohup) or handled by
// someone else (a sanitizer) is left as it is.
bool left_at_default(int number) {
    struct sigaction earlier {};
    return ::sigaction(number, nullptr, &earlier) == 0 && earlier.sa_handler == SIG_DFL &&
           (earlier.sa_flags & SA_SIGINFO) == 0;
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

sigset_t all_stop_signals() {
    sigset_t set;
    sigemptyset(&set);
    for_each_sent_signal([&set](int number) { sigaddset(&set, number); });
    for (const named_signal& entry : fault_signals) {
        sigaddset(&set, entry.number);
    }
    return set;
}

// Installs the handler for each given signal still at its default action. The others wait
// while one is handled: a second signal must not interleave a second line with the first or
// end the process before the files are gone.
template <typename each_signal>
void install_handlers(each_signal&& for_each) {
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    action.sa_mask = all_stop_signals();
    for_each([&action](int number) {
        if (left_at_default(number)) {
            (void)::sigaction(number, &action, nullptr);
        }
    });
}

// Holds the sent signals still at their default action in this thread and starts the
// thread that waits for them; false, nothing held, when that thread cannot be started.
bool start_waiting_thread() {
    sigemptyset(&g_waited);
    for_each_sent_signal([](int number) {
        if (left_at_default(number)) {
            sigaddset(&g_waited, number);
        }
    });
    sigset_t earlier;
    if (::pthread_sigmask(SIG_BLOCK, &g_waited, &earlier) != 0) {
        return false;
    }
    pthread_attr_t attributes;
    bool started = ::pthread_attr_init(&attributes) == 0;
    if (started) {
        (void)::pthread_attr_setstacksize(&attributes, watch_stack_size);
        (void)::pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
        pthread_t thread{};
        started = ::pthread_create(&thread, &attributes, watch_signals, nullptr) == 0;
        (void)::pthread_attr_destroy(&attributes);
    }
    if (!started) {
        (void)::pthread_sigmask(SIG_SETMASK, &earlier, nullptr);
    }
    return started;
}

}  // namespace

void watch_stop_signals() {
    const std::lock_guard lock(registry());
    int over = run_over;
    (void)g_state.compare_exchange_strong(over, run_open);  // a new run in this process
    if (g_watching == ::getpid()) {
        return;
    }
    g_watching = ::getpid();
    g_first_realtime = SIGRTMIN;
    // Standard error as it is now (a forked child's own, not the one its parent had).
    for (int* descriptor : {&g_error_descriptor, &g_null_descriptor}) {
        if (*descriptor >= 0) {
            (void)::close(*descriptor);
        }
    }
    g_error_descriptor = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    g_null_descriptor = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    install_handlers([](auto&& each) {
        for (const named_signal& entry : fault_signals) {
            each(entry.number);
        }
    });
    if (!start_waiting_thread()) {
        // No thread to be had: the sent signals are handled where they land, as the faults.
        install_handlers([](auto&& each) { for_each_sent_signal(each); });
    }
}

void close_stop_watch() {
    int expected = run_open;
    if (g_state.compare_exchange_strong(expected, run_over) || expected == run_over) {
        return;
    }
    // A stop is under way: it removes the copy, says so and ends the process by its signal.
    for (;;) {
        (void)::pause();
    }
}

int register_stop_cleanup(const stop_cleanup_list& list) {
    watch_stop_signals();
    const std::lock_guard lock(registry());
    for (std::size_t i = 0; i < g_slots.size(); ++i) {
        const stop_cleanup_list* empty = nullptr;
        if (g_slots[i].compare_exchange_strong(empty, &list)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void unregister_stop_cleanup(int slot) {
    if (slot >= 0 && static_cast<std::size_t>(slot) < g_slots.size()) {
        const std::lock_guard lock(registry());
        g_slots[static_cast<std::size_t>(slot)].store(nullptr);
    }
}

void ignore_write_failure_signals() {
    for (const int number : {SIGPIPE, SIGXFSZ}) {
        struct sigaction action {};
        action.sa_handler = SIG_IGN;
        sigemptyset(&action.sa_mask);
        (void)::sigaction(number, &action, nullptr);
    }
}

stop_signals_held::stop_signals_held() : m_registry(registry()) {
    sigset_t held;
    sigemptyset(&held);
    for_each_sent_signal([&held](int number) { sigaddset(&held, number); });
    m_held = ::pthread_sigmask(SIG_BLOCK, &held, &m_saved) == 0;
}

stop_signals_held::~stop_signals_held() {
    if (m_held) {
        (void)::pthread_sigmask(SIG_SETMASK, &m_saved, nullptr);
    }
}

}  // namespace uni
