#include "text/waiting_write.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <span>

namespace {

// Until the descriptor takes bytes again, or tells why it will not (a reader gone, an
// error): the write that follows then fails with the reason. False when patience_ms ran out
// first (errno EAGAIN) or poll failed.
bool wait_for_room(int descriptor, int patience_ms) {
    pollfd watched{};
    watched.fd = descriptor;
    watched.events = POLLOUT;
    for (;;) {
        const int ready = ::poll(&watched, 1, patience_ms);
        if (ready > 0) {
            return true;
        }
        if (ready == 0) {
            errno = EAGAIN;
            return false;
        }
        if (errno != EINTR) {
            return false;
        }
    }
}

}  // namespace

bool write_waiting(int descriptor, const void* data, std::size_t length, int patience_ms) {
    const std::span<const unsigned char> bytes(static_cast<const unsigned char*>(data), length);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::span<const unsigned char> rest = bytes.subspan(done);
        const ssize_t written = ::write(descriptor, rest.data(), rest.size());
        if (written > 0) {
            done += static_cast<std::size_t>(written);
            continue;
        }
        if (written == 0) {
            errno = EIO;  // a write that takes nothing for no reason would loop for ever
            return false;
        }
        if (errno == EINTR) {
            continue;
        }
        if ((errno != EAGAIN && errno != EWOULDBLOCK) || !wait_for_room(descriptor, patience_ms)) {
            return false;
        }
    }
    return true;
}
