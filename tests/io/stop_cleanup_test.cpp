// A run stopped from outside must not leave a copy of evidence behind, and must still end
// as the signal ends a process; a signal the examiner had ignored (nohup) stays ignored.
// SIGPIPE and SIGXFSZ end nothing once ignored: the write that met them fails instead.

#include "io/stop_cleanup.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "io/io_test_support.h"

namespace stop_cleanup_test {

namespace {

using velk_test::temp_dir;

struct stop_case {
    const char* name;
    int signal_number;
    bool ignored_before;  // the signal's action is SIG_IGN when the list is registered
    bool unregistered;    // the list is taken back before the signal comes
};

const stop_case stop_cases[] = {
    {"Interrupt", SIGINT, false, false},
    {"Terminate", SIGTERM, false, false},
    {"HangUp", SIGHUP, false, false},
    {"IgnoredInterruptStaysIgnored", SIGINT, true, false},
    {"UnregisteredListStays", SIGTERM, false, true},
    {"Quit", SIGQUIT, false, false},
    {"User1", SIGUSR1, false, false},
    {"User2", SIGUSR2, false, false},
    {"Alarm", SIGALRM, false, false},
    {"CpuLimit", SIGXCPU, false, false},
    {"VirtualAlarm", SIGVTALRM, false, false},
    {"Profiling", SIGPROF, false, false},
    {"FirstRealTime", SIGRTMIN, false, false},
    {"Abort", SIGABRT, false, false},
};

class StopCleanup : public ::testing::TestWithParam<stop_case> {};

// The child's side: registers the copy in folder and raises the signal; exits 0 when the
// signal did not end it.
[[noreturn]] void register_and_raise(const stop_case& c, const std::string& folder) {
    if (c.ignored_before) {
        std::signal(c.signal_number, SIG_IGN);
    }
    // The stop's line is not this test's output; standard error as the watch finds it.
    std::FILE* quiet = std::freopen("/dev/null", "w", stderr);
    (void)quiet;
    uni::stop_cleanup_list list;
    list.files = {folder + "/x.db", folder + "/x.db-wal", folder + "/x.db-shm", ""};
    list.folder = folder;
    const int slot = uni::register_stop_cleanup(list);
    if (c.unregistered) {
        uni::unregister_stop_cleanup(slot);
    }
    // Sent to the process, as kill and timeout send it: the thread that waits for the
    // signal takes it, and ends the process before the pause is over.
    ::kill(::getpid(), c.signal_number);
    std::this_thread::sleep_for(c.ignored_before ? std::chrono::milliseconds(200)
                                                 : std::chrono::seconds(60));
    std::_Exit(slot >= 0 ? 0 : 2);
}

// The signal that ended the child, or 0 when it exited with status 0; -1 otherwise.
int ending_signal(pid_t child) {
    int status = 0;
    if (::waitpid(child, &status, 0) != child) {
        return -1;
    }
    if (WIFSIGNALED(status)) {
        return WTERMSIG(status);
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : -1;
}

TEST_P(StopCleanup, RemovesTheListedFilesAndEndsAsTheSignalWould) {
    const stop_case& c = GetParam();
    temp_dir dir;
    const std::string folder = dir.file("copy");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    velk_test::write_file(folder + "/x.db", "db");
    velk_test::write_file(folder + "/x.db-wal", "log");
    const pid_t child = ::fork();
    if (child == 0) {
        register_and_raise(c, folder);
    }
    EXPECT_EQ(ending_signal(child), c.ignored_before ? 0 : c.signal_number);
    const bool removed = !c.ignored_before && !c.unregistered;
    EXPECT_EQ(::access(folder.c_str(), F_OK) != 0, removed);
    EXPECT_EQ(::access((folder + "/x.db").c_str(), F_OK) != 0, removed);
}

INSTANTIATE_TEST_SUITE_P(Cases, StopCleanup, ::testing::ValuesIn(stop_cases),
                         [](const auto& p) { return std::string(p.param.name); });

// Two signals sent to the process a moment apart (as timeout sends them, to the process
// and then to its group, or a second Ctrl-C), while another thread keeps adding a file to the
// folder (the library making its index beside the copy): the folder goes with everything in
// it, one line says so, and the first signal taken ends the process.
struct twice_case {
    const char* name;
    int first;
    int second;
    int apart_us;  // between the two signals
};

const twice_case twice_cases[] = {
    {"TermThenTermAtOnce", SIGTERM, SIGTERM, 0},
    {"TermThenInt", SIGTERM, SIGINT, 100},
    {"IntThenHangUpLater", SIGINT, SIGHUP, 2000},
};

// Forks; the child (0 returned) writes its standard error to the file said, from before
// the watch keeps it for the stop's line.
pid_t fork_saying_to(const std::string& said) {
    const pid_t child = ::fork();
    if (child == 0) {
        std::FILE* to_file = std::freopen(said.c_str(), "w", stderr);
        (void)to_file;
    }
    return child;
}

class StopCleanupTwice : public ::testing::TestWithParam<twice_case> {};

// Adds the index beside the copy, again and again, until the process ends, and says so on
// standard error each time, as a thread at work says what fails once its files are gone.
[[noreturn]] void keep_adding(const std::string& file) {
    for (;;) {
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
        }
        const ssize_t ignored = ::write(STDERR_FILENO, "busy\n", 5);
        (void)ignored;
    }
}

TEST_P(StopCleanupTwice, FolderGoesAndOneLineIsSaid) {
    const twice_case& c = GetParam();
    temp_dir dir;
    const std::string folder = dir.file("copy");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    velk_test::write_file(folder + "/x.db", "db");
    const std::string said = dir.file("err.txt");
    const pid_t child = fork_saying_to(said);
    if (child == 0) {
        uni::watch_stop_signals();
        uni::stop_cleanup_list list;
        list.files = {folder + "/x.db", "", "", ""};  // the index is not listed
        list.folder = folder;
        (void)uni::register_stop_cleanup(list);
        std::thread(keep_adding, folder + "/x.db-shm").detach();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ::kill(::getpid(), c.first);
        std::this_thread::sleep_for(std::chrono::microseconds(c.apart_us));
        ::kill(::getpid(), c.second);
        std::this_thread::sleep_for(std::chrono::seconds(60));
        std::_Exit(0);
    }
    const int ended_by = ending_signal(child);
    EXPECT_TRUE(ended_by == c.first || ended_by == c.second) << ended_by;
    EXPECT_NE(::access(folder.c_str(), F_OK), 0);
    // The line is whole and the last: the other thread's messages stop when the stop begins.
    const std::string text = velk_test::read_file(said);
    const std::string line = std::string("interrupted by ") + (ended_by == SIGINT    ? "SIGINT"
                                                               : ended_by == SIGHUP ? "SIGHUP"
                                                                                    : "SIGTERM") +
                             ", private copy of the database removed\n";
    ASSERT_GE(text.size(), line.size());
    EXPECT_EQ(text.substr(text.size() - line.size()), line);
    EXPECT_EQ(text.find("interrupted"), text.size() - line.size());
}

INSTANTIATE_TEST_SUITE_P(Cases, StopCleanupTwice, ::testing::ValuesIn(twice_cases),
                         [](const auto& p) { return std::string(p.param.name); });

// A signal that comes once the run is over (the report written, the copy gone) ends nothing
// and begins no line that the process's own end would cut short.
TEST(StopCleanupAfterTheRun, SignalEndsNothingAndSaysNothing) {
    temp_dir dir;
    const std::string said = dir.file("err.txt");
    const pid_t child = fork_saying_to(said);
    if (child == 0) {
        uni::watch_stop_signals();
        uni::close_stop_watch();
        ::kill(::getpid(), SIGTERM);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        std::_Exit(0);
    }
    EXPECT_EQ(ending_signal(child), 0);
    EXPECT_EQ(velk_test::read_file(said), "");
}

TEST(StopCleanupWrites, PipeAndFileSizeSignalsEndNothing) {
    for (const int number : {SIGPIPE, SIGXFSZ}) {
        const pid_t child = ::fork();
        if (child == 0) {
            uni::ignore_write_failure_signals();
            ::raise(number);
            std::_Exit(0);
        }
        EXPECT_EQ(ending_signal(child), 0) << number;
    }
}

}  // namespace

}  // namespace stop_cleanup_test
