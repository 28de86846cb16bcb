/*
 * Keeps the game's accounts in SQLite or PostgreSQL and carries out each operation as a single
 * transaction that either stays whole or leaves nothing but its spent signature pair. An operation
 * passes its rule, a lambda, to Apply, which runs it alone on a pooled connection for PostgreSQL
 * or in a shared batch for SQLite. Either way RunSteps does the locking, session, retry and replay
 * checks before the rule. A rule that returns a refusal has its writes rolled back, so rules may
 * write first and check afterwards. Changes of gold, diamonds and chests go together with a ledger
 * row, and BalancesAddUp compares the two.
 */
#include "server/api/ApiStore.h"

#include <openssl/rand.h>

#include <algorithm>
#include <stdexcept>

#include "engine/crypto/Digest.h"
#include "server/api/GameRules.h"

namespace server {

using nlohmann::json;
namespace R = rules;

// Returns two hex digits per byte, so 16 bytes give 32 characters. It throws when the source
// fails, since ids and session keys must not be made from the zeroed buffer.
std::string SecureRandomHex(std::size_t bytes) {
  std::string buf(bytes, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(buf.data()), static_cast<int>(bytes)) != 1)
    throw std::runtime_error("the random source failed");
  return engine::ToHex(reinterpret_cast<const unsigned char*>(buf.data()), buf.size());
}

// Throws on failure as well, rather than returning the 0 it started from.
std::uint64_t SecureRandomU64() {
  std::uint64_t v = 0;
  if (RAND_bytes(reinterpret_cast<unsigned char*>(&v), sizeof v) != 1)
    throw std::runtime_error("the random source failed");
  return v;
}

namespace {

// Run at every open, hence IF NOT EXISTS throughout. The keys are part of the rules:
// UNIQUE(source, openid) settles two first logins of one device, and the primary keys of
// sign_claims and user_props stop a second claim or purchase. A gold_day of -1 stands for no grant
// yet, and a NULL reply for a request whose answer has not been recorded.
const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS users(
  id TEXT PRIMARY KEY,
  source TEXT NOT NULL,
  openid TEXT NOT NULL,
  channel TEXT NOT NULL,
  nickname TEXT NOT NULL,
  balance BIGINT NOT NULL DEFAULT 0,
  diamond BIGINT NOT NULL DEFAULT 0,
  chest BIGINT NOT NULL DEFAULT 0,
  section BIGINT NOT NULL,
  created BIGINT NOT NULL,
  last_login BIGINT,
  last_logout BIGINT,
  sign_cycle BIGINT NOT NULL,
  last_draw BIGINT,
  online_day BIGINT NOT NULL,
  online_index BIGINT NOT NULL DEFAULT 0,
  online_base BIGINT NOT NULL,
  gold_day BIGINT NOT NULL DEFAULT -1,
  gold_count BIGINT NOT NULL DEFAULT 0,
  UNIQUE(source, openid));
CREATE TABLE IF NOT EXISTS sign_claims(
  uid TEXT NOT NULL REFERENCES users(id), cycle BIGINT NOT NULL, day BIGINT NOT NULL, time BIGINT NOT NULL,
  PRIMARY KEY(uid, cycle, day));
CREATE TABLE IF NOT EXISTS tab_logs(uid TEXT NOT NULL REFERENCES users(id), tab_log BIGINT NOT NULL, time BIGINT NOT NULL);
CREATE TABLE IF NOT EXISTS records(
  uid TEXT NOT NULL REFERENCES users(id), money BIGINT NOT NULL, is_win BIGINT NOT NULL, time BIGINT NOT NULL);
CREATE TABLE IF NOT EXISTS user_props(
  uid TEXT NOT NULL REFERENCES users(id), prop_id BIGINT NOT NULL, time BIGINT NOT NULL, PRIMARY KEY(uid, prop_id));
CREATE TABLE IF NOT EXISTS ledger(
  uid TEXT NOT NULL REFERENCES users(id), item_id TEXT NOT NULL, amount BIGINT NOT NULL, reason TEXT NOT NULL,
  time BIGINT NOT NULL);
CREATE INDEX IF NOT EXISTS ledger_uid ON ledger(uid);
CREATE TABLE IF NOT EXISTS retry_replies(key TEXT PRIMARY KEY, reply TEXT, time BIGINT NOT NULL);
CREATE INDEX IF NOT EXISTS retry_replies_time ON retry_replies(time);
)sql";

// Signed (time stamp, random string) pairs already used.  The key begins with the 10-digit time
// stamp, so the key order is the age order and pruning is a range delete on the key alone.
const char* kReplaySchema = "CREATE TABLE IF NOT EXISTS replay_pairs(pair TEXT PRIMARY KEY)";

// Columns added since the first release; databases made before get them on open.
struct AddedColumn {
  // Looked up in the users table to decide whether `alter` has to run.
  const char* name;
  const char* alter;
};
// The schema above leaves these columns out, so a fresh database gets them here too. A NOT NULL
// column needs its DEFAULT, because the rows already there must receive a value.
const AddedColumn kAddedUserColumns[] = {
    {"session_key", "ALTER TABLE users ADD COLUMN session_key TEXT NOT NULL DEFAULT ''"},
    {"last_record", "ALTER TABLE users ADD COLUMN last_record BIGINT"},
    {"record_day", "ALTER TABLE users ADD COLUMN record_day BIGINT NOT NULL DEFAULT -1"},
    {"record_count", "ALTER TABLE users ADD COLUMN record_count BIGINT NOT NULL DEFAULT 0"},
    {"wins", "ALTER TABLE users ADD COLUMN wins BIGINT NOT NULL DEFAULT 0"},
};

// The listings of sign-in days and wheel sectors carry the amount as text, while claims and the
// online reward carry it as a number. The icon is named by the item id.
json RewardJson(const R::Reward& r, bool numAsText) {
  json j = {{"item_id", r.itemId}, {"item_name", r.itemName}, {"item_icon", r.itemId}};
  if (numAsText)
    j["item_num"] = std::to_string(r.itemNum);
  else
    j["item_num"] = r.itemNum;
  return j;
}

// A signed day is done whatever its date, so that test comes first. With today at 100, an unsigned
// 99 can be made up, 100 is today's and 101 is not open yet.
int SignStatus(bool signedDay, std::int64_t date, std::int64_t today) {
  if (signedDay) return R::kSignDone;
  if (date == today) return R::kSignToday;
  if (date < today) return R::kSignMakeUp;
  return R::kSignNotYet;
}

}  // namespace

std::string ApiReply::Text() const {
  // A retry gets the first reply byte for byte, whatever ok, msg and data hold here.
  if (!stored.empty()) return stored;
  json j = {{"code", ok ? 1 : 0}, {"msg", msg}, {"data", data}};
  // Merged last and beside "data", as the wheel's next_time needs; an entry named like one of the
  // three standard keys would replace it.
  for (auto& [k, v] : top.items()) j[k] = v;
  return j.dump();
}

// SQLite targets use the grouped path, since their requests share a single connection; PostgreSQL
// requests each take one from the pool. Schema and columns are brought up to date before the
// constructor returns, so no request meets an older table.
ApiStore::ApiStore(const std::string& target, StoreOptions options)
    : m_options(options), m_pool(target, options.connections), m_grouped(!IsPostgresTarget(target)) {
  SqlDb& db = m_pool.First();
  db.ApplySchema(kSchema);
  db.ApplySchema((std::string(kReplaySchema) + db.CompactKeyTableSuffix()).c_str());
  Migrate(db);
}

// Can run at every open because columns already present are skipped. When ALTER fails, the column
// is looked for again: if it is there now the goal is reached, otherwise the error goes on to the
// caller.
void ApiStore::Migrate(SqlDb& db) {
  for (const auto& c : kAddedUserColumns) {
    if (db.HasColumn("users", c.name)) continue;
    try {
      db.Exec(c.alter);
    } catch (const SqlError&) {
      if (!db.HasColumn("users", c.name)) throw;  // another node added it meanwhile
    }
  }
}

// One request inside an open transaction: its checks, then the rule.  `keep` tells whether its
// writes stay; a refusal's writes are undone, but its signed pair is spent all the same.
ApiReply ApiStore::RunSteps(SqlDb& db, Job& job, bool& keep) {
  const RequestMeta& meta = job.meta;
  // Stays false on every early return and when something throws, so only a rule that succeeded has
  // its writes kept.
  keep = false;
  // Where rows are locked, the session lookup takes the account's lock in the same round trip.
  bool lockWithSession = meta.checkSession && job.lockUid == job.account && db.LocksRows();
  // Locking comes before the reads, so two requests that change one account run one after the
  // other and each sees the other's result.
  if (!job.lockUid.empty() && !lockWithSession) db.LockUser(job.lockUid);
  if (meta.checkSession) {
    auto& q = lockWithSession ? db.Prepare("SELECT session_key FROM users WHERE id=? FOR UPDATE")
                              : db.Prepare("SELECT session_key FROM users WHERE id=?");
    if (!q.Bind(1, job.account).Step()) return ApiReply::Fail("unknown uid");
    // Empty text means accepted; anything else is the refusal to send.
    std::string refusal = meta.checkSession(q.Text(0));
    if (!refusal.empty()) return ApiReply::Fail(refusal);
  }
  std::string retryKey;
  if (!meta.retryKey.empty()) {
    // The key counts per account and path, so nobody reads another account's reply.
    retryKey = job.account + "|" + meta.path + "|" + meta.retryKey;
    // Claims the key with an empty reply. If the rule refuses, this row is rolled back with the
    // rest, so the client may try again with the same key. This step must come before the replay
    // check: a retry that repeats its signed pair should get the stored reply, not "replayed
    // request".
    db.Prepare("INSERT INTO retry_replies(key,reply,time) VALUES(?,NULL,?) ON CONFLICT DO NOTHING")
        .Bind(1, retryKey)
        .Bind(2, meta.replayStamp)
        .Run();
    if (db.Changes() == 0) {
      auto& q = db.Prepare("SELECT reply FROM retry_replies WHERE key=?");
      // `stored` overrides the refusal as soon as a reply was recorded; the message is only seen
      // while the row still holds NULL.
      ApiReply first = ApiReply::Fail("the first try of this request is still running");
      if (q.Bind(1, retryKey).Step() && !q.IsNull(0)) first.stored = q.Text(0);
      return first;  // applied once already: nothing more to write
    }
  }
  if (!meta.replayKey.empty()) {
    // The insert is check and claim in one: no changed row means the pair was used before.
    db.Prepare("INSERT INTO replay_pairs(pair) VALUES(?) ON CONFLICT DO NOTHING").Bind(1, meta.replayKey).Run();
    if (db.Changes() == 0) return ApiReply::Fail("replayed request");
  }
  ApiReply reply = job.rule(db);
  if (reply.ok) {
    // The reply is saved in the same transaction as the effects, so a key that is found later with
    // a reply always belongs to writes that stayed.
    if (!retryKey.empty())
      db.Prepare("UPDATE retry_replies SET reply=? WHERE key=?").Bind(1, reply.Text()).Bind(2, retryKey).Send();
    keep = true;
  }
  return reply;
}

// The rollback of a refused request also removed the pair that RunSteps had inserted. Writing it
// again keeps the same signed request from being tried until the rule accepts it. The conflict
// clause covers a pair recorded meanwhile.
void ApiStore::SpendPair(SqlDb& db, const Job& job) {
  if (job.meta.replayKey.empty()) return;
  db.Prepare("INSERT INTO replay_pairs(pair) VALUES(?) ON CONFLICT DO NOTHING").Bind(1, job.meta.replayKey).Send();
}

// Each request has a connection and a transaction of its own; a refusal costs a second, small
// transaction for its pair. An exception leaves at once and spends no pair.
ApiReply ApiStore::RunAlone(Job& job) {
  auto db = m_pool.Acquire();
  Transaction tx(*db);
  bool keep = false;
  ApiReply reply = RunSteps(*db, job, keep);
  if (keep) {
    tx.Commit();
    return reply;
  }
  tx.Rollback();
  // In both cases there is nothing to spend: a stored reply means the request was applied before,
  // and a replayed pair is already in the table. The text is compared with the one RunSteps
  // returns, here and in RunBatch, so the three places must change together.
  if (!reply.stored.empty() || reply.msg == "replayed request") return reply;
  Transaction spent(*db);
  SpendPair(*db, job);
  spent.Commit();
  return reply;
}

// Group commit: concurrent requests share one transaction (each in its own savepoint), so the
// single SQLite connection pays one commit for the lot.  One request at a time leads: it runs
// everything queued, wakes each request of the batch, and hands the lead to the first request
// that queued meanwhile.  Only the requests concerned are woken, and after the lock is let go
// (a thread woken while it is held would only block on it again); the batch's references keep
// each woken request's job alive until then.
ApiReply ApiStore::RunGrouped(const std::shared_ptr<Job>& job) {
  std::unique_lock lock(m_groupMu);
  // The job is queued even when this thread will lead, because the leader runs its own request as
  // part of the batch.
  m_queue.push_back(job);
  if (m_groupRunning)
    job->wake.wait(lock, [&] { return job->done || job->leads; });
  else
    m_groupRunning = true;
  // Awake without being done means this thread leads, either at once or by handover.
  if (!job->done) {
    std::vector<std::shared_ptr<Job>> batch;
    // Takes the whole queue, own job included, and leaves an empty one where requests gather while
    // the batch runs.
    batch.swap(m_queue);
    // The database work happens without the lock, otherwise no request could queue during it and
    // batches would never grow beyond one.
    lock.unlock();
    RunBatch(batch);
    lock.lock();
    // Set only after RunBatch has committed or failed, so no request reports success before its
    // writes are durable, and set under the lock because waiting threads test it there.
    for (auto& j : batch) j->done = true;
    std::shared_ptr<Job> next;
    // The flag is cleared only when nobody waits. On a handover it stays true, so a newcomer
    // queues instead of starting a second leader beside the first.
    if (m_queue.empty()) {
      m_groupRunning = false;
    } else {
      next = m_queue.front();
      next->leads = true;
    }
    lock.unlock();
    for (auto& j : batch)
      if (j != job) j->wake.notify_one();
    if (next) next->wake.notify_one();
  } else {
    lock.unlock();
  }
  // A failure is rethrown on the thread of the request it belongs to, not on the leader's.
  if (job->error) std::rethrow_exception(job->error);
  return std::move(job->reply);
}

void ApiStore::RunBatch(const std::vector<std::shared_ptr<Job>>& batch) {
  try {
    auto db = m_pool.Acquire();
    Transaction tx(*db);
    for (const auto& job : batch) {
      // The same savepoint name serves each request in turn, as it is released before the next one
      // begins.
      db->Prepare("SAVEPOINT request").Run();
      bool keep = false;
      try {
        job->reply = RunSteps(*db, *job, keep);
      } catch (...) {
        // Kept per request, so that one failing rule does not take down the others in the batch.
        job->error = std::current_exception();
      }
      // A rule may return with a statement still in the middle of its rows; these are ended before
      // the savepoint is rolled back or released.
      db->EndStatements();
      if (!keep) {
        // ROLLBACK TO undoes the writes but leaves the savepoint open, which is why the RELEASE
        // below runs in either case. The pair spent in between lies after the rollback and
        // therefore stays.
        db->Prepare("ROLLBACK TO request").Run();
        if (!job->error && job->reply.stored.empty() && job->reply.msg != "replayed request") SpendPair(*db, *job);
        db->EndStatements();
      }
      db->Prepare("RELEASE request").Run();
    }
    // One commit covers the batch. If it fails, requests whose rule succeeded fail too, since
    // their replies describe writes that are gone.
    tx.Commit();
  } catch (...) {
    // Nothing of the batch was written: every request in it fails.
    for (const auto& job : batch)
      if (!job->error) job->error = std::current_exception();
  }
}

// Entry point of the operations. `account` is the scope of the session check and of the retry key;
// a non-empty `lockUid` asks for the account's row lock, needed where a rule reads values and then
// writes on the strength of them.
template <class Rule>
ApiReply ApiStore::Apply(const RequestMeta& meta, const std::string& account, const std::string& lockUid,
                         Rule&& rule) {
  // Rules capture their caller's locals by reference and may run on another request's thread. That
  // works because this call returns only after the job has run.
  auto job = std::make_shared<Job>(meta, account, lockUid, std::function<ApiReply(SqlDb&)>(std::forward<Rule>(rule)));
  return m_grouped ? RunGrouped(job) : RunAlone(*job);
}

// Removes pairs older than the replay window plus a minute, and retry replies past their keeping
// time. With now 1700000000 and a window of 300, the bound is "1699999640:", so "1699999639:x"
// goes and "1699999640:x" stays. Comparing as text gives the order of age only while the stamps
// have equally many digits.
void ApiStore::Prune(std::int64_t now) {
  auto db = m_pool.Acquire();
  Transaction tx(*db);
  db->Prepare("DELETE FROM replay_pairs WHERE pair<?")
      .Bind(1, std::to_string(now - m_options.replayWindowSeconds - 60) + ":")
      .Run();
  db->Prepare("DELETE FROM retry_replies WHERE time<?").Bind(1, now - m_options.retryKeepSeconds).Run();
  tx.Commit();
}

// Reads without the checks of Apply; no value means that the uid does not exist.
std::optional<std::string> ApiStore::SessionKey(const std::string& uid) {
  auto db = m_pool.Acquire();
  auto& q = db->Prepare("SELECT session_key FROM users WHERE id=?");
  if (!q.Bind(1, uid).Step()) return std::nullopt;
  return q.Text(0);
}

// Adds `amount` to the item's column and writes the matching ledger row. A negative amount takes
// gold away, as BuyProp does. The result is the gold balance whichever item was credited, because
// the replies show that. The caller must have checked that a debit is covered.
std::int64_t ApiStore::Grant(SqlDb& db, const std::string& uid, const std::string& itemId, std::int64_t amount,
                            const char* reason, std::int64_t now) {
  // Each credit reads the new balance back in the same statement.
  SqlStatement* update = nullptr;
  if (itemId == "gold")
    update = &db.Prepare("UPDATE users SET balance=balance+? WHERE id=? RETURNING balance");
  else if (itemId == "diamond")
    update = &db.Prepare("UPDATE users SET diamond=diamond+? WHERE id=? RETURNING balance");
  else if (itemId == "chest")
    update = &db.Prepare("UPDATE users SET chest=chest+? WHERE id=? RETURNING balance");
  else
    throw std::logic_error("unknown reward item " + itemId);
  // No row came back, so the account does not exist; the exception discards the whole request.
  if (!update->Bind(1, amount).Bind(2, uid).Step()) throw std::runtime_error("unknown uid");
  // Must be read before the statement is ended below, which gives up its row.
  std::int64_t balance = update->Int(0);
  db.EndStatements();  // SQLite finishes an UPDATE ... RETURNING only when it is reset
  Ledger(db, uid, itemId, amount, reason, now);
  return balance;
}

// Has to be called with the same amount, in the same transaction, for every change of balance,
// diamond or chest, or BalancesAddUp will no longer hold. Grant does so itself; Record calls it
// directly.
void ApiStore::Ledger(SqlDb& db, const std::string& uid, const std::string& itemId, std::int64_t amount,
                      const char* reason, std::int64_t now) {
  db.Prepare("INSERT INTO ledger(uid,item_id,amount,reason,time) VALUES(?,?,?,?,?)")
      .Bind(1, uid)
      .Bind(2, itemId)
      .Bind(3, amount)
      .Bind(4, std::string(reason))
      .Bind(5, now)
      .Send();
}

// An unknown uid counts as 0 gold.
std::int64_t ApiStore::Balance(SqlDb& db, const std::string& uid) {
  auto& q = db.Prepare("SELECT balance FROM users WHERE id=?");
  return q.Bind(1, uid).Step() ? q.Int(0) : 0;
}

// Finds the account by source and openid or creates it, and gives it a new session key. As no uid
// is known yet, the retry key is scoped to "source:openid". A retry under the same key gets the
// stored reply with the session key issued the first time, since the rule is not run again.
ApiReply ApiStore::Login(const std::string& source, const std::string& openid, const std::string& channel,
                         std::int64_t now, const RequestMeta& meta, bool mayCreate, bool* created) {
  if (created) *created = false;
  return Apply(meta, source + ":" + openid, "", [&](SqlDb& db) {
    std::int64_t today = DayOf(now);
    std::string id;
    // Each login starts a new session: requests of the account are signed with this key.
    std::string sessionKey = SecureRandomHex(16);
    auto& find = db.Prepare("SELECT id, online_day FROM users WHERE source=? AND openid=?");
    if (find.Bind(1, source).Bind(2, openid).Step()) {
      id = find.Text(0);
      std::int64_t onlineDay = find.Int(1);
      // Overwriting the key ends the previous session: requests signed with the old key no longer
      // match.
      db.Prepare("UPDATE users SET last_login=?, channel=?, session_key=? WHERE id=?")
          .Bind(1, now)
          .Bind(2, channel)
          .Bind(3, sessionKey)
          .Bind(4, id)
          .Send();
      // The first login of a day starts the chain of online rewards afresh, with its first wait
      // counted from now. OnlineState does the same for a client that stays logged in past
      // midnight.
      if (onlineDay != today)
        db.Prepare("UPDATE users SET online_day=?, online_index=0, online_base=? WHERE id=?")
            .Bind(1, today)
            .Bind(2, now)
            .Bind(3, id)
            .Send();
    } else {
      // Reached only when no account was found, so the limit on new guests never keeps an existing
      // one out.
      if (!mayCreate) return ApiReply::Fail("too many new accounts from this address");
      id = SecureRandomHex(16);
      // Always six digits, from 100000 to 999999: a random 1234567 leaves 334567 after the modulo
      // and gives 434567.
      std::string nickname = R::kNicknamePrefix + std::to_string(100000 + SecureRandomU64() % 900000);
      db.Prepare(
            "INSERT INTO users(id,source,openid,channel,nickname,section,created,last_login,sign_cycle,online_day,"
            "online_base,session_key) VALUES(?,?,?,?,?,?,?,?,?,?,?,?) ON CONFLICT DO NOTHING")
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
          .Bind(12, sessionKey)
          .Run();
      // A login of the same device on another node got there first: retry takes its account.
      if (db.Changes() != 1) return ApiReply::Fail("this device is logging in already; try again");
      // The row starts at the default of 0 and the opening gold is granted, so that the ledger
      // explains the balance from the first entry.
      Grant(db, id, "gold", R::kStartBalance, "start", now);
      if (created) *created = true;
    }
    // Read back after the writes, which serves the found and the new account alike.
    auto& q = db.Prepare("SELECT nickname, section, balance FROM users WHERE id=?");
    q.Bind(1, id).Step();
    json data = {{"id", id},
                 {"nickname", q.Text(0)},
                 {"section", q.Int(1)},
                 {"balance", q.Int(2)},
                 {"session_key", sessionKey}};
    return ApiReply::Ok(std::move(data));
  });
}

// Takes no lock, because a single UPDATE depends on nothing read before.
ApiReply ApiStore::Logout(const std::string& uid, std::int64_t now, const RequestMeta& meta) {
  return Apply(meta, uid, "", [&](SqlDb& db) {
    db.Prepare("UPDATE users SET last_logout=? WHERE id=?").Bind(1, now).Bind(2, uid).Send();
    return ApiReply::Ok();
  });
}

ApiReply ApiStore::TabLog(const std::string& uid, std::int64_t tabLog, std::int64_t now, const RequestMeta& meta) {
  // Refused before Apply: no transaction is opened and the signed pair is not spent. The other
  // argument checks placed ahead of Apply work the same way.
  if (tabLog < 1 || tabLog > 99) return ApiReply::Fail("tab_log out of range");
  return Apply(meta, uid, "", [&](SqlDb& db) {
    db.Prepare("INSERT INTO tab_logs(uid,tab_log,time) VALUES(?,?,?)").Bind(1, uid).Bind(2, tabLog).Bind(3, now).Send();
    return ApiReply::Ok();
  });
}

// Only reads, but still goes through Apply for the session and replay checks.
ApiReply ApiStore::UserData(const std::string& uid, const RequestMeta& meta) {
  return Apply(meta, uid, "", [&](SqlDb& db) {
    auto& q = db.Prepare("SELECT nickname, balance, section, diamond, chest FROM users WHERE id=?");
    if (!q.Bind(1, uid).Step()) return ApiReply::Fail("unknown uid");
    return ApiReply::Ok({{"id", uid},
                         {"nickname", q.Text(0)},
                         {"balance", q.Int(1)},
                         {"section", q.Int(2)},
                         {"diamond", q.Int(3)},
                         {"chest", q.Int(4)}});
  });
}

ApiReply ApiStore::SetSection(const std::string& uid, std::int64_t section, const RequestMeta& meta) {
  if (section < 1 || section > 1000000) return ApiReply::Fail("section out of range");
  // Locked, since the new level is judged by the level and wins read here.
  return Apply(meta, uid, uid, [&](SqlDb& db) {
    auto& q = db.Prepare("SELECT section, wins FROM users WHERE id=?");
    if (!q.Bind(1, uid).Step()) return ApiReply::Fail("unknown uid");
    std::int64_t current = q.Int(0), wins = q.Int(1);
    // Sending the current or a lower level succeeds and returns the stored one, so a repeated post
    // does no harm.
    if (section <= current) return ApiReply::Ok({{"section", current}});  // nothing to raise
    // One level per won match: the settlement posts the level before the match's record, so
    // the level may run one ahead of the recorded wins, never more, and rises one at a time.
    if (section != current + 1) return ApiReply::Fail("the level rises one at a time");
    // With 2 recorded wins the highest level allowed is kStartSection + 3: two for the wins and
    // one for the match whose record is still to come.
    if (section > R::kStartSection + wins + 1) return ApiReply::Fail("no won match for this level");
    db.Prepare("UPDATE users SET section=? WHERE id=?").Bind(1, section).Bind(2, uid).Send();
    return ApiReply::Ok({{"section", section}});
  });
}

// Returns the day number on which the account's current calendar starts, or nothing for an unknown
// uid. With a start of 100 and seven days, day 106 still belongs to it and day 107 opens a new one
// at 107. Claims of the old calendar stay in the table but no longer count, being stored under the
// old start. Call it with the account locked, as it may write.
std::optional<std::int64_t> ApiStore::SignCycle(SqlDb& db, const std::string& uid, std::int64_t today) {
  auto& c = db.Prepare("SELECT sign_cycle FROM users WHERE id=?");
  if (!c.Bind(1, uid).Step()) return std::nullopt;
  std::int64_t cycle = c.Int(0);
  if (today >= cycle + R::kSignDays) {  // all seven days are behind: a new calendar from today
    cycle = today;
    db.Prepare("UPDATE users SET sign_cycle=? WHERE id=?").Bind(1, cycle).Bind(2, uid).Send();
  }
  return cycle;
}

// Locked although it only lists, because SignCycle may move the calendar.
ApiReply ApiStore::SignData(const std::string& uid, std::int64_t now, const RequestMeta& meta) {
  return Apply(meta, uid, uid, [&](SqlDb& db) {
    std::int64_t today = DayOf(now);
    auto cycle = SignCycle(db, uid, today);
    if (!cycle) return ApiReply::Fail("unknown uid");
    bool signedDays[R::kSignDays] = {};
    auto& s = db.Prepare("SELECT day FROM sign_claims WHERE uid=? AND cycle=?");
    s.Bind(1, uid).Bind(2, *cycle);
    // The range test guards the array index against a stored day outside the calendar.
    while (s.Step())
      if (s.Int(0) >= 1 && s.Int(0) <= R::kSignDays) signedDays[s.Int(0) - 1] = true;
    json list = json::array();
    for (int k = 1; k <= R::kSignDays; ++k) {
      // Day 1 is the start of the calendar itself, hence the minus one. The reply gives the date
      // in seconds, the day number times 86400.
      std::int64_t date = *cycle + k - 1;
      list.push_back({{"id", k},
                      {"day", k},
                      {"reward", RewardJson(R::kSignRewards[k - 1], true)},
                      {"time", date * 86400},
                      {"status", SignStatus(signedDays[k - 1], date, today)}});
    }
    return ApiReply::Ok(std::move(list));
  });
}

// Claims one day of the calendar, today's or an earlier one that was missed. With a start of 100,
// day 3 is date 102: refused on 101, booked as "sign" on 102 and as "sign-makeup" on 104, for the
// same reward.
ApiReply ApiStore::Sign(const std::string& uid, std::int64_t day, std::int64_t now, const RequestMeta& meta) {
  if (day < 1 || day > R::kSignDays) return ApiReply::Fail("day out of range");
  return Apply(meta, uid, uid, [&](SqlDb& db) {
    std::int64_t today = DayOf(now);
    auto cycle = SignCycle(db, uid, today);
    if (!cycle) return ApiReply::Fail("unknown uid");
    std::int64_t date = *cycle + day - 1;
    if (date > today) return ApiReply::Fail("this day cannot be signed yet");
    db.Prepare("INSERT INTO sign_claims(uid,cycle,day,time) VALUES(?,?,?,?) ON CONFLICT DO NOTHING")
        .Bind(1, uid)
        .Bind(2, *cycle)
        .Bind(3, day)
        .Bind(4, now)
        .Run();
    // The primary key over uid, calendar and day turned the insert into nothing, so the reward was
    // already paid.
    if (db.Changes() != 1) return ApiReply::Fail("already signed");
    const auto& reward = R::kSignRewards[day - 1];
    std::int64_t balance = Grant(db, uid, reward.itemId, reward.itemNum, date == today ? "sign" : "sign-makeup", now);
    json data = RewardJson(reward, false);
    data["day"] = day;
    data["balance"] = balance;
    return ApiReply::Ok(std::move(data));
  });
}

ApiReply ApiStore::GetGold(const std::string& uid, std::int64_t now, const RequestMeta& meta) {
  return Apply(meta, uid, uid, [&](SqlDb& db) {
    // All expressions in an UPDATE see the row as it was before, so the CASE compares the old
    // gold_day although the same statement sets the new one.
    std::int64_t today = DayOf(now);
    // Counts today's grants; a new day starts from zero.  The WHERE clause makes the count and
    // the limit one atomic step.
    db.Prepare(
          "UPDATE users SET gold_count=CASE WHEN gold_day=? THEN gold_count+1 ELSE 1 END, gold_day=? "
          "WHERE id=? AND (gold_day<>? OR gold_count<?)")
        .Bind(1, today)
        .Bind(2, today)
        .Bind(3, uid)
        .Bind(4, today)
        .Bind(5, R::kFreeGoldPerDay)
        .Run();
    // No changed row means that today's count has reached the limit. The grant follows in the same
    // transaction, so a counted claim is also a paid one.
    if (db.Changes() != 1) return ApiReply::Fail("no more free gold today");
    std::int64_t balance = Grant(db, uid, "gold", R::kFreeGold, "free-gold", now);
    json data = {{"item_id", "gold"}, {"item_name", "金币"}, {"item_num", R::kFreeGold}, {"balance", balance}};
    return ApiReply::Ok(std::move(data));
  });
}

ApiReply ApiStore::TurntableList(const std::string& uid, std::int64_t now, const RequestMeta& meta) {
  return Apply(meta, uid, "", [&](SqlDb& db) {
    auto& q = db.Prepare("SELECT last_draw FROM users WHERE id=?");
    if (!q.Bind(1, uid).Step()) return ApiReply::Fail("unknown uid");
    // Seconds until the next draw, and 0 for an account that never drew. It reaches 0 in the same
    // second in which the condition in Extract begins to hold.
    std::int64_t next = q.IsNull(0) ? 0 : std::max<std::int64_t>(0, q.Int(0) + R::kWheelCooldownSeconds - now);
    json list = json::array();
    for (int i = 0; i < R::kWheelSectors; ++i) {
      const auto& s = R::kWheel[i];
      // Each sector spans 36 degrees, so sector 2 is listed as "72-108".
      list.push_back({{"id", i},
                      {"region", std::to_string(i * 36) + "-" + std::to_string(i * 36 + 36)},
                      {"reward", RewardJson(s.reward, true)},
                      {"weight", std::to_string(s.weight)}});
    }
    ApiReply r = ApiReply::Ok(std::move(list));
    // Goes beside "data", which is the list of sectors here; Extract puts its own next_time inside
    // data.
    r.top["next_time"] = next;
    return r;
  });
}

ApiReply ApiStore::Extract(const std::string& uid, std::int64_t now, std::uint64_t pick, const RequestMeta& meta) {
  return Apply(meta, uid, uid, [&](SqlDb& db) {
    // Tests the cooldown and starts the next one in a single statement, so of two simultaneous
    // draws only one changes the row.
    db.Prepare("UPDATE users SET last_draw=? WHERE id=? AND (last_draw IS NULL OR last_draw<=?)")
        .Bind(1, now)
        .Bind(2, uid)
        .Bind(3, now - R::kWheelCooldownSeconds)
        .Run();
    if (db.Changes() != 1) return ApiReply::Fail("the wheel is cooling down");
    // Picks a sector in proportion to its weight by walking the table and taking off each weight
    // passed. With weights 50, 30 and 20, a pick of 175 gives 75 modulo 100; it passes the first
    // sector, leaving 25, and stops at the second because 25 < 30. The last sector needs no test,
    // since whatever remains falls to it.
    std::uint64_t total = 0;
    for (auto& s : R::kWheel) total += s.weight;
    std::uint64_t roll = pick % total;
    int win = 0;
    for (; win < R::kWheelSectors - 1; ++win) {
      if (roll < static_cast<std::uint64_t>(R::kWheel[win].weight)) break;
      roll -= R::kWheel[win].weight;
    }
    const auto& reward = R::kWheel[win].reward;
    std::int64_t balance = Grant(db, uid, reward.itemId, reward.itemNum, "wheel", now);
    json data = RewardJson(reward, false);
    data["win_id"] = win;
    data["next_time"] = R::kWheelCooldownSeconds;
    data["balance"] = balance;
    return ApiReply::Ok(std::move(data));
  });
}

// Returns the online reward now in turn, or null when the day's chain is finished. It writes on
// the first call of a new day, so callers need the account's lock. An unknown uid throws here
// instead of giving a refusal.
json ApiStore::OnlineState(SqlDb& db, const std::string& uid, std::int64_t now) {
  std::int64_t today = DayOf(now);
  auto& q = db.Prepare("SELECT online_day, online_index, online_base FROM users WHERE id=?");
  if (!q.Bind(1, uid).Step()) throw std::runtime_error("unknown uid");
  std::int64_t day = q.Int(0), index = q.Int(1), base = q.Int(2);
  // Yesterday's progress and waiting time are dropped; the first wait counts from this call.
  if (day != today) {
    index = 0;
    base = now;
    db.Prepare("UPDATE users SET online_day=?, online_index=0, online_base=? WHERE id=?")
        .Bind(1, today)
        .Bind(2, now)
        .Bind(3, uid)
        .Send();
  }
  if (index >= static_cast<std::int64_t>(R::kOnlineChain.size())) return nullptr;
  const auto& step = R::kOnlineChain[index];
  json data = RewardJson(step.reward, false);
  // Ids start at 1 while the stored index starts at 0; GetOnlineReward converts back.
  data["id"] = index + 1;
  // Seconds still to wait: a base of 1000 and a wait of 60 give 15 at 1045 and 0 from 1060 on.
  data["djs"] = std::max<std::int64_t>(0, base + step.waitSeconds - now);
  return data;
}

// A finished chain is a successful reply with null data, not a refusal.
ApiReply ApiStore::OnlineRewards(const std::string& uid, std::int64_t now, const RequestMeta& meta) {
  return Apply(meta, uid, uid, [&](SqlDb& db) { return ApiReply::Ok(OnlineState(db, uid, now)); });
}

ApiReply ApiStore::GetOnlineReward(const std::string& uid, const std::string& id, std::int64_t now,
                                   const RequestMeta& meta) {
  return Apply(meta, uid, uid, [&](SqlDb& db) {
    // Uses the same calculation the client was shown, including the change of day, so claim and
    // display cannot disagree.
    json state = OnlineState(db, uid, now);
    if (state.is_null()) return ApiReply::Fail("no online reward left today");
    std::int64_t index = state["id"].get<std::int64_t>() - 1;
    // Compared as text, so "01" does not pass for "1". A repeated claim of an earlier step also
    // stops here, as the index has moved on.
    if (id != std::to_string(index + 1)) return ApiReply::Fail("not the current online reward");
    if (state["djs"].get<std::int64_t>() > 0) return ApiReply::Fail("the online reward is not ready yet");
    // Moves to the next step and starts its wait at the time of the claim, not at the time the
    // reward became ready. The condition on the index lets one step be claimed once.
    db.Prepare("UPDATE users SET online_index=online_index+1, online_base=? WHERE id=? AND online_index=?")
        .Bind(1, now)
        .Bind(2, uid)
        .Bind(3, index)
        .Run();
    if (db.Changes() != 1) return ApiReply::Fail("already claimed");
    const auto& reward = R::kOnlineChain[index].reward;
    std::int64_t balance = Grant(db, uid, reward.itemId, reward.itemNum, "online", now);
    json data = RewardJson(reward, false);
    data["balance"] = balance;
    return ApiReply::Ok(std::move(data));
  });
}

// Pays a finished match, spaced by minRecordSeconds and limited by recordsPerDay. A win also
// raises the count that SetSection relies on when it allows the next level.
ApiReply ApiStore::Record(const std::string& uid, std::int64_t money, std::int64_t isWin, std::int64_t now,
                          const RequestMeta& meta) {
  if (money != R::kRecordMoney && money != R::kDoubledRecordMoney)
    return ApiReply::Fail("money must be " + std::to_string(R::kRecordMoney) + " or " +
                          std::to_string(R::kDoubledRecordMoney));
  if (isWin != 0 && isWin != 1) return ApiReply::Fail("is_win must be 0 or 1");
  return Apply(meta, uid, uid, [&](SqlDb& db) {
    std::int64_t today = DayOf(now);
    // The spacing and the daily count are checked by the update itself, which also credits the
    // reward and reads the balance back; only a refusal reads the row to say which rule it broke.
    auto& credit = db.Prepare(
        "UPDATE users SET last_record=?, record_count=CASE WHEN record_day=? THEN record_count+1 ELSE 1 END, "
        "record_day=?, wins=wins+?, balance=balance+? WHERE id=? AND (last_record IS NULL OR last_record<=?) "
        "AND (record_day<>? OR record_count<?) RETURNING balance");
    credit.Bind(1, now)
        .Bind(2, today)
        .Bind(3, today)
        .Bind(4, isWin)
        .Bind(5, money)
        .Bind(6, uid)
        .Bind(7, now - m_options.minRecordSeconds)
        .Bind(8, today)
        .Bind(9, m_options.recordsPerDay);
    bool credited = credit.Step();
    // Fetched before the statement is ended below, because the row is not available after that.
    std::int64_t balance = credited ? credit.Int(0) : 0;
    db.EndStatements();  // SQLite finishes an UPDATE ... RETURNING only when it is reset
    if (!credited) {
      auto& q = db.Prepare("SELECT last_record FROM users WHERE id=?");
      if (!q.Bind(1, uid).Step()) return ApiReply::Fail("unknown uid");
      // The same bound as in the update: with 30 seconds and a last record at 1000, a match at
      // 1029 is too soon and one at 1030 is not. If the spacing was kept, the daily count is the
      // rule that remains.
      if (!q.IsNull(0) && q.Int(0) > now - m_options.minRecordSeconds)
        return ApiReply::Fail("a match cannot end this soon");
      return ApiReply::Fail("no more match rewards today");
    }
    db.Prepare("INSERT INTO records(uid,money,is_win,time) VALUES(?,?,?,?)")
        .Bind(1, uid)
        .Bind(2, money)
        .Bind(3, isWin)
        .Bind(4, now)
        .Send();
    // The update above has already added the gold, so only the ledger row is written; calling
    // Grant here would pay twice.
    Ledger(db, uid, "gold", money, "match", now);
    json data = {{"item_id", "gold"}, {"item_name", "金币"}, {"item_num", money}, {"balance", balance}};
    return ApiReply::Ok(std::move(data));
  });
}

// Lists the props of one type, or the whole catalogue for type 0, with status 1 for those the
// account owns.
ApiReply ApiStore::PropData(const std::string& uid, std::int64_t type, const RequestMeta& meta) {
  return Apply(meta, uid, "", [&](SqlDb& db) {
    json list = json::array();
    for (const auto& p : R::kProps) {
      if (type != 0 && p.type != type) continue;
      auto& owned = db.Prepare("SELECT 1 FROM user_props WHERE uid=? AND prop_id=?");
      // Taken into a bool at once, so that nothing depends on the statement when the next prop
      // prepares the same query.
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
  });
}

ApiReply ApiStore::BuyProp(const std::string& uid, std::int64_t propId, std::int64_t now, const RequestMeta& meta) {
  // Points into the constant catalogue, so it is still valid when the rule runs later on another
  // thread.
  const R::Prop* prop = nullptr;
  for (const auto& p : R::kProps)
    if (p.propId == propId) prop = &p;
  if (!prop) return ApiReply::Fail("unknown prop");
  return Apply(meta, uid, uid, [&](SqlDb& db) {
    // Inserted before the price is looked at: the primary key refuses a prop already owned, and a
    // later refusal takes the row back.
    db.Prepare("INSERT INTO user_props(uid,prop_id,time) VALUES(?,?,?) ON CONFLICT DO NOTHING")
        .Bind(1, uid)
        .Bind(2, propId)
        .Bind(3, now)
        .Run();
    if (db.Changes() != 1) return ApiReply::Fail("prop already owned");
    if (Balance(db, uid) < prop->price) return ApiReply::Fail("not enough gold");  // rolls back the insert
    // The price is booked as a negative grant, so the ledger carries the purchase too. A balance
    // equal to the price is enough and ends at 0.
    std::int64_t balance = Grant(db, uid, "gold", -prop->price, "buy-prop", now);
    json data = {{"prop_id", propId}, {"balance", balance}};
    return ApiReply::Ok(std::move(data));
  });
}

// Counts the accounts in which gold, diamonds or chests differ from their ledger sums; COALESCE
// makes an account without entries compare with 0. Being one statement, it sees a consistent state
// while other requests write, but it goes through every account.
bool ApiStore::BalancesAddUp() {
  auto db = m_pool.Acquire();
  auto& q = db->Prepare(
      "SELECT COUNT(*) FROM users u WHERE u.balance <> "
      "(SELECT COALESCE(SUM(amount),0) FROM ledger l WHERE l.uid=u.id AND l.item_id='gold') "
      "OR u.diamond <> (SELECT COALESCE(SUM(amount),0) FROM ledger l WHERE l.uid=u.id AND l.item_id='diamond') "
      "OR u.chest <> (SELECT COALESCE(SUM(amount),0) FROM ledger l WHERE l.uid=u.id AND l.item_id='chest')");
  q.Step();
  return q.Int(0) == 0;
}

}  // namespace server
