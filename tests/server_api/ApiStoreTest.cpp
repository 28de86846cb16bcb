// The backend's game rules over time, driven with chosen clock values.
#include "server/api/ApiStore.h"

#include <gtest/gtest.h>

#include "server/api/GameRules.h"
#include "tests/server_api/ServerProcess.h"

using nlohmann::json;
namespace R = server::rules;

namespace {

constexpr std::int64_t kDay = 86400;
constexpr std::int64_t T0 = 20000 * kDay + 3600;  // 01:00 UTC on some day

class ApiStoreTest : public ::testing::Test {
 protected:
  ApiStoreTest() : store(db.path) { uid = store.Login("yk", "dev", "tap", T0).data["id"]; }
  std::int64_t Balance() { return store.UserData(uid).data["balance"]; }
  std::vector<int> Statuses(std::int64_t now) {
    std::vector<int> out;
    for (auto& d : store.SignData(uid, now).data) out.push_back(d["status"]);
    return out;
  }
  TempDb db{"store_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())};
  server::ApiStore store;
  std::string uid;
};

TEST_F(ApiStoreTest, SignInCalendarWithMakeUpAndANewCycle) {
  EXPECT_EQ(Statuses(T0), (std::vector<int>{0, 3, 3, 3, 3, 3, 3}));
  ASSERT_TRUE(store.Sign(uid, 1, T0).ok);
  // Two days later: day 2 was missed (make-up), day 3 is today.
  std::int64_t t = T0 + 2 * kDay;
  EXPECT_EQ(Statuses(t), (std::vector<int>{1, 2, 0, 3, 3, 3, 3}));
  EXPECT_FALSE(store.Sign(uid, 4, t).ok);  // a later day
  std::int64_t before = Balance();
  ASSERT_TRUE(store.Sign(uid, 2, t).ok);  // made up
  EXPECT_EQ(Balance(), before + R::kSignRewards[1].itemNum);
  EXPECT_FALSE(store.Sign(uid, 2, t).ok);
  EXPECT_EQ(Statuses(t), (std::vector<int>{1, 1, 0, 3, 3, 3, 3}));
  // A week on, a fresh calendar starts today.
  EXPECT_EQ(Statuses(T0 + 7 * kDay), (std::vector<int>{0, 3, 3, 3, 3, 3, 3}));
  EXPECT_TRUE(store.Sign(uid, 1, T0 + 7 * kDay).ok);
}

TEST_F(ApiStoreTest, WheelCoolsDownFor900Seconds) {
  auto first = store.Extract(uid, T0, 0);
  ASSERT_TRUE(first.ok);
  EXPECT_EQ(first.data["win_id"], 0);  // pick 0 lands in the first sector
  EXPECT_EQ(store.TurntableList(uid, T0 + 100).top["next_time"], 800);
  EXPECT_FALSE(store.Extract(uid, T0 + 899, 0).ok);
  EXPECT_TRUE(store.Extract(uid, T0 + 900, 0).ok);
  EXPECT_EQ(store.TurntableList(uid, T0 + 2000).top["next_time"], 0);
  // The pick walks the weights: the last sector takes the top of the range.
  int total = 0;
  for (auto& s : R::kWheel) total += s.weight;
  EXPECT_EQ(store.Extract(uid, T0 + 1800, total - 1).data["win_id"], R::kWheelSectors - 1);
  EXPECT_TRUE(store.BalancesAddUp());
}

TEST_F(ApiStoreTest, OnlineRewardChainCountsDownAndRestartsEachDay) {
  auto s = store.OnlineRewards(uid, T0);
  EXPECT_EQ(s.data["id"], 1);
  EXPECT_EQ(s.data["djs"], 0);
  ASSERT_TRUE(store.GetOnlineReward(uid, "1", T0).ok);
  EXPECT_EQ(store.OnlineRewards(uid, T0 + 100).data["djs"], R::kOnlineChain[1].waitSeconds - 100);
  EXPECT_FALSE(store.GetOnlineReward(uid, "2", T0 + 100).ok);
  EXPECT_FALSE(store.GetOnlineReward(uid, "3", T0 + 10000).ok);  // not the current one
  // Walk the whole chain: afterwards nothing is left today.
  std::int64_t t = T0;
  for (size_t i = 1; i < R::kOnlineChain.size(); ++i) {
    t += R::kOnlineChain[i].waitSeconds;
    ASSERT_TRUE(store.GetOnlineReward(uid, std::to_string(i + 1), t).ok) << i;
  }
  EXPECT_TRUE(store.OnlineRewards(uid, t).data.is_null());
  EXPECT_FALSE(store.GetOnlineReward(uid, "6", t).ok);
  // The next day the chain starts over.
  EXPECT_EQ(store.OnlineRewards(uid, T0 + kDay).data["id"], 1);
  EXPECT_TRUE(store.BalancesAddUp());
}

TEST_F(ApiStoreTest, FreeGoldHasADailyLimit) {
  for (int i = 0; i < R::kFreeGoldPerDay; ++i) ASSERT_TRUE(store.GetGold(uid, T0 + i).ok) << i;
  EXPECT_FALSE(store.GetGold(uid, T0 + 100).ok);
  EXPECT_TRUE(store.GetGold(uid, T0 + kDay).ok);
  EXPECT_EQ(Balance(), R::kStartBalance + (R::kFreeGoldPerDay + 1) * R::kFreeGold);
}

TEST_F(ApiStoreTest, PurchaseNeedsTheGoldAndLeavesNothingBehindWhenRefused) {
  // The dearest prop costs more than the starting balance.
  const R::Prop* dear = &R::kProps[0];
  for (auto& p : R::kProps)
    if (p.price > dear->price) dear = &p;
  ASSERT_GT(dear->price, R::kStartBalance);
  EXPECT_FALSE(store.BuyProp(uid, dear->propId, T0).ok);
  EXPECT_EQ(Balance(), R::kStartBalance);
  for (auto& p : store.PropData(uid, 0).data) EXPECT_EQ(p["status"], 0);  // not recorded as owned
  ASSERT_TRUE(store.Record(uid, 3000, 1, T0).ok);
  EXPECT_TRUE(store.BuyProp(uid, dear->propId, T0).ok);
  EXPECT_EQ(Balance(), R::kStartBalance + 3000 - dear->price);
  auto byType = store.PropData(uid, dear->type).data;
  for (auto& p : byType) EXPECT_EQ(p["type"], dear->type);
  EXPECT_TRUE(store.BalancesAddUp());
}

}  // namespace
