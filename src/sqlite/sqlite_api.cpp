#include "sqlite/sqlite_api.h"

#include <cerrno>

#include "io/descriptor_watch.h"
#include "text/memory_watch.h"

sqlite_api_table g_sqlite_api;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables)
sqlite_vfs_api_table g_sqlite_vfs_api;

namespace {

// The default file layer's open system call, as the library declares it.
using library_open_call = int (*)(const char*, int, int);
// The layer's own call, kept once watched_open takes its place.
library_open_call g_library_open = nullptr;

// The default file layer opens every file of a connection through this call: the database,
// its -wal, -shm and -journal, and its scratch files (the confined layer hands its opens to
// it too). One that fails for want of descriptors reaches velk only as "unable to open
// database file", or as a query that gives fewer rows: it is noted as velk's own opens are.
int watched_open(const char* path, int flags, int mode) {
    const int fd = g_library_open(path, flags, mode);
    if (fd < 0) {
        uni::note_open_failure(errno, path);  // keeps errno, which the layer reads next
    }
    return fd;
}

// Puts watched_open in the place of the default layer's open call, once for the process:
// every layer over the default one reaches the system through the same calls.
void watch_library_opens() {
    sqlite3_vfs* const vfs = g_sqlite_vfs_api.sqlite3_vfs_find(nullptr);
    if (vfs == nullptr || vfs->iVersion < 3 || vfs->xGetSystemCall == nullptr ||
        vfs->xSetSystemCall == nullptr) {
        return;
    }
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the library's own type
    const auto watched = reinterpret_cast<sqlite3_syscall_ptr>(&watched_open);
    const sqlite3_syscall_ptr current = vfs->xGetSystemCall(vfs, "open");
    if (current == nullptr || current == watched) {
        return;
    }
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the library's own type
    g_library_open = reinterpret_cast<library_open_call>(current);
    (void)vfs->xSetSystemCall(vfs, "open", watched);  // unwatched opens stay as they were
}

}  // namespace

void sqlite_api_fill() {
    g_sqlite_api.sqlite3_exec = &::sqlite3_exec;
    g_sqlite_api.sqlite3_open = &::sqlite3_open;
    g_sqlite_api.sqlite3_open_v2 = &::sqlite3_open_v2;
    g_sqlite_api.sqlite3_close = &::sqlite3_close;
    g_sqlite_api.sqlite3_prepare_v2 = &::sqlite3_prepare_v2;
    g_sqlite_api.sqlite3_bind_blob = &::sqlite3_bind_blob;
    g_sqlite_api.sqlite3_bind_double = &::sqlite3_bind_double;
    g_sqlite_api.sqlite3_bind_int = &::sqlite3_bind_int;
    g_sqlite_api.sqlite3_bind_int64 = &::sqlite3_bind_int64;
    g_sqlite_api.sqlite3_bind_text = &::sqlite3_bind_text;
    g_sqlite_api.sqlite3_step = &::sqlite3_step;
    g_sqlite_api.sqlite3_finalize = &::sqlite3_finalize;
    g_sqlite_api.sqlite3_column_count = &::sqlite3_column_count;
    g_sqlite_api.sqlite3_column_name = &::sqlite3_column_name;
    g_sqlite_api.sqlite3_column_type = &::sqlite3_column_type;
    g_sqlite_api.sqlite3_column_bytes = &::sqlite3_column_bytes;
    g_sqlite_api.sqlite3_column_int64 = &::sqlite3_column_int64;
    g_sqlite_api.sqlite3_column_double = &::sqlite3_column_double;
    g_sqlite_api.sqlite3_column_text = &::sqlite3_column_text;
    g_sqlite_api.sqlite3_column_blob = &::sqlite3_column_blob;
    g_sqlite_api.sqlite3_last_insert_rowid = &::sqlite3_last_insert_rowid;
    g_sqlite_api.sqlite3_errmsg = &::sqlite3_errmsg;
    g_sqlite_api.sqlite3_reset = &::sqlite3_reset;
    g_sqlite_api.sqlite3_clear_bindings = &::sqlite3_clear_bindings;
    g_sqlite_vfs_api.sqlite3_vfs_find = &::sqlite3_vfs_find;
    g_sqlite_vfs_api.sqlite3_vfs_register = &::sqlite3_vfs_register;
    g_sqlite_vfs_api.sqlite3_vfs_unregister = &::sqlite3_vfs_unregister;
    watch_library_opens();
}

void sqlite_api_clear() {
    g_sqlite_api = sqlite_api_table{};
    g_sqlite_vfs_api = sqlite_vfs_api_table{};
}

int library_result(int rc) noexcept {
    if ((rc & 0xff) == SQLITE_NOMEM) {
        kq::note_memory_short();
    }
    return rc;
}

void note_missing_value(const void* value, int type, int bytes) noexcept {
    if (value == nullptr && type != SQLITE_NULL && (type != SQLITE_BLOB || bytes > 0)) {
        kq::note_memory_short();
    }
}
