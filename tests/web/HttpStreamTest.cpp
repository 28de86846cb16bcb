/*
 * Runs the blocking HTTP stream and the resumable file download against servers on the loopback
 * interface. The fixture serves one known payload, an error status and a body that never finishes,
 * and gives each test a clean temporary path. Downloads are judged by both the returned result and
 * the bytes left on disk, since a resume must neither lose nor repeat data.
 */
#include "engine/web/HttpStream.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "LocalServer.h"

namespace fs = std::filesystem;

namespace {

// 20000 bytes of repeating alphabet. Offset 5000 falls on 'i' (5000 % 26 = 8), so a full body
// appended after the first 5000 bytes, instead of replacing them, would show up in the comparison.
std::string Payload() {
  std::string s;
  for (int i = 0; i < 20000; ++i) s += static_cast<char>('a' + i % 26);
  return s;
}

std::string ReadFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

class HttpStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data = Payload();
    // httplib answers "Range: bytes=N-" with 206 by itself when the status is left open.
    srv.server.Get("/pack", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(data, "application/octet-stream");
    });
    srv.server.Get("/plain", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(data, "application/octet-stream");
    });
    srv.server.Get("/missing", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    srv.server.Get("/stall", [](const httplib::Request&, httplib::Response& res) {
      // Sends one byte, then keeps the response open without data until the client disconnects, so
      // a second read has nothing to return.
      res.set_chunked_content_provider("application/octet-stream", [](size_t offset, httplib::DataSink& sink) {
        if (offset == 0) {
          sink.write("x", 1);
          return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return sink.is_writable();
      });
    });
    srv.Start();
    // The process id keeps test processes running at the same time from sharing a file.
    path = fs::temp_directory_path() / ("hs_dl_" + std::to_string(::getpid()));
    fs::remove(path);
  }
  void TearDown() override { fs::remove(path); }

  LocalServer srv;
  std::string data;
  fs::path path;
};

TEST_F(HttpStreamTest, ReadsTheWholeBodyInSmallPieces) {
  engine::HttpStream s;
  ASSERT_TRUE(s.Open(srv.Url("/pack")));
  EXPECT_EQ(s.Status(), 200);
  EXPECT_EQ(s.ContentLength(), static_cast<std::int64_t>(data.size()));
  std::string got;
  char buf[4096];
  long n;
  while ((n = s.Read(buf, sizeof buf)) > 0) {
    EXPECT_LE(n, 4096);
    got.append(buf, n);
  }
  // The loop stops on zero and on negative values alike; zero is the normal end of the body, -1 a
  // failure.
  EXPECT_EQ(n, 0);
  EXPECT_EQ(got, data);
}

TEST_F(HttpStreamTest, DownloadResumesWithARangeOrRestartsWhenIgnored) {
  // httplib always honours ranges; a raw server stands in for one that ignores them.
  RawServer ignoring("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(data.size()) +
                     "\r\nConnection: close\r\n\r\n" + data);
  struct Case {
    std::string url;
    bool resumed;
  } cases[] = {{srv.Url("/pack"), true}, {ignoring.Url(), false}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.url);
    { std::ofstream(path, std::ios::binary) << data.substr(0, 5000); }
    int calls = 0;
    auto r = engine::DownloadToFile(c.url, path.string(), 5000, [&](std::int64_t) {
      ++calls;
      return true;
    });
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.resumed, c.resumed);
    EXPECT_EQ(r.status, c.resumed ? 206 : 200);
    EXPECT_EQ(r.fileSize, static_cast<std::int64_t>(data.size()));
    EXPECT_TRUE(ReadFile(path) == data);
    // A lower bound that assumes a report at least every 4096 bytes: 15000 / 4096 gives 3 calls
    // when resumed, 20000 / 4096 gives 4 after a restart.
    EXPECT_GE(calls, static_cast<int>((data.size() - (c.resumed ? 5000 : 0)) / 4096));
  }
}

TEST_F(HttpStreamTest, ErrorStatusAndRefusedConnectionFailWithoutTouchingTheFile) {
  { std::ofstream(path, std::ios::binary) << "keep"; }
  // Offset 4 is the length of "keep", so both calls ask to resume an existing file.
  auto r = engine::DownloadToFile(srv.Url("/missing"), path.string(), 4);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.status, 404);
  auto refused = engine::DownloadToFile("http://127.0.0.1:" + std::to_string(DeadPort()) + "/x", path.string(), 4);
  EXPECT_FALSE(refused.ok);
  // Status 0 means no HTTP answer arrived at all.
  EXPECT_EQ(refused.status, 0);
  EXPECT_EQ(ReadFile(path), "keep");
}

TEST_F(HttpStreamTest, ProgressCallbackCanAbort) {
  auto r = engine::DownloadToFile(srv.Url("/plain"), path.string(), 0, [](std::int64_t size) { return size < 8192; });
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "aborted");
  // The piece that makes the callback return false is still counted, so the size is 8192 and not
  // the last accepted value.
  EXPECT_EQ(r.fileSize, 8192);
}

TEST_F(HttpStreamTest, AbortFromAnotherThreadEndsABlockedRead) {
  engine::HttpStream s;
  ASSERT_TRUE(s.Open(srv.Url("/stall")));
  char buf[16];
  ASSERT_EQ(s.Read(buf, sizeof buf), 1);
  // The delay gives the main thread time to block in Read, so Abort has to wake it.
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    s.Abort();
  });
  long n;
  while ((n = s.Read(buf, sizeof buf)) > 0) {
  }
  stopper.join();
  EXPECT_EQ(n, -1);
  EXPECT_EQ(s.Error(), "aborted");
}

}  // namespace
