#pragma once
// What lies at a database's "-wal" or "-journal" name, where it is not a companion the
// database can be read with: something that cannot be read at all (a FIFO, a device, a
// folder, a file the system refuses to open), or a readable file that is not what its name
// says (random bytes, a log named as a journal, a database named as a log). Either way the
// database is read as without it, and the examiner is told: a companion passed over in
// silence would read as one that was never there.

#include <string>
#include <string_view>

#include "text/kq_types.h"

// Why the companion at path cannot be read, in the words of the other access messages ("a
// FIFO, not a regular file", the system's reason); "" when nothing lies there (a dangling
// link counts as nothing, as for the SQLite library) or it is a regular file that opens for
// reading. Nothing is waited on: a FIFO is never opened.
[[nodiscard]] std::string companion_access_problem(const std::string& path);

// What the readable companion at path is, where its first bytes are not what its suffix
// ("-wal" or "-journal") names; "" when they are, and when the file is empty or cannot be
// read. A log is known by its header's magic, or, where the magic is damaged, by frames that
// show their own stride (db_page_size: the database's page size, 0 when unknown); a log of
// zeros is as none. A journal is known by its magic, or by a header zeroed as SQLite zeroes
// it (PERSIST, or a segment not yet synced). The text names what the first bytes are ("it
// begins with a write-ahead log's header") or that they are no SQLite file's.
[[nodiscard]] std::string companion_kind_problem(const std::string& path, std::string_view suffix,
                                                 uint32 db_page_size);
