#pragma once
// The game in a hidden 1280x720 window on a fresh data folder whose consent was given on an
// earlier start (the login form goes straight on): the set-up the window suites of the game share.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/GameSetup.h"
#include "app/Options.h"
#include "engine/core/Engine.h"
#include "engine/platform/WindowPlatform.h"

class GameWindowTest : public ::testing::Test {
 public:
  static constexpr int kW = 1280, kH = 720;

 protected:
  explicit GameWindowTest(const char* dirPrefix) : m_dirPrefix(dirPrefix) {}

  void SetUp() override {
    m_dir = std::filesystem::temp_directory_path() / (m_dirPrefix + std::to_string(::getpid()));
    std::filesystem::create_directories(m_dir);
    std::ofstream(m_dir / "prefs.json") << R"({"FirstGame":{"i":1},"Privacy":{"i":1}})";
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    OpenWindow();
    m_options.dataDir = m_dir.string();
  }
  // The hidden window and its GL context (a new context each time).
  void OpenWindow() {
    engine::WindowOptions o;
    o.width = kW;
    o.height = kH;
    o.hidden = true;
    o.targetFrameRate = 0;
    m_window = engine::CreateWindowPlatform(o);
    ASSERT_TRUE(m_window->Init()) << m_window->error();
    engine::Platform::SetCurrent(m_window.get());
  }
  void TearDown() override {
    if (m_gameSetUp) TearDownGame();
    engine::Engine::ResetForTests();
    if (m_window) m_window->Shutdown();
    engine::Platform::SetCurrent(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
  }
  // One frame of the game at 30 frames a second, shown.
  void Step() {
    m_window->PumpEvents();
    engine::Engine::Frame(1.0f / 30);
    m_window->Present();
  }
  // Frames until `ready` holds (at most `limit`).
  template <class F>
  bool RunUntil(F ready, int limit) {
    for (int i = 0; i < limit; ++i) {
      Step();
      if (ready()) return true;
    }
    return false;
  }
  bool StartGame(const Options& o) { return m_gameSetUp = SetUpGame(o); }

  bool m_gameSetUp = false;
  std::string m_dirPrefix;
  std::filesystem::path m_dir;
  std::unique_ptr<engine::WindowPlatform> m_window;
  Options m_options;
};
