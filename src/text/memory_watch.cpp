#include "text/memory_watch.h"

#include <malloc.h>
#include <sys/resource.h>

#include <atomic>
#include <new>

namespace kq {

namespace {

std::atomic<bool> g_memory_short{false};

// Runs when operator new finds no memory: nothing can be freed here, so the failure is
// noted and goes on as the std::bad_alloc it would have been without a handler.
void note_and_fail() {
    g_memory_short.store(true, std::memory_order_relaxed);
    throw std::bad_alloc();
}

}  // namespace

void watch_memory() noexcept {
    (void)std::set_new_handler(note_and_fail);
    // Under an address-space limit (ulimit -v) each thread's own allocation arena reserves
    // tens of MiB of addresses it never uses, and a run whose memory would fit fails for
    // them: every thread allocates from the one arena then.
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        (void)::mallopt(M_ARENA_MAX, 1);
    }
}

void note_memory_short() noexcept { g_memory_short.store(true, std::memory_order_relaxed); }

bool memory_ran_short() noexcept { return g_memory_short.load(std::memory_order_relaxed); }

void forget_memory_short() noexcept { g_memory_short.store(false, std::memory_order_relaxed); }

}  // namespace kq
