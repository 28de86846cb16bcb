/*
 * Checks the backend client from the signing of a request to the delivery of its reply. The first
 * tests call the helpers for time, random text, digests and device id directly; the later ones
 * send to local servers and compare what arrives, or fails to arrive, with what was asked. Replies
 * come in through the frame pump, so these tests send, pump until the callback has fired, and then
 * read the server's hits and the HttpList memory kept for each URL. Settings and the login session
 * outlast a request, so tests that change them also put them back.
 */
#include "game/backend/HttpRequest.h"

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <ctime>
#include <regex>
#include <set>
#include <thread>

#include "engine/core/Settings.h"
#include "engine/crypto/Digest.h"
#include "game/backend/GameData.h"
#include "game/shell/Game.h"
#include "server/api/ApiServer.h"
#include "tests/backend/BackendEnv.h"
#include "tests/web/LocalServer.h"

namespace {

using Params = HttpRequest::Params;

TEST_F(BackendTest, RandomStrIsTenLettersOrDigits) {
  std::set<char> seen;
  // 2000 strings give 20000 characters, about 320 for each of the 62, so a character that never
  // shows up points to the generator and not to chance.
  for (int i = 0; i < 2000; ++i) {
    std::string s = HttpRequest::GetRandomStr();
    ASSERT_EQ(s.size(), 10u);
    for (char c : s) {
      // The cast is needed because isalnum is undefined for negative values, which a plain char
      // can hold.
      ASSERT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << s;
      seen.insert(c);
    }
  }
  EXPECT_EQ(seen.size(), 62u);  // every character of the alphabet turns up
}

TEST_F(BackendTest, TimeStampIsWholeUtcSeconds) {
  // The clock is read before and after the call, so the test also holds when a second passes in
  // between.
  long long before = std::time(nullptr);
  long long ts = std::stoll(HttpRequest::GetTimeStamp());
  long long after = std::time(nullptr);
  EXPECT_GE(ts, before);
  EXPECT_LE(ts, after);
  EXPECT_TRUE(std::regex_match(HttpRequest::GetTimeStamp(), std::regex("[0-9]+")));
}

TEST_F(BackendTest, DigestsAndSignature) {
  // Sha1 gives lower-case hex and Md5 upper-case. GetSign runs Md5 over the hex text of Sha1, not
  // over its raw bytes, so the letter case of the inner digest changes the signature.
  EXPECT_EQ(HttpRequest::Sha1("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(HttpRequest::Md5("abc"), "900150983CD24FB0D6963F7D28E17F72");
  // The escapes are the UTF-8 bytes of the same two characters, which fixes the encoding that is
  // hashed.
  EXPECT_EQ(HttpRequest::Md5("登录"), HttpRequest::Md5(std::string("\xe7\x99\xbb\xe5\xbd\x95")));
  // Sorted ordinally: "1700000000" < "Ab3dE5gH9z" < "hsK7q2Zx" (digits, then upper, then lower).
  EXPECT_EQ(HttpRequest::GetSign("1700000000", "Ab3dE5gH9z"),
            HttpRequest::Md5(HttpRequest::Sha1("1700000000Ab3dE5gH9zhsK7q2Zx")));
  // The order of the arguments does not matter, only the sorted texts.
  EXPECT_EQ(HttpRequest::GetSign("zzzzzzzzzz", "0000000000"),
            HttpRequest::Md5(HttpRequest::Sha1("0000000000hsK7q2Zxzzzzzzzzzz")));
  // The game's default salt is the backend's.
  EXPECT_STREQ(HttpRequest::kDefaultSalt, server::kDefaultSignSalt);
  EXPECT_EQ(std::string(HttpRequest::kDefaultSalt).size(), 8u);
  // The salt is looked up when a signature is made, so the new value counts at once. It is sorted
  // along with the arguments: "1", then "Other123", then "a".
  engine::Settings::Set("sign_salt", "Other123");
  EXPECT_EQ(HttpRequest::GetSign("1", "a"), HttpRequest::Md5(HttpRequest::Sha1("1Other123a")));
  engine::Settings::Set("sign_salt", "");
}

TEST_F(BackendTest, SignedParametersComeLastInOrder) {
  // The two fields given keep their places and three are added behind them, which makes five.
  auto p = HttpRequest::Signed({{"uid", "u"}, {"day", "3"}});
  ASSERT_EQ(p.size(), 5u);
  EXPECT_EQ(p[0].first, "uid");
  EXPECT_EQ(p[1].first, "day");
  EXPECT_EQ(p[2].first, "timeStamp");
  EXPECT_EQ(p[3].first, "randomStr");
  EXPECT_EQ(p[4].first, "sign");
  // The signature is worked out again from the stamp and random text in the same list, so both
  // must be drawn once and reused; a second draw would give a sign that does not match.
  EXPECT_EQ(p[4].second, HttpRequest::GetSign(p[2].second, p[3].second));
}

TEST_F(BackendTest, ContentTypeHeaderCarriesTicksInHex) {
  std::smatch m;
  std::string h = HttpRequest::ContentTypeHeader();
  ASSERT_TRUE(std::regex_match(h, m, std::regex("multipart/form-data, boundary=--([0-9a-f]+)"))) << h;
  // Ticks since year 1: around 6.38e17 in 2024, well within 64 bits.
  unsigned long long ticks = std::stoull(m[1].str(), nullptr, 16);
  // The value is read in base 16, as the header writes it, and is far too large for 32 bits.
  EXPECT_GT(ticks, 638000000000000000ULL);
}

TEST_F(BackendTest, DeviceIdIsCreatedOnceAndKept) {
  // Nothing is stored until GetIMEI is first asked; it then creates the id and keeps it under this
  // key. Later calls return the stored text as it is, whatever its form.
  EXPECT_FALSE(engine::PlayerPrefs::HasKey("sb_number"));
  std::string id = HttpRequest::GetIMEI();
  EXPECT_TRUE(std::regex_match(id, std::regex("[1-9][0-9]*"))) << id;
  EXPECT_EQ(HttpRequest::GetIMEI(), id);
  // After a restart (the preferences read back from disk) it is the same text.
  engine::PlayerPrefs::Open(prefsPath);
  EXPECT_EQ(HttpRequest::GetIMEI(), id);
  // Two installations do not share an id.
  engine::PlayerPrefs::DeleteAll();
  EXPECT_NE(HttpRequest::GetIMEI(), id);
  // An installation that already stored a time-stamp id keeps it.
  engine::PlayerPrefs::SetString("sb_number", "1700000000");
  EXPECT_EQ(HttpRequest::GetIMEI(), "1700000000");
}

// A server that records what arrives, part by part in wire order, and can hold its answers.
class CaptureServer {
 public:
  // One request as it arrived. `parts` keeps the order on the wire, because the tests compare
  // positions as well as names and values.
  struct Hit {
    std::string path;
    std::string contentTypeHeader;
    Params parts;
    std::string sessionSign, retryKey;
  };

  CaptureServer() {
    // The handler runs on the server's own threads while the test body runs on another, which is
    // why `hits` and `hold` are used under `mu`. The content reader is needed to see the parts one
    // by one in the order sent.
    srv.server.Post(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res,
                                     const httplib::ContentReader& reader) {
      Hit hit;
      hit.path = req.path;
      hit.contentTypeHeader = req.get_header_value("ContentType");
      hit.sessionSign = req.get_header_value("X-HS-Session-Sign");
      hit.retryKey = req.get_header_value("Idempotency-Key");
      reader(
          [&](const httplib::MultipartFormData& f) {
            hit.parts.push_back({f.name, ""});
            return true;
          },
          [&](const char* d, size_t n) {
            // A part's content can come in several pieces, so each is appended to the entry opened
            // by the last part header.
            hit.parts.back().second.append(d, n);
            return true;
          });
      {
        std::unique_lock lock(mu);
        // The hit is stored and announced before the wait, so a test can see that a request has
        // arrived while its answer is still held. Waiting gives the mutex up, which lets more
        // requests and HitCount through. The 5 s limit keeps a missing Release from blocking the
        // server for good.
        hits.push_back(hit);
        cv.notify_all();
        cv.wait_for(lock, std::chrono::seconds(5), [&] { return !hold; });
      }
      if (req.path == "/fail500") {
        res.status = 500;
        res.set_content("<html><body><h1>500 Internal Server Error</h1></body></html>", "text/html");
        return;
      }
      ++served;
      // The counter makes replies differ, `{"code":1}#1` and then `{"code":1}#2`, so a test can
      // tell which request an answer belongs to. The added text breaks the JSON, so tests whose
      // reply must be parsed set `exact`.
      res.set_content(exact ? reply : reply + "#" + std::to_string(served), "application/json");
    });
    srv.Start();
  }
  ~CaptureServer() {
    // Handlers still held have to be let go first, or stopping the server would wait for them to
    // time out.
    Release();
    // Close the client's pooled connections so the server stops without waiting them out.
    engine::WebClient::Shutdown(0);
  }

  std::string Url() const { return "http://127.0.0.1:" + std::to_string(srv.port); }
  size_t HitCount() {
    std::lock_guard lock(mu);
    return hits.size();
  }
  // Also returns when 5 s have passed without enough hits, so callers that depend on the number
  // check it themselves.
  void WaitHits(size_t n) {
    std::unique_lock lock(mu);
    cv.wait_for(lock, std::chrono::seconds(5), [&] { return hits.size() >= n; });
  }
  void Hold() {
    std::lock_guard lock(mu);
    hold = true;
  }
  void Release() {
    std::lock_guard lock(mu);
    hold = false;
    cv.notify_all();
  }

  std::mutex mu;
  std::condition_variable cv;
  std::vector<Hit> hits;
  bool hold = false;
  std::string reply = R"({"code":1})";
  bool exact = false;  // send `reply` alone, without the counter
  std::atomic<int> served{0};
  // Declared last and so destroyed first, while the mutex, the condition and the hits its handler
  // uses still exist.
  LocalServer srv;
};

TEST_F(BackendTest, EveryOperationSendsItsPathAndParametersInOrder) {
  CaptureServer cap;
  Game::urlPrefix = cap.Url();
  Game::UserId = "uid-42";
  Game::level = 7;
  Game::channel = "tap";
  // Each case names one operation, the path it must use and its own fields in order. The three
  // signing fields change with every call, so they are checked apart from the table.
  struct Case {
    std::function<void(HttpRequest::Callback)> send;
    std::string path;
    Params params;  // before the signing parameters
  };
  // Asked for before the table is built, because the login without platform data sends this id as
  // `openid`.
  std::string device = HttpRequest::GetIMEI();
  std::vector<Case> cases = {
      {[](auto cb) { HttpRequest::LoginPost(nullptr, "yk", cb); }, "/User/login",
       {{"source", "yk"}, {"openid", device}, {"channel", "tap"}}},
      {[](auto cb) { HttpRequest::LoginOutPost(cb); }, "/User/login_out_time", {{"uid", "uid-42"}}},
      {[](auto cb) { HttpRequest::SetTabLogPost(3, cb); }, "/user/tab_log", {{"uid", "uid-42"}, {"tab_log", "3"}}},
      {[](auto cb) { HttpRequest::GetUserDataPost(cb); }, "/User/user_data", {{"uid", "uid-42"}, {"section", "7"}}},
      {[](auto cb) { HttpRequest::SetLevelPost(cb); }, "/user/section", {{"uid", "uid-42"}, {"section", "7"}}},
      {[](auto cb) { HttpRequest::SignDataPost(cb); }, "/Sign/sign_data", {{"uid", "uid-42"}}},
      {[](auto cb) { HttpRequest::SignPost(5, cb); }, "/Sign/sign", {{"uid", "uid-42"}, {"day", "5"}}},
      {[](auto cb) { HttpRequest::GetGoldPost(cb); }, "/User/get_gold", {{"uid", "uid-42"}}},
      {[](auto cb) { HttpRequest::TurntablePost(cb); }, "/Turntable/turntable_list", {{"uid", "uid-42"}}},
      {[](auto cb) { HttpRequest::ExtractPost(cb); }, "/Turntable/extract", {{"uid", "uid-42"}}},
      {[](auto cb) { HttpRequest::OnlineRewardPost(cb); }, "/User/online_rewards", {{"uid", "uid-42"}}},
      {[](auto cb) { HttpRequest::GetOnlineRewardPost("2", cb); }, "/User/get_online_rewards",
       {{"uid", "uid-42"}, {"id", "2"}}},
      {[](auto cb) { HttpRequest::SetRecordPost(6000, 1, cb); }, "/User/record_record",
       {{"uid", "uid-42"}, {"money", "6000"}, {"is_win", "1"}}},
      {[](auto cb) { HttpRequest::GetPropDataPost(2, cb); }, "/Prop/prop_data", {{"uid", "uid-42"}, {"type", "2"}}},
      {[](auto cb) { HttpRequest::BuyPropPost(4, cb); }, "/Prop/buy_prop", {{"uid", "uid-42"}, {"prop_id", "4"}}},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    auto& c = cases[i];
    SCOPED_TRACE(c.path);
    std::string got;
    bool done = false;
    c.send([&](const std::string& r) {
      got = r;
      done = true;
    });
    ASSERT_TRUE(PumpUntil([&] { return done; }));
    EXPECT_EQ(got.rfind(R"({"code":1}#)", 0), 0u);
    // Hit `i` belongs to case `i` only because each case sends one request and waits for its reply
    // before the next begins.
    auto& hit = cap.hits.at(i);
    EXPECT_EQ(hit.path, c.path);
    ASSERT_EQ(hit.parts.size(), c.params.size() + 3);
    for (size_t k = 0; k < c.params.size(); ++k) EXPECT_EQ(hit.parts[k], c.params[k]);
    auto n = c.params.size();
    EXPECT_EQ(hit.parts[n].first, "timeStamp");
    EXPECT_EQ(hit.parts[n + 1].first, "randomStr");
    EXPECT_EQ(hit.parts[n + 2].first, "sign");
    // Recomputed from the stamp and random text that arrived, so it shows that the values sent are
    // the ones that were signed.
    EXPECT_EQ(hit.parts[n + 2].second, HttpRequest::GetSign(hit.parts[n].second, hit.parts[n + 1].second));
    EXPECT_EQ(hit.contentTypeHeader.rfind("multipart/form-data, boundary=--", 0), 0u);
  }
}

TEST_F(BackendTest, LoginWithPlatformDataUsesItsUserIdAndStillCreatesTheDeviceId) {
  CaptureServer cap;
  Game::urlPrefix = cap.Url();
  bool done = false;
  // The platform's user id is a number here and has to arrive as the text "123456". It takes the
  // place of the device id in `openid`, though the device id is still created and stored.
  HttpRequest::LoginPost({{"userID", 123456}}, "tt", [&](const std::string&) { done = true; });
  ASSERT_TRUE(PumpUntil([&] { return done; }));
  EXPECT_EQ(cap.hits[0].parts[1], (std::pair<std::string, std::string>{"openid", "123456"}));
  EXPECT_EQ(cap.hits[0].parts[0].second, "tt");
  EXPECT_TRUE(engine::PlayerPrefs::HasKey("sb_number"));
}

TEST_F(BackendTest, RepeatedCallWhileRunningIsAnsweredFromTheLastReply) {
  CaptureServer cap;
  std::string url = cap.Url() + "/same";
  // A first, finished request leaves its reply in the memory.
  std::string first;
  HttpRequest::HttpPostData(url, {{"a", "1"}}, [&](const std::string& r) { first = r; });
  ASSERT_TRUE(PumpUntil([&] { return !first.empty(); }));
  // State 0 means that no request to this URL is running and 1 that one is. The reply text stays
  // in the memory after the request ends.
  EXPECT_EQ(HttpList::Get(url).state, 0);
  EXPECT_EQ(HttpList::Get(url).str, first);

  // Holding the answer keeps the second request in flight, and waiting for its hit makes sure it
  // has reached the server before the third call is made.
  cap.Hold();
  std::string second, third;
  HttpRequest::HttpPostData(url, {{"a", "2"}}, [&](const std::string& r) { second = r; });
  cap.WaitHits(2);
  EXPECT_EQ(HttpList::Get(url).state, 1);
  // Running, with an earlier reply: answered before the call returns, nothing sent.
  bool immediate = false;
  HttpRequest::HttpPostData(url, {{"a", "3"}}, [&](const std::string& r) {
    third = r;
    immediate = true;
  });
  EXPECT_TRUE(immediate);
  // The third caller gets the reply to a=1 although it asked with a=3: the memory goes by URL and
  // does not look at the fields. Requests to one URL with different fields therefore must not
  // overlap when each needs its own answer.
  EXPECT_EQ(third, first);
  cap.Release();
  ASSERT_TRUE(PumpUntil([&] { return !second.empty(); }));
  // The first and second requests only; the third was answered from memory.
  EXPECT_EQ(cap.HitCount(), 2u);
  EXPECT_NE(second, first);
  EXPECT_EQ(HttpList::Get(url).str, second);
}

TEST_F(BackendTest, RepeatedCallWithoutEarlierReplyIsSentAgain) {
  CaptureServer cap;
  std::string url = cap.Url() + "/fresh";
  cap.Hold();
  int replies = 0;
  HttpRequest::HttpPostData(url, {{"a", "1"}}, [&](const std::string&) { ++replies; });
  cap.WaitHits(1);
  // The first request is still running but has left no reply that could be handed out, so this
  // call is sent too, and both callbacks get an answer of their own.
  HttpRequest::HttpPostData(url, {{"a", "2"}}, [&](const std::string&) { ++replies; });
  cap.WaitHits(2);
  EXPECT_EQ(cap.HitCount(), 2u);
  EXPECT_EQ(replies, 0);
  cap.Release();
  ASSERT_TRUE(PumpUntil([&] { return replies == 2; }));
  EXPECT_EQ(HttpList::Get(url).state, 0);
}

TEST_F(BackendTest, ErrorStatusBodyReachesTheCallbackUnchanged) {
  CaptureServer cap;
  std::string got;
  bool done = false;
  HttpRequest::HttpPostData(cap.Url() + "/fail500", {{"a", "1"}}, [&](const std::string& r) {
    got = r;
    done = true;
  });
  ASSERT_TRUE(PumpUntil([&] { return done; }));
  // A status of 500 counts as a reply, not as a failure, and its body is passed on whole. Callers
  // must expect text that is not JSON here, and not only the empty string.
  EXPECT_EQ(got, "<html><body><h1>500 Internal Server Error</h1></body></html>");
}

TEST_F(BackendTest, FailuresGiveTheEmptyStringAndTheNextCallIsSent) {
  LogRecorder log;
  struct Case {
    const char* what;
    std::string url;
    std::string file;
  };
  // Promises 500 bytes and sends only a few, so the reply breaks off. The piece that did arrive
  // must not reach the callback.
  RawServer hangup("HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n{\"code\":");
  std::vector<Case> cases = {
      {"server down", "http://127.0.0.1:" + std::to_string(DeadPort()) + "/User/login", ""},
      {"bad host name", "http://no-such-host.invalid/User/login", ""},
      {"hang-up mid-reply", hangup.Url(), ""},
      {"missing upload file", "http://127.0.0.1:" + std::to_string(DeadPort()) + "/x", "/nonexistent/upload.bin"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A failure is reported as the empty string, so a different start value is needed to see
    // whether the callback has run at all.
    std::string got = "unset";
    HttpRequest::HttpPostData(c.url, {{"a", "1"}}, c.file, c.file.empty() ? "" : "upload.bin",
                              [&](const std::string& r) { got = r; });
    // The limit is above the client's default time-out of 10 s, so even the slowest failure can
    // end in its callback before the pump gives up.
    ASSERT_TRUE(PumpUntil([&] { return got != "unset"; }, 15000));
    EXPECT_EQ(got, "");
    EXPECT_EQ(HttpList::Get(c.url).state, 0);
    // A failure leaves no text in the memory, so a repeated call cannot be answered with an empty
    // reply from an earlier attempt.
    EXPECT_FALSE(HttpList::Get(c.url).str.has_value());
  }
  EXPECT_TRUE(log.Has("HttpPostData:"));

  // After a failure the same URL is sent again.
  CaptureServer cap;
  std::string url = cap.Url() + "/retry";
  std::string got = "unset";
  HttpRequest::HttpPostData(url, {{"a", "1"}}, "/nonexistent/upload.bin", "upload.bin",
                            [&](const std::string& r) { got = r; });
  ASSERT_TRUE(PumpUntil([&] { return got != "unset"; }));
  EXPECT_EQ(got, "");
  // The missing file ends the request before anything is sent, yet the callback still fires.
  EXPECT_EQ(cap.HitCount(), 0u);
  HttpRequest::HttpPostData(url, {{"a", "1"}}, [&](const std::string& r) { got = r; });
  ASSERT_TRUE(PumpUntil([&] { return !got.empty(); }));
  EXPECT_EQ(cap.HitCount(), 1u);
}

// A backend that takes the request and never answers.
class SilentServer {
 public:
  // Holds each request until the destructor sets `done`, or for 5 s, which is well beyond the 300
  // ms the test gives the client.
  SilentServer() {
    srv.server.Post(R"(/.*)", [this](const httplib::Request&, httplib::Response& res) {
      std::unique_lock lock(mu);
      cv.wait_for(lock, std::chrono::seconds(5), [&] { return done; });
      res.set_content("late", "text/plain");
    });
    srv.Start();
  }
  // `done` is set and announced first, so the waiting handler can finish before the client and
  // then the server are stopped.
  ~SilentServer() {
    {
      std::lock_guard lock(mu);
      done = true;
    }
    cv.notify_all();
    engine::WebClient::Shutdown(0);
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(srv.port); }
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  LocalServer srv;
};

TEST_F(BackendTest, NoReplyEndsInTheFailureCallbackAfterTheTimeOut) {
  EXPECT_EQ(HttpRequest::TimeoutMs(), 10000);  // the default
  engine::Settings::Set("backend_timeout_ms", "300");
  SilentServer silent;
  std::string url = silent.Url() + "/User/login";
  std::string got = "unset";
  HttpRequest::HttpPostData(url, {{"a", "1"}}, [&](const std::string& r) { got = r; });
  // The pump gives up after 4 s, before the server's 5 s wait ends, so a callback within that time
  // comes from the client's own time-out and not from the late answer.
  ASSERT_TRUE(PumpUntil([&] { return got != "unset"; }, 4000));
  EXPECT_EQ(got, "");
  EXPECT_EQ(HttpList::Get(url).state, 0);  // no longer in flight
  engine::Settings::Set("backend_timeout_ms", "");
}

TEST_F(BackendTest, LoginSessionKeySignsLaterRequestsAndStaysOutOfTheReply) {
  // The session is kept for the whole process, so a key left by an earlier test would sign the
  // login, whose signature is expected to be empty.
  HttpRequest::ResetSessionForTests();
  CaptureServer cap;
  Game::urlPrefix = cap.Url();
  const std::string key = "00112233445566778899aabbccddeeff";
  cap.reply = R"({"code":1,"data":{"id":"abcdef0123456789abcdef0123456789","session_key":")" + key + R"("}})";
  // The client has to parse this reply to find the session key, so the counter must not be added
  // to it.
  cap.exact = true;
  std::string handed;
  HttpRequest::LoginPost(nullptr, "yk", [&](const std::string& r) { handed = r; });
  ASSERT_TRUE(PumpUntil([&] { return !handed.empty(); }));
  // The client takes the key out before it passes the reply on, so code that stores or logs the
  // reply never sees it.
  EXPECT_EQ(handed.find(key), std::string::npos);
  EXPECT_EQ(HttpRequest::SessionKey(), key);
  EXPECT_EQ(cap.hits[0].sessionSign, "");  // the login itself has no session yet

  // The callback above only copies the reply, so the test sets the uid itself, as the start-up
  // would.
  Game::UserId = "abcdef0123456789abcdef0123456789";
  bool done = false;
  HttpRequest::SignPost(3, [&](const std::string&) { done = true; });
  ASSERT_TRUE(PumpUntil([&] { return done; }));
  const auto& hit = cap.hits[1];
  // The canonical text, written out here independently: path, then fields sorted by name.
  Params sorted = hit.parts;
  std::sort(sorted.begin(), sorted.end());
  std::string text = "10:/Sign/sign";
  // Every name and value is written with its length in front, which keeps the boundaries clear
  // whatever the texts contain. "/Sign/sign" has 10 characters, and the field day=3 adds
  // "3:day1:3". All the fields that arrived go in, the older `sign` among them.
  for (auto& [k, v] : sorted) text += std::to_string(k.size()) + ":" + k + std::to_string(v.size()) + ":" + v;
  EXPECT_EQ(hit.sessionSign, engine::HmacSha256Hex(key, text));
  EXPECT_EQ(hit.retryKey.size(), 32u);
  // The log shows neither the key nor the whole uid.
  EXPECT_EQ(HttpRequest::ForLog(R"({"data":{"id":")" + Game::UserId + R"("}})"), R"({"data":{"id":"abcdef..."}})");
  HttpRequest::ResetSessionForTests();
}

TEST_F(BackendTest, ARepeatAfterNoReplyKeepsItsRetryKey) {
  HttpRequest::ResetSessionForTests();
  engine::Settings::Set("backend_timeout_ms", "300");
  CaptureServer cap;
  Game::urlPrefix = cap.Url();
  Game::UserId = "u1";
  cap.Hold();  // the first try gets no reply in time
  std::string got = "unset";
  HttpRequest::SetRecordPost(3000, 1, [&](const std::string& r) { got = r; });
  ASSERT_TRUE(PumpUntil([&] { return got != "unset"; }, 4000));
  EXPECT_EQ(got, "");
  // Let go before the repeat, or that one would run into the 300 ms time-out as well.
  cap.Release();
  // Sends one record and waits for a reply that is not empty, so the calls below run strictly one
  // after another.
  auto call = [&](int money) {
    std::string r;
    HttpRequest::SetRecordPost(money, 1, [&](const std::string& x) { r = x; });
    EXPECT_TRUE(PumpUntil([&] { return !r.empty(); }));
  };
  call(3000);  // the player presses again: the same request, the same key
  call(3000);  // after a reply: a new request
  call(6000);
  cap.WaitHits(4);
  ASSERT_EQ(cap.HitCount(), 4u);
  // Hit 0 is the try that got no reply and hit 1 its repeat. The client cannot know whether the
  // first was carried out, and the equal key lets a server recognise the second as the same
  // request. A reply ends the key's use, so hit 2 has a new one although its money is again 3000,
  // and hit 3 has another.
  EXPECT_EQ(cap.hits[1].retryKey, cap.hits[0].retryKey);
  EXPECT_NE(cap.hits[2].retryKey, cap.hits[1].retryKey);
  EXPECT_NE(cap.hits[3].retryKey, cap.hits[2].retryKey);
  engine::Settings::Set("backend_timeout_ms", "");
  HttpRequest::ResetSessionForTests();
}

TEST_F(BackendTest, TabLogWaitsForTheLoginReplyToSetTheUid) {
  HttpRequest::ResetSessionForTests();
  CaptureServer cap;
  Game::urlPrefix = cap.Url();
  cap.reply = R"({"code":1,"data":{"id":"u-from-login"}})";
  cap.exact = true;
  // No uid is set yet, so the call is kept back instead of being sent with an empty one.
  GameData::Instance().SendTabLog(2);  // the main form's first frame, before the login reply
  // A few rounds of pumping give a request that was wrongly sent the time to arrive, so the zero
  // below means something.
  for (int i = 0; i < 5; ++i) engine::WebClient::WaitAndPump(20);
  EXPECT_EQ(cap.HitCount(), 0u);
  bool loggedIn = false;
  HttpRequest::LoginPost(nullptr, "yk", [&](const std::string&) {
    Game::UserId = "u-from-login";  // what the start-up does with the reply
    loggedIn = true;
  });
  // Two hits are expected, the login and then the tab log, which goes out by itself once the uid
  // is there; the test does not call SendTabLog again.
  ASSERT_TRUE(PumpUntil([&] { return loggedIn && cap.HitCount() == 2; }));
  cap.WaitHits(2);
  EXPECT_EQ(cap.hits[1].path, "/user/tab_log");
  // The uid is the one set in the login callback, so the fields must be put together when the
  // request is sent and not when SendTabLog was called.
  EXPECT_EQ(cap.hits[1].parts[0], (std::pair<std::string, std::string>{"uid", "u-from-login"}));
  EXPECT_EQ(cap.hits[1].parts[1], (std::pair<std::string, std::string>{"tab_log", "2"}));
  HttpRequest::ResetSessionForTests();
}

}  // namespace
