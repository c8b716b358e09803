#include "app/companion_state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "app/input_path.h"
#include "io/uni_file_info.h"
#include "io/uni_fileio.h"
#include "sqlite/sqlite_format.h"
#include "sqlite/wal_frames.h"
#include "sqlite/wal_header.h"

namespace {

// Bytes read to tell what a companion is: a database's header (100 bytes) holds the
// longest of the heads compared.
constexpr uint64 head_length = sqlite_format::file_header::size;

// The head is all zeros where it reaches (a log of zeros, a journal header SQLite zeroed).
bool zeros_for(const byte_array& head, std::size_t count) {
    const std::size_t n = std::min(head.size(), count);
    return std::all_of(head.begin(), head.begin() + static_cast<std::ptrdiff_t>(n),
                       [](uint8 byte) { return byte == 0; });
}

// What the head shows instead, for the message.
std::string begins_with(const byte_array& head) {
    switch (sqlite_head_refusal(head)) {
        case output_refusal::sqlite_database:
            return "it begins with an SQLite database's header";
        case output_refusal::sqlite_wal:
            return "it begins with a write-ahead log's header";
        case output_refusal::sqlite_journal:
            return "it begins with a rollback journal's header";
        default:
            break;
    }
    return {};
}

std::string log_problem(uni::fileio& file, const byte_array& head, uint32 db_page_size) {
    if (sqlite_head_refusal(head) == output_refusal::sqlite_wal ||
        zeros_for(head, wal_header::size)) {
        return {};
    }
    wal_header header;
    wal_stride stride;
    if (read_log_layout(header, stride, file, db_page_size)) {
        return {};  // a log whose magic is damaged: its own messages say so
    }
    const std::string shown = begins_with(head);
    return "not a write-ahead log: " +
           (shown.empty() ? std::string("neither its header nor its frames are a log's") : shown) +
           "; no page of it is applied to the live rows";
}

std::string journal_problem(const byte_array& head) {
    if (sqlite_head_refusal(head) == output_refusal::sqlite_journal ||
        zeros_for(head, sqlite_format::journal::magic_size)) {
        return {};
    }
    const std::string shown = begins_with(head);
    return "not a rollback journal: " +
           (shown.empty() ? std::string("it begins with neither a journal's header nor a "
                                        "zeroed one")
                          : shown) +
           "; nothing of it is played back";
}

}  // namespace

std::string companion_access_problem(const std::string& path) {
    struct stat64 info {};
    if (::stat64(path.c_str(), &info) != 0) {
        return errno == ENOENT || errno == ENOTDIR ? std::string() : std::strerror(errno);
    }
    if (const char* kind = uni::special_file_kind(info.st_mode); kind != nullptr) {
        return std::string(kind) + ", not a regular file";
    }
    const int fd = ::open64(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd == -1) {
        return std::strerror(errno);
    }
    (void)::close(fd);  // only opened to learn that it opens
    return {};
}

std::string companion_kind_problem(const std::string& path, std::string_view suffix,
                                   uint32 db_page_size) {
    uni::fileio file;
    byte_array head;
    if (!file.open(path, false, true, false) || !file.read_at(head, head_length, 0) ||
        head.empty()) {
        return {};  // nothing to tell: an empty file, or one the access check spoke of
    }
    if (suffix == "-wal") {
        return log_problem(file, head, db_page_size);
    }
    return journal_problem(head);
}
