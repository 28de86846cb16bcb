/*
 * Exercises the asynchronous form client against local servers: what goes on the wire, what counts
 * as a failure, and when completions run. Requests are carried out on worker threads, but their
 * callbacks wait until the test thread pumps, so the tests send, pump until an expected count is
 * reached and then inspect captured results. One server parses requests with httplib, and a raw
 * one is used where exact bytes or a broken answer matter. Shutdown ends each test so that no
 * client connection holds up the server.
 */
#include "engine/web/WebClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/core/FrameHooks.h"
#include "LocalServer.h"

using engine::WebClient;
using engine::WebFormPart;
using engine::WebRequest;
using engine::WebResponse;

namespace {

// Pumps until `n` completions were delivered or 5 s passed.
void PumpUntil(const std::atomic<int>& count, int n) {
  // The deadline keeps a lost completion from hanging the test. Running out of time is not
  // reported here, so callers check the count or the results afterwards.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (count < n && std::chrono::steady_clock::now() < until) WebClient::WaitAndPump(50);
}

// The fields come as a vector of pairs, not a map, so their order and any repeated names survive
// into the form.
WebRequest FormPost(const std::string& url, std::vector<std::pair<std::string, std::string>> fields) {
  WebRequest r;
  r.url = url;
  for (auto& [k, v] : fields) r.form.push_back(WebFormPart::Text(k, v));
  return r;
}

class WebClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Answers with "name=content;" for each parsed part, then "CT=" and the value of the header
    // spelled "ContentType", so one reply shows both fields and headers.
    srv.server.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
      std::string out;
      for (auto& [name, part] : req.files) out += name + "=" + part.content + ";";
      out += "CT=" + req.get_header_value("ContentType");
      res.set_content(out, "text/plain");
    });
    srv.server.Post("/fail", [](const httplib::Request&, httplib::Response& res) {
      res.status = 500;
      res.set_content("<html><body>Internal Server Error</body></html>", "text/html");
    });
    srv.server.Post("/slow", [](const httplib::Request&, httplib::Response& res) {
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      res.set_content("slow", "text/plain");
    });
    srv.server.Post("/count", [this](const httplib::Request&, httplib::Response& res) {
      ++hits;
      res.set_content("ok", "text/plain");
    });
    srv.Start();
  }
  // Closing the client's pooled connections first lets the server stop without waiting out
  // its keep-alive time.
  void TearDown() override { WebClient::Shutdown(0); }
  // Declared before the server, so it is destroyed after it: the server thread is joined while the
  // counter its handler uses still exists.
  std::atomic<int> hits{0};
  LocalServer srv;
};

TEST_F(WebClientTest, MultipartFieldsAndExtraHeaderReachTheServer) {
  std::atomic<int> n{0};
  WebResponse got;
  auto req = FormPost(srv.Url("/echo"), {{"uid", "42"}, {"name", "星星"}});
  // Without a hyphen this is an ordinary extra header. The real Content-Type must still carry the
  // boundary actually used in the body, or the server could not parse the fields.
  req.headers.push_back({"ContentType", "multipart/form-data, boundary=--abc"});
  WebClient::Send(req, [&](const WebResponse& r) { got = r; ++n; });
  PumpUntil(n, 1);
  ASSERT_EQ(n, 1);
  EXPECT_TRUE(got.ok);
  EXPECT_EQ(got.status, 200);
  EXPECT_NE(got.body.find("uid=42;"), std::string::npos);
  EXPECT_NE(got.body.find("name=星星;"), std::string::npos);
  EXPECT_NE(got.body.find("CT=multipart/form-data, boundary=--abc"), std::string::npos);
}

TEST_F(WebClientTest, PartsGoOnTheWireInInsertionOrder) {
  // httplib hands parsed parts out sorted by name, so look at the raw request instead.
  RawServer raw("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
  std::atomic<int> n{0};
  std::string reply;
  // The names z, a, m are sorted neither upwards nor downwards, so a client that reorders parts
  // either way fails the checks below.
  WebClient::Send(FormPost(raw.Url(), {{"z", "1"}, {"a", "2"}, {"m", "3"}}),
                  [&](const WebResponse& r) { reply = r.body; ++n; });
  PumpUntil(n, 1);
  EXPECT_EQ(reply, "ok");
  // The raw server's thread writes the received request, so it may be read only after the join.
  raw.Join();
  const std::string& body = raw.received;
  auto z = body.find("name=\"z\""), a = body.find("name=\"a\""), m = body.find("name=\"m\"");
  ASSERT_NE(z, std::string::npos);
  EXPECT_LT(z, a);
  EXPECT_LT(a, m);
}

TEST_F(WebClientTest, FilePartComesFirstAndMissingFileFails) {
  auto path = std::filesystem::temp_directory_path() / "hs_web_upload.txt";
  { std::ofstream(path) << "file-bytes"; }
  std::atomic<int> n{0};
  WebResponse withFile, missing;
  auto req = FormPost(srv.Url("/echo"), {{"k", "v"}});
  // The file goes in at index 0, which the altered copy below relies on when it replaces the path
  // in form[0].
  req.form.insert(req.form.begin(), WebFormPart::File("file", path.string(), "up.txt"));
  WebClient::Send(req, [&](const WebResponse& r) { withFile = r; ++n; });
  auto bad = req;
  bad.form[0].filePath = "/nonexistent/hs_no_such_file";
  WebClient::Send(bad, [&](const WebResponse& r) { missing = r; ++n; });
  PumpUntil(n, 2);
  EXPECT_NE(withFile.body.find("file=file-bytes;"), std::string::npos);
  EXPECT_FALSE(missing.ok);
  // The path is the sole difference between the two requests, and the failure still arrives
  // through the completion, like any other result.
  EXPECT_NE(missing.error.find("upload file"), std::string::npos);
  std::filesystem::remove(path);
}

TEST_F(WebClientTest, ErrorStatusBodyPassesThrough) {
  std::atomic<int> n{0};
  WebResponse got;
  WebClient::Send(FormPost(srv.Url("/fail"), {{"a", "b"}}), [&](const WebResponse& r) { got = r; ++n; });
  PumpUntil(n, 1);
  // ok says that an HTTP answer came back, not that the status was a success. Callers have to look
  // at the status as well, here 500 with its body intact.
  EXPECT_TRUE(got.ok);
  EXPECT_EQ(got.status, 500);
  EXPECT_EQ(got.body, "<html><body>Internal Server Error</body></html>");
}

TEST_F(WebClientTest, TransportFailuresReportAnError) {
  std::atomic<int> n{0};
  // Two failures at different stages: one finds no listener, the other gets a 200 header but only
  // 7 of the 1000 announced bytes. A cut-off body must not pass as a success.
  WebResponse refused, hangup;
  // Announces more bytes than it sends, then hangs up.
  RawServer raw("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\npartial");
  WebClient::Send(FormPost("http://127.0.0.1:" + std::to_string(DeadPort()) + "/x", {{"a", "b"}}),
                  [&](const WebResponse& r) { refused = r; ++n; });
  WebClient::Send(FormPost(raw.Url(), {{"a", "b"}}), [&](const WebResponse& r) { hangup = r; ++n; });
  PumpUntil(n, 2);
  EXPECT_FALSE(refused.ok);
  EXPECT_FALSE(refused.error.empty());
  EXPECT_FALSE(hangup.ok);
  EXPECT_FALSE(hangup.error.empty());
}

TEST_F(WebClientTest, CompletionsRunOnlyInsidePumpOnTheCallingThread) {
  std::atomic<int> n{0};
  std::thread::id ranOn;
  WebClient::Send(FormPost(srv.Url("/echo"), {{"a", "b"}}), [&](const WebResponse&) {
    ranOn = std::this_thread::get_id();
    ++n;
  });
  // A request counts as in flight until its completion has been delivered, not just until the
  // transfer ends; it drops to 0 only after the pump below.
  EXPECT_EQ(WebClient::InFlight(), 1u);
  // Long enough for the local request to finish, so the zero count that follows shows a held-back
  // completion and not a slow one.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(n, 0);  // finished on the worker, but not delivered yet
  engine::FrameHooks::Run(engine::FramePhase::PreUpdate);  // the frame loop's delivery point
  EXPECT_EQ(n, 1);
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  EXPECT_EQ(WebClient::InFlight(), 0u);
}

TEST_F(WebClientTest, ManyConcurrentRequestsAllComplete) {
  std::atomic<int> n{0};
  // A plain int is enough because completions run on the pumping thread, one after another.
  int ok = 0;
  for (int i = 0; i < 20; ++i)
    WebClient::Send(FormPost(srv.Url("/slow"), {{"i", std::to_string(i)}}), [&](const WebResponse& r) {
      ok += r.ok && r.body == "slow";
      ++n;
    });
  auto start = std::chrono::steady_clock::now();
  PumpUntil(n, 20);
  EXPECT_EQ(ok, 20);
  // They ran side by side, not one after another (20 x 150 ms).
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
}

TEST_F(WebClientTest, ThrowingCompletionDoesNotStopTheOthers) {
  std::atomic<int> n{0};
  WebClient::Send(FormPost(srv.Url("/echo"), {{"a", "1"}}), [&](const WebResponse&) {
    // Counted before the throw, so the total of 2 is reached only if the pump survives the
    // exception and goes on to deliver the other completion.
    ++n;
    throw std::runtime_error("boom");
  });
  WebClient::Send(FormPost(srv.Url("/echo"), {{"a", "2"}}), [&](const WebResponse&) { ++n; });
  PumpUntil(n, 2);
  EXPECT_EQ(n, 2);
}

TEST_F(WebClientTest, BlockingSendWorksOffTheMainThread) {
  WebResponse got;
  // The main thread sits in join and pumps nothing, so the blocking call must get its response
  // without the pump.
  std::thread t([&] { got = WebClient::SendBlocking(FormPost(srv.Url("/echo"), {{"x", "y"}})); });
  t.join();
  EXPECT_TRUE(got.ok);
  EXPECT_NE(got.body.find("x=y;"), std::string::npos);
}

TEST_F(WebClientTest, ShutdownWithGraceLetsRunningRequestsReachTheServer) {
  // No completion is given, and nothing pumps before the shutdown. The grace period of up to 2000
  // ms alone must let the request reach the handler and leave nothing in flight.
  WebClient::Send(FormPost(srv.Url("/count"), {{"a", "b"}}), nullptr);
  WebClient::Shutdown(2000);
  EXPECT_EQ(hits, 1);
  EXPECT_EQ(WebClient::InFlight(), 0u);
}

}  // namespace
