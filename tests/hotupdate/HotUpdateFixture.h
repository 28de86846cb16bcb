#pragma once
#include "tests/server_api/ServerProcess.h"
// Shared pieces of the hot-update suites: a scratch folder per test (data folder, installed
// content with the built-in version file, the served update root), the real update server
// started on an ephemeral port, pack and zip builders, and a recorder for the updater's
// callbacks.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/assets/Resources.h"
#include "engine/core/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/Settings.h"
#include "engine/web/WebClient.h"
#include "game/hotupdate/HotUpdater.h"
#include "game/hotupdate/VersionMgr.h"
#include "tools/mkpack/PackBuilder.h"

namespace hottest {

namespace fs = std::filesystem;

inline std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
inline void WriteText(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

// Bytes that do not compress (so a pack is as large as its content).
inline std::string Noise(size_t n, unsigned seed = 1) {
  std::string s(n, '\0');
  unsigned x = seed * 2654435761u + 1;
  for (auto& c : s) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = char(x);
  }
  return s;
}

// The real hideseek-server in --update-root mode.
class UpdateServerProcess : public ServerProcess {
 public:
  UpdateServerProcess(const std::string& root, std::vector<std::string> extra = {})
      : ServerProcess(Args(root, std::move(extra)), "update-root", SIGKILL) {}
  using ServerProcess::Url;
  std::string Url(const std::string& path) const { return Url() + path; }

 private:
  static std::vector<std::string> Args(const std::string& root, std::vector<std::string> extra) {
    std::vector<std::string> args{"--update-root", root};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }
};

// A zip with the given entries, written by hand so tests can make archives the packer never
// would (entries outside the folder, links).
struct ZipEntrySpec {
  std::string name;
  std::string content;
  bool symlink = false;
};
inline void WriteZip(const fs::path& path, const std::vector<ZipEntrySpec>& entries) {
  fs::create_directories(path.parent_path());
  int code = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  ASSERT_NE(z, nullptr);
  for (const auto& e : entries) {
    zip_source_t* src = nullptr;
    if (e.content.empty()) {
      src = zip_source_buffer(z, nullptr, 0, 0);
    } else {
      char* copy = static_cast<char*>(malloc(e.content.size()));
      memcpy(copy, e.content.data(), e.content.size());
      src = zip_source_buffer(z, copy, e.content.size(), 1);  // libzip frees it
    }
    zip_int64_t idx = zip_file_add(z, e.name.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_RAW);
    ASSERT_GE(idx, 0) << zip_strerror(z);
    if (e.symlink) zip_file_set_external_attributes(z, zip_uint64_t(idx), 0, ZIP_OPSYS_UNIX, (0120777u) << 16);
  }
  ASSERT_EQ(zip_close(z), 0);
}

// A package (zip) whose entries are "Assets/GameRes/<uri>".
inline void WritePackage(const fs::path& path, const std::vector<std::pair<std::string, std::string>>& assets) {
  std::vector<ZipEntrySpec> entries;
  for (auto& [uri, text] : assets) entries.push_back({"Assets/GameRes/" + uri, text});
  WriteZip(path, entries);
}

// What the updater reported, in order.
struct Recorder {
  std::vector<std::string> events;  // "force", "weak", "nothing", "done", "error:N"
  std::vector<std::string> tips;
  std::vector<float> progress;
  void Attach(HotUpdater& u) {
    u.actionForceFullAppUpdate = [this] { events.push_back("force"); };
    u.actionWeakFullAppUpdate = [this] { events.push_back("weak"); };
    u.actionNothongUpdate = [this] { events.push_back("nothing"); };
    u.actionAllDownloadDone = [this] { events.push_back("done"); };
    u.actionShowErrorTips = [this](int code) { events.push_back("error:" + std::to_string(code)); };
    u.actionUpdateTipsText = [this](const std::string& t) { tips.push_back(t); };
    u.actionUpdateProgress = [this](float v) { progress.push_back(v); };
  }
  bool Settled() const { return !events.empty(); }
};

// One scratch world per test: folders, settings and the version manager.
class HotUpdateTest : public ::testing::Test {
 protected:
  fs::path base, data, content, served;

  void SetUp() override {
    static int counter = 0;
    base = fs::temp_directory_path() / ("hs_hot_" + std::to_string(getpid()) + "_" + std::to_string(counter++));
    fs::remove_all(base);
    data = base / "data";
    content = base / "content";
    served = base / "served";
    fs::create_directories(data);
    fs::create_directories(content / "res");
    fs::create_directories(served);
    engine::Application::persistentDataPath = data.string();
    engine::Application::contentPath = content.string();
    engine::Settings::Set(HotUpdater::kPublicKeySetting, "");
    engine::Settings::Set(HotUpdater::kTimeoutSetting, "3000");
    SetBuiltinVersion("1.0.0.0", "1.0.0.0");
  }
  void TearDown() override {
    engine::WebClient::Shutdown(200);
    engine::Engine::ResetForTests();
    engine::Resources::ResetForTests();
    std::error_code ec;
    fs::remove_all(base, ec);
  }

  void SetBuiltinVersion(const std::string& app, const std::string& res) {
    WriteText(content / "builtin" / "version.json",
              nlohmann::json{{"app_version", app}, {"res_version", res}}.dump());
    engine::Resources::ResetForTests();
    VersionMgr::instance().Init();
  }

  // Builds a pack from files {relative path -> text} into the served folder.
  mkpack::PackEntry MakePack(const std::string& name, const std::string& resVersion,
                             const std::vector<std::pair<std::string, std::string>>& files, const std::string& url) {
    fs::path src = base / ("src_" + name);
    fs::remove_all(src);
    fs::create_directories(src);
    for (auto& [rel, text] : files) WriteText(src / rel, text);
    std::string error;
    EXPECT_TRUE(mkpack::BuildPack(src.string(), (served / name).string(), &error)) << error;
    auto entry = mkpack::MakeEntry((served / name).string(), resVersion, url, &error);
    EXPECT_TRUE(entry) << error;
    return entry.value_or(mkpack::PackEntry{});
  }
  // The list entry of a file already in the served folder.
  mkpack::PackEntry EntryFor(const std::string& name, const std::string& resVersion, const std::string& url) {
    std::string error;
    auto entry = mkpack::MakeEntry((served / name).string(), resVersion, url, &error);
    EXPECT_TRUE(entry) << error;
    return entry.value_or(mkpack::PackEntry{});
  }

  static nlohmann::json AppEntry(const std::string& app, const std::vector<mkpack::PackEntry>& packs,
                                 const std::string& appUrl = "https://example.com/app") {
    nlohmann::json list = nlohmann::json::array();
    for (auto& p : packs) list.push_back(p.ToJson());
    return {{"appVersion", app}, {"appUrl", appUrl}, {"updateList", list}};
  }
  void ServeList(const nlohmann::json& list) { WriteText(served / "update_list.json", list.dump()); }
  void UseServer(const UpdateServerProcess& s, const std::string& path = "/update_list.json") {
    engine::Settings::Set(HotUpdater::kUrlSetting, s.Url(path));
  }

  // Runs frames (the updater stepped in each) until `done` holds or ~10 s pass.
  static bool RunUntil(HotUpdater& u, const std::function<bool()>& done, double seconds = 10) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      engine::Engine::Frame(1.0f / 30);
      u.Update();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  // Runs one whole check with a fresh updater; returns what it reported.
  static Recorder RunCheck(const std::function<void(HotUpdater&, Recorder&)>& afterSettle = {}) {
    HotUpdater u;
    Recorder r;
    r.Attach(u);
    u.Init();
    u.Start();
    EXPECT_TRUE(RunUntil(u, [&] { return r.Settled(); })) << "the updater never settled";
    if (afterSettle) afterSettle(u, r);
    RunFrames(u, 3);
    return r;
  }
  // Runs a few more frames so that anything wrongly still running shows itself.
  static void RunFrames(HotUpdater& u, int n) {
    for (int i = 0; i < n; ++i) {
      engine::Engine::Frame(1.0f / 30);
      u.Update();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  std::vector<std::string> RequestLog(const fs::path& log) const {
    std::vector<std::string> lines;
    std::ifstream in(log);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }
  // The request lines naming `path`.
  std::vector<std::string> RequestsFor(const fs::path& log, const std::string& path) const {
    std::vector<std::string> out;
    for (auto& l : RequestLog(log))
      if (l.find(" " + path + " ") != std::string::npos) out.push_back(l);
    return out;
  }

  fs::path UpdateRoot() const { return data / "update"; }
  std::string CachedVersion() const {
    return fs::exists(data / "update" / "version.txt") ? ReadText(data / "update" / "version.txt") : "";
  }
};

}  // namespace hottest
