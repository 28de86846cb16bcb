#include "server/api/SqliteCheckpointer.h"

#include <chrono>

#include "server/api/SqlDb.h"

namespace server {

int SqliteBusyWait(void* timeoutMs, int tries) {
  constexpr int kFineTries = 50;  // 5 ms in 100-us steps
  long waited = tries < kFineTries ? tries / 10 : kFineTries / 10 + (tries - kFineTries);
  if (waited >= *static_cast<int*>(timeoutMs)) return 0;
  std::this_thread::sleep_for(tries < kFineTries ? std::chrono::microseconds(100) : std::chrono::microseconds(1000));
  return 1;
}

SqliteCheckpointer::SqliteCheckpointer(const std::string& path, int pagesPerPass, int restartPages, int writerPages)
    : m_pagesPerPass(pagesPerPass), m_restartPages(restartPages), m_writerPages(writerPages) {
  if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    std::string msg = m_db ? sqlite3_errmsg(m_db) : "out of memory";
    sqlite3_close(m_db);
    throw SqlError("cannot open database " + path + " for checkpoints: " + msg);
  }
  sqlite3_busy_handler(m_db, SqliteBusyWait, &m_waitMs);
  // The syncs of a pass follow this connection's setting: the log before the copy, the
  // database after it.
  sqlite3_exec(m_db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
  m_thread = std::thread([this] { Run(); });
}

SqliteCheckpointer::~SqliteCheckpointer() {
  {
    std::lock_guard lock(m_mu);
    m_stop = true;
  }
  m_cv.notify_one();
  m_thread.join();
  sqlite3_close(m_db);
}

void SqliteCheckpointer::Watch(sqlite3* writer) { sqlite3_wal_hook(writer, &SqliteCheckpointer::OnCommit, this); }

int SqliteCheckpointer::OnCommit(void* self, sqlite3* writer, const char*, int walPages) {
  auto& c = *static_cast<SqliteCheckpointer*>(self);
  if (walPages >= c.m_writerPages) {
    // Only one checkpoint runs at a time (another one's is refused, not waited for): wait for
    // the thread's pass to end first.
    std::lock_guard pass(c.m_passMu);
    sqlite3_wal_checkpoint_v2(writer, nullptr, SQLITE_CHECKPOINT_RESTART, nullptr, nullptr);
    return SQLITE_OK;
  }
  int last = c.m_kickedAt.load(std::memory_order_relaxed);
  // A shorter log than at the last wake-up has started over.
  if (walPages < last) c.m_kickedAt.store(last = 0, std::memory_order_relaxed);
  if (walPages - last < c.m_pagesPerPass) return SQLITE_OK;
  c.m_kickedAt.store(walPages, std::memory_order_relaxed);
  {
    std::lock_guard lock(c.m_mu);
    c.m_due = true;
  }
  c.m_cv.notify_one();
  return SQLITE_OK;
}

void SqliteCheckpointer::Run() {
  for (;;) {
    {
      std::unique_lock lock(m_mu);
      m_cv.wait(lock, [&] { return m_due || m_stop; });
      if (m_stop) return;
      m_due = false;
    }
    std::lock_guard pass(m_passMu);
    int logPages = 0, copied = 0;
    // A reader of another process can hold a pass back; the next wake-up tries again.
    sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logPages, &copied);
    if (logPages >= m_restartPages)
      sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_RESTART, &logPages, &copied);
  }
}

}  // namespace server
