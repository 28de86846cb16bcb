#include "server/api/Sqlite.h"

namespace server {

namespace {
// New WAL pages that start a checkpoint pass, the log length at which a pass also makes the
// log start over (4 KB pages: 4 MB), the length at which the writer does that itself, and the
// size the WAL file is cut back to when it starts over (it otherwise keeps its largest size).
constexpr int kCheckpointPages = 500;
constexpr int kRestartPages = 1000;
constexpr int kWriterRestartPages = 1600;
constexpr const char* kJournalSizeLimit = "PRAGMA journal_size_limit=4194304";
}  // namespace

void SqliteStatement::Reset() {
  sqlite3_reset(m_stmt);
  sqlite3_clear_bindings(m_stmt);
}

SqlStatement& SqliteStatement::Bind(int index, std::int64_t value) {
  sqlite3_bind_int64(m_stmt, index, value);
  return *this;
}

SqlStatement& SqliteStatement::Bind(int index, const std::string& value) {
  sqlite3_bind_text(m_stmt, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
  return *this;
}

SqlStatement& SqliteStatement::BindNull(int index) {
  sqlite3_bind_null(m_stmt, index);
  return *this;
}

bool SqliteStatement::Step() {
  int rc = sqlite3_step(m_stmt);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) {
    sqlite3_reset(m_stmt);  // done statements hold nothing open
    return false;
  }
  std::string msg = sqlite3_errmsg(sqlite3_db_handle(m_stmt));
  sqlite3_reset(m_stmt);
  throw SqlError(msg);
}

std::string SqliteStatement::Text(int column) const {
  auto* p = sqlite3_column_text(m_stmt, column);
  return p ? std::string(reinterpret_cast<const char*>(p), sqlite3_column_bytes(m_stmt, column)) : std::string();
}

SqliteDb::SqliteDb(const std::string& path) {
  if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    std::string msg = m_db ? sqlite3_errmsg(m_db) : "out of memory";
    sqlite3_close(m_db);
    m_db = nullptr;
    throw SqlError("cannot open database " + path + ": " + msg);
  }
  sqlite3_busy_handler(m_db, SqliteBusyWait, &m_busyMs);
  try {
    Exec("PRAGMA journal_mode=WAL");
    // A commit is in the WAL when it is acknowledged; the log is synced before each checkpoint
    // copies it and the database after.  A killed process loses nothing; a power loss can lose
    // the commits since the last checkpoint's sync.
    Exec("PRAGMA synchronous=NORMAL");
    Exec("PRAGMA foreign_keys=ON");
    Exec(kJournalSizeLimit);
    m_checkpointer = std::make_unique<SqliteCheckpointer>(path, kCheckpointPages, kRestartPages, kWriterRestartPages);
  } catch (...) {
    sqlite3_close(m_db);
    throw;
  }
  m_checkpointer->Watch(m_db);
}

SqliteDb::~SqliteDb() {
  m_checkpointer.reset();  // before the last connection closes (which checkpoints what is left)
  m_used.clear();
  m_statements.clear();
  sqlite3_close(m_db);
}

void SqliteDb::Exec(const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(m_db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::string msg = err ? err : "unknown error";
    sqlite3_free(err);
    throw SqlError(msg);
  }
}

SqlStatement& SqliteDb::Prepare(const char* sql) {
  auto it = m_statements.find(sql);
  if (it == m_statements.end()) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK)
      throw SqlError(std::string("prepare failed: ") + sqlite3_errmsg(m_db));
    it = m_statements.emplace(sql, std::make_unique<SqliteStatement>(stmt)).first;
  }
  it->second->Reset();
  m_used.push_back(it->second.get());
  return *it->second;
}

void SqliteDb::EndStatements() {
  for (auto* s : m_used) s->Reset();
  m_used.clear();
}

void SqliteDb::Begin() { Exec("BEGIN IMMEDIATE"); }

void SqliteDb::Commit() {
  // A statement left on a row would keep its snapshot past the COMMIT.
  EndStatements();
  Exec("COMMIT");
}

void SqliteDb::Rollback() {
  EndStatements();
  if (!sqlite3_get_autocommit(m_db)) Exec("ROLLBACK");
}

bool SqliteDb::HasColumn(const char* table, const char* column) {
  auto& q = Prepare("SELECT 1 FROM pragma_table_info(?) WHERE name=?");
  bool has = q.Bind(1, std::string(table)).Bind(2, std::string(column)).Step();
  EndStatements();
  return has;
}

}  // namespace server
