#pragma once
// The page-size field of a database's header as evidence of the size its pages have: whether
// it holds for the file, and the size the log beside a database in WAL mode gives where it
// does not. The SQLite library takes page 1, and the page size with it, from the log whenever
// the log commits a page 1, so a field damaged in the main file alone changes nothing it reads;
// velk's own reads of the file take that size too.
// Section numbers cite SQLite's "Database File Format", https://www.sqlite.org/fileformat2.html.

#include <string>

#include "text/kq_types.h"

namespace uni {
class fileio;
}
struct sqlite_db_header;

// Why a page-size field does not hold; none where it does.
enum class page_size_field_fault {
    none,
    no_page_size,      // it names no size the format allows (1.3.2)
    page_1_overflows,  // page 1's b-tree runs past a page of that size
    count_past_end,    // the page count the header keeps runs past the file's end at it
};

// Why the page-size field of header (the first bytes of the file open in main) does not hold
// for that file. A field its writer left holds: page 1's b-tree fits a page of that size, and
// the page count the header keeps (where it is to be trusted, 1.3.7) lies within the file at
// it. Damage that changed it to a smaller size leaves page 1's cells past the page's end, to a
// larger one the header's pages past the file's end.
[[nodiscard]] page_size_field_fault page_size_field_fault_of(uni::fileio& main,
                                                            const sqlite_db_header& header);

// The page size the "-wal" beside the database at db_path gives a file in WAL mode whose
// page-size field does not hold (page_size_field_fault_of): the size the log's header gives,
// which its frames hold, where the frames it commits hold page 1 and that page 1 names the
// same size. 0 where the field holds or names that size already, the file is not in WAL mode
// (a database in WAL mode cannot change its page size, while beside a file in rollback mode a
// log is no proof of the file's), or no such log lies beside it.
[[nodiscard]] uint32 log_page_size_over_damaged_field(uni::fileio& main,
                                                      const sqlite_db_header& header,
                                                      const std::string& db_path);

// Writes page_size into header's page-size field and lays it, as a read patch, over the field
// of the file open in main (opened for reading), so that every later read of page 1 sees the
// size every other page is read at. False, header left as it was, where the patch cannot be
// laid.
[[nodiscard]] bool lay_page_size(uni::fileio& main, sqlite_db_header& header, uint32 page_size);

