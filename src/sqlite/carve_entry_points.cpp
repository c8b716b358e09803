#include "sqlite/carve_entry_points.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "io/uni_fileio.h"
#include "sqlite/database_carver.h"
#include "sqlite/db_file.h"
#include "text/text_case.h"

namespace {

constexpr std::array<std::string_view, 3> companion_suffixes = {"-journal", "-wal", "-shm"};

// A companion is known by its file's name, which ends in the suffix SQLite gives it (in any
// letter case: a case-blind volume keeps "X.DB-WAL" as the log); a folder's name on the way
// ("case-wal/wpndatabase.db") says nothing of the file.
bool names_companion(const std::string& path) {
    std::string lowered = path;
    (void)string_to_lower(lowered);
    return std::any_of(companion_suffixes.begin(), companion_suffixes.end(),
                       [&lowered](std::string_view suffix) {
                           return lowered.size() > suffix.size() && lowered.ends_with(suffix);
                       });
}

}  // namespace

bool find_main_db_slack(region_map& slack, const std::string& path) {
    slack.clear();
    if (path.empty() || names_companion(path)) {
        return false;
    }
    uni::fileio file;
    sqlite_db_header header;
    if (!open_db_file(file, header, path)) {
        return false;
    }
    return find_db_slack(slack, file, header);
}

bool carve_database_all_tables(std::vector<carved_record>& hits, const std::string& db_path,
                               record_finder_fn finder, bool append, bool use_companions,
                               uint32 min_columns, uint32 max_columns,
                               bool include_wal_valid_pages, bool structured, bool progress,
                               void* context) {
    if (min_columns == 0 && max_columns == 0) {
        return false;
    }
    std::string no_table;
    return carve_database(hits, db_path, no_table, finder, append, use_companions, min_columns,
                          max_columns, include_wal_valid_pages, structured, progress, context);
}
