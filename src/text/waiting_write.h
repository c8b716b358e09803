#pragma once
// Writing every byte to a descriptor that another process reads: standard output or
// standard error handed over as a pipe may have been set non-blocking by the parent
// (O_NONBLOCK belongs to the open file description, which velk shares and must not change
// under the others). A write there fails with EAGAIN once the pipe is full, where a blocking
// one would wait: each such failure waits for the reader to make room and writes on, so a
// slow reader gets every byte, as it would from a blocking pipe.
//
// Only write(2) and poll(2): a signal handler may call it. A signal that interrupts the wait
// is the handler's to act on (a stop ends the process from there); the wait goes on after it.

#include <cstddef>

// True once every byte went; false on the first failure that is not EINTR or EAGAIN, with
// errno telling why (a closed pipe's EPIPE, a full disk's ENOSPC). Nothing to write is true.
// patience_ms bounds each wait for room (-1: none); a wait that runs out fails with EAGAIN.
[[nodiscard]] bool write_waiting(int descriptor, const void* data, std::size_t length,
                                 int patience_ms = -1);
