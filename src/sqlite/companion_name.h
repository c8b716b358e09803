#pragma once
// How SQLite names the files beside a database: the database's name with a suffix added.

#include <string>
#include <string_view>

// The companion suffix ("-wal", "-journal" or "-shm") that the file's name ends in, in any
// letter case (a case-blind volume keeps "X.DB-WAL" as the log); empty when it ends in none,
// or is nothing but the suffix. Only the name's end counts: a folder on the way
// ("case-wal/wpndatabase.db") says nothing of the file.
[[nodiscard]] std::string_view companion_suffix_of(const std::string& path);

// Whether the SQLite library takes the file at path for there, as its existence test does:
// it can be looked at, and unless it is something other than a regular file, it holds a byte
// (an empty "-wal" or "-journal" is as none).
[[nodiscard]] bool library_sees_file(const std::string& path);
