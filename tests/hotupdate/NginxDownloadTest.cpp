// Downloads against Debian's nginx on loopback, as a CDN serves them: ranges honoured or
// ignored, connections cut inside the headers or the body, redirects, a wrong MD5, a pack that
// would overwrite the version file, and a full disk.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>

#include "engine/web/HttpStream.h"
#include "game/hotupdate/Downloader.h"
#include "tests/hotupdate/CuttingProxy.h"
#include "tests/hotupdate/HotUpdateFixture.h"
#include "tests/hotupdate/NginxServer.h"

using namespace hottest;

namespace {

class NginxDownloadTest : public HotUpdateTest {
 protected:
  std::unique_ptr<NginxServer> nginx;
  std::string payload;
  mkpack::PackEntry pack;

  void SetUp() override {
    HotUpdateTest::SetUp();
    if (!NginxServer::Available()) GTEST_SKIP() << "nginx-light is not installed";
    nginx = std::make_unique<NginxServer>(served, base / "nginx");
    engine::Settings::Set(HotUpdater::kUrlSetting, nginx->Url("/update_list.json"));
    payload = Noise(600000);
    pack = MakePack("p.zip", "1.0.0.1", {{"big.bin", payload}}, nginx->Url("/p.zip"));
  }
  void TearDown() override {
    nginx.reset();
    HotUpdateTest::TearDown();
  }
  void ListPackAt(const std::string& url, mkpack::PackEntry p) {
    p.url = url;
    ServeList(nlohmann::json::array({AppEntry("1.0.0.0", {p})}));
  }
  std::string Temp() const { return HotUpdater::TempPathOf({"", pack.md5, 0, ""}); }
  bool Installed() const {
    return fs::exists(UpdateRoot() / "big.bin") && ReadText(UpdateRoot() / "big.bin") == payload &&
           CachedVersion() == "1.0.0.1";
  }
};

TEST_F(NginxDownloadTest, ResumeSendsIfRangeAndNginxAnswersWithTheRest) {
  // The first run is cut mid-body by a proxy; it keeps the partial file and nginx's ETag.
  CuttingProxy proxy(nginx->port, 300000, 1);
  ListPackAt("http://127.0.0.1:" + std::to_string(proxy.port) + "/p.zip", pack);
  EXPECT_EQ(RunCheck().events, (std::vector<std::string>{"error:4"}));
  ASSERT_TRUE(fs::exists(Temp()));
  const auto partial = fs::file_size(Temp());
  EXPECT_GT(partial, 0u);
  EXPECT_LT(partial, size_t(pack.size));
  const std::string etag = ReadText(Downloader::ValidatorPathOf(Temp()));
  ASSERT_GT(etag.size(), 2u);
  ASSERT_EQ(etag.front(), '"');
  // nginx's log writes quotes as \x22.
  const std::string logged = "\\x22" + etag.substr(1, etag.size() - 2) + "\\x22";

  ListPackAt(nginx->Url("/p.zip"), pack);
  EXPECT_EQ(RunCheck().events, (std::vector<std::string>{"done"}));
  EXPECT_TRUE(Installed());
  const auto requests = nginx->Requests("/p.zip");
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0], "GET /p.zip range=- if_range=- 200");
  EXPECT_EQ(requests[1], "GET /p.zip range=bytes=" + std::to_string(partial) + "- if_range=" + logged + " 206");
  EXPECT_FALSE(fs::exists(Temp()));
  EXPECT_FALSE(fs::exists(Downloader::ValidatorPathOf(Temp())));
}

TEST_F(NginxDownloadTest, ServerIgnoringRangesGivesTheWholeFile) {
  ListPackAt(nginx->Url("/noranges/p.zip"), pack);
  WriteText(Temp(), ReadText(served / "p.zip").substr(0, 1000));
  EXPECT_EQ(RunCheck().events, (std::vector<std::string>{"done"}));
  EXPECT_TRUE(Installed());
  EXPECT_EQ(nginx->Requests("/noranges/p.zip"),
            (std::vector<std::string>{"GET /noranges/p.zip range=bytes=1000- if_range=- 200"}));
}

// Connections cut by the network: the pack is asked for once per run (no storm), an incomplete
// body is never taken for a finished download, and the next run completes it.
TEST_F(NginxDownloadTest, CutConnectionsFailOnceAndTheNextRunCompletes) {
  struct Case {
    const char* name;
    long cutAfter;    // response bytes passed on before the cut
    bool keepsBytes;  // body bytes reached the partial file
  };
  const Case cases[] = {{"inside the status line", 5, false},
                        {"inside the headers", 60, false},
                        {"right after the headers", CuttingProxy::kAfterHeaders, false},
                        {"mid-body", 250000, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(UpdateRoot());
    fs::remove(Temp());
    VersionMgr::instance().Init();
    CuttingProxy proxy(nginx->port, c.cutAfter, 1);
    ListPackAt("http://127.0.0.1:" + std::to_string(proxy.port) + "/p.zip", pack);
    auto first = RunCheck();
    ASSERT_EQ(first.events.size(), 1u);
    EXPECT_TRUE(first.events[0] == "error:2" || first.events[0] == "error:4") << first.events[0];
    EXPECT_EQ(proxy.connections.load(), 1);  // asked once, not again and again
    EXPECT_FALSE(Installed());
    EXPECT_EQ(CachedVersion(), "");
    const auto kept = fs::exists(Temp()) ? fs::file_size(Temp()) : 0u;
    if (c.keepsBytes) {
      EXPECT_GT(kept, 0u);
    }
    EXPECT_LT(kept, size_t(pack.size));

    auto second = RunCheck();  // the proxy passes the second connection whole
    EXPECT_EQ(second.events, (std::vector<std::string>{"done"}));
    EXPECT_TRUE(Installed());
  }
}

TEST_F(NginxDownloadTest, Redirects) {
  struct Case {
    const char* name;
    std::string path;
    std::vector<std::string> events;
  };
  const std::vector<Case> cases = {
      {"302 to another path", "/moved/p.zip", {"done"}},
      {"more than five redirects", "/loop/1", {"error:2"}},
      {"a redirect to ftp", "/ftp.zip", {"error:2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(UpdateRoot());
    VersionMgr::instance().Init();
    ListPackAt(nginx->Url(c.path), pack);
    EXPECT_EQ(RunCheck().events, c.events);
    EXPECT_EQ(Installed(), c.events == std::vector<std::string>{"done"});
  }
  EXPECT_EQ(nginx->Requests("/moved/p.zip"), (std::vector<std::string>{"GET /moved/p.zip range=- if_range=- 302"}));
  size_t loopHops = 0;
  for (const auto& r : nginx->Requests()) loopHops += r.find(" /loop/") != std::string::npos;
  EXPECT_EQ(loopHops, 6u);  // the first request and five redirects followed, no more
}

TEST_F(NginxDownloadTest, WrongMd5AndAVersionFileWritingPackAreRefused) {
  auto wrong = pack;
  wrong.md5 = std::string(32, '7');
  ListPackAt(nginx->Url("/p.zip"), wrong);
  EXPECT_EQ(RunCheck().events, (std::vector<std::string>{"error:4"}));
  EXPECT_EQ(nginx->Requests("/p.zip").size(), size_t(1 + HotUpdater::kMd5Retries));

  WriteText(UpdateRoot() / "big.bin", "installed");
  WriteZip(served / "v.zip", {{"big.bin", "evil"}, {"version.txt", "abc"}});
  ServeList(nlohmann::json::array({AppEntry("1.0.0.0", {EntryFor("v.zip", "1.0.0.1", nginx->Url("/v.zip"))})}));
  EXPECT_EQ(RunCheck().events, (std::vector<std::string>{"error:4"}));
  EXPECT_EQ(ReadText(UpdateRoot() / "big.bin"), "installed");
  EXPECT_FALSE(fs::exists(UpdateRoot() / "version.txt"));
}

// A full disk: "not enough storage" (code 5), never a network error, and no partial file left
// holding the space.  Run in a child so the file size limit stays there.
class NginxFullDiskTest : public NginxDownloadTest {
 protected:
  // Runs one check in a child process with `prepare` applied first; the child's exit code is
  // the first event's code (0 for "done", 99 when the updater never settled).
  int CheckInChild(const std::function<void()>& prepare) {
    engine::WebClient::Shutdown(0);  // the child must not inherit a running request thread
    pid_t pid = fork();
    if (pid == 0) {
      prepare();
      HotUpdater u;
      Recorder r;
      r.Attach(u);
      u.Start();
      if (!RunUntil(u, [&] { return r.Settled(); })) _exit(99);
      const std::string e = r.events[0];
      _exit(e == "done" ? 0 : e.rfind("error:", 0) == 0 ? std::stoi(e.substr(6)) : 98);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
  }
};

TEST_F(NginxFullDiskTest, FileSizeLimitMidDownload) {
  ListPackAt(nginx->Url("/p.zip"), pack);
  const int code = CheckInChild([] {
    signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead of killing
    rlimit lim{200000, 200000};
    setrlimit(RLIMIT_FSIZE, &lim);
  });
  EXPECT_EQ(code, HotUpdater::kStorageError);
  EXPECT_FALSE(fs::exists(Temp())) << "the partial file keeps the storage full";
  EXPECT_FALSE(Installed());
}

TEST_F(NginxFullDiskTest, SmallStorageIsRefusedBeforeDownloading) {
  const fs::path small = base / "small";
  fs::create_directories(small);
  if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=256k") != 0) GTEST_SKIP() << "cannot mount a tmpfs here";
  ListPackAt(nginx->Url("/p.zip"), pack);
  const int code = CheckInChild([&] { engine::Application::persistentDataPath = small.string(); });
  const bool leftover = fs::exists(small / pack.md5);
  ::umount(small.c_str());
  EXPECT_EQ(code, HotUpdater::kStorageError);
  EXPECT_FALSE(leftover);
  EXPECT_TRUE(nginx->Requests("/p.zip").empty());  // known before asking
}

}  // namespace

namespace {

// A reader that falls behind (a busy frame) still gets every byte in order: curl is held back
// while the stream's buffer is full, and resumed as it drains.
TEST_F(NginxDownloadTest, SlowReaderGetsEveryByte) {
  const std::string big = Noise(8 << 20, 7);
  WriteText(served / "big.bin", big);
  engine::HttpStream s;
  ASSERT_TRUE(s.Open(nginx->Url("/big.bin")));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the socket fills meanwhile
  std::string got;
  char buf[4096];
  for (long n; (n = s.Read(buf, sizeof buf)) > 0;) {
    got.append(buf, size_t(n));
    if (got.size() % (1 << 20) < sizeof buf) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(s.BodyBytes(), s.ContentLength());
  EXPECT_EQ(got.size(), big.size());
  EXPECT_TRUE(got == big);
}

}  // namespace
