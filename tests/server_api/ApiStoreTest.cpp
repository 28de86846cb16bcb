// The backend's game rules over time, driven with chosen clock values.  One suite for every
// store: it is built once over SQLite and once over PostgreSQL (StoreTarget.h).
#include "server/api/ApiStore.h"

#include <gtest/gtest.h>

#include <memory>

#include "server/api/GameRules.h"
#include "tests/server_api/StoreTarget.h"

using nlohmann::json;
namespace R = server::rules;

// The suite's name: each store's build registers its own.
#ifndef STORE_SUITE
#define STORE_SUITE ApiStoreTest
#endif

namespace {

constexpr std::int64_t kDay = 86400;
constexpr std::int64_t T0 = 20000 * kDay + 3600;  // 01:00 UTC on some day

class STORE_SUITE : public ::testing::Test {
 protected:
  void SetUp() override { Open({}); }
  void Open(server::StoreOptions options) {
    std::string skip;
    target = NewStoreTarget(::testing::UnitTest::GetInstance()->current_test_info()->name(), skip);
    if (target.empty()) GTEST_SKIP() << skip;
    opened = std::make_unique<server::ApiStore>(target, options);
    uid = store().Login("yk", "dev", "tap", T0).data["id"];
  }
  server::ApiStore& store() { return *opened; }
  std::int64_t Balance() { return store().UserData(uid).data["balance"]; }
  std::vector<int> Statuses(std::int64_t now) {
    std::vector<int> out;
    for (auto& d : store().SignData(uid, now).data) out.push_back(d["status"]);
    return out;
  }
  std::string target;
  std::unique_ptr<server::ApiStore> opened;
  std::string uid;
};

TEST_F(STORE_SUITE, SignInCalendarWithMakeUpAndANewCycle) {
  EXPECT_EQ(Statuses(T0), (std::vector<int>{0, 3, 3, 3, 3, 3, 3}));
  ASSERT_TRUE(store().Sign(uid, 1, T0).ok);
  // Two days later: day 2 was missed (make-up), day 3 is today.
  std::int64_t t = T0 + 2 * kDay;
  EXPECT_EQ(Statuses(t), (std::vector<int>{1, 2, 0, 3, 3, 3, 3}));
  EXPECT_FALSE(store().Sign(uid, 4, t).ok);  // a later day
  std::int64_t before = Balance();
  ASSERT_TRUE(store().Sign(uid, 2, t).ok);  // made up
  EXPECT_EQ(Balance(), before + R::kSignRewards[1].itemNum);
  EXPECT_FALSE(store().Sign(uid, 2, t).ok);
  EXPECT_EQ(Statuses(t), (std::vector<int>{1, 1, 0, 3, 3, 3, 3}));
  // A week on, a fresh calendar starts today.
  EXPECT_EQ(Statuses(T0 + 7 * kDay), (std::vector<int>{0, 3, 3, 3, 3, 3, 3}));
  EXPECT_TRUE(store().Sign(uid, 1, T0 + 7 * kDay).ok);
}

TEST_F(STORE_SUITE, WheelCoolsDownFor900Seconds) {
  auto first = store().Extract(uid, T0, 0);
  ASSERT_TRUE(first.ok);
  EXPECT_EQ(first.data["win_id"], 0);  // pick 0 lands in the first sector
  EXPECT_EQ(store().TurntableList(uid, T0 + 100).top["next_time"], 800);
  EXPECT_FALSE(store().Extract(uid, T0 + 899, 0).ok);
  EXPECT_TRUE(store().Extract(uid, T0 + 900, 0).ok);
  EXPECT_EQ(store().TurntableList(uid, T0 + 2000).top["next_time"], 0);
  // The pick walks the weights: the last sector takes the top of the range.
  int total = 0;
  for (auto& s : R::kWheel) total += s.weight;
  EXPECT_EQ(store().Extract(uid, T0 + 1800, total - 1).data["win_id"], R::kWheelSectors - 1);
  EXPECT_TRUE(store().BalancesAddUp());
}

TEST_F(STORE_SUITE, OnlineRewardChainCountsDownAndRestartsEachDay) {
  auto s = store().OnlineRewards(uid, T0);
  EXPECT_EQ(s.data["id"], 1);
  EXPECT_EQ(s.data["djs"], 0);
  ASSERT_TRUE(store().GetOnlineReward(uid, "1", T0).ok);
  EXPECT_EQ(store().OnlineRewards(uid, T0 + 100).data["djs"], R::kOnlineChain[1].waitSeconds - 100);
  EXPECT_FALSE(store().GetOnlineReward(uid, "2", T0 + 100).ok);
  EXPECT_FALSE(store().GetOnlineReward(uid, "3", T0 + 10000).ok);  // not the current one
  // Walk the whole chain: afterwards nothing is left today.
  std::int64_t t = T0;
  for (size_t i = 1; i < R::kOnlineChain.size(); ++i) {
    t += R::kOnlineChain[i].waitSeconds;
    ASSERT_TRUE(store().GetOnlineReward(uid, std::to_string(i + 1), t).ok) << i;
  }
  EXPECT_TRUE(store().OnlineRewards(uid, t).data.is_null());
  EXPECT_FALSE(store().GetOnlineReward(uid, "6", t).ok);
  // The next day the chain starts over.
  EXPECT_EQ(store().OnlineRewards(uid, T0 + kDay).data["id"], 1);
  EXPECT_TRUE(store().BalancesAddUp());
}

TEST_F(STORE_SUITE, FreeGoldHasADailyLimit) {
  for (int i = 0; i < R::kFreeGoldPerDay; ++i) ASSERT_TRUE(store().GetGold(uid, T0 + i).ok) << i;
  EXPECT_FALSE(store().GetGold(uid, T0 + 100).ok);
  EXPECT_TRUE(store().GetGold(uid, T0 + kDay).ok);
  EXPECT_EQ(Balance(), R::kStartBalance + (R::kFreeGoldPerDay + 1) * R::kFreeGold);
}

TEST_F(STORE_SUITE, PurchaseNeedsTheGoldAndLeavesNothingBehindWhenRefused) {
  // The dearest prop costs more than the starting balance.
  const R::Prop* dear = &R::kProps[0];
  for (auto& p : R::kProps)
    if (p.price > dear->price) dear = &p;
  ASSERT_GT(dear->price, R::kStartBalance);
  EXPECT_FALSE(store().BuyProp(uid, dear->propId, T0).ok);
  EXPECT_EQ(Balance(), R::kStartBalance);
  for (auto& p : store().PropData(uid, 0).data) EXPECT_EQ(p["status"], 0);  // not recorded as owned
  ASSERT_TRUE(store().Record(uid, 3000, 1, T0).ok);
  EXPECT_TRUE(store().BuyProp(uid, dear->propId, T0).ok);
  EXPECT_EQ(Balance(), R::kStartBalance + 3000 - dear->price);
  auto byType = store().PropData(uid, dear->type).data;
  for (auto& p : byType) EXPECT_EQ(p["type"], dear->type);
  EXPECT_TRUE(store().BalancesAddUp());
}

TEST_F(STORE_SUITE, RecordTakesOnlyTheSettlementAmounts) {
  struct Case {
    std::int64_t money;
    bool ok;
  } cases[] = {{3000, true}, {6000, true}, {0, false}, {2999, false}, {3001, false}, {5999, false},
               {6001, false}, {7000, false}, {300000, false}, {-3000, false}};
  std::int64_t t = T0, expected = Balance();
  for (auto& k : cases) {
    SCOPED_TRACE(k.money);
    t += 60;
    auto r = store().Record(uid, k.money, 1, t);
    EXPECT_EQ(r.ok, k.ok) << r.msg;
    if (k.ok) expected += k.money;
  }
  EXPECT_EQ(Balance(), expected);
  EXPECT_TRUE(store().BalancesAddUp());
}

TEST_F(STORE_SUITE, RecordsAreSpacedByTheShortestMatchAndCappedEachDay) {
  server::StoreOptions o;
  o.minRecordSeconds = 20;
  o.recordsPerDay = 3;
  Open(o);
  ASSERT_TRUE(store().Record(uid, 3000, 1, T0).ok);
  auto soon = store().Record(uid, 6000, 1, T0 + 19);  // closer than any match can last
  EXPECT_FALSE(soon.ok);
  EXPECT_EQ(soon.msg, "a match cannot end this soon");
  EXPECT_TRUE(store().Record(uid, 6000, 0, T0 + 20).ok);
  EXPECT_TRUE(store().Record(uid, 3000, 0, T0 + 40).ok);
  auto capped = store().Record(uid, 3000, 0, T0 + 60);  // the fourth of the day
  EXPECT_FALSE(capped.ok);
  EXPECT_EQ(capped.msg, "no more match rewards today");
  EXPECT_TRUE(store().Record(uid, 3000, 0, T0 + kDay).ok);  // a new day
  EXPECT_EQ(Balance(), R::kStartBalance + 3000 + 6000 + 3000 + 3000);
  EXPECT_TRUE(store().BalancesAddUp());
}

TEST_F(STORE_SUITE, LevelRisesByOnePerWonMatch) {
  // The settlement posts the new level before the won match's record: one ahead is allowed.
  EXPECT_TRUE(store().SetSection(uid, 2, {}).ok);
  EXPECT_FALSE(store().SetSection(uid, 3, {}).ok);  // no won match behind it
  ASSERT_TRUE(store().Record(uid, 3000, 0, T0).ok);  // a lost match gives no level
  EXPECT_FALSE(store().SetSection(uid, 3, {}).ok);
  ASSERT_TRUE(store().Record(uid, 3000, 1, T0 + 60).ok);
  EXPECT_FALSE(store().SetSection(uid, 4, {}).ok);  // one at a time
  EXPECT_TRUE(store().SetSection(uid, 3, {}).ok);
  EXPECT_FALSE(store().SetSection(uid, 4, {}).ok);
  auto same = store().SetSection(uid, 2, {});  // a lower or equal level changes nothing
  EXPECT_TRUE(same.ok);
  EXPECT_EQ(store().UserData(uid).data["section"], 3);
}

TEST_F(STORE_SUITE, ReplayedPairsAndRetriedKeysAreCheckedInTheStore) {
  server::RequestMeta m;
  m.replayKey = std::to_string(T0) + ":abcdefghij";
  m.replayStamp = T0;
  m.path = "/User/record_record";
  ASSERT_TRUE(store().Record(uid, 3000, 1, T0, m).ok);
  EXPECT_EQ(store().Record(uid, 3000, 1, T0 + 60, m).msg, "replayed request");
  // A refused request spends its pair too.
  server::RequestMeta refused = m;
  refused.replayKey = std::to_string(T0) + ":refusedone";
  EXPECT_FALSE(store().Sign(uid, 7, T0, refused).ok);
  EXPECT_EQ(store().Sign(uid, 1, T0, refused).msg, "replayed request");

  // The same retry key under fresh pairs: the first reply, applied once.
  server::RequestMeta retry = m;
  retry.retryKey = "key-1";
  retry.replayKey = std::to_string(T0) + ":retry00001";
  auto first = store().Record(uid, 6000, 1, T0 + 100, retry);
  ASSERT_TRUE(first.ok);
  retry.replayKey = std::to_string(T0) + ":retry00002";
  auto again = store().Record(uid, 6000, 1, T0 + 200, retry);
  EXPECT_EQ(again.Text(), first.Text());
  EXPECT_EQ(Balance(), R::kStartBalance + 3000 + 6000);
  // The key belongs to its account and path: elsewhere it is a new request.
  retry.replayKey = std::to_string(T0) + ":retry00003";
  retry.path = "/User/get_gold";
  EXPECT_TRUE(store().GetGold(uid, T0 + 200, retry).ok);

  // Pairs older than the window (which refuses their time stamps anyway) are pruned.
  store().Prune(T0 + 10);
  EXPECT_EQ(store().Record(uid, 3000, 1, T0 + 300, m).msg, "replayed request");
  store().Prune(T0 + 24 * 3600 + 1000);
  EXPECT_TRUE(store().Record(uid, 3000, 1, T0 + 400, m).ok);
  retry.path = "/User/record_record";
  retry.replayKey = std::to_string(T0) + ":retry00004";
  EXPECT_TRUE(store().Record(uid, 6000, 1, T0 + 500, retry).ok);  // a retry record past its keep time is gone
  EXPECT_TRUE(store().BalancesAddUp());
}

TEST_F(STORE_SUITE, EachLoginStartsANewSession) {
  auto key1 = store().SessionKey(uid);
  ASSERT_TRUE(key1);
  EXPECT_EQ(key1->size(), 32u);
  auto again = store().Login("yk", "dev", "tap", T0 + 5);
  EXPECT_EQ(again.data["id"], uid);
  EXPECT_EQ(again.data["session_key"], *store().SessionKey(uid));
  EXPECT_NE(*store().SessionKey(uid), *key1);
  EXPECT_FALSE(store().SessionKey("no-such-uid"));
  // New guests can be turned away while known devices still log in.
  EXPECT_FALSE(store().Login("yk", "new-device", "tap", T0, {}, false).ok);
  EXPECT_TRUE(store().Login("yk", "dev", "tap", T0, {}, false).ok);
}

}  // namespace
