#include "text/waiting_write.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <thread>

namespace waiting_write_test {

namespace {

// A pipe whose write end is non-blocking, as a parent may hand one over.
struct non_blocking_pipe {
    non_blocking_pipe() {
        EXPECT_EQ(::pipe(ends), 0);
        EXPECT_EQ(::fcntl(ends[1], F_SETFL, ::fcntl(ends[1], F_GETFL) | O_NONBLOCK), 0);
    }
    ~non_blocking_pipe() {
        for (const int end : ends) {
            if (end >= 0) {
                (void)::close(end);
            }
        }
    }
    non_blocking_pipe(const non_blocking_pipe&) = delete;
    non_blocking_pipe& operator=(const non_blocking_pipe&) = delete;

    // Writes until the pipe takes no more: the next write would fail with EAGAIN.
    std::size_t fill() const {
        const std::string block(4096, 'f');
        std::size_t held = 0;
        for (;;) {
            const ssize_t n = ::write(ends[1], block.data(), block.size());
            if (n <= 0) {
                return held;
            }
            held += static_cast<std::size_t>(n);
        }
    }
    void close_end(int which) {
        (void)::close(ends[which]);
        ends[which] = -1;
    }

    int ends[2] = {-1, -1};
};

std::string read_all(int descriptor) {
    std::string got;
    char buffer[65536];
    for (ssize_t n = ::read(descriptor, buffer, sizeof buffer); n > 0;
         n = ::read(descriptor, buffer, sizeof buffer)) {
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

}  // namespace

// The pipe is full before the write begins: every byte still arrives, in order, once the
// reader reads.
TEST(WaitingWrite, FullNonBlockingPipeGetsEveryByteInOrder) {
    non_blocking_pipe pipe;
    const std::size_t held = pipe.fill();
    std::string text;
    for (int line = 0; line < 40000; ++line) {
        text += "line " + std::to_string(line) + "\n";
    }
    std::string got;
    std::thread reader([&] { got = read_all(pipe.ends[0]); });
    const bool written = write_waiting(pipe.ends[1], text.data(), text.size());
    pipe.close_end(1);
    reader.join();
    EXPECT_TRUE(written);
    ASSERT_EQ(got.size(), held + text.size());
    EXPECT_EQ(got.substr(held), text);
}

TEST(WaitingWrite, FailuresSayWhy) {
    non_blocking_pipe gone;
    gone.close_end(0);
    // As velk runs: a write into a closed pipe fails instead of ending the process.
    const sighandler_t earlier = std::signal(SIGPIPE, SIG_IGN);
    EXPECT_FALSE(write_waiting(gone.ends[1], "x", 1));
    EXPECT_EQ(errno, EPIPE);
    (void)std::signal(SIGPIPE, earlier);

    non_blocking_pipe stuck;  // a reader that never reads: the patience runs out
    (void)stuck.fill();
    EXPECT_FALSE(write_waiting(stuck.ends[1], "x", 1, 10));
    EXPECT_EQ(errno, EAGAIN);

    EXPECT_TRUE(write_waiting(stuck.ends[1], nullptr, 0));  // nothing to write
}

}  // namespace waiting_write_test
