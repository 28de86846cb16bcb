// The game's backend client against the real reference server: the start-up login and its
// follow-up fetches, then a player's road through sign-in, wheel, online reward, match record
// and logout.
#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "game/backend/GameData.h"
#include "game/backend/HttpRequest.h"
#include "game/startup/StartUp.h"
#include "game/shell/EventNameDef.h"
#include "tests/backend/BackendEnv.h"
#include "tests/server_api/ServerProcess.h"
#include "tests/web/LocalServer.h"

namespace {

// Turns an asynchronous request into a blocking one: `send` receives a callback that copies the
// reply, and the frame pump runs until that callback has fired. Text that is not JSON, such as the
// empty reply of a failed request, becomes a null value, so a later check of ["code"] fails as a
// comparison instead of throwing.
nlohmann::json Call(const std::function<void(HttpRequest::Callback)>& send) {
  std::string reply;
  bool done = false;
  send([&](const std::string& r) {
    reply = r;
    done = true;
  });
  EXPECT_TRUE(PumpUntil([&] { return done; }));
  auto j = nlohmann::json::parse(reply, nullptr, false);
  return j.is_discarded() ? nlohmann::json() : j;
}

// Runs a server process of its own for each test, on a database named after the test, and points
// the game's URL prefix at it.
class BackendRoadTest : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    srv = std::make_unique<ServerProcess>(std::vector<std::string>{"--api", "--db", db.path});
    Game::urlPrefix = srv->Url();
  }
  void TearDown() override {
    // The base class shuts the web client down first, while the server it talks to is still there.
    BackendTest::TearDown();
    srv.reset();
  }
  // Declared before `srv`, so it is destroyed after the server process that was given its path.
  TempDb db{std::string("road_") + ::testing::UnitTest::GetInstance()->current_test_info()->name()};
  std::unique_ptr<ServerProcess> srv;
};

// One login with StartUp::OnLoginReply has to bring in the profile, the balance and the three
// shared records, with no further call from the test.
TEST_F(BackendRoadTest, LoginFillsTheGameAndFetchesTheSharedRecords) {
  LogRecorder log;
  EventCounter sign(EventNameDef::Sign_Change), wheel(EventNameDef::Turntable_Change),
      online(EventNameDef::Online_Change), balance(EventNameDef::Balance_Change);
  EventCounter login(EventNameDef::Login_Success);
  bool uidEmptyAtLogin = false;
  login.onEvent = [&] { uidEmptyAtLogin = Game::UserId.empty(); };

  HttpRequest::LoginPost(nullptr, "yk", &StartUp::OnLoginReply);
  // Waits for the events of the three follow-up fetches, not for the login event, because the
  // fetches start only once the login reply has been handled.
  ASSERT_TRUE(PumpUntil([&] { return sign.count && wheel.count && online.count; }));
  EXPECT_EQ(login.count, 1);
  EXPECT_TRUE(uidEmptyAtLogin);  // announced before the reply is read
  EXPECT_EQ(Game::UserId.size(), 32u);
  EXPECT_FALSE(Game::nickname.empty());
  EXPECT_EQ(Game::level, 1);
  EXPECT_EQ(Game::balance(), 1000);
  EXPECT_GE(balance.count, 1);
  bool loggedCodeOne = false;
  for (auto& l : log.lines)
    if (l.rfind("登录信息：", 0) == 0) loggedCodeOne = nlohmann::json::parse(l.substr(std::string("登录信息：").size()))["code"] == 1;
  EXPECT_TRUE(loggedCodeOne);

  auto& gd = GameData::Instance();
  ASSERT_TRUE(gd.signData);
  EXPECT_EQ(gd.signData->data.size(), 7u);
  EXPECT_EQ(gd.signData->data[0].status, 0);
  ASSERT_TRUE(gd.turntableData);
  EXPECT_EQ(gd.turntableData->data.size(), 10u);
  EXPECT_EQ(gd.turntableData->next_time, 0);
  EXPECT_EQ(gd.OnlineTime, 0);
  EXPECT_EQ(gd.OnlineId, "1");

  // The same installation logs in to the same account.
  std::string uid = Game::UserId;
  // Without this the wait below would end at once on the old uid, and the comparison would prove
  // nothing about the second login.
  Game::UserId.clear();
  HttpRequest::LoginPost(nullptr, "yk", &StartUp::OnLoginReply);
  ASSERT_TRUE(PumpUntil([&] { return !Game::UserId.empty(); }));
  EXPECT_EQ(Game::UserId, uid);
}

// Walks one account through the rewards and keeps `expected` in step with the server: it starts at
// the opening 1000 and grows by each gold prize. Prizes of another kind are left out of the sum,
// since they do not change the balance.
TEST_F(BackendRoadTest, PlayerRoadThroughEveryReward) {
  HttpRequest::LoginPost(nullptr, "yk", &StartUp::OnLoginReply);
  // The login reply sends the calendar, wheel and online-reward fetches: every one of their
  // replies must be in before the road reads the records they fill.
  ASSERT_TRUE(PumpUntil([&] { return !Game::UserId.empty() && engine::WebClient::InFlight() == 0; }));
  auto& gd = GameData::Instance();
  ASSERT_TRUE(gd.turntableData && gd.signData);
  EXPECT_EQ(gd.OnlineTime, 0);
  int expected = 1000;

  // Sign today's day; the calendar refetch shows it signed.
  auto sign = Call([](auto cb) { HttpRequest::SignPost(1, cb); });
  ASSERT_EQ(sign["code"], 1) << sign.dump();
  if (sign["data"]["item_id"] == "gold") expected += sign["data"]["item_num"].get<int>();
  bool refreshed = false;
  // The claim's own reply does not update GameData's record, so the calendar is fetched again
  // before its status is read.
  gd.SignDataPost([&] { refreshed = true; });
  ASSERT_TRUE(PumpUntil([&] { return refreshed; }));
  EXPECT_EQ(gd.signData->data[0].status, 1);

  // One wheel draw, then the cool-down.
  auto draw = Call([](auto cb) { HttpRequest::ExtractPost(cb); });
  ASSERT_EQ(draw["code"], 1) << draw.dump();
  int win = draw["data"]["win_id"];
  // win_id is used as a position in the fetched sector list, so the prize the server hands out
  // must be the one the wheel shows there. A position outside the list makes at() throw and the
  // test fail.
  EXPECT_EQ(draw["data"]["item_id"], gd.turntableData->data.at(win).reward.item_id);
  if (draw["data"]["item_id"] == "gold") expected += draw["data"]["item_num"].get<int>();
  // The second draw comes straight after the first and is refused with code 0, so it adds nothing
  // to `expected`.
  EXPECT_EQ(Call([](auto cb) { HttpRequest::ExtractPost(cb); })["code"], 0);
  refreshed = false;
  gd.TurntableDataPost([&] { refreshed = true; });
  ASSERT_TRUE(PumpUntil([&] { return refreshed; }));
  EXPECT_GT(gd.turntableData->next_time, 0);

  // Claim the online reward; the next one counts down.
  auto claim = Call([&](auto cb) { HttpRequest::GetOnlineRewardPost(gd.OnlineId, cb); });
  ASSERT_EQ(claim["code"], 1) << claim.dump();
  if (claim["data"]["item_id"] == "gold") expected += claim["data"]["item_num"].get<int>();
  refreshed = false;
  gd.OnlineRewardPost([&] { refreshed = true; });
  ASSERT_TRUE(PumpUntil([&] { return refreshed; }));
  EXPECT_GT(gd.OnlineTime, 0);
  // After the claim the id has moved from "1" to "2", so the next claim has to use the refetched
  // id.
  EXPECT_EQ(gd.OnlineId, "2");

  // Free gold, a doubled match record, the level.
  auto gold = Call([](auto cb) { HttpRequest::GetGoldPost(cb); });
  ASSERT_EQ(gold["code"], 1);
  expected += gold["data"]["item_num"].get<int>();
  auto rec = Call([](auto cb) { HttpRequest::SetRecordPost(6000, 1, cb); });
  ASSERT_EQ(rec["code"], 1);
  // With 1 as the second argument the record pays the full 6000 that was sent, which is what goes
  // into the sum.
  EXPECT_EQ(rec["data"]["item_num"], 6000);
  expected += 6000;
  // SetLevelPost takes no level and sends the one held in the game state, so the level has to be
  // raised first.
  Game::SetLevel(Game::Level() + 1);
  EXPECT_EQ(Call([](auto cb) { HttpRequest::SetLevelPost(cb); })["code"], 1);
  EXPECT_EQ(Call([](auto cb) { HttpRequest::SetTabLogPost(4, cb); })["code"], 1);

  // The balance from the server adds up.
  EventCounter balance(EventNameDef::Balance_Change);
  gd.GetUserData();
  ASSERT_TRUE(PumpUntil([&] { return balance.count > 0; }));
  EXPECT_EQ(Game::balance(), expected);

  // Props: the list and a purchase.
  auto props = Call([](auto cb) { HttpRequest::GetPropDataPost(0, cb); });
  auto list = PropData::FromJson(props);
  ASSERT_FALSE(list.data.empty());
  // The purchase comes after the balance was compared, so its price does not have to be taken off
  // `expected`.
  EXPECT_EQ(Call([&](auto cb) { HttpRequest::BuyPropPost(list.data[0].prop_id, cb); })["code"], 1);

  // Logout.
  LogRecorder log;
  StartUp::SendLogout();
  ASSERT_TRUE(PumpUntil([&] { return log.Has("退出游戏："); }));
  // The reply follows the label directly, so one prefix check covers both that the logout was
  // answered and that it was accepted.
  EXPECT_TRUE(log.Has("退出游戏：{\"code\":1"));
}

TEST_F(BackendRoadTest, StartUpRunsOncePerProcess) {
  auto* adObj = engine::GameObject::Create("AdMgr");
  // Set to another value first, so that the 30 checked below can only come from the component.
  engine::Time::targetFrameRate = 60;
  auto* first = engine::GameObject::Create("StartUp");
  first->AddComponent<StartUp>();
  EXPECT_TRUE(Game::IsStart);
  EXPECT_EQ(engine::Time::targetFrameRate, 30);
  ASSERT_TRUE(PumpUntil([&] { return !Game::UserId.empty(); }));
  // The login's follow-up fetches must have ended too, or they would be counted as requests of the
  // second start-up below.
  ASSERT_TRUE(PumpUntil([&] { return engine::WebClient::InFlight() == 0; }));

  // Scene 0 loaded again: a second start-up does nothing.
  auto* second = engine::GameObject::Create("StartUp2");
  second->AddComponent<StartUp>();
  // Checked straight after the component is added, without pumping: a second login would show here
  // as a request in flight.
  EXPECT_EQ(engine::WebClient::InFlight(), 0u);
  engine::DestroyImmediate(first);
  engine::DestroyImmediate(second);
  engine::DestroyImmediate(adObj);
}

TEST_F(BackendRoadTest, FailedLoginStillAnnouncesAndChangesNothing) {
  // Replaces the prefix from SetUp with a port where no server answers, so the login fails
  // although the fixture's server is running.
  Game::urlPrefix = "http://127.0.0.1:" + std::to_string(DeadPort());
  LogRecorder log;
  EventCounter login(EventNameDef::Login_Success), sign(EventNameDef::Sign_Change);
  HttpRequest::LoginPost(nullptr, "yk", &StartUp::OnLoginReply);
  // The login event is raised on failure as well, so a listener cannot take it as proof of a
  // login; the uid, still empty here, tells the two apart.
  ASSERT_TRUE(PumpUntil([&] { return login.count == 1; }));
  EXPECT_TRUE(log.Has("登录信息："));
  EXPECT_TRUE(log.Has("HttpPostData:"));
  EXPECT_TRUE(Game::UserId.empty());
  EXPECT_EQ(engine::WebClient::InFlight(), 0u);  // no follow-up fetches
  EXPECT_EQ(sign.count, 0);
}

TEST_F(BackendRoadTest, RefusedRequestsReachTheCallerAsCodeZero) {
  // The server knows no such account. Its refusal is an ordinary JSON reply with code 0 and a
  // message, unlike a failed request, which gives an empty string.
  Game::UserId = "not-an-account";
  auto j = Call([](auto cb) { HttpRequest::SignDataPost(cb); });
  EXPECT_EQ(j["code"], 0);
  EXPECT_EQ(j["msg"], "unknown uid");
  // GameData still stores the refusal as a record (with no entries) and announces it.
  EventCounter sign(EventNameDef::Sign_Change);
  GameData::Instance().SignDataPost();
  ASSERT_TRUE(PumpUntil([&] { return sign.count == 1; }));
  ASSERT_TRUE(GameData::Instance().signData);
  EXPECT_EQ(GameData::Instance().signData->code, 0);
  EXPECT_TRUE(GameData::Instance().signData->data.empty());
}

}  // namespace
