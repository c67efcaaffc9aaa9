/*
 * Turns each SQLite failure into an EStoreError through SqliteDb::Fail. Statement prepares once
 * and resets with bindings cleared after Run or a failed Step, so it can be reused. Transaction
 * begins IMMEDIATE and rolls back in its destructor unless Commit succeeded. Savepoint runs the
 * open and release statements its owner prepared, and its destructor undoes the savepoint named
 * one_import, so those statements must use that name.
 */
#include "server/sqlite_db.h"

#include "server/store_error.h"

namespace tarnvel {

namespace {

// Before the library's first use: no memory statistics, so that an
// allocation takes no global lock (one thread serves every call anyway).
void ConfigureLibraryOnce() {
  // The static initializer runs the lambda once, on the first constructor call, before any
  // connection is opened; sqlite3_config has effect only before the library is initialized.
  static const bool configured = [] {
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    return true;
  }();
  (void)configured;
}

}  // namespace

SqliteDb::SqliteDb(const std::filesystem::path& file) {
  ConfigureLibraryOnce();
  // NOMUTEX gives the connection no mutex of its own, which relies on one thread using it.
  const int rc = sqlite3_open_v2(file.c_str(), &db_,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE |
                                     SQLITE_OPEN_NOMUTEX,
                                 nullptr);
  if (rc != SQLITE_OK) {
    // A failed open may still leave a handle in db_, which holds the better message; without one,
    // the code is turned into text, and the handle is closed before throwing.
    const std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    sqlite3_close(db_);
    db_ = nullptr;
    throw EStoreError("Cannot open the store " + file.string() + ": " + message);
  }
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, 5000);
}

SqliteDb::~SqliteDb() { sqlite3_close(db_); }

void SqliteDb::Exec(const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    // The message sqlite3_exec allocates is copied first and then freed with sqlite3_free.
    const std::string message = error ? error : sqlite3_errmsg(db_);
    sqlite3_free(error);
    Fail(message);
  }
}

void SqliteDb::Fail(std::string_view what) const {
  throw EStoreError("Store error: " + std::string(what));
}

Statement::Statement(SqliteDb& db, const char* sql) : db_(db) {
  if (sqlite3_prepare_v3(db.get(), sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr) !=
      SQLITE_OK)
    db.Fail(sqlite3_errmsg(db.get()));
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement& Statement::Bind(int index, int64_t value) {
  if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) db_.Fail(sqlite3_errmsg(db_.get()));
  return *this;
}

Statement& Statement::BindBlob(int index, std::string_view value) {
  // A zero-length blob must still be a blob, not NULL: give it a valid pointer.
  static const char kNothing = 0;
  // Example: an empty view may carry a null data pointer, which would bind NULL; &kNothing with
  // size 0 binds an empty blob.
  const char* data = value.empty() ? &kNothing : value.data();
  if (sqlite3_bind_blob64(stmt_, index, data, value.size(), SQLITE_STATIC) != SQLITE_OK)
    db_.Fail(sqlite3_errmsg(db_.get()));
  return *this;
}

bool Statement::Step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // Copied before Reset, which may replace the connection's error message.
  const std::string message = sqlite3_errmsg(db_.get());
  Reset();
  db_.Fail(message);
}

void Statement::Run() {
  while (Step()) {
  }
  Reset();
}

void Statement::Reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

int64_t Statement::Int(int column) const { return sqlite3_column_int64(stmt_, column); }

bool Statement::IsNull(int column) const {
  return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

std::string Statement::Blob(int column) const {
  const void* data = sqlite3_column_blob(stmt_, column);
  const int size = sqlite3_column_bytes(stmt_, column);
  // A NULL column yields a null pointer, returned as an empty string.
  if (data == nullptr || size <= 0) return std::string();
  return std::string(static_cast<const char*>(data), static_cast<size_t>(size));
}

Transaction::Transaction(SqliteDb& db) : db_(db) { db_.Exec("BEGIN IMMEDIATE"); }

Transaction::~Transaction() { Rollback(); }

void Transaction::Commit() {
  // If COMMIT throws, open_ stays true and the destructor still rolls back.
  db_.Exec("COMMIT");
  open_ = false;
}

void Transaction::Rollback() {
  // Errors are ignored because this runs from the destructor.
  if (open_) sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
  open_ = false;
}

Savepoint::Savepoint(SqliteDb& db, Statement& open, Statement& release)
    : db_(db), release_(release) {
  open.Run();
}

Savepoint::~Savepoint() {
  if (open_) {
    // ROLLBACK TO undoes the import's changes but keeps the savepoint; RELEASE then drops it so
    // the enclosing transaction continues.
    sqlite3_exec(db_.get(), "ROLLBACK TO one_import", nullptr, nullptr, nullptr);
    sqlite3_exec(db_.get(), "RELEASE one_import", nullptr, nullptr, nullptr);
  }
}

void Savepoint::Release() {
  release_.Run();
  open_ = false;
}

}  // namespace tarnvel
