// The updater against the real update server on loopback: decisions, downloads, resume,
// checks, installation, and every bad input the server or the list can produce.
#include <gtest/gtest.h>

#include <map>
#include <openssl/evp.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/pem.h>
#include <sys/socket.h>

#include "engine/crypto/Signature.h"
#include "engine/web/UrlOpener.h"
#include "game/content/AssetBundleMgr.h"
#include "game/hotupdate/Downloader.h"
#include "engine/core/Time.h"
#include "tests/hotupdate/HotUpdateFixture.h"
#include "tests/script/LogCapture.h"

using namespace hottest;

// Puts the updater through complete checks without a panel and compares what it reports with what
// it asked the server for and what it left on disk. A test starts the server, builds packs and a
// list in the served folder, runs the updater until it settles, and then reads the recorded
// events, the request log, the update folder and the cached version. The server has to be started
// before packs are made, since their addresses come from it. A check ends in nothing, force, weak,
// done or an error code: here 3 stands for an HTTP error on the list or its signature, 4 for bad
// or cut data, and 2 for the other failed requests.
class HotUpdaterIntegration : public HotUpdateTest {
 protected:
  fs::path log;
  std::unique_ptr<UpdateServerProcess> server;

  // Takes extra switches for the server process, such as cutting a body or ignoring ranges; the
  // request log is added in any case. The final call points the updater at the new server.
  void StartServer(std::vector<std::string> extra = {}) {
    log = base / "requests.log";
    extra.push_back("--request-log");
    extra.push_back(log.string());
    server = std::make_unique<UpdateServerProcess>(served.string(), extra);
    UseServer(*server);
  }
  // Valid only after StartServer, because it reads the address from the running server. The name
  // is given without a leading slash.
  std::string Url(const std::string& name) const { return server->Url("/" + name); }
  // The url a pack will be served from, known before the server starts: a fixed name.
  void TearDown() override {
    // The process writes its log below the base fixture's folder, so it is stopped before the base
    // class is taken down.
    server.reset();
    HotUpdateTest::TearDown();
  }

};

TEST_F(HotUpdaterIntegration, NothingToUpdate) {
  SetBuiltinVersion("1.0.0.0", "1.0.0.5");
  StartServer();
  auto old = MakePack("old.zip", "1.0.0.5", {{"a.txt", "a"}}, Url("old.zip"));
  ServeList(nlohmann::json::array({AppEntry("1.0.0.0", {old}), AppEntry("0.9.0.0", {})}));
  auto r = RunCheck();
  EXPECT_EQ(r.events, (std::vector<std::string>{"nothing"}));
  EXPECT_TRUE(RequestsFor(log, "/old.zip").empty());
}

TEST_F(HotUpdaterIntegration, ForcedApplicationUpdate) {
  StartServer();
  // The entry carries a pack to show that a forced update leads to the application's address and
  // does not fetch packs of an application that is not installed.
  auto p = MakePack("p.zip", "2.0.0.1", {{"a.txt", "a"}}, Url("p.zip"));
  ServeList(nlohmann::json::array({AppEntry("2.0.0.0", {p}, "https://example.com/app2")}));
  std::vector<std::string> opened;
  engine::UrlOpener::SetHandler([&](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  auto r = RunCheck([](HotUpdater& u, Recorder&) { u.DoFullAppUpdate(); });
  engine::UrlOpener::SetHandler({});
  EXPECT_EQ(r.events, (std::vector<std::string>{"force"}));
  EXPECT_EQ(opened, (std::vector<std::string>{"https://example.com/app2"}));
  EXPECT_TRUE(RequestsFor(log, "/p.zip").empty());
}

TEST_F(HotUpdaterIntegration, OptionalApplicationUpdateDeclinedDownloadsThePacks) {
  StartServer();
  auto p = MakePack("p.zip", "1.0.0.1", {{"a.txt", "from the pack"}}, Url("p.zip"));
  ServeList(nlohmann::json::array({AppEntry("1.0.0.0", {p}), AppEntry("1.1.0.0", {}, "https://example.com/app11"),
                                   AppEntry("1.0.5.0", {}, "https://example.com/app105")}));
  HotUpdater u;
  Recorder r;
  r.Attach(u);
  u.Start();
  ASSERT_TRUE(RunUntil(u, [&] { return r.Settled(); }));
  EXPECT_EQ(r.events, (std::vector<std::string>{"weak"}));
  EXPECT_EQ(u.fullAppUpdateUrl(), "https://example.com/app11");
  u.DoNextTime();
  // The recorder has settled on the first event already, so this waits for the second one.
  ASSERT_TRUE(RunUntil(u, [&] { return r.events.size() == 2; }));
  EXPECT_EQ(r.events.back(), "done");
  EXPECT_EQ(ReadText(UpdateRoot() / "a.txt"), "from the pack");
  EXPECT_EQ(CachedVersion(), "1.0.0.1");
  EXPECT_EQ(VersionMgr::instance().resVersion(), "1.0.0.1");
  // Only the md5 is filled in, as the temporary path depends on no other field of the pack. The
  // same short form is used throughout these tests.
  EXPECT_FALSE(fs::exists(HotUpdater::TempPathOf({"", p.md5, 0, ""})));
  // The tips of a whole pack, in order.
  EXPECT_EQ(r.tips, (std::vector<std::string>{"正在下载更新包，请稍等...", "正在校验文件，请稍等...", "正在解压文件，请稍等...",
                                              "正在下载更新包，请稍等..."}));
  ASSERT_FALSE(r.progress.empty());
  EXPECT_FLOAT_EQ(r.progress.back(), 1.0f);
}

TEST_F(HotUpdaterIntegration, PacksListedOutOfOrderInstallOldestFirst) {
  SetBuiltinVersion("1.0.0.0", "1.0.0.1");
  StartServer();
  auto p1 = MakePack("p1.zip", "1.0.0.1", {{"v.txt", "one"}}, Url("p1.zip"));
  auto p2 = MakePack("p2.zip", "1.0.0.2", {{"v.txt", "two"}, {"only2.txt", "2"}}, Url("p2.zip"));
  auto p3 = MakePack("p3.zip", "1.0.0.3", {{"v.txt", "three"}}, Url("p3.zip"));
  auto p10 = MakePack("p10.zip", "1.0.0.10", {{"v.txt", "ten"}}, Url("p10.zip"));
  ServeList(nlohmann::json::array({AppEntry("1.0.0.0", {p10, p3, p1, p2})}));
  auto r = RunCheck();
  EXPECT_EQ(r.events, (std::vector<std::string>{"done"}));
  std::vector<std::string> order;
  // A log line reads like "GET /p2.zip - 200". The path starts at offset 4, after "GET ", and runs
  // to the next blank, which gives /p2.zip.
  for (auto& l : RequestLog(log))
    if (l.find(".zip") != std::string::npos) order.push_back(l.substr(4, l.find(' ', 4) - 4));
  EXPECT_EQ(order, (std::vector<std::string>{"/p2.zip", "/p3.zip", "/p10.zip"}));  // 1.0.0.1 is installed
  EXPECT_EQ(ReadText(UpdateRoot() / "v.txt"), "ten");
  // Later packs lay their files over earlier ones, so a file that only the second pack holds is
  // still there after the last.
  EXPECT_EQ(ReadText(UpdateRoot() / "only2.txt"), "2");
  EXPECT_EQ(CachedVersion(), "1.0.0.10");
}

TEST_F(HotUpdaterIntegration, CutDownloadResumesWithARangeInTheNextRun) {
  // The cut comes well after the headers: the bytes before it stay for the resume.
  const std::string payload = Noise(4000000);
  // One answer is cut after 2,500,000 body bytes and later ones are complete, so the first run
  // fails and the second can finish.
  StartServer({"--cut-after", "2500000", "--cut-count", "1"});
  auto p = MakePack("p.zip", "1.0.0.1", {{"big.txt", payload}}, Url("p.zip"));
  ServeList(nlohmann::json::array({AppEntry("1.0.0.0", {p})}));

  auto first = RunCheck();
  EXPECT_EQ(first.events, (std::vector<std::string>{"error:4"}));
  const std::string temp = HotUpdater::TempPathOf({"", p.md5, 0, ""});
  ASSERT_TRUE(fs::exists(temp));
  // Everything received before the cut has to be on disk, because the next request starts at
  // exactly this length.
  EXPECT_EQ(fs::file_size(temp), 2500000u);

  auto second = RunCheck();  // a new run, as after a restart
  EXPECT_EQ(second.events, (std::vector<std::string>{"done"}));
  auto requests = RequestsFor(log, "/p.zip");
  ASSERT_EQ(requests.size(), 2u);
  // Log format: method, path, range or a dash, status. The first request had no partial file to go
  // on from and so sent no range.
  EXPECT_EQ(requests[0], "GET /p.zip - 200");
  EXPECT_EQ(requests[1], "GET /p.zip bytes=2500000- 206");
  // (The progress shown mixes download, check and install steps, so its first value says nothing
  // about the resume on a busy machine; the ranged request above does.)
  EXPECT_EQ(ReadText(UpdateRoot() / "big.txt"), payload);
  EXPECT_FALSE(fs::exists(temp));
}

// A partial temporary file meets a server that ignores ranges; whatever the partial file held,
// the result is the right file.
TEST_F(HotUpdaterIntegration, ServerIgnoringRangesStillYieldsTheRightFile) {
  StartServer({"--ignore-range"});
  auto p = MakePack("p.zip", "1.0.0.1", {{"a.txt", std::string(50000, 'q')}}, Url("p.zip"));
  ServeList(nlohmann::json::array({AppEntry("1.0.0.0", {p})}));
  // Half the pack's length in wrong bytes: enough to make the updater ask for a range, and wrong
  // enough to spoil the result if they were kept.
  WriteText(HotUpdater::TempPathOf({"", p.md5, 0, ""}), std::string(size_t(p.size / 2), '!'));
  auto r = RunCheck();
  EXPECT_EQ(r.events, (std::vector<std::string>{"done"}));
  auto requests = RequestsFor(log, "/p.zip");
  // A single request proves that the full answer replaced the partial file. Appending it would
  // have failed the md5 check and caused another download.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0], "GET /p.zip bytes=" + std::to_string(p.size / 2) + "- 200");
  EXPECT_EQ(ReadText(UpdateRoot() / "a.txt"), std::string(50000, 'q'));
}

TEST_F(HotUpdaterIntegration, TemporaryFileStates) {
  struct Case {
    const char* name;
    // Receives the bytes of the real pack, so that a case can copy, replace or extend them.
    std::function<std::string(const std::string& pack)> temp;  // what lies in the temporary file
    std::vector<std::string> packRequests;                      // requests the pack then gets
  };
  const std::vector<Case> cases = {
      // Complete already: straight to the check, no request.
      {"complete", [](const std::string& pack) { return pack; }, {}},
      // Right size, wrong bytes: the check fails, the file goes, the pack comes again in full.
      {"mismatch", [](const std::string& pack) { return std::string(pack.size(), '#'); }, {"GET /p.zip - 200"}},
      // Longer than the pack: thrown away, downloaded from zero.
      {"longer", [](const std::string& pack) { return pack + "extra"; }, {"GET /p.zip - 200"}},
  };
  StartServer();
  auto p = MakePack("p.zip", "1.0.0.1", {{"a.txt", "fresh"}}, Url("p.zip"));
  ServeList(nlohmann::json::array({AppEntry("1.0.0.0", {p})}));
  const std::string packBytes = ReadText(served / "p.zip");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The case before installed 1.0.0.1. Without removing the folder and reading the version
    // again, the pack would no longer be new and the run would end in nothing.
    fs::remove_all(UpdateRoot());
    VersionMgr::instance().Init();
    // Each case compares the complete list of pack requests, so those of the previous case must be
    // gone.
    fs::remove(log);
    WriteText(HotUpdater::TempPathOf({"", p.md5, 0, ""}), c.temp(packBytes));
    auto r = RunCheck();
    EXPECT_EQ(r.events, (std::vector<std::string>{"done"}));
    EXPECT_EQ(RequestsFor(log, "/p.zip"), c.packRequests);
    EXPECT_EQ(ReadText(UpdateRoot() / "a.txt"), "fresh");
    EXPECT_EQ(CachedVersion(), "1.0.0.1");
  }
}

TEST_F(HotUpdaterIntegration, ZeroEntryArchiveIsAccepted) {
  StartServer();
  // A pack without files still counts as an update: it passes the check, moves the version on and
  // has its temporary file removed.
  auto p = MakePack("empty.zip", "1.0.0.1", {}, Url("empty.zip"));
  ServeList(nlohmann::json::array({AppEntry("1.0.0.0", {p})}));
  auto r = RunCheck();
  EXPECT_EQ(r.events, (std::vector<std::string>{"done"}));
  EXPECT_EQ(CachedVersion(), "1.0.0.1");
  EXPECT_FALSE(fs::exists(HotUpdater::TempPathOf({"", p.md5, 0, ""})));
}

// Archives that must not be installed: each ends in the error dialog (data error), leaves no
// temporary file, records no version and writes nothing outside the update folder.
TEST_F(HotUpdaterIntegration, BadArchivesAreRefused) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> write;
  };
  const std::vector<Case> cases = {
      {"zip-slip", [](const fs::path& p) { WriteZip(p, {{"ok.txt", "fine"}, {"../../escaped.txt", "bad"}}); }},
      {"absolute", [&](const fs::path& p) { WriteZip(p, {{(base / "escaped.txt").string(), "bad"}}); }},
      {"link", [](const fs::path& p) { WriteZip(p, {{"ok.txt", "fine"}, {"lnk", "../../", true}}); }},
      {"corrupt", [](const fs::path& p) { WriteText(p, std::string(4000, 'c')); }},
  };
  StartServer();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = std::string(c.name) + ".zip";
    c.write(served / name);
    // The entry is made from the bad file itself, so its md5 is right and the download passes the
    // check. The refusal therefore has to come from unpacking.
    ServeList(nlohmann::json::array({AppEntry("1.0.0.0", {EntryFor(name, "1.0.0.1", Url(name))})}));
    auto r = RunCheck();
    EXPECT_EQ(r.events, (std::vector<std::string>{"error:4"}));
    EXPECT_FALSE(fs::exists(HotUpdater::TempPathOf({"", EntryFor(name, "", "").md5, 0, ""})));
    EXPECT_EQ(CachedVersion(), "");
    // Two of the archives hold a good file ahead of the bad entry. It must not stay behind either,
    // so a refused pack is refused as a whole.
    EXPECT_FALSE(fs::exists(UpdateRoot() / "ok.txt"));
    // The places that the escaping names could reach, depending on the folder from which they are
    // resolved.
    EXPECT_FALSE(fs::exists(base / "escaped.txt"));
    EXPECT_FALSE(fs::exists(data / "escaped.txt"));
    EXPECT_FALSE(fs::exists(fs::temp_directory_path() / "escaped.txt"));
  }
}

TEST_F(HotUpdaterIntegration, BadListsAndFailedRequests) {
  StartServer();
  struct Case {
    const char* name;
    std::string listPath;  // served path the updater asks for
    std::string body;      // written to served/list.json (empty: not written)
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"not json", "/list.json", "this is not json", "error:4"},
      {"wrong shape", "/list.json", "{\"appVersion\": \"1.0.0.0\"}", "error:4"},
      {"pack without md5", "/list.json",
       "[{\"appVersion\":\"1.0.0.0\",\"appUrl\":\"\",\"updateList\":[{\"resVersion\":\"1.0.0.1\",\"size\":1,\"url\":\"u\"}]}]",
       "error:4"},
      {"missing list", "/nothing_here.json", "", "error:3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The missing-list case has no body; it asks for a path under which nothing was written.
    if (!c.body.empty()) WriteText(served / "list.json", c.body);
    UseServer(*server, c.listPath);
    EXPECT_EQ(RunCheck().events, (std::vector<std::string>{c.expected}));
  }
  // Nobody listening.
  const int port = server->port;
  server.reset();
  engine::Settings::Set(HotUpdater::kUrlSetting, "http://127.0.0.1:" + std::to_string(port) + "/list.json");
  EXPECT_EQ(RunCheck().events, (std::vector<std::string>{"error:2"}));
}

TEST_F(HotUpdaterIntegration, ListRequestThatNeverAnswersTimesOut) {
  // A listening socket that accepts and never answers.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Zeroed, so the port is 0 and the system picks a free one. The getsockname call further down
  // reads back which one it was.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  // The kernel completes connections for a listening socket by itself, so the client connects and
  // sends its request although accept is not called here.
  ASSERT_EQ(::listen(fd, 4), 0);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  engine::Settings::Set(HotUpdater::kUrlSetting, "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/l.json");
  // Milliseconds, as the 5 s bound below shows. Without the short limit the test would wait for
  // the default one.
  engine::Settings::Set(HotUpdater::kTimeoutSetting, "300");
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(RunCheck().events, (std::vector<std::string>{"error:2"}));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  ::close(fd);
}

TEST_F(HotUpdaterIntegration, PackErrorsAndRetry) {
  StartServer({"--cut-after", "2500000", "--cut-count", "1"});
  const std::string payload = Noise(4000000);
  auto p = MakePack("p.zip", "1.0.0.1", {{"a.txt", payload}}, Url("p.zip"));
  // Same pack data under an address with no file behind it, so the list is fine and just the
  // download fails.
  auto missing = p;
  missing.url = Url("gone.zip");
  ServeList(nlohmann::json::array({AppEntry("1.0.0.0", {missing})}));
  // The same 404 on the list request gives 3, so the code tells a failed pack from a failed list.
  // This short answer does not use up the server's single cut either.
  EXPECT_EQ(RunCheck().events, (std::vector<std::string>{"error:2"}));  // HTTP 404 for a pack

  ServeList(nlohmann::json::array({AppEntry("1.0.0.0", {p})}));
  HotUpdater u;
  Recorder r;
  r.Attach(u);
  u.Start();
  ASSERT_TRUE(RunUntil(u, [&] { return r.Settled(); }));
  EXPECT_EQ(r.events, (std::vector<std::string>{"error:4"}));  // body cut
  u.Start();                                                   // retry: a new list request, then resume
  ASSERT_TRUE(RunUntil(u, [&] { return r.events.size() == 2; }));
  EXPECT_EQ(r.events.back(), "done");
  // One for the missing pack, one for the cut run and one for the retry: starting again reads the
  // list afresh and does not reuse the old one.
  EXPECT_EQ(RequestsFor(log, "/update_list.json").size(), 3u);
  EXPECT_EQ(ReadText(UpdateRoot() / "a.txt"), payload);
}

TEST_F(HotUpdaterIntegration, PackLongerThanListedIsStopped) {
  StartServer();
  auto p = MakePack("p.zip", "1.0.0.1", {{"a.txt", std::string(30000, 'l')}}, Url("p.zip"));
  auto lying = p;
  // The list promises half of what the server sends. The download has to stop when it goes past
  // the listed size, and the oversized file is not kept for a resume.
  lying.size = p.size / 2;
  ServeList(nlohmann::json::array({AppEntry("1.0.0.0", {lying})}));
  EXPECT_EQ(RunCheck().events, (std::vector<std::string>{"error:4"}));
  EXPECT_FALSE(fs::exists(HotUpdater::TempPathOf({"", p.md5, 0, ""})));
}

TEST_F(HotUpdaterIntegration, InstalledPackageIsServedFromTheUpdateFolder) {
  WritePackage(content / "res" / "texts.bundle", {{"Texts/hello.txt", "old text"}});
  fs::path src = base / "changed";
  // Same package name and same asset path as the installed one, so the load below can tell by the
  // text alone which copy was used.
  WritePackage(src / "texts.bundle", {{"Texts/hello.txt", "new text"}});
  StartServer();
  std::string error;
  ASSERT_TRUE(mkpack::BuildPack(src.string(), (served / "p.zip").string(), &error)) << error;
  ServeList(nlohmann::json::array({AppEntry("1.0.0.0", {EntryFor("p.zip", "1.0.0.1", Url("p.zip"))})}));
  EXPECT_EQ(RunCheck().events, (std::vector<std::string>{"done"}));

  // The next start-up reads packages afresh.
  engine::Resources::ResetForTests();
  AssetBundleMgr::ResetForTests();
  // The path names the asset and no folder, so it is the manager that prefers the updated package.
  // The cast gives null if the asset is missing or of another type.
  auto text = std::dynamic_pointer_cast<engine::TextAsset>(AssetBundleMgr::instance().LoadAsset("Texts/hello.txt"));
  ASSERT_TRUE(text);
  EXPECT_EQ(text->text, "new text");
}

TEST_F(HotUpdaterIntegration, DisposeStopsARunningDownload) {
  const std::string payload = Noise(2000000);
  StartServer();
  auto p = MakePack("p.zip", "1.0.0.1", {{"big.bin", payload}}, Url("p.zip"));
  ServeList(nlohmann::json::array({AppEntry("1.0.0.0", {p})}));
  HotUpdater u;
  Recorder r;
  r.Attach(u);
  u.Start();
  // A downloader exists only once the list has been read and the pack has begun, which makes this
  // the moment to interrupt.
  ASSERT_TRUE(RunUntil(u, [&] { return u.downloader() != nullptr; }));
  u.Dispose();
  EXPECT_EQ(u.downloader(), nullptr);
  // Frames after Dispose must stay silent: neither done nor an error may still reach a listener.
  RunFrames(u, 3);
  EXPECT_TRUE(r.events.empty());
}

namespace {
// Both halves as PEM text, ready to be written to a file or given directly as a setting.
struct KeyPair {
  std::string priv, pub;
};
// Makes a fresh key for each call, so two calls give keys that do not match, which the other-key
// case relies on.
KeyPair MakeEd25519() {
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
  // Writes PEM into a memory BIO and copies it out. The pointer from BIO_get_mem_data belongs to
  // the BIO, so the string has to be built before BIO_free.
  auto text = [](auto write) {
    BIO* b = BIO_new(BIO_s_mem());
    write(b);
    char* p = nullptr;
    long n = BIO_get_mem_data(b, &p);
    std::string s(p, size_t(n));
    BIO_free(b);
    return s;
  };
  // The null cipher and passphrase leave the private key unencrypted, so signing needs no prompt.
  KeyPair k{text([&](BIO* b) { PEM_write_bio_PrivateKey(b, key, nullptr, nullptr, 0, nullptr, nullptr); }),
            text([&](BIO* b) { PEM_write_bio_PUBKEY(b, key); })};
  EVP_PKEY_free(key);
  return k;
}
}  // namespace

TEST_F(HotUpdaterIntegration, SignedListIsCheckedBeforeAnyPackIsUsed) {
  const KeyPair key = MakeEd25519();
  WriteText(base / "release.pem", key.priv);
  WriteText(base / "release.pub", key.pub);
  StartServer();
  auto p = MakePack("p.zip", "1.0.0.1", {{"a.txt", "signed"}}, Url("p.zip"));
  ServeList(nlohmann::json::array({AppEntry("1.0.0.0", {p})}));
  std::string error;
  const fs::path list = served / "update_list.json";
  ASSERT_TRUE(mkpack::SignList(list.string(), (base / "release.pem").string(), &error)) << error;
  // Kept because the cases below overwrite or delete the signature file, and each one has to start
  // from the genuine pair.
  const std::string goodSig = ReadText(served / "update_list.json.sig");

  struct Case {
    const char* name;
    std::function<void()> prepare;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"tampered list", [&] { WriteText(list, ReadText(list) + " "); }, "error:4"},
      {"no signature", [&] { fs::remove(served / "update_list.json.sig"); }, "error:3"},
      {"garbage signature", [&] { WriteText(served / "update_list.json.sig", "@@@not base64@@@"); }, "error:4"},
      {"other key", [&] {
         // A well-formed signature over the right list, made with a key that does not match the
         // configured one. It shows that the signature is really verified and not just parsed.
         auto other = MakeEd25519();
         WriteText(base / "other.pem", other.priv);
         mkpack::SignList(list.string(), (base / "other.pem").string(), nullptr);
       }, "error:4"},
  };
  // Set after the signing and before the first check: from here on a list counts only with a
  // matching signature. The tests without this setting run with unsigned lists.
  engine::Settings::Set(HotUpdater::kPublicKeySetting, (base / "release.pub").string());
  const std::string listText = ReadText(list);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts the genuine pair back before each case, so a case differs from it in one thing. The
    // tampered list gains a single trailing space: the JSON means the same, yet the check covers
    // the exact bytes.
    WriteText(list, listText);
    WriteText(served / "update_list.json.sig", goodSig);
    c.prepare();
    EXPECT_EQ(RunCheck().events, (std::vector<std::string>{c.expected}));
    EXPECT_TRUE(RequestsFor(log, "/p.zip").empty());
  }
  // The genuine list and signature, with the key given as PEM text this time.
  WriteText(list, listText);
  WriteText(served / "update_list.json.sig", goodSig);
  engine::Settings::Set(HotUpdater::kPublicKeySetting, key.pub);
  EXPECT_EQ(RunCheck().events, (std::vector<std::string>{"done"}));
  EXPECT_EQ(ReadText(UpdateRoot() / "a.txt"), "signed");

  // A configured key that cannot be read, or reads as nothing, never lets a list through.
  WriteText(base / "empty.pub", "");
  fs::create_directories(base / "folder.pub");
  for (const char* unusable : {"missing.pub", "empty.pub", "folder.pub"}) {
    SCOPED_TRACE(unusable);
    // The run above recorded 1.0.0.1. It is forgotten here so that the pack counts as new again,
    // and a list let through by mistake would show as done.
    VersionMgr::instance().DeleteCacheResVersion();
    VersionMgr::instance().Init();
    engine::Settings::Set(HotUpdater::kPublicKeySetting, (base / unusable).string());
    EXPECT_EQ(RunCheck().events, (std::vector<std::string>{"error:4"}));
  }
}

// A list whose MD5 never matches: a few downloads with growing pauses, then the error dialog,
// instead of fetching the pack again as fast as the connection allows.
TEST_F(HotUpdaterIntegration, WrongMd5IsRetriedWithPausesThenShowsTheError) {
  StartServer();
  auto p = MakePack("p.zip", "1.0.0.1", {{"a.txt", "fresh"}}, Url("p.zip"));
  // A well-formed value that is not the md5 of the pack. The download itself succeeds each time,
  // and only the check after it fails.
  p.md5 = std::string(32, 'e');
  ServeList(nlohmann::json::array({AppEntry("1.0.0.0", {p})}));
  HotUpdater u;
  Recorder r;
  r.Attach(u);
  u.Start();
  // Engine time and not the real clock, since the pauses between attempts are counted in frames'
  // time.
  const float t0 = engine::Time::unscaledTime;
  ASSERT_TRUE(RunUntil(u, [&] { return r.Settled(); }));
  EXPECT_EQ(r.events, (std::vector<std::string>{"error:4"}));
  // The first download plus the retries; each attempt fetches the pack again because a file that
  // fails the check is thrown away.
  EXPECT_EQ(RequestsFor(log, "/p.zip").size(), size_t(1 + HotUpdater::kMd5Retries));
  // The pauses are one and two times the base, which makes three in all. The 0.1 allows for frame
  // steps and rounding.
  EXPECT_GE(engine::Time::unscaledTime - t0, 3 * HotUpdater::kRetryPauseSeconds - 0.1f);  // 1 s, then 2 s
  // Long enough in frames to reveal a retry that goes on after the error was reported.
  RunFrames(u, 120);
  EXPECT_EQ(RequestsFor(log, "/p.zip").size(), size_t(1 + HotUpdater::kMd5Retries));  // nothing more
  EXPECT_FALSE(fs::exists(HotUpdater::TempPathOf({"", p.md5, 0, ""})));
  EXPECT_EQ(CachedVersion(), "");
}

// The list is read with a size cap and logged as one line, never whole.
TEST_F(HotUpdaterIntegration, ListHasASizeCapAndALogSummary) {
  StartServer();
  auto p = MakePack("p.zip", "1.0.0.1", {{"a.txt", "fresh"}}, Url("p.zip"));
  nlohmann::json list = nlohmann::json::array({AppEntry("1.0.0.0", {p})});
  ServeList(list);
  const size_t bytes = list.dump().size();
  {
    // One byte less than the list, so it is just too long. Below, a cap of exactly its size lets
    // it through, which fixes the limit as inclusive.
    engine::Settings::Set(HotUpdater::kListMaxSetting, std::to_string(bytes - 1));
    LogCapture logs;
    EXPECT_EQ(RunCheck().events, (std::vector<std::string>{"error:2"}));
    EXPECT_TRUE(logs.Has("longer than " + std::to_string(bytes - 1) + " bytes")) << logs.All();
  }
  engine::Settings::Set(HotUpdater::kListMaxSetting, std::to_string(bytes));
  LogCapture logs;
  EXPECT_EQ(RunCheck().events, (std::vector<std::string>{"done"}));
  engine::Settings::Set(HotUpdater::kListMaxSetting, "");
  EXPECT_TRUE(logs.Has("update list: " + std::to_string(bytes) + " bytes, 1 entries, 1 packs")) << logs.All();
  // The md5 alone might be logged for other reasons. Followed by the next key in JSON form it can
  // only come from the list's text, as nlohmann::json writes its keys in sorted order.
  EXPECT_FALSE(logs.Has(p.md5 + "\",\"resVersion")) << "the list body went into the log";
}

// Partial files of packs the list no longer names go; the named one is resumed; other files stay.
TEST_F(HotUpdaterIntegration, StalePartialFilesAreRemoved) {
  StartServer();
  auto p = MakePack("p.zip", "1.0.0.1", {{"a.txt", std::string(20000, 'z')}}, Url("p.zip"));
  ServeList(nlohmann::json::array({AppEntry("1.0.0.0", {p})}));
  // 32 characters, the length of an md5 in hex, is the shape of a partial file's name; this one
  // belongs to no pack in the list.
  const std::string stale(32, 'd');
  WriteText(data / stale, "old partial");
  WriteText(data / (stale + ".validator"), "\"etag\"");
  WriteText(data / (std::string(32, 'c') + ".trash"), "left by a crash");
  WriteText(data / "prefs.json", "{}");
  // One character short of such a name, so the clean-up must leave it alone, just like the
  // preferences file.
  WriteText(data / std::string(31, 'd'), "not a pack name");
  // The first 100 bytes of the real pack under the listed md5. They have to survive the clean-up,
  // and the request log proves it: the download goes on at byte 100.
  WriteText(HotUpdater::TempPathOf({"", p.md5, 0, ""}), ReadText(served / "p.zip").substr(0, 100));
  EXPECT_EQ(RunCheck().events, (std::vector<std::string>{"done"}));
  EXPECT_FALSE(fs::exists(data / stale));
  EXPECT_FALSE(fs::exists(data / (stale + ".validator")));
  EXPECT_FALSE(fs::exists(data / (std::string(32, 'c') + ".trash")));
  EXPECT_TRUE(fs::exists(data / "prefs.json"));
  EXPECT_TRUE(fs::exists(data / std::string(31, 'd')));
  EXPECT_EQ(RequestsFor(log, "/p.zip"), (std::vector<std::string>{"GET /p.zip bytes=100- 206"}));
}

// A pack that writes the updater's own version file is refused and changes nothing.
TEST_F(HotUpdaterIntegration, PackWritingTheVersionFileIsRefused) {
  StartServer();
  WriteText(UpdateRoot() / "a.txt", "installed");
  // a.txt comes first, so a refusal made only on reaching version.txt, with files already put in
  // place, would show as a changed a.txt.
  WriteZip(served / "p.zip", {{"a.txt", "evil"}, {"version.txt", "abc"}});
  ServeList(nlohmann::json::array({AppEntry("1.0.0.0", {EntryFor("p.zip", "1.0.0.1", Url("p.zip"))})}));
  EXPECT_EQ(RunCheck().events, (std::vector<std::string>{"error:4"}));
  EXPECT_EQ(ReadText(UpdateRoot() / "a.txt"), "installed");
  EXPECT_FALSE(fs::exists(UpdateRoot() / "version.txt"));
  // Still the built-in version, so the pack's own text did not become the version and the refused
  // pack was not recorded.
  EXPECT_EQ(VersionMgr::instance().resVersion(), "1.0.0.0");
}

// The detail the panel shows: every step of every pack, files of the extraction, and an overall
// figure across packs that only grows and ends at the whole.
TEST_F(HotUpdaterIntegration, StepProgressCoversEveryPackAndTheWhole) {
  StartServer();
  auto p1 = MakePack("p1.zip", "1.0.0.1", {{"a.txt", Noise(300000, 1)}, {"b.txt", "b"}}, Url("p1.zip"));
  auto p2 = MakePack("p2.zip", "1.0.0.2", {{"c.txt", Noise(100000, 2)}}, Url("p2.zip"));
  // Listed newest first. The pack index follows the order of installation, so index 0 below is p1
  // with its two files.
  ServeList(nlohmann::json::array({AppEntry("1.0.0.0", {p2, p1})}));
  HotUpdater u;
  Recorder r;
  r.Attach(u);
  std::vector<HotUpdater::StepProgress> steps;
  // Set next to the recorder's own callbacks, because the detailed reports come through a separate
  // action.
  u.actionUpdateStepProgress = [&](const HotUpdater::StepProgress& p) { steps.push_back(p); };
  u.Start();
  ASSERT_TRUE(RunUntil(u, [&] { return r.Settled(); }));
  ASSERT_EQ(r.events, (std::vector<std::string>{"done"}));
  ASSERT_FALSE(steps.empty());
  using Step = HotUpdater::StepProgress::Step;
  // The small tolerance allows for float rounding; a real step back, such as starting again at
  // zero for the second pack, would fail.
  for (size_t i = 1; i < steps.size(); ++i) EXPECT_GE(steps[i].overall, steps[i - 1].overall - 1e-6f) << i;
  EXPECT_NEAR(steps.back().overall, 1.0f, 1e-4f);
  // The last report of each pack's extraction names all its files and bytes.
  std::map<int, HotUpdater::StepProgress> lastExtract;
  for (const auto& s : steps) {
    EXPECT_EQ(s.packCount, 2);
    // Overwritten by each later report, so what remains for a pack is its final one.
    if (s.step == Step::Extract) lastExtract[s.packIndex] = s;
  }
  ASSERT_EQ(lastExtract.size(), 2u);
  EXPECT_EQ(lastExtract[0].filesTotal, 2);
  EXPECT_EQ(lastExtract[0].filesDone, 2);
  // 300,000 bytes of a.txt and 1 of b.txt. The count is of unpacked bytes, not of the size of the
  // archive.
  EXPECT_EQ(lastExtract[0].bytesDone, 300001);
  EXPECT_EQ(lastExtract[1].filesDone, 1);
  EXPECT_EQ(lastExtract[1].bytesTotal, 100000);
}
