// Small RAII types over the SQLite C interface: a database connection, a
// prepared statement that is reset after every use, and a transaction that
// rolls back unless committed. Failures raise EStoreError with SQLite's
// message.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tarnvel {

class SqliteDb {
 public:
  explicit SqliteDb(const std::filesystem::path& file);
  ~SqliteDb();
  SqliteDb(const SqliteDb&) = delete;
  SqliteDb& operator=(const SqliteDb&) = delete;

  sqlite3* get() const { return db_; }
  // Runs one or more statements that return no rows of interest.
  void Exec(const char* sql);
  [[noreturn]] void Fail(std::string_view what) const;

 private:
  sqlite3* db_ = nullptr;
};

class Statement {
 public:
  Statement(SqliteDb& db, const char* sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Bind(int index, int64_t value);
  Statement& BindBlob(int index, std::string_view value);
  // Steps once: true while a row is there.
  bool Step();
  // Runs a statement that returns no row.
  void Run();
  void Reset();

  int64_t Int(int column) const;
  bool IsNull(int column) const;
  std::string Blob(int column) const;

 private:
  SqliteDb& db_;
  sqlite3_stmt* stmt_ = nullptr;
};

// Resets a statement when the scope ends, so that no read stays open (an
// open read would hold back checkpoints).
class StatementUse {
 public:
  explicit StatementUse(Statement& statement) : statement_(statement) {}
  ~StatementUse() { statement_.Reset(); }
  StatementUse(const StatementUse&) = delete;
  StatementUse& operator=(const StatementUse&) = delete;
  Statement* operator->() { return &statement_; }
  Statement& operator*() { return statement_; }

 private:
  Statement& statement_;
};

class Transaction {
 public:
  explicit Transaction(SqliteDb& db);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void Commit();
  void Rollback();
  bool open() const { return open_; }

 private:
  SqliteDb& db_;
  bool open_ = true;
};

// A part of a transaction that can be taken back alone: rolled back to
// unless released. Its two statements are prepared once by the owner: a
// savepoint is opened for every import of a batch.
class Savepoint {
 public:
  Savepoint(SqliteDb& db, Statement& open, Statement& release);
  ~Savepoint();
  Savepoint(const Savepoint&) = delete;
  Savepoint& operator=(const Savepoint&) = delete;
  void Release();

 private:
  SqliteDb& db_;
  Statement& release_;
  bool open_ = true;
};

}  // namespace tarnvel
