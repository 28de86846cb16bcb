// GameData's reply handlers, fed replies directly: what they store, what they announce, and
// where a bad reply stops them.
#include "game/backend/GameData.h"

#include "engine/core/Time.h"
#include "game/shell/EventNameDef.h"
#include "tests/backend/BackendEnv.h"

namespace {

// OnlineTime carries three states: above 0 it is the wait in seconds, 0 means the reward can be
// claimed, and -1 means none is available or no reply has come yet. The id is kept as text whether
// the reply sends a number or a string, so 3 becomes "3".
TEST_F(BackendTest, OnlineRewardStates) {
  auto& gd = GameData::Instance();
  EventCounter online(EventNameDef::Online_Change);
  EXPECT_EQ(gd.OnlineTime, -1);  // before any reply

  gd.OnOnlineReward(R"({"code":1,"data":{"id":3,"djs":65}})", nullptr);
  EXPECT_EQ(gd.OnlineId, "3");
  EXPECT_EQ(gd.OnlineTime, 65);
  EXPECT_EQ(online.count, 1);

  gd.OnOnlineReward(R"({"code":1,"data":{"id":"x7","djs":0}})", nullptr);
  EXPECT_EQ(gd.OnlineId, "x7");
  EXPECT_EQ(gd.OnlineTime, 0);

  // A null `data` is a valid answer, not a bad reply: it sets the time to -1 and is announced,
  // which makes the third event.
  gd.OnOnlineReward(R"({"code":1,"data":null})", nullptr);
  EXPECT_EQ(gd.OnlineTime, -1);
  EXPECT_EQ(gd.OnlineId, "x7");  // kept
  EXPECT_EQ(online.count, 3);
}

// The wait counts on from its reply in unscaled time, also while no screen shows it (a match).
TEST_F(BackendTest, OnlineRewardWaitRunsOnFromItsReply) {
  auto& gd = GameData::Instance();
  engine::Time::unscaledTime = 100;
  gd.OnOnlineReward(R"({"code":1,"data":{"id":3,"djs":65}})", nullptr);
  struct Step {
    double at;
    int left;
  };
  // A wait of 65 taken at 100 ends at 165. At 140 that leaves 25; at 164.5 the remaining half
  // second is rounded up to 1, so 0 appears only once the wait is over. At 400 the result stays 0
  // and does not fall to -235, which keeps it apart from the -1 for no reward.
  for (Step s : {Step{100, 65}, Step{140, 25}, Step{164.5, 1}, Step{165, 0}, Step{400, 0}}) {
    engine::Time::unscaledTime = s.at;
    EXPECT_EQ(gd.OnlineTimeLeft(), s.left) << "at " << s.at;
  }
  gd.OnOnlineReward(R"({"code":1,"data":null})", nullptr);
  EXPECT_EQ(gd.OnlineTimeLeft(), -1);  // none available stays none
  // The clock is a global that this test moved by hand, so it is put back for the tests that
  // follow.
  engine::Time::unscaledTime = 0;
}

TEST_F(BackendTest, BadOnlineRewardRepliesStopTheHandler) {
  auto& gd = GameData::Instance();
  EventCounter online(EventNameDef::Online_Change);
  // A good reply comes first, so that values left alone (id 1, wait 10) can be told from the
  // defaults.
  gd.OnOnlineReward(R"({"code":1,"data":{"id":1,"djs":10}})", nullptr);
  ASSERT_EQ(online.count, 1);
  LogRecorder log;
  struct Case {
    const char* reply;
    const char* idAfter;
    int timeAfter;
  } cases[] = {
      {"", "1", 10},                                        // failed request: nothing changes
      {"<html>500</html>", "1", 10},                        // not JSON
      {R"({"code":1})", "1", 10},                           // no data
      {R"({"code":1,"data":[1,2]})", "1", 10},              // data of another type
      {R"({"code":1,"data":{"djs":5}})", "1", 10},          // no id
      {R"({"code":1,"data":{"id":9,"djs":"5"}})", "9", 10}, // djs as text: the id before it stays
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.reply);
    bool called = false;
    gd.OnOnlineReward(c.reply, [&] { called = true; });
    EXPECT_FALSE(called);
    // Id and time are checked separately because the handler stores them one after the other. The
    // last case stops between the two and ends with the new id 9 beside the old wait of 10.
    EXPECT_EQ(gd.OnlineId, c.idAfter);
    EXPECT_EQ(gd.OnlineTime, c.timeAfter);
    // Still the one event from the good reply above: a handler that stops early neither announces
    // nor calls back, even when it has already stored an id.
    EXPECT_EQ(online.count, 1);
  }
  EXPECT_TRUE(log.Has("GameData.OnlineRewardPost"));
}

TEST_F(BackendTest, SignDataIsStoredWholeAndTheCallbackFollowsTheEvent) {
  auto& gd = GameData::Instance();
  EventCounter sign(EventNameDef::Sign_Change);
  std::vector<std::string> order;
  // Event and callback write to the same vector, so their order can be compared. Listeners have
  // already run when the caller's callback fires.
  sign.onEvent = [&] { order.push_back("event"); };
  gd.OnSignData(R"({"code":1,"msg":"ok","data":[
      {"id":1,"day":1,"reward":{"item_id":"gold","item_name":"金币","item_num":"100","item_icon":"gold"},"time":1700000000,"status":1},
      {"id":2,"day":2,"reward":{"item_id":"diamond","item_name":"钻石","item_num":"5","item_icon":"diamond"},"time":1700086400,"status":0}]})",
                [&] { order.push_back("callback"); });
  ASSERT_TRUE(gd.signData);
  EXPECT_EQ(gd.signData->code, 1);
  ASSERT_EQ(gd.signData->data.size(), 2u);
  EXPECT_EQ(gd.signData->data[1].reward.item_id, "diamond");
  EXPECT_EQ(gd.signData->data[1].reward.item_num, "5");
  EXPECT_EQ(gd.signData->data[0].status, 1);
  EXPECT_EQ(order, (std::vector<std::string>{"event", "callback"}));

  // A later reply replaces the whole record.
  gd.OnSignData(R"({"code":1,"data":[{"id":7,"day":7,"status":2}]})", nullptr);
  ASSERT_EQ(gd.signData->data.size(), 1u);
  EXPECT_EQ(gd.signData->data[0].day, 7);
  // This entry came without a reward, and its texts are left empty. A missing field is accepted,
  // while a field of the wrong type stops the handler.
  EXPECT_EQ(gd.signData->data[0].reward.item_id, "");

  // An empty reply (a failed request) empties the record and still announces.
  gd.OnSignData("", nullptr);
  EXPECT_FALSE(gd.signData);
  // Two stored records and the emptied one make three events, so a listener must be ready to find
  // signData empty.
  EXPECT_EQ(sign.count, 3);

  // Not JSON, or a field of another type: stopped, no event.
  gd.OnSignData(R"({"code":1,"data":[{"id":1,"day":1,"status":1}]})", nullptr);
  gd.OnSignData("not json", nullptr);
  gd.OnSignData(R"({"code":1,"data":[{"id":"one"}]})", nullptr);
  // Of the three replies only the first is announced, which takes the count from 3 to 4. The
  // record it stored survives the two bad ones: unreadable text leaves the old record in place,
  // while an empty reply removes it.
  EXPECT_EQ(sign.count, 4);
  ASSERT_TRUE(gd.signData);
  EXPECT_EQ(gd.signData->data.size(), 1u);
}

TEST_F(BackendTest, TurntableDataKeepsNextTimeAndSectors) {
  auto& gd = GameData::Instance();
  EventCounter wheel(EventNameDef::Turntable_Change);
  gd.OnTurntableData(R"({"code":1,"msg":"ok","next_time":125,"data":[
      {"id":0,"region":"0-36","reward":{"item_id":"gold","item_name":"金币","item_icon":"gold","item_num":"100"},"weight":"25"}]})",
                     nullptr);
  ASSERT_TRUE(gd.turntableData);
  EXPECT_EQ(gd.turntableData->next_time, 125);
  ASSERT_EQ(gd.turntableData->data.size(), 1u);
  // Weights and item counts stay text, as the reply sends them, so code that calculates with them
  // has to convert them first.
  EXPECT_EQ(gd.turntableData->data[0].weight, "25");
  EXPECT_EQ(gd.turntableData->data[0].reward.item_num, "100");
  gd.OnTurntableData("", nullptr);
  EXPECT_FALSE(gd.turntableData);
  gd.OnTurntableData(R"({"code":1,"next_time":"soon"})", nullptr);
  // The events come from the full record and the emptied one. Text in next_time stops the handler
  // before it announces.
  EXPECT_EQ(wheel.count, 2);
}

TEST_F(BackendTest, UserDataSetsTheBalanceAndAlwaysAnnounces) {
  auto& gd = GameData::Instance();
  EventCounter balance(EventNameDef::Balance_Change);
  gd.OnUserData(R"({"code":1,"data":{"balance":1500}})");
  EXPECT_EQ(Game::balance(), 1500);
  gd.OnUserData(R"({"code":1,"data":{"balance":1500}})");  // unchanged value: still announced
  EXPECT_EQ(balance.count, 2);
  // No reply, text that is not JSON, a missing balance and a balance sent as text. The "9" is not
  // converted to a number, so the balance stays at 1500 and no event is raised.
  for (const char* bad : {"", "oops", R"({"code":1,"data":{}})", R"({"code":1,"data":{"balance":"9"}})"}) {
    SCOPED_TRACE(bad);
    gd.OnUserData(bad);
  }
  EXPECT_EQ(Game::balance(), 1500);
  EXPECT_EQ(balance.count, 2);
}

TEST_F(BackendTest, PropDataReadsItsLayout) {
  auto p = PropData::FromJson(nlohmann::json::parse(
      R"({"code":1,"msg":"ok","data":[{"prop_id":3,"prop":"大锤","price":800,"channel":0,"type":2,"ascripyion":2,"effect":"hammer","speed":"0.9","status":1}]})"));
  ASSERT_EQ(p.data.size(), 1u);
  EXPECT_EQ(p.data[0].prop_id, 3);
  EXPECT_EQ(p.data[0].prop, "大锤");
  EXPECT_EQ(p.data[0].speed, "0.9");
  EXPECT_EQ(p.data[0].status, 1);
  // A price sent as text makes FromJson itself throw, so code that calls it directly has to handle
  // the exception.
  EXPECT_THROW(PropData::FromJson(nlohmann::json::parse(R"({"data":[{"price":"800"}]})")), std::exception);
}

}  // namespace
