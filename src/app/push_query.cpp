#include "app/push_query.h"

#include <sqlite3.h>

#include <new>

#include "app/velk_options.h"
#include "sqlite/sqlite_api.h"
#include "sqlite/sqlite_wrapper.h"
#include "sqlite/value_code.h"

namespace {

constexpr const char* push_already_exists_text = "already exists";
// SQLite's own text for a statement that a row callback stopped.
constexpr const char* aborted_text = "query aborted";

std::string library_error(sqlite3* db) {
    const char* text =
        g_sqlite_api.sqlite3_errmsg != nullptr ? g_sqlite_api.sqlite3_errmsg(db) : nullptr;
    return text == nullptr ? std::string() : std::string(text);
}

bool push_statement_entries_ready() {
    const sqlite_api_table& api = g_sqlite_api;
    return api.sqlite3_prepare_v2 != nullptr && api.sqlite3_step != nullptr &&
           api.sqlite3_finalize != nullptr && api.sqlite3_column_count != nullptr &&
           api.sqlite3_column_type != nullptr && api.sqlite3_column_text != nullptr &&
           api.sqlite3_column_blob != nullptr && api.sqlite3_column_bytes != nullptr;
}

// Finalizes the statement on every way out.
class push_statement_guard {
public:
    explicit push_statement_guard(sqlite3_stmt*& statement) : m_statement(statement) {}
    ~push_statement_guard() {
        if (m_statement != nullptr) {
            (void)g_sqlite_api.sqlite3_finalize(m_statement);  // repeats the last step's code
        }
    }
    push_statement_guard(const push_statement_guard&) = delete;
    push_statement_guard& operator=(const push_statement_guard&) = delete;
    push_statement_guard(push_statement_guard&&) = delete;
    push_statement_guard& operator=(push_statement_guard&&) = delete;

private:
    sqlite3_stmt*& m_statement;
};

// A blob's bytes as they are stored. Asked for as text, SQLite would take them for text
// in the database's encoding and convert them: a UTF-8 payload in a UTF-16 database would
// come back as UTF-16 units read from its bytes. Null for an empty blob, which has no
// buffer, and for one the library could not read. The bytes need not be followed by a zero
// byte.
const char* blob_value(sqlite3_stmt* statement, int32 column) {
    return static_cast<const char*>(g_sqlite_api.sqlite3_column_blob(statement, column));
}

// The value_code kind of a value of the given storage class.
uint32 kind_of_type(int type) {
    switch (type) {
        case SQLITE_NULL:
            return value_code::null;
        case SQLITE_INTEGER:
            return value_code::integer;
        case SQLITE_FLOAT:
            return value_code::real;
        case SQLITE_BLOB:
            return value_code::blob;
        default:
            return value_code::text;
    }
}

// The values of the current row (a blob's bytes, a text in UTF-8, a number as its text),
// each with its byte length and the value_code kind of its storage class. The pointers
// stay valid until the next step.
void read_row(std::vector<const char*>& values, std::vector<uint32>& lengths,
              std::vector<uint32>& codes, sqlite3_stmt* statement, int32 count) {
    values.clear();
    lengths.clear();
    codes.clear();
    for (int32 i = 0; i < count; ++i) {
        const int type = g_sqlite_api.sqlite3_column_type(statement, i);
        codes.push_back(kind_of_type(type));
        if (type == SQLITE_NULL) {
            values.push_back(nullptr);
            lengths.push_back(0);
            continue;
        }
        // The value first, then its length: fetching a text may convert the value.
        const char* value = nullptr;
        if (type == SQLITE_BLOB) {
            value = blob_value(statement, i);
        } else {
            // SQLite's own text: a byte buffer handed over as characters, not an overlay.
            value = reinterpret_cast<const char*>(  // NOLINT(*-reinterpret-cast)
                g_sqlite_api.sqlite3_column_text(statement, i));
        }
        const int bytes = g_sqlite_api.sqlite3_column_bytes(statement, i);
        if (value == nullptr) {
            note_missing_value(value, type, bytes);
            if (type == SQLITE_BLOB) {
                value = "";  // an empty blob has no buffer; it is an empty value, not NULL
            }
        }
        values.push_back(value);
        lengths.push_back(value == nullptr || bytes < 0 ? 0 : static_cast<uint32>(bytes));
    }
}

// The text of a failed call. Want of memory is the library's word for a payload length too
// long to allocate as well: where the judge finds such damage in the file, its description
// stands instead, and the run's memory is not called short; anywhere else memory did run
// short, which is noted for the run's end.
std::string failure_text(sqlite3* db, int rc, const memory_failure_judge& judge, bool at_prepare) {
    if ((rc & 0xff) == SQLITE_NOMEM) {
        std::string damage = judge ? judge(at_prepare) : std::string();
        if (!damage.empty()) {
            return damage;
        }
    }
    (void)library_result(rc);  // notes want of memory
    return library_error(db);
}

// Steps through the rows; the error text of the first failure, or empty after the last row.
bool step_rows(std::string& error, velk_options& options, sqlite3* db, sqlite3_stmt* statement,
               const push_row_fn& row_fn, const memory_failure_judge& judge) {
    const int32 count = g_sqlite_api.sqlite3_column_count(statement);
    std::vector<const char*> values;
    std::vector<uint32> lengths;
    std::vector<uint32> codes;
    for (;;) {
        const int rc = g_sqlite_api.sqlite3_step(statement);
        if (rc == SQLITE_DONE) {
            return true;
        }
        if (rc != SQLITE_ROW) {
            error = failure_text(db, rc, judge, false);
            return false;
        }
        read_row(values, lengths, codes, statement, count);
        if (row_fn(options, count, values, lengths, codes) != 0) {
            error = aborted_text;
            return false;
        }
    }
}

}  // namespace

void note_sql_error(velk_options& options, const std::string& sql, const std::string& error) {
    if (error.find(push_already_exists_text) != std::string::npos) {
        options.m_messages << error << '\n';
        return;
    }
    options.m_messages << "Prob calling cmd: " << sql << ", error: " << error << '\n';
}

bool run_sql_query(velk_options& options, sqlite_wrapper* wrapper, const std::string& sql,
                   sql_exec_callback callback) {
    if (wrapper == nullptr || sql.empty() || wrapper->handle() == nullptr ||
        g_sqlite_api.sqlite3_exec == nullptr) {
        return false;
    }
    sqlite3* db = wrapper->handle();
    // No error-text pointer: SQLite would allocate that text and only sqlite3_free, which
    // is not among the entry points, could release it; sqlite3_errmsg gives the same text.
    if (library_result(g_sqlite_api.sqlite3_exec(db, sql.c_str(), callback, &options,
                                                nullptr)) == SQLITE_OK) {
        return true;
    }
    note_sql_error(options, sql, library_error(db));
    return false;
}

bool select_push_rows(velk_options& options, sqlite_wrapper* wrapper, const std::string& sql,
                      const push_row_fn& row_fn, const memory_failure_judge& judge) {
    if (wrapper == nullptr || sql.empty() || row_fn == nullptr || wrapper->handle() == nullptr ||
        !push_statement_entries_ready()) {
        return false;
    }
    sqlite3* db = wrapper->handle();
    sqlite3_stmt* statement = nullptr;
    const push_statement_guard guard(statement);
    const int prepared = g_sqlite_api.sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
    if (prepared != SQLITE_OK) {
        note_sql_error(options, sql, failure_text(db, prepared, judge, true));
        return false;
    }
    if (statement == nullptr) {
        return true;  // a text without a statement runs and returns nothing
    }
    std::string error;
    bool done = false;
    try {
        done = step_rows(error, options, db, statement, row_fn, judge);
    } catch (const std::bad_alloc&) {
        // No room for the rows: noted, and passed on to end the run with its own line (the
        // library, which did not fail, would say "not an error"). The guard finalizes the
        // statement on the way.
        note_sql_error(options, sql, "out of memory");
        throw;
    }
    if (!done) {
        note_sql_error(options, sql, error);
    }
    return done;
}
