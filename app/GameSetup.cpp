#include "app/GameSetup.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "engine/core/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/FrameHooks.h"
#include "engine/core/Log.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/core/Random.h"
#include "engine/core/SceneFile.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Settings.h"
#include "engine/core/Template.h"
#include "engine/core/Time.h"
#include "engine/platform/Platform.h"
#include "engine/render/RenderSystem.h"
#include "game/backend/HttpRequest.h"
#include "game/screens/ConfirmDialog.h"
#include "game/shell/Game.h"
#include "server/api/ApiServer.h"

namespace {

// The embedded backend: the reference API in-process on loopback, unless a base URL is set.
server::ApiServer g_embeddedBackend;

// SIGINT/SIGTERM: the next frame ends the loop, so the quit sequence (logout, preferences) runs.
volatile std::sig_atomic_t g_quitSignal = 0;
extern "C" void OnQuitSignal(int sig) { g_quitSignal = sig; }

void QuitOnSignals() {
  struct sigaction sa {};
  sa.sa_handler = OnQuitSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  engine::FrameHooks::Add(engine::FramePhase::Input, [] {
    if (g_quitSignal && !engine::Application::quitRequested()) {
      std::fprintf(stderr, "hideseek: %s received, quitting\n", g_quitSignal == SIGINT ? "SIGINT" : "SIGTERM");
      engine::Application::ForceQuit();  // the OS asks: no script may hold the game open
    }
  });
}

// Empty when a file can be created in `dir`, else why not.
std::string WritableProblem(const std::string& dir) {
  std::string probe = dir + "/.write-test-" + std::to_string(::getpid());
  int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return std::strerror(errno);
  ::close(fd);
  ::unlink(probe.c_str());
  return {};
}

std::string DefaultDataDir() {
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/hideseek";
  if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.local/share/hideseek";
  return "hideseek-data";
}

}  // namespace

bool SetUpGame(const Options& o) {
  engine::Application::persistentDataPath = o.dataDir.empty() ? DefaultDataDir() : o.dataDir;
  engine::Application::contentPath = o.contentDir.empty() ? std::string(HS_DEFAULT_CONTENT_DIR) : o.contentDir;
  std::error_code ec;
  // Without its main scene the game would start empty and wait for a start-up that never comes.
  const std::string mainScene = engine::Application::contentPath + "/builtin/Scenes/Main.json";
  if (!std::filesystem::is_regular_file(mainScene, ec)) {
    std::fprintf(stderr, "hideseek: the content folder %s cannot be played: no main scene file %s\n",
                 engine::Application::contentPath.c_str(), mainScene.c_str());
    return false;
  }
  std::filesystem::create_directories(engine::Application::persistentDataPath, ec);
  if (ec) {
    std::fprintf(stderr, "hideseek: cannot create the data folder %s: %s\n",
                 engine::Application::persistentDataPath.c_str(), ec.message().c_str());
    return false;
  }
  // Preferences, the account database and logs live there: without it the game cannot keep
  // anything and would wait for a login that never comes.
  if (std::string why = WritableProblem(engine::Application::persistentDataPath); !why.empty()) {
    std::fprintf(stderr, "hideseek: the data folder %s is not writable: %s\n",
                 engine::Application::persistentDataPath.c_str(), why.c_str());
    return false;
  }
  QuitOnSignals();

  // The game runs at 30 frames a second: one physics step a frame is enough for its triggers
  // and props, and halves the stepping of the default 50 a second.
  engine::Time::fixedDeltaTime = 1.0f / 30;
  // Escape and Back ask before the game quits or a match is left.
  ConfirmDialog::TakeBackKey();

  engine::Settings::SetDefault("backend_url", "");  // empty: the embedded backend on loopback
  engine::Settings::SetDefault("channel", "tap");
  engine::Settings::SetDefault("sign_salt", HttpRequest::kDefaultSalt);
  engine::Settings::Load(HS_DEFAULT_CONFIG, o.configFile);
  if (!o.backend.empty()) engine::Settings::Set("backend_url", o.backend);
  if (!o.updateUrl.empty()) engine::Settings::Set("update_list_url", o.updateUrl);
  Game::urlPrefix = engine::Settings::Get("backend_url");
  while (!Game::urlPrefix.empty() && Game::urlPrefix.back() == '/') Game::urlPrefix.pop_back();
  Game::channel = engine::Settings::Get("channel", "tap");

  engine::PlayerPrefs::Open(engine::Application::persistentDataPath + "/prefs.json");
  // --lang is the player's choice of language, kept like one made in the settings.
  if (o.lang >= 0) engine::PlayerPrefs::SetString("LANGUAGE_TYPE", std::to_string(o.lang));
  if (!o.quality.empty())
    engine::RenderSystem::Get().SetQuality(o.quality == "low" ? engine::RenderQuality::Low : engine::RenderQuality::High);
  if (o.renderScale > 0) engine::RenderSystem::Get().SetRenderScale(o.renderScale);
  if (Game::urlPrefix.empty()) {
    server::ApiSettings api;
    api.db = engine::Application::persistentDataPath + "/backend.db";
    api.salt = HttpRequest::Salt();
    api.http.maxConnections = 32;
    // Without a window the game runs on simulated time, many match seconds to a real one: the
    // backend's shortest-match rule counts real seconds and would refuse every later record.
    const engine::Platform* platform = engine::Platform::Current();
    if (platform && std::string(platform->Name()) == "headless") api.store.minRecordSeconds = 0;
    int port = g_embeddedBackend.Start("127.0.0.1", 0, api);
    if (port > 0)
      Game::urlPrefix = "http://127.0.0.1:" + std::to_string(port);
    else
      engine::Log::Error("the embedded backend did not start; the game plays offline");
  }
  engine::Random::InitState(o.seedGiven ? o.seed : static_cast<unsigned long long>(std::random_device{}()));
  if (!o.mode.empty()) {
    auto m = ModeFromName(o.mode);
    if (!m) {
      std::fprintf(stderr, "hideseek: unknown mode \"%s\" (random, escape, butcher, multiplay, singleton, hide)\n",
                   o.mode.c_str());
      return false;
    }
    Game::mode = *m;
  }

  engine::RegisterSceneFile(0, "Main");
  engine::RegisterSceneFile(1, "Battle");
  return true;
}

void TearDownGame() {
  engine::Engine::Shutdown();  // posts the logout and lets it finish
  g_embeddedBackend.Stop();
}
