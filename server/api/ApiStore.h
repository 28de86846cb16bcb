#pragma once
// The backend's accounts and game rules over the store interface (SqlDb.h).  Every request
// runs in one transaction: its replay check, its idempotency record and the rule itself, so
// two concurrent claims of the same reward succeed once, a retried request is applied once and
// no balance change is ever lost, on one node or many.
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <vector>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "server/api/SqlDb.h"

namespace server {

struct ApiReply {
  bool ok = false;
  std::string msg;
  nlohmann::json data;  // null unless set
  nlohmann::json top = nlohmann::json::object();  // extra top-level members (the wheel's next_time)
  std::string stored;  // the reply text of an earlier try of the same request, sent as it is

  static ApiReply Ok(nlohmann::json data = nullptr) {
    ApiReply r;
    r.ok = true;
    r.msg = "ok";
    r.data = std::move(data);
    return r;
  }
  static ApiReply Fail(std::string msg) {
    ApiReply r;
    r.msg = std::move(msg);
    return r;
  }
  // The reply body.
  std::string Text() const;
};

// What a request brings besides its own parameters.  Empty members are not checked.
struct RequestMeta {
  std::string replayKey;     // "timeStamp:randomStr" (a 10-digit stamp first): refused when seen before
  std::int64_t replayStamp = 0;  // its time stamp
  std::string retryKey;      // the client's idempotency key: a repeat gets the first reply
  std::string path;
  // Given the account's session key, the refusal text for a request that is not the session's
  // (empty when it may pass); run inside the request's transaction.
  std::function<std::string(const std::string& sessionKey)> checkSession;
};

struct StoreOptions {
  int connections = 8;  // PostgreSQL connections per node (SQLite uses one)
  // Match records: no two closer than the shortest match, and at most so many a day.
  int minRecordSeconds = 20;
  int recordsPerDay = 300;
  std::int64_t replayWindowSeconds = 300;     // replay pairs older than this are pruned
  std::int64_t retryKeepSeconds = 24 * 3600;  // idempotency records older than this are pruned
};

class ApiStore {
 public:
  // `target`: a SQLite file path or a "postgresql://" URI.  Throws SqlError.
  explicit ApiStore(const std::string& target, StoreOptions options = {});

  // The account's session key ("" before its first login since keys exist); nullopt for an
  // unknown uid.
  std::optional<std::string> SessionKey(const std::string& uid);

  ApiReply Login(const std::string& source, const std::string& openid, const std::string& channel, std::int64_t now,
                 const RequestMeta& meta = {}, bool mayCreate = true, bool* created = nullptr);
  ApiReply Logout(const std::string& uid, std::int64_t now, const RequestMeta& meta = {});
  ApiReply TabLog(const std::string& uid, std::int64_t tabLog, std::int64_t now, const RequestMeta& meta = {});
  ApiReply UserData(const std::string& uid, const RequestMeta& meta = {});
  ApiReply SetSection(const std::string& uid, std::int64_t section, const RequestMeta& meta = {});
  ApiReply SignData(const std::string& uid, std::int64_t now, const RequestMeta& meta = {});
  ApiReply Sign(const std::string& uid, std::int64_t day, std::int64_t now, const RequestMeta& meta = {});
  ApiReply GetGold(const std::string& uid, std::int64_t now, const RequestMeta& meta = {});
  ApiReply TurntableList(const std::string& uid, std::int64_t now, const RequestMeta& meta = {});
  // `pick` is the random number that chooses the sector (0 .. total weight - 1).
  ApiReply Extract(const std::string& uid, std::int64_t now, std::uint64_t pick, const RequestMeta& meta = {});
  ApiReply OnlineRewards(const std::string& uid, std::int64_t now, const RequestMeta& meta = {});
  ApiReply GetOnlineReward(const std::string& uid, const std::string& id, std::int64_t now,
                           const RequestMeta& meta = {});
  ApiReply Record(const std::string& uid, std::int64_t money, std::int64_t isWin, std::int64_t now,
                  const RequestMeta& meta = {});
  ApiReply PropData(const std::string& uid, std::int64_t type, const RequestMeta& meta = {});
  ApiReply BuyProp(const std::string& uid, std::int64_t propId, std::int64_t now, const RequestMeta& meta = {});

  // Drops replay pairs and idempotency records the windows no longer need.
  void Prune(std::int64_t now);

  // Audit: true when every account's balance equals its start plus the sum of its ledger.
  bool BalancesAddUp();

  static std::int64_t DayOf(std::int64_t unixTime) { return unixTime >= 0 ? unixTime / 86400 : -1; }

 private:
  // Runs `rule` in one transaction on a pooled connection with the request's replay and retry
  // checks; `account` scopes the retry key (the uid, or the openid of a login).
  template <class Rule>
  ApiReply Apply(const RequestMeta& meta, const std::string& account, const std::string& lockUid, Rule&& rule);
  struct Job {
    Job(const RequestMeta& m, const std::string& a, const std::string& l, std::function<ApiReply(SqlDb&)> r)
        : meta(m), account(a), lockUid(l), rule(std::move(r)) {}
    const RequestMeta& meta;
    const std::string& account;
    const std::string& lockUid;
    std::function<ApiReply(SqlDb&)> rule;
    ApiReply reply;
    std::exception_ptr error;
    bool done = false;
    bool leads = false;  // handed the lead of the next batch
    std::condition_variable wake;
  };
  ApiReply RunSteps(SqlDb& db, Job& job, bool& keep);
  static void SpendPair(SqlDb& db, const Job& job);
  ApiReply RunAlone(Job& job);
  ApiReply RunGrouped(const std::shared_ptr<Job>& job);
  void RunBatch(const std::vector<std::shared_ptr<Job>>& batch);
  // Adds a reward to the account and the ledger (inside the caller's transaction); the
  // account's gold balance afterwards.
  static std::int64_t Grant(SqlDb& db, const std::string& uid, const std::string& itemId, std::int64_t amount,
                    const char* reason, std::int64_t now);
  // The ledger line of a change already made to the account.
  static void Ledger(SqlDb& db, const std::string& uid, const std::string& itemId, std::int64_t amount,
                     const char* reason, std::int64_t now);
  static std::int64_t Balance(SqlDb& db, const std::string& uid);
  // The first day of the account's sign-in calendar, started afresh once it is over.
  static std::optional<std::int64_t> SignCycle(SqlDb& db, const std::string& uid, std::int64_t today);
  static nlohmann::json OnlineState(SqlDb& db, const std::string& uid, std::int64_t now);
  void Migrate(SqlDb& db);

  StoreOptions m_options;
  SqlPool m_pool;
  bool m_grouped;  // SQLite: one connection, so concurrent requests share a commit
  std::mutex m_groupMu;
  std::vector<std::shared_ptr<Job>> m_queue;
  bool m_groupRunning = false;
};

// 128 bits from the cryptographic random source, as 32 lower-case hex digits.
std::string SecureRandomHex(std::size_t bytes = 16);
std::uint64_t SecureRandomU64();

}  // namespace server
