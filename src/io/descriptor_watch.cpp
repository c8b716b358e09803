#include "io/descriptor_watch.h"

#include <atomic>
#include <cerrno>
#include <mutex>
#include <new>
#include <system_error>

namespace uni {

namespace {

struct shortage_note {
    std::mutex lock;
    bool noted = false;
    descriptor_shortage first;
};

shortage_note& note() {
    static shortage_note the_note;
    return the_note;
}

// Read without the lock, by every writer of report rows.
std::atomic<bool> g_short{false};

}  // namespace

void note_open_failure(int error, const char* path) noexcept {
    if (error != EMFILE && error != ENFILE) {
        return;
    }
    const int saved = errno;
    g_short.store(true, std::memory_order_relaxed);
    try {
        shortage_note& n = note();
        const std::lock_guard<std::mutex> held(n.lock);
        if (!n.noted) {
            n.noted = true;
            n.first.error = error;
            n.first.path = path != nullptr ? path : "";
        }
    } catch (const std::bad_alloc&) {
        // The shortage is noted all the same; the run's end names no file.
    } catch (const std::system_error&) {
        // A lock the system refuses: as above.
    }
    errno = saved;
}

bool descriptors_ran_short() noexcept { return g_short.load(std::memory_order_relaxed); }

descriptor_shortage first_descriptor_shortage() {
    shortage_note& n = note();
    const std::lock_guard<std::mutex> held(n.lock);
    descriptor_shortage first = n.first;
    if (first.error == 0 && descriptors_ran_short()) {
        first.error = EMFILE;
    }
    return first;
}

void forget_descriptor_shortage() noexcept {
    try {
        shortage_note& n = note();
        const std::lock_guard<std::mutex> held(n.lock);
        n.noted = false;
        n.first = descriptor_shortage{};
    } catch (const std::system_error&) {
        // Only tests forget; a lock refused leaves the note as it was.
    }
    g_short.store(false, std::memory_order_relaxed);
}

}  // namespace uni
