/*
 * Picks the store from the target's prefix and lends its connections out: Acquire takes one from
 * the free list, waiting while it is empty, and the Lease's destructor puts it back and wakes one
 * waiter. The pool must outlive its leases, which hold a reference to it.
 */
#include "server/api/SqlDb.h"

#include <condition_variable>
#include <mutex>

#include "server/api/Postgres.h"
#include "server/api/Sqlite.h"

namespace server {

bool IsPostgresTarget(const std::string& target) {
  return target.rfind("postgresql://", 0) == 0 || target.rfind("postgres://", 0) == 0;
}

std::unique_ptr<SqlDb> OpenSqlDb(const std::string& target) {
  if (IsPostgresTarget(target)) return std::make_unique<PostgresDb>(target);
  return std::make_unique<SqliteDb>(target);
}

struct SqlPool::State {
  std::mutex mu;
  std::condition_variable cv;
  std::vector<SqlDb*> free;
};

SqlPool::SqlPool(const std::string& target, int count) : m_state(std::make_unique<State>()) {
  if (!IsPostgresTarget(target) || count < 1) count = 1;
  for (int i = 0; i < count; ++i) {
    m_all.push_back(OpenSqlDb(target));
    m_state->free.push_back(m_all.back().get());
  }
}

SqlPool::~SqlPool() = default;

SqlPool::Lease SqlPool::Acquire() {
  std::unique_lock lock(m_state->mu);
  m_state->cv.wait(lock, [&] { return !m_state->free.empty(); });
  SqlDb* db = m_state->free.back();
  m_state->free.pop_back();
  return Lease(*this, db);
}

SqlPool::Lease::~Lease() {
  // An exception leaving a destructor would end the process, and skipping the return below would
  // leave the pool one connection short for good.
  try {
    m_db->EndStatements();  // no read snapshot outlives the request
  } catch (...) {
  }
  {
    std::lock_guard lock(m_pool.m_state->mu);
    m_pool.m_state->free.push_back(m_db);
  }
  m_pool.m_state->cv.notify_one();
}

}  // namespace server
