// Bad input to the backend: every case is a clean refusal (code 0 or a 4xx), never a crash, and
// nothing is written.
#include <gtest/gtest.h>

#include "tests/server_api/ApiClient.h"
#include "tests/server_api/ServerProcess.h"

using nlohmann::json;

namespace {

class ApiRefusalTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    db = new TempDb("refuse");
    srv = new ServerProcess({"--api", "--db", db->path});
  }
  static void TearDownTestSuite() {
    delete srv;
    delete db;
  }
  void SetUp() override {
    c = std::make_unique<ApiClient>(srv->port);
    c->Login("refusal-device");
  }
  std::int64_t Balance() { return c->Call("/User/user_data", {{"section", "1"}})["data"]["balance"]; }

  static TempDb* db;
  static ServerProcess* srv;
  std::unique_ptr<ApiClient> c;
};
TempDb* ApiRefusalTest::db = nullptr;
ServerProcess* ApiRefusalTest::srv = nullptr;

std::string Now(int offset = 0) { return std::to_string(std::time(nullptr) + offset); }

TEST_F(ApiRefusalTest, SigningChecks) {
  std::int64_t before = Balance();
  Fields rec{{"uid", c->uid}, {"money", "3000"}, {"is_win", "1"}};
  struct Case {
    const char* what;
    std::string ts, rnd;
  } cases[] = {
      {"stale time stamp", Now(-301), ""},
      {"time stamp from the future", Now(301), ""},
      {"non-numeric time stamp", "12ab", ""},
      {"random string with a symbol", "", "abc;DROP--"},
  };
  for (auto& k : cases) {
    SCOPED_TRACE(k.what);
    auto j = c->Post("/User/record_record", rec, k.ts, k.rnd);
    EXPECT_EQ(j["code"], 0);
    EXPECT_TRUE(j["msg"].is_string());
  }
  // A stamp just inside the window passes.
  EXPECT_EQ(c->Post("/User/record_record", rec, Now(-290))["code"], 1);

  // Wrong salt, and a signature that does not match the stamp.
  ApiClient wrong(srv->port, "NotTheSalt");
  EXPECT_EQ(wrong.Post("/User/record_record", rec)["code"], 0);
  httplib::MultipartFormDataItems items{{"uid", c->uid, "", ""},        {"money", "3000", "", ""},
                                        {"is_win", "1", "", ""},        {"timeStamp", Now(), "", ""},
                                        {"randomStr", "abcdefghij", "", ""}, {"sign", SignFor("1", "abcdefghij", "hsK7q2Zx"), "", ""}};
  auto r = c->cli.Post("/User/record_record", items);
  ASSERT_TRUE(r);
  EXPECT_EQ(json::parse(r->body)["code"], 0);
  // Missing signing parameters.
  httplib::MultipartFormDataItems bare{{"uid", c->uid, "", ""}, {"money", "3000", "", ""}, {"is_win", "1", "", ""}};
  r = c->cli.Post("/User/record_record", bare);
  ASSERT_TRUE(r);
  EXPECT_EQ(json::parse(r->body)["code"], 0);

  EXPECT_EQ(Balance(), before + 3000);  // only the one good record
}

TEST_F(ApiRefusalTest, ReplayedRandomStringIsRefused) {
  std::int64_t before = Balance();
  Fields rec{{"uid", c->uid}, {"money", "3000"}, {"is_win", "1"}};
  std::string ts = Now(), rnd = c->RandomStr();
  EXPECT_EQ(c->Post("/User/record_record", rec, ts, rnd)["code"], 1);
  auto again = c->Post("/User/record_record", rec, ts, rnd);
  EXPECT_EQ(again["code"], 0);
  EXPECT_EQ(again["msg"], "replayed request");
  EXPECT_EQ(Balance(), before + 3000);
}

TEST_F(ApiRefusalTest, MalformedParameters) {
  std::int64_t before = Balance();
  struct Case {
    const char* path;
    Fields fields;
  } cases[] = {
      {"/User/record_record", {{"money", "abc"}, {"is_win", "1"}}},
      {"/User/record_record", {{"money", "1.5"}, {"is_win", "1"}}},
      {"/User/record_record", {{"money", ""}, {"is_win", "1"}}},
      {"/User/record_record", {{"money", "3000"}}},
      {"/User/record_record", {{"money", "99999999999999999999"}, {"is_win", "1"}}},
      {"/User/record_record", {{"money", "-5"}, {"is_win", "1"}}},
      {"/User/record_record", {{"money", "7000"}, {"is_win", "1"}}},
      {"/User/record_record", {{"money", "3000"}, {"is_win", "2"}}},
      {"/Sign/sign", {{"day", "0"}}},
      {"/Sign/sign", {{"day", "8"}}},
      {"/Sign/sign", {{"day", " 1"}}},
      {"/Sign/sign", {}},
      {"/user/tab_log", {{"tab_log", "x"}}},
      {"/user/section", {{"section", "0"}}},
      {"/User/get_online_rewards", {{"id", "abc"}}},
      {"/Prop/buy_prop", {{"prop_id", "999"}}},
      {"/Prop/prop_data", {{"type", "1; DROP TABLE users"}}},
  };
  for (auto& k : cases) {
    SCOPED_TRACE(std::string(k.path) + " " + (k.fields.empty() ? "" : k.fields[0].second));
    auto j = c->Call(k.path, k.fields);
    EXPECT_EQ(j["code"], 0) << j.dump();
    EXPECT_TRUE(j["msg"].is_string());
  }
  EXPECT_EQ(Balance(), before);
}

TEST_F(ApiRefusalTest, UnknownOrMissingAccount) {
  ApiClient other(srv->port);
  other.uid = "0123456789abcdef0123456789abcdef";
  EXPECT_EQ(other.Call("/User/user_data", {{"section", "1"}})["msg"], "unknown uid");
  other.uid = "' OR '1'='1";
  EXPECT_EQ(other.Call("/User/record_record", {{"money", "3000"}, {"is_win", "1"}})["code"], 0);
  auto noUid = other.Post("/User/user_data", {{"section", "1"}});
  EXPECT_EQ(noUid["code"], 0);
  // Login needs its three fields.
  EXPECT_EQ(other.Post("/User/login", {{"source", "yk"}, {"channel", "tap"}})["code"], 0);
  EXPECT_EQ(other.Post("/User/login", {{"source", "yk"}, {"openid", std::string(200, 'a')}, {"channel", "tap"}})["code"], 0);
}

TEST_F(ApiRefusalTest, PathsAreExactAndBodiesLimited) {
  // Case matters: these differ from the real paths only in the first letter.
  for (const char* path : {"/user/login", "/User/tab_log", "/User/section", "/sign/sign_data", "/nope"}) {
    SCOPED_TRACE(path);
    auto r = c->PostRaw(path, {{"uid", c->uid}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 404);
    EXPECT_EQ(json::parse(r->body)["code"], 0);
  }
  auto get = c->cli.Get("/User/user_data");
  ASSERT_TRUE(get);
  EXPECT_GE(get->status, 400);

  // An oversized body is answered 413 as soon as its length is known; the server then closes
  // the connection, so a client still sending may see the reset instead of the answer.
  std::int64_t before = Balance();
  auto big = c->PostRaw("/User/record_record",
                        {{"uid", c->uid}, {"money", "3000"}, {"is_win", "1"}, {"pad", std::string(100 * 1024, 'x')}});
  if (big) {
    EXPECT_EQ(big->status, 413);
  }
  EXPECT_EQ(Balance(), before);

  // A multipart body whose boundary never appears.
  auto bad = c->cli.Post("/User/user_data", "garbage without parts", "multipart/form-data; boundary=XYZ");
  ASSERT_TRUE(bad);
  if (bad->status == 200)
    EXPECT_EQ(json::parse(bad->body)["code"], 0);
  else
    EXPECT_EQ(bad->status, 400);
  auto noBoundary = c->cli.Post("/User/user_data", "--a\r\n", "multipart/form-data");
  ASSERT_TRUE(noBoundary);
  EXPECT_TRUE(noBoundary->status == 400 || json::parse(noBoundary->body)["code"] == 0);

  // The server is still fine afterwards.
  auto fine = c->Call("/User/user_data", {{"section", "1"}});
  EXPECT_EQ(fine["code"], 1) << fine.dump();
}

TEST_F(ApiRefusalTest, UrlEncodedFormsWorkToo) {
  // The second request also names the header under which the server passes a multipart type
  // on internally: a client's copy of it is dropped, not taken as the form's type.
  for (bool forged : {false, true}) {
    SCOPED_TRACE(forged);
    std::string ts = Now(), rnd = c->RandomStr();
    httplib::Params params{{"uid", c->uid}, {"section", "1"}, {"timeStamp", ts}, {"randomStr", rnd},
                           {"sign", SignFor(ts, rnd, "hsK7q2Zx")}};
    Fields all(params.begin(), params.end());
    httplib::Headers headers{
        {"X-HS-Session-Sign", engine::HmacSha256Hex(c->sessionKey, SessionText("/User/user_data", all))}};
    if (forged) headers.emplace("X-HS-Multipart-Type", "multipart/form-data; boundary=zz");
    auto r = c->cli.Post("/User/user_data", headers, params);
    ASSERT_TRUE(r);
    EXPECT_EQ(json::parse(r->body)["code"], 1) << r->body;
  }
}

}  // namespace
