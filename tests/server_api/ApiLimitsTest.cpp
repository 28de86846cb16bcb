// The embedded server's own limits against hostile clients: each case is refused with a clear
// status while it is being read, nothing is credited, and the server keeps serving.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <memory>
#include <thread>

#include "tests/server_api/ApiClient.h"
#include "tests/server_api/RawHttp.h"
#include "tests/server_api/ServerProcess.h"

using nlohmann::json;

namespace {

class ApiLimitsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    db = new TempDb("limits");
    cfg = new TempConfig("limits", {{"request_seconds", 1}, {"idle_seconds", 1}, {"max_connections", 6},
                                    {"min_record_seconds", 0}, {"uid_rate", 0}, {"address_rate", 0}});
    srv = new ServerProcess({"--api", "--db", db->path, "--api-config", cfg->path});
  }
  static void TearDownTestSuite() {
    delete srv;
    delete cfg;
    delete db;
  }
  void SetUp() override {
    c = std::make_unique<ApiClient>(srv->port);
    c->Login("limits-device");
  }
  std::int64_t Balance() { return c->Call("/User/user_data", {{"section", "1"}})["data"]["balance"]; }

  // A signed record_record as multipart text, with a padding part of `pad` bytes.
  std::string RecordBody(const std::string& boundary, size_t pad) {
    std::string ts = std::to_string(std::time(nullptr)), rnd = c->RandomStr();
    Fields f{{"uid", c->uid}, {"money", "3000"}, {"is_win", "1"}, {"timeStamp", ts}, {"randomStr", rnd},
             {"sign", SignFor(ts, rnd, "hsK7q2Zx")}, {"pad", std::string(pad, 'x')}};
    std::string body;
    for (auto& [k, v] : f)
      body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + k + "\"\r\n\r\n" + v + "\r\n";
    return body + "--" + boundary + "--\r\n";
  }

  static TempDb* db;
  static TempConfig* cfg;
  static ServerProcess* srv;
  std::unique_ptr<ApiClient> c;
};
TempDb* ApiLimitsTest::db = nullptr;
TempConfig* ApiLimitsTest::cfg = nullptr;
ServerProcess* ApiLimitsTest::srv = nullptr;

std::string Chunked(const std::string& body, size_t piece = 8192) {
  std::string out;
  for (size_t at = 0; at < body.size(); at += piece) {
    std::string part = body.substr(at, piece);
    char len[32];
    std::snprintf(len, sizeof len, "%zx\r\n", part.size());
    out += len + part + "\r\n";
  }
  return out + "0\r\n\r\n";
}

TEST_F(ApiLimitsTest, HostileRequestsAreRefusedWhileTheyAreRead) {
  const std::string mp = "multipart/form-data; boundary=B0undary";
  struct Case {
    const char* what;
    std::string request;
    const char* status;
  } cases[] = {
      {"chunked body past the cap",
       "POST /User/record_record HTTP/1.1\r\nHost: x\r\nContent-Type: " + mp +
           "\r\nTransfer-Encoding: chunked\r\n\r\n" + Chunked(RecordBody("B0undary", 2 << 20)),
       "413"},
      {"announced length past the cap",
       "POST /User/record_record HTTP/1.1\r\nHost: x\r\nContent-Type: " + mp + "\r\nContent-Length: 200000000\r\n\r\n",
       "413"},
      {"too many header lines",
       [] {
         std::string r = "POST /User/user_data HTTP/1.1\r\nHost: x\r\n";
         for (int i = 0; i < 5000; ++i) r += "X-Pad-" + std::to_string(i) + ": 1\r\n";
         return r + "\r\n";
       }(),
       "431"},
      {"one huge header",
       "POST /User/user_data HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(100000, 'a') + "\r\n\r\n", "431"},
      {"endless header without a line end", "POST /User/user_data HTTP/1.1\r\nX-Big: " + std::string(1 << 20, 'a'),
       "431"},
  };
  std::int64_t before = Balance();
  for (auto& k : cases) {
    SCOPED_TRACE(k.what);
    auto start = std::chrono::steady_clock::now();
    RawHttp raw(srv->port);
    ASSERT_TRUE(raw.connected);
    raw.Send(k.request);  // may stop early: the server answers and closes mid-way
    std::string reply = raw.ReadAll();
    EXPECT_EQ(reply.substr(0, 12), std::string("HTTP/1.1 ") + k.status) << reply.substr(0, 200);
    EXPECT_NE(reply.find("\"code\":0"), std::string::npos);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  }
  EXPECT_EQ(Balance(), before);

  // A chunked body within the cap is still served.
  RawHttp ok(srv->port);
  std::string body = RecordBody("B0undary", 100);
  std::string sessionSign;  // computed over the fields as the client would
  {
    Fields all;
    size_t at = 0;
    while ((at = body.find("name=\"", at)) != std::string::npos) {
      size_t nameEnd = body.find('"', at + 6);
      size_t valueAt = body.find("\r\n\r\n", nameEnd) + 4;
      size_t valueEnd = body.find("\r\n--", valueAt);
      all.emplace_back(body.substr(at + 6, nameEnd - at - 6), body.substr(valueAt, valueEnd - valueAt));
      at = valueEnd;
    }
    sessionSign = engine::HmacSha256Hex(c->sessionKey, SessionText("/User/record_record", all));
  }
  ok.Send("POST /User/record_record HTTP/1.1\r\nHost: x\r\nContent-Type: " + mp +
          "\r\nX-HS-Session-Sign: " + sessionSign + "\r\nTransfer-Encoding: chunked\r\n\r\n" + Chunked(body, 100));
  std::string reply = ok.ReadAll();
  EXPECT_EQ(reply.substr(0, 12), "HTTP/1.1 200") << reply;
  EXPECT_NE(reply.find("\"code\":1"), std::string::npos) << reply;
  EXPECT_EQ(Balance(), before + 3000);
}

TEST_F(ApiLimitsTest, SlowAndIdleClientsAreDropped) {
  // One byte at a time, slower than the request deadline allows.
  RawHttp slow(srv->port);
  std::string req = "POST /User/user_data HTTP/1.1\r\nHost: x\r\n";
  auto start = std::chrono::steady_clock::now();
  std::string reply;
  // Read between the bytes: once the server has answered and closed, a further byte would
  // only earn a reset that can swallow the answer.
  for (char ch : req) {
    if (!slow.Send(std::string(1, ch))) break;
    reply += slow.ReadAll(100);
    if (!reply.empty() || std::chrono::steady_clock::now() - start > std::chrono::seconds(4)) break;
  }
  if (reply.empty()) reply = slow.ReadAll(2000);
  EXPECT_EQ(reply.substr(0, 12), "HTTP/1.1 408") << reply;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));

  // A connection that sends nothing is closed after the idle time.
  RawHttp idle(srv->port);
  EXPECT_TRUE(idle.ClosedWithin(3000));
}

TEST_F(ApiLimitsTest, ConnectionsBeyondTheSlotsAreTurnedAwayAtOnce) {
  std::vector<std::unique_ptr<RawHttp>> held;
  for (int i = 0; i < 6; ++i) held.push_back(std::make_unique<RawHttp>(srv->port));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  RawHttp extra(srv->port);
  auto start = std::chrono::steady_clock::now();
  std::string reply = extra.ReadAll(2000);
  EXPECT_EQ(reply.substr(0, 12), "HTTP/1.1 503") << reply;
  EXPECT_NE(reply.find("server busy"), std::string::npos);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
  held.clear();
  // Once the slots are free again the server serves as before, and counted the refusal.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ApiClient again(srv->port);
  auto m = again.cli.Get("/metrics");
  ASSERT_TRUE(m);
  auto metrics = json::parse(m->body);
  EXPECT_GE(metrics["refusals"]["server busy"].get<int>(), 1);
}

TEST_F(ApiLimitsTest, RepliesAreNeverPartial) {
  for (const char* path : {"/User/user_data", "/no/such/path"}) {
    SCOPED_TRACE(path);
    ApiClient r(srv->port);
    r.uid = c->uid;
    r.sessionKey = c->sessionKey;
    httplib::Headers range{{"Range", "bytes=0-5"}};
    std::string ts = std::to_string(std::time(nullptr)), rnd = r.RandomStr();
    httplib::MultipartFormDataItems items{{"uid", c->uid, "", ""}, {"section", "1", "", ""},
                                          {"timeStamp", ts, "", ""}, {"randomStr", rnd, "", ""},
                                          {"sign", SignFor(ts, rnd, "hsK7q2Zx"), "", ""}};
    auto res = r.cli.Post(path, range, items);
    ASSERT_TRUE(res);
    EXPECT_NE(res->status, 206);
    EXPECT_FALSE(res->has_header("Content-Range"));
    EXPECT_TRUE(json::parse(res->body, nullptr, false).is_object()) << res->body;
  }
}

// Runs the binary with `args` and returns its exit status and what it printed on stderr.
std::pair<int, std::string> RunServer(const std::string& args) {
  std::string cmd = std::string(HS_BIN_DIR) + "/hideseek-server " + args + " 2>&1 >/dev/null & p=$!; "
                    "sleep 1; kill $p 2>/dev/null; wait $p";
  std::string out;
  FILE* f = popen(cmd.c_str(), "r");
  char buf[512];
  while (f && std::fgets(buf, sizeof buf, f)) out += buf;
  int status = f ? pclose(f) : -1;
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TEST(ApiArgumentsTest, NumbersAreCheckedBeforeAnythingStarts) {
  struct Case {
    const char* args;
    const char* says;
  } cases[] = {
      {"--api --port abc", "--port wants a whole number from 0 to 65535, not \"abc\""},
      {"--api --port 70000", "not \"70000\""},
      {"--api --port -1", "not \"-1\""},
      {"--api --port 80x", "not \"80x\""},
      {"--api --api-port 99999", "--api-port wants a whole number"},
  };
  for (auto& k : cases) {
    SCOPED_TRACE(k.args);
    auto [code, out] = RunServer(k.args);
    EXPECT_EQ(code, 2) << out;
    EXPECT_NE(out.find(k.says), std::string::npos) << out;
  }
}

}  // namespace
