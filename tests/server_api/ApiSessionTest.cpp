// Requests are bound to the logged-in installation, retries and replays are answered from the
// database (so a restart changes nothing), and the limits per uid and per address hold.
#include <gtest/gtest.h>

#include <memory>

#include "tests/server_api/ApiClient.h"
#include "tests/server_api/ServerProcess.h"

using nlohmann::json;

namespace {

std::int64_t Balance(ApiClient& c) { return c.Call("/User/user_data", {{"section", "1"}})["data"]["balance"]; }

TEST(ApiSessionTest, AUidAloneIsNotEnough) {
  TempDb db("session");
  TempConfig cfg("session", {{"min_record_seconds", 0}});
  ServerProcess srv({"--api", "--db", db.path, "--api-config", cfg.path});
  ApiClient owner(srv.port);
  owner.Login("owner-device");
  std::int64_t before = Balance(owner);

  ApiClient thief(srv.port);  // knows the uid (it used to be printed in full), not the key
  thief.uid = owner.uid;
  struct Case {
    const char* what;
    std::string key;
  } cases[] = {
      {"no session header", ""},
      {"a made-up key", std::string(32, 'a')},
  };
  for (auto& k : cases) {
    SCOPED_TRACE(k.what);
    thief.sessionKey = k.key;
    auto r = thief.Call("/User/record_record", {{"money", "6000"}, {"is_win", "1"}});
    EXPECT_EQ(r["code"], 0);
    EXPECT_EQ(r["msg"], "missing or bad session signature");
  }
  // The header covers the fields: the same signature over other values is refused.
  ApiClient tamper(srv.port);
  tamper.uid = owner.uid;
  tamper.sessionKey = owner.sessionKey;
  std::string ts = std::to_string(std::time(nullptr)), rnd = tamper.RandomStr();
  Fields signedFields{{"uid", owner.uid}, {"money", "3000"}, {"is_win", "1"}, {"timeStamp", ts}, {"randomStr", rnd},
                      {"sign", SignFor(ts, rnd, "hsK7q2Zx")}};
  std::string sig = engine::HmacSha256Hex(owner.sessionKey, SessionText("/User/record_record", signedFields));
  httplib::MultipartFormDataItems sent{{"uid", owner.uid, "", ""}, {"money", "6000", "", ""}, {"is_win", "1", "", ""},
                                       {"timeStamp", ts, "", ""},  {"randomStr", rnd, "", ""},
                                       {"sign", SignFor(ts, rnd, "hsK7q2Zx"), "", ""}};
  auto res = tamper.cli.Post("/User/record_record", {{"X-HS-Session-Sign", sig}}, sent);
  ASSERT_TRUE(res);
  EXPECT_EQ(json::parse(res->body)["code"], 0);
  // A new login of the device ends the old session.
  std::string oldKey = owner.sessionKey;
  owner.Login("owner-device");
  ApiClient stale(srv.port);
  stale.uid = owner.uid;
  stale.sessionKey = oldKey;
  EXPECT_EQ(stale.Call("/User/get_gold")["code"], 0);
  EXPECT_EQ(Balance(owner), before);
  EXPECT_EQ(owner.Call("/User/get_gold")["code"], 1);

  // Every refusal was counted by its text.
  auto m = owner.cli.Get("/metrics");
  ASSERT_TRUE(m);
  auto metrics = json::parse(m->body);
  EXPECT_GE(metrics["refusals"]["missing or bad session signature"].get<int>(), 4);
}

TEST(ApiSessionTest, OldClientsWorkWhenTheSettingAllowsThem) {
  TempDb db("oldclient");
  TempConfig cfg("oldclient", {{"require_session_sign", false}});
  ServerProcess srv({"--api", "--db", db.path, "--api-config", cfg.path});
  ApiClient c(srv.port);
  c.Login("old-build");
  c.sessionKey.clear();
  EXPECT_EQ(c.Call("/User/get_gold")["code"], 1);
}

TEST(ApiSessionTest, RetriesAndReplaysSurviveARestart) {
  TempDb db("retry");
  TempConfig cfg("retry", {{"min_record_seconds", 0}});
  ApiClient saved(0);
  std::string ts = std::to_string(std::time(nullptr)), rnd;
  json first;
  {
    ServerProcess srv({"--api", "--db", db.path, "--api-config", cfg.path});
    ApiClient c(srv.port);
    c.Login("retry-device");
    std::int64_t before = Balance(c);
    // A retry after a lost reply carries the same key: the first reply, applied once.
    c.retryKey = "settle-42";
    first = c.Call("/User/record_record", {{"money", "6000"}, {"is_win", "1"}});
    ASSERT_EQ(first["code"], 1);
    EXPECT_EQ(c.Call("/User/record_record", {{"money", "6000"}, {"is_win", "1"}}), first);
    c.retryKey.clear();
    EXPECT_EQ(Balance(c), before + 6000);
    // A signed request saved by an eavesdropper.
    rnd = c.RandomStr();
    ASSERT_EQ(c.Post("/User/record_record", {{"uid", c.uid}, {"money", "3000"}, {"is_win", "1"}}, ts, rnd)["code"], 1);
    saved.uid = c.uid;
    saved.sessionKey = c.sessionKey;
  }
  ServerProcess srv({"--api", "--db", db.path, "--api-config", cfg.path});
  ApiClient c(srv.port);
  c.uid = saved.uid;
  c.sessionKey = saved.sessionKey;
  std::int64_t before = Balance(c);
  auto replay = c.Post("/User/record_record", {{"uid", c.uid}, {"money", "3000"}, {"is_win", "1"}}, ts, rnd);
  EXPECT_EQ(replay["msg"], "replayed request");
  c.retryKey = "settle-42";
  EXPECT_EQ(c.Call("/User/record_record", {{"money", "6000"}, {"is_win", "1"}}), first);
  EXPECT_EQ(Balance(c), before);
}

TEST(ApiSessionTest, RatesAreLimitedPerUidPerAddressAndForNewGuests) {
  TempDb db("rates");
  TempConfig cfg("rates", {{"uid_rate", 1}, {"uid_burst", 5}, {"new_guests_per_hour", 1}, {"new_guest_burst", 3},
                           {"address_rate", 1}, {"address_burst", 40}});
  ServerProcess srv({"--api", "--db", db.path, "--api-config", cfg.path});
  ApiClient c(srv.port);
  int created = 0;
  std::string lastMsg;
  for (int i = 0; i < 6; ++i) {
    auto r = c.Post("/User/login", {{"source", "yk"}, {"openid", "guest-" + std::to_string(i)}, {"channel", "tap"}});
    if (r["code"] == 1)
      ++created;
    else
      lastMsg = r["msg"];
  }
  EXPECT_EQ(created, 3);
  EXPECT_EQ(lastMsg, "too many new accounts from this address");
  c.Login("guest-0");  // a known device still logs in
  int refusedByUid = 0;
  for (int i = 0; i < 10; ++i)
    refusedByUid += c.Call("/Turntable/turntable_list")["msg"] == "too many requests for this uid";
  EXPECT_GE(refusedByUid, 3);  // a burst of 5, then one a second
  // The address runs out too (40 in a burst, one a second after).
  int refusedByAddress = 0;
  for (int i = 0; i < 40; ++i)
    refusedByAddress += c.Post("/User/login", {{"source", "yk"}, {"openid", "guest-0"}, {"channel", "tap"}})["msg"] ==
                        "too many requests from this address";
  EXPECT_GT(refusedByAddress, 0);
}

}  // namespace
