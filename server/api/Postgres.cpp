/*
 * Runs prepared SQL over one libpq connection and saves round trips by queueing. Prepare hands out
 * a cached statement, the caller binds its values, and then either Step runs it and walks the rows
 * or Send only queues it. Queued work shares m_queued and is flushed by SendQueue, which Step,
 * Exec, Prepare, Commit and Rollback call when they need the connection or a reply. A failure of a
 * queued statement therefore surfaces in one of those later calls. Errors end in Fail, which notes
 * a dead connection in m_broken so that Recover can reconnect before the next work.
 */
#include "server/api/Postgres.h"

#include <cstdlib>

namespace server {

// Every parameter starts as NULL, so a reused statement cannot send a value left from its last
// use; the old text stays in m_values but is masked by m_null.
void PostgresStatement::Start() {
  Clear();
  m_null.assign(m_values.size(), true);
}

// Row -1 lets the first Step land on row 0, and a false m_ran makes that Step execute the
// statement again.
void PostgresStatement::Clear() {
  if (m_result) PQclear(m_result);
  m_result = nullptr;
  m_row = -1;
  m_ran = false;
}

SqlStatement& PostgresStatement::Bind(int index, std::int64_t value) {
  return Bind(index, std::to_string(value));
}

SqlStatement& PostgresStatement::Bind(int index, const std::string& value) {
  if (index < 1 || index > static_cast<int>(m_values.size())) throw SqlError("bind index out of range");
  m_values[index - 1] = value;
  m_null[index - 1] = false;
  return *this;
}

SqlStatement& PostgresStatement::BindNull(int index) {
  if (index < 1 || index > static_cast<int>(m_values.size())) throw SqlError("bind index out of range");
  m_null[index - 1] = true;
  return *this;
}

// The pointers refer to m_values and hold only until the next Bind. A null pointer is how libpq
// takes an SQL NULL.
std::vector<const char*> PostgresStatement::Values() const {
  std::vector<const char*> values(m_values.size());
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = m_null[i] ? nullptr : m_values[i].c_str();
  return values;
}

void PostgresStatement::Send() {
  Clear();
  m_ran = true;  // no rows to step through
  m_db.Queue(m_name.c_str(), Values());
}

// The first call executes the statement and each later one only moves to the next row. A command
// without rows has a row count of 0, so it returns false at once.
bool PostgresStatement::Step() {
  if (m_ran && !m_result) return false;  // sent without waiting
  if (!m_ran) {
    m_ran = true;
    std::vector<const char*> values = Values();
    // Statements waiting in the pipeline go out with this one, in one round trip.
    m_result = m_db.m_queued > 0 ? m_db.SendQueue(m_name.c_str(), &values)
                                 : PQexecPrepared(m_db.m_conn, m_name.c_str(), static_cast<int>(values.size()),
                                                  values.data(), nullptr, nullptr, 0);
    auto st = PQresultStatus(m_result);
    if (st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK) {
      // Fail frees the result, so the member must let go of it first or Clear would free it a
      // second time.
      PGresult* r = m_result;
      m_result = nullptr;
      m_db.Fail("statement failed", r);
    }
    // The count arrives as text: "3" after inserting three rows, and empty for commands that have
    // no count, which gives 0.
    const char* n = PQcmdTuples(m_result);
    m_db.m_changes = (n && *n) ? std::strtoll(n, nullptr, 10) : 0;
  }
  ++m_row;
  return m_row < PQntuples(m_result);
}

// Valid only after Step returned true. An SQL NULL arrives as an empty string and reads as 0, so
// IsNull is needed to tell them apart.
std::int64_t PostgresStatement::Int(int column) const {
  const char* v = PQgetvalue(m_result, m_row, column);
  return v ? std::strtoll(v, nullptr, 10) : 0;
}

std::string PostgresStatement::Text(int column) const {
  return std::string(PQgetvalue(m_result, m_row, column), PQgetlength(m_result, m_row, column));
}

bool PostgresStatement::IsNull(int column) const { return PQgetisnull(m_result, m_row, column) != 0; }

PostgresDb::PostgresDb(const std::string& conninfo) {
  m_conn = PQconnectdb(conninfo.c_str());
  if (!m_conn || PQstatus(m_conn) != CONNECTION_OK) {
    // The message is copied before PQfinish frees the connection that holds it. A failed
    // connection object still has to be finished.
    std::string msg = m_conn ? PQerrorMessage(m_conn) : "out of memory";
    PQfinish(m_conn);
    m_conn = nullptr;
    throw SqlError("cannot connect to PostgreSQL: " + msg);
  }
  // Notices ("relation already exists, skipping") are not errors of ours.
  PQsetNoticeProcessor(m_conn, [](void*, const char*) {}, nullptr);
}

PostgresDb::~PostgresDb() {
  m_used.clear();
  m_statements.clear();
  PQfinish(m_conn);
}

// Takes ownership of res and reads its message before clearing it. Without a result the text comes
// from the connection.
void PostgresDb::Fail(const std::string& what, PGresult* res) {
  std::string msg = what + ": " + (res ? PQresultErrorMessage(res) : PQerrorMessage(m_conn));
  if (res) PQclear(res);
  if (PQstatus(m_conn) != CONNECTION_OK) m_broken = true;
  while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' ')) msg.pop_back();
  throw SqlError(msg);
}

void PostgresDb::Recover() {
  if (!m_broken) return;
  m_queued = 0;  // gone with the old connection
  m_used.clear();
  // Prepared names exist only in the server session that made them. References from earlier
  // Prepare calls are invalid after this.
  m_statements.clear();
  PQreset(m_conn);
  if (PQstatus(m_conn) != CONNECTION_OK) throw SqlError(std::string("PostgreSQL connection lost: ") + PQerrorMessage(m_conn));
  m_broken = false;
}

void PostgresDb::EnterPipeline() {
  Recover();
  if (PQpipelineStatus(m_conn) == PQ_PIPELINE_OFF && PQenterPipelineMode(m_conn) != 1)
    Fail("cannot start a pipeline", nullptr);
}

void PostgresDb::Queue(const char* statementName, const std::vector<const char*>& values) {
  EnterPipeline();
  if (PQsendQueryPrepared(m_conn, statementName, static_cast<int>(values.size()), values.data(), nullptr, nullptr,
                          0) != 1)
    Fail("statement failed", nullptr);
  // SendQueue reads exactly this many replies, so only statements libpq accepted are counted.
  ++m_queued;
}

void PostgresDb::QueueText(const char* sql) {
  EnterPipeline();
  if (PQsendQueryParams(m_conn, sql, 0, nullptr, nullptr, nullptr, nullptr, 0) != 1) Fail("statement failed", nullptr);
  ++m_queued;
}

// With BEGIN and a lock query queued, a Step makes count 3: replies 0 and 1 are checked and freed,
// and reply 2 is returned with its status unchecked for Step to judge.
PGresult* PostgresDb::SendQueue(const char* lastName, const std::vector<const char*>* lastValues) {
  if (lastName) Queue(lastName, *lastValues);
  const int count = m_queued;
  // Reset before anything can throw, so a failure leaves no stale count behind.
  m_queued = 0;
  auto lost = [&] {
    m_broken = true;
    Fail("PostgreSQL connection lost", nullptr);
  };
  if (PQpipelineSync(m_conn) != 1) lost();
  PGresult* failure = nullptr;
  PGresult* last = nullptr;
  for (int i = 0; i < count; ++i) {
    PGresult* r = PQgetResult(m_conn);
    if (!r) {
      if (failure) PQclear(failure);
      if (last) PQclear(last);
      lost();
    }
    auto st = PQresultStatus(r);
    if (lastName && i == count - 1)
      last = r;
    else if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK && !failure)
      failure = r;  // the ones after it only say "aborted"
    else
      PQclear(r);
    while (PGresult* more = PQgetResult(m_conn)) PQclear(more);  // up to this statement's end
  }
  // The sync reply must be read too, since libpq refuses to leave pipeline mode while results are
  // pending.
  PGresult* sync = PQgetResult(m_conn);
  bool synced = sync && PQresultStatus(sync) == PGRES_PIPELINE_SYNC;
  if (sync) PQclear(sync);
  if (!synced || PQexitPipelineMode(m_conn) != 1) {
    if (failure) PQclear(failure);
    if (last) PQclear(last);
    lost();
  }
  // Thrown only after the pipeline is closed, so the connection can still take a ROLLBACK.
  if (failure) {
    if (last) PQclear(last);
    Fail("statement failed", failure);
  }
  return last;
}

void PostgresDb::Exec(const char* sql) {
  Recover();
  // PQexec is not allowed in pipeline mode, and flushing the queue leaves that mode.
  if (m_queued > 0) SendQueue();
  PGresult* res = PQexec(m_conn, sql);
  auto st = PQresultStatus(res);
  if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) Fail("statement failed", res);
  PQclear(res);
}

SqlStatement& PostgresDb::Prepare(const char* sql) {
  Recover();
  // The map compares addresses, not characters, so the SQL must be text that stays in place
  // unchanged, such as a literal. Preparing the same one again resets it and drops the rows being
  // read.
  auto it = m_statements.find(sql);
  if (it == m_statements.end()) {
    if (m_queued > 0) SendQueue();  // a statement is prepared outside the pipeline
    // "?" placeholders become "$1".."$n"; the rules' SQL has no "?" inside literals.
    std::string text;
    int n = 0;
    for (const char* p = sql; *p; ++p) {
      if (*p == '?')
        text += "$" + std::to_string(++n);
      else
        text += *p;
    }
    // The map is emptied only on reconnecting, so names s0, s1 and so on stay unique within a
    // session.
    std::string name = "s" + std::to_string(m_statements.size());
    PGresult* res = PQprepare(m_conn, name.c_str(), text.c_str(), 0, nullptr);
    if (PQresultStatus(res) != PGRES_COMMAND_OK) Fail("prepare failed", res);
    PQclear(res);
    it = m_statements.emplace(sql, std::make_unique<PostgresStatement>(*this, name, n)).first;
  }
  it->second->Start();
  m_used.push_back(it->second.get());
  return *it->second;
}

void PostgresDb::EndStatements() {
  for (auto* s : m_used) s->Clear();
  m_used.clear();
}

void PostgresDb::Begin() { QueueText("BEGIN"); }

void PostgresDb::Commit() {
  EndStatements();
  // The COMMIT goes out with whatever waits in the pipeline; any of those failing fails it.
  QueueText("COMMIT");
  SendQueue();
}

void PostgresDb::Rollback() {
  EndStatements();
  if (m_broken) return;  // the server ended the transaction with the connection
  if (m_queued > 0) {
    // BEGIN itself may still be waiting here. A failure is swallowed so that the ROLLBACK below is
    // still reached.
    try {
      SendQueue();  // what was queued is undone below all the same
    } catch (const SqlError&) {
      if (m_broken) return;
    }
  }
  if (PQtransactionStatus(m_conn) != PQTRANS_IDLE) Exec("ROLLBACK");
}

// Needs an open transaction to hold the lock. An unknown uid matches no row, so it locks nothing
// and raises no error.
void PostgresDb::LockUser(const std::string& uid) {
  Prepare("SELECT 1 FROM users WHERE id=? FOR UPDATE").Bind(1, uid).Send();  // held from here on
}

}  // namespace server

namespace server {

void PostgresDb::ApplySchema(const char* sql) {
  // Several nodes starting at once would race on CREATE TABLE IF NOT EXISTS.
  Exec("SELECT pg_advisory_lock(7341)");
  // The advisory lock belongs to the session, so a failed statement does not release it and both
  // paths must unlock.
  try {
    Exec(sql);
  } catch (...) {
    Exec("SELECT pg_advisory_unlock(7341)");
    throw;
  }
  Exec("SELECT pg_advisory_unlock(7341)");
}

bool PostgresDb::HasColumn(const char* table, const char* column) {
  auto& q = Prepare("SELECT 1 FROM information_schema.columns WHERE table_name=? AND column_name=?");
  bool has = q.Bind(1, std::string(table)).Bind(2, std::string(column)).Step();
  // Ends every statement in use, not just this one, so a caller must not be reading other rows
  // across this call.
  EndStatements();
  return has;
}

}  // namespace server
