/*
 * Finds which companion suffix a path's name ends in, ignoring letter case, and whether a file at
 * a path exists and, when regular, is non-empty.
 */
#include "sqlite/companion_name.h"

#include <sys/stat.h>

#include <array>

#include "text/text_case.h"

namespace {

constexpr std::array<std::string_view, 3> companion_name_suffixes = {"-wal", "-journal", "-shm"};

}  // namespace

std::string_view companion_suffix_of(const std::string& path) {
    std::string lowered = path;
    (void)string_to_lower(lowered);
    for (const std::string_view suffix : companion_name_suffixes) {
        // The strict size test means a name that is only the suffix matches none.
        if (lowered.size() > suffix.size() && lowered.ends_with(suffix)) {
            return suffix;
        }
    }
    return {};
}

bool library_sees_file(const std::string& path) {
    struct stat64 info {};
    return ::stat64(path.c_str(), &info) == 0 && (!S_ISREG(info.st_mode) || info.st_size > 0);
}
