#pragma once
// WAL checkpoints of a SQLite store on their own thread and connection, so no request waits
// while pages are copied into the database and both files are synced.  The writer's WAL hook
// says how long the log is; every `pagesPerPass` new pages start a passive pass, which runs
// beside the writer.  The log only starts over from its beginning when a pass has copied all
// of it before the next commit, which never happens while commits follow each other closely;
// so once the log is `restartPages` long, a restart pass holds writers back for the short
// remainder and the next commit begins the log afresh.  Should this thread fall behind (a busy
// machine), the writer runs the restart pass itself once the log is `writerPages` long.
#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace server {

class SqliteCheckpointer {
 public:
  // Opens its own connection to `path` (a database already in WAL mode); throws SqlError.
  SqliteCheckpointer(const std::string& path, int pagesPerPass, int restartPages, int writerPages);
  ~SqliteCheckpointer();
  SqliteCheckpointer(const SqliteCheckpointer&) = delete;
  SqliteCheckpointer& operator=(const SqliteCheckpointer&) = delete;

  // Installs the WAL hook on the writing connection `writer` (replacing SQLite's automatic
  // checkpoint, which would run inside the writer's COMMIT).
  void Watch(sqlite3* writer);

 private:
  static int OnCommit(void* self, sqlite3*, const char*, int walPages);
  void Run();

  sqlite3* m_db = nullptr;
  const int m_pagesPerPass;
  const int m_restartPages;
  const int m_writerPages;
  int m_waitMs = 2000;  // for the restart pass, which waits for the writer
  std::atomic<int> m_kickedAt{0};  // the log length at the last wake-up (written by the writer)
  std::mutex m_passMu;  // held through every checkpoint call
  std::mutex m_mu;
  std::condition_variable m_cv;
  bool m_due = false;
  bool m_stop = false;
  std::thread m_thread;
};

// A busy handler that retries every 100 microseconds for the first few milliseconds (the
// restart pass holds writers only that long), then every millisecond, up to `data` ms in all.
int SqliteBusyWait(void* timeoutMs, int tries);

}  // namespace server
