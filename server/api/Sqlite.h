#pragma once
// A thin layer over SQLite: one connection, statements prepared once and reused, values only
// ever bound (never pasted into SQL text).
#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace server {

struct SqliteError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Statement {
 public:
  explicit Statement(sqlite3_stmt* stmt) : m_stmt(stmt) {}
  ~Statement() { sqlite3_finalize(m_stmt); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Starts a fresh execution: resets the statement and clears earlier bindings.
  Statement& Reset();
  Statement& Bind(int index, std::int64_t value);
  Statement& Bind(int index, const std::string& value);
  Statement& BindNull(int index);
  // True while a row is available.
  bool Step();
  // Runs to completion (for statements that return no rows).
  void Run();

  std::int64_t Int(int column) const { return sqlite3_column_int64(m_stmt, column); }
  std::string Text(int column) const;
  bool IsNull(int column) const { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }

 private:
  sqlite3_stmt* m_stmt;
};

class Database {
 public:
  // Opens (creating if needed) with WAL journaling; throws SqliteError on failure.
  explicit Database(const std::string& path);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Runs fixed SQL text (schema, pragmas, transaction control).  Never pass outside input here.
  void Exec(const char* sql);
  // The cached prepared statement for this SQL text.
  Statement& Prepare(const char* sql);
  std::int64_t Changes() const { return sqlite3_changes64(m_db); }

 private:
  sqlite3* m_db = nullptr;
  std::map<const char*, std::unique_ptr<Statement>> m_statements;  // keyed by the literal's address
};

// BEGIN IMMEDIATE ... COMMIT; rolls back when left by an exception.
class Transaction {
 public:
  explicit Transaction(Database& db) : m_db(db) { m_db.Exec("BEGIN IMMEDIATE"); }
  ~Transaction() {
    if (!m_done) {
      try {
        m_db.Exec("ROLLBACK");
      } catch (...) {
      }
    }
  }
  void Commit() {
    m_db.Exec("COMMIT");
    m_done = true;
  }

 private:
  Database& m_db;
  bool m_done = false;
};

}  // namespace server
