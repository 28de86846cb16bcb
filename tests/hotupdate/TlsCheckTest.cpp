// The update list and the packs over TLS: a server whose certificate the platform does not
// trust is refused (a connection error), never silently accepted.
#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>

#include "game/hotupdate/Downloader.h"
#include "tests/hotupdate/HotUpdateFixture.h"

using namespace hottest;

// Runs a local HTTPS server on its own thread with a certificate made for the test. The
// certificate is self-signed, so no authority the platform knows vouches for it.
class TlsCheck : public HotUpdateTest {
 protected:
  std::unique_ptr<httplib::SSLServer> https;
  std::thread thread;
  int port = 0;

  void SetUp() override {
    HotUpdateTest::SetUp();
    const std::string cert = (base / "cert.pem").string(), key = (base / "key.pem").string();
    // -nodes leaves the key without a passphrase, so the server can load it unattended.
    const std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -days 1 -keyout " + key +
                            " -out " + cert + " > /dev/null 2>&1";
    // Skipping returns from SetUp early with `https` null and no thread started; TearDown still
    // runs and therefore checks both.
    if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "the openssl command is not available";
    https = std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str());
    ASSERT_TRUE(https->is_valid());
    https->Get("/update_list.json", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("[]", "application/json");
    });
    https->Get("/p.zip", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(1000, 'p'), "application/octet-stream");
    });
    // Binding before the thread starts makes the port known by the time a test calls Url.
    port = https->bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { https->listen_after_bind(); });
    while (!https->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  void TearDown() override {
    // Stop must come before join, because the thread sits in listen_after_bind until the server is
    // stopped.
    if (https) https->stop();
    if (thread.joinable()) thread.join();
    HotUpdateTest::TearDown();
  }
  std::string Url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port) + path; }
};

TEST_F(TlsCheck, UntrustedListServerIsRefused) {
  // The address has to be in the settings before the updater starts and asks for the list.
  engine::Settings::Set(HotUpdater::kUrlSetting, Url("/update_list.json"));
  HotUpdater u;
  Recorder r;
  r.Attach(u);
  u.Init();
  u.Start();
  ASSERT_TRUE(RunUntil(u, [&] { return r.Settled(); }));
  EXPECT_EQ(r.events, (std::vector<std::string>{"error:2"}));
}

TEST_F(TlsCheck, UntrustedPackServerIsRefused) {
  Downloader d;
  // The announced size equals the 1000 bytes the server would send, so a size mismatch cannot be
  // what fails the download.
  d.Start({"1.0.0.1", std::string(32, 'a'), 1000, Url("/p.zip")});
  // The deadline turns a hanging download into a failed state check instead of a test that does
  // not end.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while ((d.state() == Downloader::DownloadState::Ready || d.state() == Downloader::DownloadState::Ing) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(d.state(), Downloader::DownloadState::ConnectionError);
  EXPECT_EQ(d.curDownloadSize(), 0);
}
