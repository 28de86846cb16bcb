#pragma once
// The backend's accounts and game rules on SQLite.  Every operation runs in one transaction
// under the store's lock, so two concurrent claims of the same reward succeed once and no
// balance change is ever lost.
#include <cstdint>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "server/api/Sqlite.h"

namespace server {

struct ApiReply {
  bool ok = false;
  std::string msg;
  nlohmann::json data;  // null unless set
  nlohmann::json top = nlohmann::json::object();  // extra top-level members (the wheel's next_time)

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
};

class ApiStore {
 public:
  explicit ApiStore(const std::string& dbPath);

  bool UserExists(const std::string& uid);

  ApiReply Login(const std::string& source, const std::string& openid, const std::string& channel, std::int64_t now);
  ApiReply Logout(const std::string& uid, std::int64_t now);
  ApiReply TabLog(const std::string& uid, std::int64_t tabLog, std::int64_t now);
  ApiReply UserData(const std::string& uid);
  ApiReply SetSection(const std::string& uid, std::int64_t section);
  ApiReply SignData(const std::string& uid, std::int64_t now);
  ApiReply Sign(const std::string& uid, std::int64_t day, std::int64_t now);
  ApiReply GetGold(const std::string& uid, std::int64_t now);
  ApiReply TurntableList(const std::string& uid, std::int64_t now);
  // `pick` is the random number that chooses the sector (0 .. total weight - 1).
  ApiReply Extract(const std::string& uid, std::int64_t now, std::uint64_t pick);
  ApiReply OnlineRewards(const std::string& uid, std::int64_t now);
  ApiReply GetOnlineReward(const std::string& uid, const std::string& id, std::int64_t now);
  ApiReply Record(const std::string& uid, std::int64_t money, std::int64_t isWin, std::int64_t now);
  ApiReply PropData(const std::string& uid, std::int64_t type);
  ApiReply BuyProp(const std::string& uid, std::int64_t propId, std::int64_t now);

  // Audit: true when every account's balance equals its start plus the sum of its ledger.
  bool BalancesAddUp();

  static std::int64_t DayOf(std::int64_t unixTime) { return unixTime >= 0 ? unixTime / 86400 : -1; }

 private:
  struct Credit {
    std::string itemId;
    std::int64_t amount;
  };
  // Adds a reward to the account and the ledger (inside the caller's transaction).
  void Grant(const std::string& uid, const std::string& itemId, std::int64_t amount, const char* reason,
             std::int64_t now);
  std::int64_t Balance(const std::string& uid);
  nlohmann::json OnlineState(const std::string& uid, std::int64_t now);

  std::mutex m_mu;
  Database m_db;
};

// 128 bits from the cryptographic random source, as 32 lower-case hex digits.
std::string SecureRandomHex(std::size_t bytes = 16);
std::uint64_t SecureRandomU64();

}  // namespace server
