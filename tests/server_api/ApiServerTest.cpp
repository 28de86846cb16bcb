// The reference backend, run as the real binary: one player's whole road through the API.
#include <gtest/gtest.h>

#include "tests/server_api/ApiClient.h"
#include "tests/server_api/ServerProcess.h"

using nlohmann::json;

namespace {

// Gives the amount to add to the expected balance: item_num for a gold reward, 0 for another item,
// whose item_num is then not read. It needs item_num as a number, as in the claim and draw
// replies; the calendar sends it as a string, on which get would throw.
std::int64_t Gold(const json& reward) {
  return reward["item_id"] == "gold" ? reward["item_num"].get<std::int64_t>() : 0;
}

// The steps share one account and build on each other, so their order matters. Rewards can vary,
// so the test keeps its own running balance from the replies and compares it with the server's at
// the end.
TEST(ApiServerTest, PlayerRoadFromLoginToLogout) {
  TempDb db("road");
  ServerProcess srv({"--api", "--db", db.path});
  ApiClient c(srv.port);

  // Login goes through Post because the uid and session key that the later calls rely on come back
  // only in this reply.
  auto login = c.Post("/User/login", {{"source", "yk"}, {"openid", "1700000000"}, {"channel", "tap"}});
  ASSERT_EQ(login["code"], 1) << login.dump();
  auto& d = login["data"];
  ASSERT_TRUE(d["id"].is_string());
  c.uid = d["id"];
  c.sessionKey = d["session_key"];
  EXPECT_EQ(c.sessionKey.size(), 32u);
  EXPECT_EQ(c.uid.size(), 32u);  // 128 random bits
  EXPECT_TRUE(d["nickname"].is_string());
  EXPECT_EQ(d["section"], 1);
  std::int64_t balance = d["balance"];
  EXPECT_EQ(balance, 1000);

  auto user = c.Call("/User/user_data", {{"section", "1"}});
  EXPECT_EQ(user["code"], 1);
  EXPECT_EQ(user["data"]["balance"], balance);
  EXPECT_EQ(c.Call("/user/tab_log", {{"tab_log", "1"}})["code"], 1);

  // Sign-in calendar: seven days, today's is day 1 of a fresh cycle.
  auto cal = c.Call("/Sign/sign_data");
  ASSERT_EQ(cal["code"], 1);
  ASSERT_EQ(cal["data"].size(), 7u);
  EXPECT_EQ(cal["data"][0]["status"], 0);
  // Status 0 is a day that can be signed now, 1 a day already signed and 3 a day still to come.
  for (int k = 1; k < 7; ++k) EXPECT_EQ(cal["data"][k]["status"], 3);
  EXPECT_TRUE(cal["data"][0]["reward"]["item_num"].is_string());
  auto sign = c.Call("/Sign/sign", {{"day", "1"}});
  ASSERT_EQ(sign["code"], 1) << sign.dump();
  balance += Gold(sign["data"]);
  // Refused calls add nothing to balance, so a refusal that still paid out would show up in the
  // final comparison.
  EXPECT_EQ(c.Call("/Sign/sign", {{"day", "1"}})["code"], 0);  // once only
  EXPECT_EQ(c.Call("/Sign/sign", {{"day", "2"}})["code"], 0);  // tomorrow's day
  EXPECT_EQ(c.Call("/Sign/sign_data")["data"][0]["status"], 1);

  // Prize wheel: ten sectors, a draw now, then a cool-down.
  auto wheel = c.Call("/Turntable/turntable_list");
  ASSERT_EQ(wheel["code"], 1);
  EXPECT_EQ(wheel["next_time"], 0);
  ASSERT_EQ(wheel["data"].size(), 10u);
  EXPECT_TRUE(wheel["data"][3]["weight"].is_string());
  auto draw = c.Call("/Turntable/extract");
  ASSERT_EQ(draw["code"], 1) << draw.dump();
  // win_id is a zero-based index into the wheel list. The two range checks must come before it is
  // used, since indexing past the end of a mutable json array grows the array instead of failing.
  int win = draw["data"]["win_id"];
  ASSERT_GE(win, 0);
  ASSERT_LT(win, 10);
  EXPECT_EQ(draw["data"]["item_id"], wheel["data"][win]["reward"]["item_id"]);
  balance += Gold(draw["data"]);
  EXPECT_EQ(c.Call("/Turntable/extract")["code"], 0);
  auto later = c.Call("/Turntable/turntable_list")["next_time"].get<int>();
  // The cool-down is 900 seconds and real time passes between the calls, so anything from 891 to
  // 900 is accepted.
  EXPECT_GT(later, 890);
  EXPECT_LE(later, 900);

  // Online rewards: the first is ready at once, the next one counts down.
  auto online = c.Call("/User/online_rewards");
  ASSERT_TRUE(online["data"].is_object()) << online.dump();
  EXPECT_EQ(online["data"]["djs"], 0);
  // The id arrives as a number but form fields are text, hence the conversion.
  std::string id = std::to_string(online["data"]["id"].get<int>());
  auto claim = c.Call("/User/get_online_rewards", {{"id", id}});
  ASSERT_EQ(claim["code"], 1) << claim.dump();
  balance += Gold(claim["data"]);
  EXPECT_EQ(c.Call("/User/get_online_rewards", {{"id", id}})["code"], 0);
  auto next = c.Call("/User/online_rewards");
  EXPECT_GT(next["data"]["djs"].get<int>(), 0);
  // This id is the current one, so the refusal comes from its countdown, unlike the call above,
  // which repeats a spent id.
  EXPECT_EQ(c.Call("/User/get_online_rewards", {{"id", std::to_string(next["data"]["id"].get<int>())}})["code"], 0);

  // Free gold and a match record credit the balance.
  auto gold = c.Call("/User/get_gold");
  ASSERT_EQ(gold["code"], 1);
  EXPECT_TRUE(gold["data"]["item_num"].is_number_integer());
  // Added without Gold(), so this reward is taken to be gold whatever its item_id says.
  balance += gold["data"]["item_num"].get<int>();
  auto rec = c.Call("/User/record_record", {{"money", "3000"}, {"is_win", "1"}});
  ASSERT_EQ(rec["code"], 1);
  EXPECT_EQ(rec["data"]["item_id"], "gold");
  EXPECT_EQ(rec["data"]["item_num"], 3000);
  balance += 3000;
  EXPECT_EQ(c.Call("/user/section", {{"section", "2"}})["code"], 1);

  // Props: a list and a purchase paid from the balance.
  auto props = c.Call("/Prop/prop_data", {{"type", "0"}});
  ASSERT_EQ(props["code"], 1);
  ASSERT_FALSE(props["data"].empty());
  auto& p0 = props["data"][0];
  // Keys must match the reply letter for letter, "ascripyion" included: a missing key reads as
  // null and fails the type check.
  for (const char* k : {"prop_id", "price", "channel", "type", "ascripyion", "status"})
    EXPECT_TRUE(p0[k].is_number_integer()) << k;
  for (const char* k : {"prop", "effect", "speed"}) EXPECT_TRUE(p0[k].is_string()) << k;
  auto buy = c.Call("/Prop/buy_prop", {{"prop_id", std::to_string(p0["prop_id"].get<int>())}});
  ASSERT_EQ(buy["code"], 1) << buy.dump();
  balance -= p0["price"].get<int>();
  EXPECT_EQ(c.Call("/Prop/buy_prop", {{"prop_id", std::to_string(p0["prop_id"].get<int>())}})["code"], 0);
  // Status 1 marks the prop as owned. Looking at entry 0 again relies on the list keeping its
  // order between calls.
  EXPECT_EQ(c.Call("/Prop/prop_data", {{"type", "0"}})["data"][0]["status"], 1);

  auto after = c.Call("/User/user_data", {{"section", "2"}});
  // One comparison covers every credit and the purchase: 1000 at login, plus the gold won and
  // claimed, plus 3000 for the match, minus the price.
  EXPECT_EQ(after["data"]["balance"], balance);
  EXPECT_EQ(after["data"]["section"], 2);
  EXPECT_EQ(c.Call("/User/login_out_time")["code"], 1);
}

TEST(ApiServerTest, AccountsAreKeptPerDeviceAndSurviveARestart) {
  TempDb db("persist");
  std::string first;
  {
    // The inner scope destroys this server before the second one opens the same database, so what
    // the second one knows must come from the file.
    ServerProcess srv({"--api", "--db", db.path});
    ApiClient c(srv.port);
    first = c.Login("device-a");
    EXPECT_EQ(c.Login("device-a"), first);
    EXPECT_NE(c.Login("device-b"), first);
    // The client is now on device-b's account; logging in again puts it back, so the match below
    // is credited to device-a.
    c.Login("device-a");
    ASSERT_EQ(c.Call("/User/record_record", {{"money", "3000"}, {"is_win", "0"}})["code"], 1);
  }
  ServerProcess srv({"--api", "--db", db.path});
  ApiClient c(srv.port);
  EXPECT_EQ(c.Login("device-a"), first);
  // 1000 at the start plus 3000 for the match; a lost match (is_win 0) pays too.
  EXPECT_EQ(c.Call("/User/user_data", {{"section", "1"}})["data"]["balance"], 4000);
}

TEST(ApiServerTest, SaltComesFromTheCommandLine) {
  TempDb db("salt");
  ServerProcess srv({"--api", "--db", db.path, "--salt", "Other123"});
  ApiClient defaultSalt(srv.port), rightSalt(srv.port, "Other123");
  // Both clients send the same fields, which leaves the salt as the difference between the refused
  // login and the accepted one.
  Fields login{{"source", "yk"}, {"openid", "x1"}, {"channel", "tap"}};
  EXPECT_EQ(defaultSalt.Post("/User/login", login)["code"], 0);
  EXPECT_EQ(rightSalt.Post("/User/login", login)["code"], 1);
}

}  // namespace
