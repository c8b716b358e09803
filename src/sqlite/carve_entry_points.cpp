/*
 * Wraps the carver for outside callers: one opens a main database file and returns its slack,
 * refusing empty paths and companion names before opening; the other runs carve_database over all
 * tables with an empty table name.
 */
#include "sqlite/carve_entry_points.h"

#include "io/uni_fileio.h"
#include "sqlite/companion_name.h"
#include "sqlite/database_carver.h"
#include "sqlite/db_file.h"

bool find_main_db_slack(region_map& slack, const std::string& path) {
    slack.clear();
    if (path.empty() || !companion_suffix_of(path).empty()) {
        return false;
    }
    uni::fileio file;
    sqlite_db_header header;
    if (!open_db_file(file, header, path)) {
        return false;
    }
    // The file and header opened just above are what find_db_slack reads.
    return find_db_slack(slack, file, header);
}

bool carve_database_all_tables(std::vector<carved_record>& hits, const std::string& db_path,
                               record_finder_fn finder, bool append, bool use_companions,
                               uint32 min_columns, uint32 max_columns, bool include_wal_valid_pages,
                               bool structured, bool progress, void* context) {
    // With no table name the column bounds come only from the caller, so both zero is refused.
    if (min_columns == 0 && max_columns == 0) {
        return false;
    }
    std::string no_table;
    return carve_database(hits, db_path, no_table, finder, append, use_companions, min_columns,
                          max_columns, include_wal_valid_pages, structured, progress, context);
}
