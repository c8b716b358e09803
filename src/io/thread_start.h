#pragma once
// Starting a thread that the system may refuse.
//
// Every thread velk starts only speeds up work the calling thread can do itself (report rows
// formatted ahead, regions scanned beside the slack pass, a private copy removed while the
// report is written). A thread can be refused where a host sets limits: under an
// address-space limit (ulimit -v) its stack cannot be mapped, under a process limit it
// cannot be made at all; std::thread then throws std::system_error ("Resource temporarily
// unavailable"), and its small start record can fail to be allocated (std::bad_alloc).
// Either way the run goes on without that thread and must give the same report, so a
// refusal is a result here, never an exception.

#include <new>
#include <system_error>
#include <thread>
#include <utility>

namespace uni {

// Starts work on a thread of its own, held in thread (which must hold none). False, thread
// left empty, when no thread could be started: the caller then does the work itself. A work
// object handed over as a temporary goes, with whatever it owns, by the end of the caller's
// statement when no thread took it.
template <typename Work>
[[nodiscard]] bool try_start_thread(std::jthread& thread, Work&& work) noexcept {
    try {
        thread = std::jthread(std::forward<Work>(work));
        return true;
    } catch (const std::system_error&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace uni
