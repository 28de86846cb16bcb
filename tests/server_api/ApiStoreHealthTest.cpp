// SQLite stays healthy under the server's own pattern of statements: the WAL is checkpointed
// (it stays small however many changes go through) and another connection's write neither
// breaks the store nor leaves it reading an old view.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>

#include "server/api/ApiStore.h"
#include "tests/server_api/StoreTarget.h"

namespace {

constexpr std::int64_t T0 = 20000 * 86400LL + 3600;

std::string NewDb(const char* tag) {
  std::string skip;
  return NewStoreTarget(tag, skip);
}

std::uintmax_t WalBytes(const std::string& db) {
  std::error_code ec;
  auto n = std::filesystem::file_size(db + "-wal", ec);
  return ec ? 0 : n;
}

TEST(ApiStoreHealthTest, WalStaysSmallOverManyChanges) {
  std::string db = NewDb("wal");
  server::StoreOptions o;
  o.minRecordSeconds = 0;
  o.recordsPerDay = 100000;
  server::ApiStore store(db, o);
  std::string uid = store.Login("yk", "wal-dev", "tap", T0).data["id"];
  std::uintmax_t most = 0;
  for (int i = 0; i < 5000; ++i) {
    // As the server does: the session lookup (a read that finds a row), then the credit.
    ASSERT_TRUE(store.SessionKey(uid));
    ASSERT_TRUE(store.Record(uid, 3000, 1, T0 + i).ok) << i;
    if (i % 250 == 0) most = std::max(most, WalBytes(db));
  }
  most = std::max(most, WalBytes(db));
  EXPECT_LT(most, 8u << 20) << "the WAL grew to " << most << " bytes";
  EXPECT_EQ(store.UserData(uid).data["balance"], 1000 + 3000 * 5000LL);
  EXPECT_TRUE(store.BalancesAddUp());
}

TEST(ApiStoreHealthTest, AnotherConnectionsWriteIsSeenAndDoesNotBlockWrites) {
  std::string db = NewDb("foreign");
  server::StoreOptions o;
  o.minRecordSeconds = 0;
  server::ApiStore store(db, o);
  std::string uid = store.Login("yk", "shared-dev", "tap", T0).data["id"];
  ASSERT_TRUE(store.SessionKey(uid));
  ASSERT_TRUE(store.Record(uid, 3000, 1, T0).ok);

  // An operator's tool credits the account from its own connection, keeping the ledger.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &other), SQLITE_OK);
  std::string sql = "BEGIN IMMEDIATE; UPDATE users SET balance=balance+500 WHERE id='" + uid +
                    "'; INSERT INTO ledger(uid,item_id,amount,reason,time) VALUES('" + uid +
                    "','gold',500,'support',0); COMMIT;";
  ASSERT_EQ(sqlite3_exec(other, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(other);
  sqlite3_close(other);

  // The store sees the new balance and keeps writing.
  EXPECT_EQ(store.UserData(uid).data["balance"], 1000 + 3000 + 500);
  for (int i = 1; i <= 20; ++i) {
    ASSERT_TRUE(store.SessionKey(uid));
    auto r = store.Record(uid, 3000, 1, T0 + i);
    ASSERT_TRUE(r.ok) << i << ": " << r.msg;
  }
  EXPECT_EQ(store.UserData(uid).data["balance"], 1000 + 3000 * 21 + 500);
  EXPECT_TRUE(store.BalancesAddUp());
}

TEST(ApiStoreHealthTest, ADatabaseFromTheFirstReleaseGainsTheNewColumns) {
  std::string db = NewDb("old");
  {
    // The users table as the first release made it.
    sqlite3* old = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &old), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(old,
                           "CREATE TABLE users(id TEXT PRIMARY KEY, source TEXT NOT NULL, openid TEXT NOT NULL, "
                           "channel TEXT NOT NULL, nickname TEXT NOT NULL, balance INTEGER NOT NULL DEFAULT 0, "
                           "diamond INTEGER NOT NULL DEFAULT 0, chest INTEGER NOT NULL DEFAULT 0, section INTEGER NOT "
                           "NULL, created INTEGER NOT NULL, last_login INTEGER, last_logout INTEGER, sign_cycle "
                           "INTEGER NOT NULL, last_draw INTEGER, online_day INTEGER NOT NULL, online_index INTEGER NOT "
                           "NULL DEFAULT 0, online_base INTEGER NOT NULL, gold_day INTEGER NOT NULL DEFAULT -1, "
                           "gold_count INTEGER NOT NULL DEFAULT 0, UNIQUE(source, openid));"
                           "INSERT INTO users(id,source,openid,channel,nickname,balance,section,created,sign_cycle,"
                           "online_day,online_base) VALUES('old-uid','yk','old-dev','tap','old',0,4,0,0,0,0);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(old);
  }
  server::ApiStore store(db);
  auto login = store.Login("yk", "old-dev", "tap", T0);
  ASSERT_TRUE(login.ok) << login.msg;
  EXPECT_EQ(login.data["id"], "old-uid");
  EXPECT_EQ(login.data["section"], 4);
  EXPECT_TRUE(store.Record("old-uid", 3000, 1, T0).ok);
}

}  // namespace
