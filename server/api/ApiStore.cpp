#include "server/api/ApiStore.h"

#include <openssl/rand.h>

#include <algorithm>
#include <stdexcept>

#include "engine/crypto/Digest.h"
#include "server/api/GameRules.h"

namespace server {

using nlohmann::json;
namespace R = rules;

std::string SecureRandomHex(std::size_t bytes) {
  std::string buf(bytes, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(buf.data()), static_cast<int>(bytes)) != 1)
    throw std::runtime_error("the random source failed");
  return engine::ToHex(reinterpret_cast<const unsigned char*>(buf.data()), buf.size());
}

std::uint64_t SecureRandomU64() {
  std::uint64_t v = 0;
  if (RAND_bytes(reinterpret_cast<unsigned char*>(&v), sizeof v) != 1)
    throw std::runtime_error("the random source failed");
  return v;
}

namespace {

const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS users(
  id TEXT PRIMARY KEY,
  source TEXT NOT NULL,
  openid TEXT NOT NULL,
  channel TEXT NOT NULL,
  nickname TEXT NOT NULL,
  balance INTEGER NOT NULL DEFAULT 0,
  diamond INTEGER NOT NULL DEFAULT 0,
  chest INTEGER NOT NULL DEFAULT 0,
  section INTEGER NOT NULL,
  created INTEGER NOT NULL,
  last_login INTEGER,
  last_logout INTEGER,
  sign_cycle INTEGER NOT NULL,
  last_draw INTEGER,
  online_day INTEGER NOT NULL,
  online_index INTEGER NOT NULL DEFAULT 0,
  online_base INTEGER NOT NULL,
  gold_day INTEGER NOT NULL DEFAULT -1,
  gold_count INTEGER NOT NULL DEFAULT 0,
  UNIQUE(source, openid));
CREATE TABLE IF NOT EXISTS sign_claims(
  uid TEXT NOT NULL REFERENCES users(id), cycle INTEGER NOT NULL, day INTEGER NOT NULL, time INTEGER NOT NULL,
  PRIMARY KEY(uid, cycle, day));
CREATE TABLE IF NOT EXISTS tab_logs(uid TEXT NOT NULL REFERENCES users(id), tab_log INTEGER NOT NULL, time INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS records(
  uid TEXT NOT NULL REFERENCES users(id), money INTEGER NOT NULL, is_win INTEGER NOT NULL, time INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS user_props(
  uid TEXT NOT NULL REFERENCES users(id), prop_id INTEGER NOT NULL, time INTEGER NOT NULL, PRIMARY KEY(uid, prop_id));
CREATE TABLE IF NOT EXISTS ledger(
  uid TEXT NOT NULL REFERENCES users(id), item_id TEXT NOT NULL, amount INTEGER NOT NULL, reason TEXT NOT NULL,
  time INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS ledger_uid ON ledger(uid);
)sql";

json RewardJson(const R::Reward& r, bool numAsText) {
  json j = {{"item_id", r.itemId}, {"item_name", r.itemName}, {"item_icon", r.itemId}};
  if (numAsText)
    j["item_num"] = std::to_string(r.itemNum);
  else
    j["item_num"] = r.itemNum;
  return j;
}

int SignStatus(bool signedDay, std::int64_t date, std::int64_t today) {
  if (signedDay) return R::kSignDone;
  if (date == today) return R::kSignToday;
  if (date < today) return R::kSignMakeUp;
  return R::kSignNotYet;
}

}  // namespace

ApiStore::ApiStore(const std::string& dbPath) : m_db(dbPath) { m_db.Exec(kSchema); }

bool ApiStore::UserExists(const std::string& uid) {
  std::lock_guard lock(m_mu);
  auto& q = m_db.Prepare("SELECT 1 FROM users WHERE id=?");
  return q.Bind(1, uid).Step();
}

void ApiStore::Grant(const std::string& uid, const std::string& itemId, std::int64_t amount, const char* reason,
                     std::int64_t now) {
  if (itemId == "gold")
    m_db.Prepare("UPDATE users SET balance=balance+? WHERE id=?").Bind(1, amount).Bind(2, uid).Run();
  else if (itemId == "diamond")
    m_db.Prepare("UPDATE users SET diamond=diamond+? WHERE id=?").Bind(1, amount).Bind(2, uid).Run();
  else if (itemId == "chest")
    m_db.Prepare("UPDATE users SET chest=chest+? WHERE id=?").Bind(1, amount).Bind(2, uid).Run();
  else
    throw std::logic_error("unknown reward item " + itemId);
  m_db.Prepare("INSERT INTO ledger(uid,item_id,amount,reason,time) VALUES(?,?,?,?,?)")
      .Bind(1, uid)
      .Bind(2, itemId)
      .Bind(3, amount)
      .Bind(4, std::string(reason))
      .Bind(5, now)
      .Run();
}

std::int64_t ApiStore::Balance(const std::string& uid) {
  auto& q = m_db.Prepare("SELECT balance FROM users WHERE id=?");
  return q.Bind(1, uid).Step() ? q.Int(0) : 0;
}

ApiReply ApiStore::Login(const std::string& source, const std::string& openid, const std::string& channel,
                         std::int64_t now) {
  std::lock_guard lock(m_mu);
  Transaction tx(m_db);
  std::int64_t today = DayOf(now);
  std::string id;
  auto& find = m_db.Prepare("SELECT id, online_day FROM users WHERE source=? AND openid=?");
  if (find.Bind(1, source).Bind(2, openid).Step()) {
    id = find.Text(0);
    std::int64_t onlineDay = find.Int(1);
    m_db.Prepare("UPDATE users SET last_login=?, channel=? WHERE id=?").Bind(1, now).Bind(2, channel).Bind(3, id).Run();
    if (onlineDay != today)
      m_db.Prepare("UPDATE users SET online_day=?, online_index=0, online_base=? WHERE id=?")
          .Bind(1, today)
          .Bind(2, now)
          .Bind(3, id)
          .Run();
  } else {
    id = SecureRandomHex(16);
    std::string nickname = R::kNicknamePrefix + std::to_string(100000 + SecureRandomU64() % 900000);
    m_db.Prepare(
            "INSERT INTO users(id,source,openid,channel,nickname,section,created,last_login,sign_cycle,online_day,"
            "online_base) VALUES(?,?,?,?,?,?,?,?,?,?,?)")
        .Bind(1, id)
        .Bind(2, source)
        .Bind(3, openid)
        .Bind(4, channel)
        .Bind(5, nickname)
        .Bind(6, R::kStartSection)
        .Bind(7, now)
        .Bind(8, now)
        .Bind(9, today)
        .Bind(10, today)
        .Bind(11, now)
        .Run();
    Grant(id, "gold", R::kStartBalance, "start", now);
  }
  auto& q = m_db.Prepare("SELECT nickname, section, balance FROM users WHERE id=?");
  q.Bind(1, id).Step();
  json data = {{"id", id}, {"nickname", q.Text(0)}, {"section", q.Int(1)}, {"balance", q.Int(2)}};
  tx.Commit();
  return ApiReply::Ok(std::move(data));
}

ApiReply ApiStore::Logout(const std::string& uid, std::int64_t now) {
  std::lock_guard lock(m_mu);
  m_db.Prepare("UPDATE users SET last_logout=? WHERE id=?").Bind(1, now).Bind(2, uid).Run();
  return ApiReply::Ok();
}

ApiReply ApiStore::TabLog(const std::string& uid, std::int64_t tabLog, std::int64_t now) {
  if (tabLog < 1 || tabLog > 99) return ApiReply::Fail("tab_log out of range");
  std::lock_guard lock(m_mu);
  m_db.Prepare("INSERT INTO tab_logs(uid,tab_log,time) VALUES(?,?,?)").Bind(1, uid).Bind(2, tabLog).Bind(3, now).Run();
  return ApiReply::Ok();
}

ApiReply ApiStore::UserData(const std::string& uid) {
  std::lock_guard lock(m_mu);
  auto& q = m_db.Prepare("SELECT nickname, balance, section, diamond, chest FROM users WHERE id=?");
  if (!q.Bind(1, uid).Step()) return ApiReply::Fail("unknown uid");
  return ApiReply::Ok({{"id", uid},
                       {"nickname", q.Text(0)},
                       {"balance", q.Int(1)},
                       {"section", q.Int(2)},
                       {"diamond", q.Int(3)},
                       {"chest", q.Int(4)}});
}

ApiReply ApiStore::SetSection(const std::string& uid, std::int64_t section) {
  if (section < 1 || section > 1000000) return ApiReply::Fail("section out of range");
  std::lock_guard lock(m_mu);
  m_db.Prepare("UPDATE users SET section=? WHERE id=?").Bind(1, section).Bind(2, uid).Run();
  return ApiReply::Ok({{"section", section}});
}

ApiReply ApiStore::SignData(const std::string& uid, std::int64_t now) {
  std::lock_guard lock(m_mu);
  Transaction tx(m_db);
  std::int64_t today = DayOf(now);
  auto& c = m_db.Prepare("SELECT sign_cycle FROM users WHERE id=?");
  if (!c.Bind(1, uid).Step()) return ApiReply::Fail("unknown uid");
  std::int64_t cycle = c.Int(0);
  if (today >= cycle + R::kSignDays) {
    cycle = today;
    m_db.Prepare("UPDATE users SET sign_cycle=? WHERE id=?").Bind(1, cycle).Bind(2, uid).Run();
  }
  bool signedDays[R::kSignDays] = {};
  auto& s = m_db.Prepare("SELECT day FROM sign_claims WHERE uid=? AND cycle=?");
  s.Bind(1, uid).Bind(2, cycle);
  while (s.Step())
    if (s.Int(0) >= 1 && s.Int(0) <= R::kSignDays) signedDays[s.Int(0) - 1] = true;
  json list = json::array();
  for (int k = 1; k <= R::kSignDays; ++k) {
    std::int64_t date = cycle + k - 1;
    list.push_back({{"id", k},
                    {"day", k},
                    {"reward", RewardJson(R::kSignRewards[k - 1], true)},
                    {"time", date * 86400},
                    {"status", SignStatus(signedDays[k - 1], date, today)}});
  }
  tx.Commit();
  return ApiReply::Ok(std::move(list));
}

ApiReply ApiStore::Sign(const std::string& uid, std::int64_t day, std::int64_t now) {
  if (day < 1 || day > R::kSignDays) return ApiReply::Fail("day out of range");
  std::lock_guard lock(m_mu);
  Transaction tx(m_db);
  std::int64_t today = DayOf(now);
  auto& c = m_db.Prepare("SELECT sign_cycle FROM users WHERE id=?");
  if (!c.Bind(1, uid).Step()) return ApiReply::Fail("unknown uid");
  std::int64_t cycle = c.Int(0);
  if (today >= cycle + R::kSignDays) {
    cycle = today;
    m_db.Prepare("UPDATE users SET sign_cycle=? WHERE id=?").Bind(1, cycle).Bind(2, uid).Run();
  }
  std::int64_t date = cycle + day - 1;
  if (date > today) return ApiReply::Fail("this day cannot be signed yet");
  m_db.Prepare("INSERT OR IGNORE INTO sign_claims(uid,cycle,day,time) VALUES(?,?,?,?)")
      .Bind(1, uid)
      .Bind(2, cycle)
      .Bind(3, day)
      .Bind(4, now)
      .Run();
  if (m_db.Changes() != 1) return ApiReply::Fail("already signed");
  const auto& reward = R::kSignRewards[day - 1];
  Grant(uid, reward.itemId, reward.itemNum, date == today ? "sign" : "sign-makeup", now);
  json data = RewardJson(reward, false);
  data["day"] = day;
  data["balance"] = Balance(uid);
  tx.Commit();
  return ApiReply::Ok(std::move(data));
}

ApiReply ApiStore::GetGold(const std::string& uid, std::int64_t now) {
  std::lock_guard lock(m_mu);
  Transaction tx(m_db);
  std::int64_t today = DayOf(now);
  // Counts today's grants; a new day starts from zero.  The WHERE clause makes the count and
  // the limit one atomic step.
  m_db.Prepare(
          "UPDATE users SET gold_count=CASE WHEN gold_day=? THEN gold_count+1 ELSE 1 END, gold_day=? "
          "WHERE id=? AND (gold_day<>? OR gold_count<?)")
      .Bind(1, today)
      .Bind(2, today)
      .Bind(3, uid)
      .Bind(4, today)
      .Bind(5, R::kFreeGoldPerDay)
      .Run();
  if (m_db.Changes() != 1) return ApiReply::Fail("no more free gold today");
  Grant(uid, "gold", R::kFreeGold, "free-gold", now);
  json data = {{"item_id", "gold"}, {"item_name", "金币"}, {"item_num", R::kFreeGold}, {"balance", Balance(uid)}};
  tx.Commit();
  return ApiReply::Ok(std::move(data));
}

ApiReply ApiStore::TurntableList(const std::string& uid, std::int64_t now) {
  std::lock_guard lock(m_mu);
  auto& q = m_db.Prepare("SELECT last_draw FROM users WHERE id=?");
  if (!q.Bind(1, uid).Step()) return ApiReply::Fail("unknown uid");
  std::int64_t next = q.IsNull(0) ? 0 : std::max<std::int64_t>(0, q.Int(0) + R::kWheelCooldownSeconds - now);
  json list = json::array();
  for (int i = 0; i < R::kWheelSectors; ++i) {
    const auto& s = R::kWheel[i];
    list.push_back({{"id", i},
                    {"region", std::to_string(i * 36) + "-" + std::to_string(i * 36 + 36)},
                    {"reward", RewardJson(s.reward, true)},
                    {"weight", std::to_string(s.weight)}});
  }
  ApiReply r = ApiReply::Ok(std::move(list));
  r.top["next_time"] = next;
  return r;
}

ApiReply ApiStore::Extract(const std::string& uid, std::int64_t now, std::uint64_t pick) {
  std::lock_guard lock(m_mu);
  Transaction tx(m_db);
  m_db.Prepare("UPDATE users SET last_draw=? WHERE id=? AND (last_draw IS NULL OR last_draw<=?)")
      .Bind(1, now)
      .Bind(2, uid)
      .Bind(3, now - R::kWheelCooldownSeconds)
      .Run();
  if (m_db.Changes() != 1) return ApiReply::Fail("the wheel is cooling down");
  std::uint64_t total = 0;
  for (auto& s : R::kWheel) total += s.weight;
  std::uint64_t roll = pick % total;
  int win = 0;
  for (; win < R::kWheelSectors - 1; ++win) {
    if (roll < static_cast<std::uint64_t>(R::kWheel[win].weight)) break;
    roll -= R::kWheel[win].weight;
  }
  const auto& reward = R::kWheel[win].reward;
  Grant(uid, reward.itemId, reward.itemNum, "wheel", now);
  json data = RewardJson(reward, false);
  data["win_id"] = win;
  data["next_time"] = R::kWheelCooldownSeconds;
  data["balance"] = Balance(uid);
  tx.Commit();
  return ApiReply::Ok(std::move(data));
}

json ApiStore::OnlineState(const std::string& uid, std::int64_t now) {
  std::int64_t today = DayOf(now);
  auto& q = m_db.Prepare("SELECT online_day, online_index, online_base FROM users WHERE id=?");
  if (!q.Bind(1, uid).Step()) throw std::runtime_error("unknown uid");
  std::int64_t day = q.Int(0), index = q.Int(1), base = q.Int(2);
  if (day != today) {
    index = 0;
    base = now;
    m_db.Prepare("UPDATE users SET online_day=?, online_index=0, online_base=? WHERE id=?")
        .Bind(1, today)
        .Bind(2, now)
        .Bind(3, uid)
        .Run();
  }
  if (index >= static_cast<std::int64_t>(R::kOnlineChain.size())) return nullptr;
  const auto& step = R::kOnlineChain[index];
  json data = RewardJson(step.reward, false);
  data["id"] = index + 1;
  data["djs"] = std::max<std::int64_t>(0, base + step.waitSeconds - now);
  return data;
}

ApiReply ApiStore::OnlineRewards(const std::string& uid, std::int64_t now) {
  std::lock_guard lock(m_mu);
  Transaction tx(m_db);
  json data = OnlineState(uid, now);
  tx.Commit();
  return ApiReply::Ok(std::move(data));
}

ApiReply ApiStore::GetOnlineReward(const std::string& uid, const std::string& id, std::int64_t now) {
  std::lock_guard lock(m_mu);
  Transaction tx(m_db);
  json state = OnlineState(uid, now);
  if (state.is_null()) return ApiReply::Fail("no online reward left today");
  std::int64_t index = state["id"].get<std::int64_t>() - 1;
  if (id != std::to_string(index + 1)) return ApiReply::Fail("not the current online reward");
  if (state["djs"].get<std::int64_t>() > 0) return ApiReply::Fail("the online reward is not ready yet");
  m_db.Prepare("UPDATE users SET online_index=online_index+1, online_base=? WHERE id=? AND online_index=?")
      .Bind(1, now)
      .Bind(2, uid)
      .Bind(3, index)
      .Run();
  if (m_db.Changes() != 1) return ApiReply::Fail("already claimed");
  const auto& reward = R::kOnlineChain[index].reward;
  Grant(uid, reward.itemId, reward.itemNum, "online", now);
  json data = RewardJson(reward, false);
  data["balance"] = Balance(uid);
  tx.Commit();
  return ApiReply::Ok(std::move(data));
}

ApiReply ApiStore::Record(const std::string& uid, std::int64_t money, std::int64_t isWin, std::int64_t now) {
  if (money < 0 || money > R::kMaxRecordMoney) return ApiReply::Fail("money out of range");
  if (isWin != 0 && isWin != 1) return ApiReply::Fail("is_win must be 0 or 1");
  std::lock_guard lock(m_mu);
  Transaction tx(m_db);
  m_db.Prepare("INSERT INTO records(uid,money,is_win,time) VALUES(?,?,?,?)")
      .Bind(1, uid)
      .Bind(2, money)
      .Bind(3, isWin)
      .Bind(4, now)
      .Run();
  if (money > 0) Grant(uid, "gold", money, "match", now);
  json data = {{"item_id", "gold"}, {"item_name", "金币"}, {"item_num", money}, {"balance", Balance(uid)}};
  tx.Commit();
  return ApiReply::Ok(std::move(data));
}

ApiReply ApiStore::PropData(const std::string& uid, std::int64_t type) {
  std::lock_guard lock(m_mu);
  json list = json::array();
  for (const auto& p : R::kProps) {
    if (type != 0 && p.type != type) continue;
    auto& owned = m_db.Prepare("SELECT 1 FROM user_props WHERE uid=? AND prop_id=?");
    bool has = owned.Bind(1, uid).Bind(2, p.propId).Step();
    list.push_back({{"prop_id", p.propId},
                    {"prop", p.name},
                    {"price", p.price},
                    {"channel", p.channel},
                    {"type", p.type},
                    {"ascripyion", p.ascripyion},
                    {"effect", p.effect},
                    {"speed", p.speed},
                    {"status", has ? 1 : 0}});
  }
  return ApiReply::Ok(std::move(list));
}

ApiReply ApiStore::BuyProp(const std::string& uid, std::int64_t propId, std::int64_t now) {
  const R::Prop* prop = nullptr;
  for (const auto& p : R::kProps)
    if (p.propId == propId) prop = &p;
  if (!prop) return ApiReply::Fail("unknown prop");
  std::lock_guard lock(m_mu);
  Transaction tx(m_db);
  m_db.Prepare("INSERT OR IGNORE INTO user_props(uid,prop_id,time) VALUES(?,?,?)")
      .Bind(1, uid)
      .Bind(2, propId)
      .Bind(3, now)
      .Run();
  if (m_db.Changes() != 1) return ApiReply::Fail("prop already owned");
  if (Balance(uid) < prop->price) return ApiReply::Fail("not enough gold");  // rolls back the insert
  Grant(uid, "gold", -prop->price, "buy-prop", now);
  json data = {{"prop_id", propId}, {"balance", Balance(uid)}};
  tx.Commit();
  return ApiReply::Ok(std::move(data));
}

bool ApiStore::BalancesAddUp() {
  std::lock_guard lock(m_mu);
  auto& q = m_db.Prepare(
      "SELECT COUNT(*) FROM users u WHERE u.balance <> "
      "(SELECT COALESCE(SUM(amount),0) FROM ledger l WHERE l.uid=u.id AND l.item_id='gold') "
      "OR u.diamond <> (SELECT COALESCE(SUM(amount),0) FROM ledger l WHERE l.uid=u.id AND l.item_id='diamond') "
      "OR u.chest <> (SELECT COALESCE(SUM(amount),0) FROM ledger l WHERE l.uid=u.id AND l.item_id='chest')");
  q.Step();
  return q.Int(0) == 0;
}

}  // namespace server
