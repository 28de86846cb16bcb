#pragma once
// The one store interface the backend's rules are written against: a connection that runs
// parameterised SQL ("?" placeholders, values only ever bound), with transactions.  SQLite
// (Sqlite.h) is the embedded default; PostgreSQL (Postgres.h) lets several API nodes share one
// database.  The SQL the rules use is the common subset of both.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace server {

struct SqlError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class SqlStatement {
 public:
  virtual ~SqlStatement() = default;
  virtual SqlStatement& Bind(int index, std::int64_t value) = 0;
  virtual SqlStatement& Bind(int index, const std::string& value) = 0;
  virtual SqlStatement& BindNull(int index) = 0;
  // Runs the statement on the first call; true while a row is available.
  virtual bool Step() = 0;
  // Runs to completion (for statements that return no rows).
  void Run() {
    while (Step()) {
    }
  }
  // Runs the statement where nobody reads its rows or Changes(): a store that can send
  // several statements in one round trip (PostgreSQL) sends it with the next one that waits
  // for a reply, or with the COMMIT, whose failure it then raises.
  virtual void Send() { Run(); }
  virtual std::int64_t Int(int column) const = 0;
  virtual std::string Text(int column) const = 0;
  virtual bool IsNull(int column) const = 0;
};

class SqlDb {
 public:
  virtual ~SqlDb() = default;
  // Fixed SQL text (schema, transaction control).  Never pass outside input here.
  virtual void Exec(const char* sql) = 0;
  // A fresh execution of the (cached) statement for this SQL text: earlier bindings and rows
  // are gone.  Valid until the next Prepare of the same text or the end of the request.
  virtual SqlStatement& Prepare(const char* sql) = 0;
  // Rows changed by the last statement.
  virtual std::int64_t Changes() = 0;

  // A write transaction.  Begin takes the write lock at once where the engine has one
  // (SQLite); LockUser serialises writers of one account where rows are locked (PostgreSQL).
  virtual void Begin() = 0;
  virtual void Commit() = 0;
  virtual void Rollback() = 0;
  virtual void LockUser(const std::string& uid) = 0;
  // True where LockUser takes a row lock ("SELECT ... FOR UPDATE" works).
  virtual bool LocksRows() const { return false; }
  // Ends every statement still holding rows, so no read snapshot outlives the request.
  virtual void EndStatements() = 0;
  // Runs the schema text (several statements); safe when several nodes start together.
  virtual void ApplySchema(const char* sql) { Exec(sql); }
  virtual bool HasColumn(const char* table, const char* column) = 0;
  // Appended to CREATE TABLE of a table that is only its text key: SQLite then keeps one b-tree
  // instead of a table and its key index.
  virtual const char* CompactKeyTableSuffix() const { return ""; }
};

// Opens the store named by `target`: "postgresql://..." or "postgres://..." for PostgreSQL,
// anything else a SQLite file path.  Throws SqlError.
std::unique_ptr<SqlDb> OpenSqlDb(const std::string& target);
bool IsPostgresTarget(const std::string& target);

// A fixed set of connections to one store, lent to one request at a time.
class SqlPool {
 public:
  // Opens `count` connections to `target` (see OpenSqlDb); SQLite always gets one.
  SqlPool(const std::string& target, int count);
  ~SqlPool();

  class Lease {
   public:
    Lease(SqlPool& pool, SqlDb* db) : m_pool(pool), m_db(db) {}
    ~Lease();
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    SqlDb& operator*() const { return *m_db; }
    SqlDb* operator->() const { return m_db; }

   private:
    SqlPool& m_pool;
    SqlDb* m_db;
  };
  // Waits for a free connection.
  Lease Acquire();
  SqlDb& First() { return *m_all.front(); }  // set-up before serving, single-threaded

 private:
  struct State;
  std::unique_ptr<State> m_state;
  std::vector<std::unique_ptr<SqlDb>> m_all;
};

// BEGIN ... COMMIT; rolls back when left without Commit (an exception or a refusal).
class Transaction {
 public:
  explicit Transaction(SqlDb& db) : m_db(db) { m_db.Begin(); }
  ~Transaction() {
    if (!m_done) {
      try {
        m_db.Rollback();
      } catch (...) {
      }
    }
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void Commit() {
    m_db.Commit();
    m_done = true;
  }
  void Rollback() {
    m_done = true;
    m_db.Rollback();
  }

 private:
  SqlDb& m_db;
  bool m_done = false;
};

}  // namespace server
