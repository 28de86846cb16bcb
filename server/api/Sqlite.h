#pragma once
// SQLite behind the store interface: one connection, statements prepared once and reused;
// WAL checkpoints run beside it (SqliteCheckpointer.h).
// A statement that stepped to a row keeps a read snapshot open until it is reset, which stops
// every WAL checkpoint and turns another process's write into a lasting "database is locked";
// so every statement is reset before COMMIT and at the end of each request.
#include <sqlite3.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "server/api/SqlDb.h"
#include "server/api/SqliteCheckpointer.h"

namespace server {

class SqliteStatement : public SqlStatement {
 public:
  explicit SqliteStatement(sqlite3_stmt* stmt) : m_stmt(stmt) {}
  ~SqliteStatement() override { sqlite3_finalize(m_stmt); }
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  void Reset();
  SqlStatement& Bind(int index, std::int64_t value) override;
  SqlStatement& Bind(int index, const std::string& value) override;
  SqlStatement& BindNull(int index) override;
  bool Step() override;
  std::int64_t Int(int column) const override { return sqlite3_column_int64(m_stmt, column); }
  std::string Text(int column) const override;
  bool IsNull(int column) const override { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }

 private:
  sqlite3_stmt* m_stmt;
};

class SqliteDb : public SqlDb {
 public:
  // Opens (creating if needed) with WAL journaling; throws SqlError on failure.
  explicit SqliteDb(const std::string& path);
  ~SqliteDb() override;

  void Exec(const char* sql) override;
  SqlStatement& Prepare(const char* sql) override;
  std::int64_t Changes() override { return sqlite3_changes64(m_db); }
  void Begin() override;
  void Commit() override;
  void Rollback() override;
  void LockUser(const std::string&) override {}  // BEGIN IMMEDIATE already holds the write lock
  void EndStatements() override;
  bool HasColumn(const char* table, const char* column) override;
  const char* CompactKeyTableSuffix() const override { return " WITHOUT ROWID"; }

 private:
  sqlite3* m_db = nullptr;
  std::map<const char*, std::unique_ptr<SqliteStatement>> m_statements;  // keyed by the literal's address
  std::vector<SqliteStatement*> m_used;  // prepared since the last EndStatements
  int m_busyMs = 5000;  // how long a write waits for another connection's lock
  std::unique_ptr<SqliteCheckpointer> m_checkpointer;
};

}  // namespace server
