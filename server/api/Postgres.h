#pragma once
// PostgreSQL behind the store interface (libpq): one connection per SqlDb, statements prepared
// once per connection with "?" turned into "$n", every value sent as text.  BEGIN and the
// statements sent with Send() wait in libpq's pipeline and go out with the next statement that
// needs its reply (or the COMMIT): one round trip instead of several.
#include <libpq-fe.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "server/api/SqlDb.h"

namespace server {

class PostgresDb;

class PostgresStatement : public SqlStatement {
 public:
  PostgresStatement(PostgresDb& db, std::string name, int params) : m_db(db), m_name(std::move(name)), m_values(params) {}
  ~PostgresStatement() override { Clear(); }

  void Start();
  void Clear();
  SqlStatement& Bind(int index, std::int64_t value) override;
  SqlStatement& Bind(int index, const std::string& value) override;
  SqlStatement& BindNull(int index) override;
  bool Step() override;
  void Send() override;
  std::int64_t Int(int column) const override;
  std::string Text(int column) const override;
  bool IsNull(int column) const override;

 private:
  PostgresDb& m_db;
  std::string m_name;
  std::vector<std::string> m_values;
  std::vector<bool> m_null;
  std::vector<const char*> Values() const;

  PGresult* m_result = nullptr;
  int m_row = -1;
  bool m_ran = false;
};

class PostgresDb : public SqlDb {
 public:
  // `conninfo` is a libpq connection string or URI ("postgresql://user@host:port/db").
  explicit PostgresDb(const std::string& conninfo);
  ~PostgresDb() override;

  void Exec(const char* sql) override;
  SqlStatement& Prepare(const char* sql) override;
  std::int64_t Changes() override { return m_changes; }
  void Begin() override;
  void Commit() override;
  void Rollback() override;
  void LockUser(const std::string& uid) override;
  bool LocksRows() const override { return true; }
  void EndStatements() override;
  void ApplySchema(const char* sql) override;
  bool HasColumn(const char* table, const char* column) override;

 private:
  // After a lost connection: reconnect and forget the statements prepared on the old one.
  void Recover();
  void EnterPipeline();
  // Queues a statement in the pipeline without waiting for its reply.
  void Queue(const char* statementName, const std::vector<const char*>& values);
  void QueueText(const char* sql);
  // Sends the queue (with `last` queued after it, when given) and reads every reply; throws
  // the first failure once all are read.  Returns `last`'s result (owned by the caller).
  PGresult* SendQueue(const char* lastName = nullptr, const std::vector<const char*>* lastValues = nullptr);

  friend class PostgresStatement;
  [[noreturn]] void Fail(const std::string& what, PGresult* res);

  PGconn* m_conn = nullptr;
  std::map<const char*, std::unique_ptr<PostgresStatement>> m_statements;
  std::vector<PostgresStatement*> m_used;
  std::int64_t m_changes = 0;
  int m_queued = 0;  // statements in the pipeline whose replies are not read yet
  bool m_broken = false;
};

}  // namespace server
