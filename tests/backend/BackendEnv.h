/*
 * Gives each backend test a clean state and lets it wait for asynchronous replies on its own
 * thread. The fixture opens an empty preferences file and resets the game state, the test body
 * sends requests, and PumpUntil turns the delivery point by hand until a condition holds.
 * LogRecorder and EventCounter watch the log and the event dispatcher while they are in scope and
 * take their registration back when destroyed.
 */
#pragma once
// Shared set-up for the backend client tests: fresh stored preferences, game state and per-URL
// memory, a log recorder, and pumping the web completions as the frame loop would.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/FrameHooks.h"
#include "engine/core/Log.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/web/WebClient.h"
#include "game/backend/GameData.h"
#include "game/backend/HttpInfo.h"
#include "game/shell/EventDispatcher.h"
#include "game/shell/Game.h"

class LogRecorder {
 public:
  LogRecorder() {
    m_id = engine::Log::AddListener([this](const engine::LogMessage& m) {
      std::lock_guard lock(m_mu);
      lines.push_back(m.text);
    });
  }
  ~LogRecorder() { engine::Log::RemoveListener(m_id); }
  bool Has(const std::string& prefix) {
    std::lock_guard lock(m_mu);
    for (auto& l : lines)
      if (l.rfind(prefix, 0) == 0) return true;
    return false;
  }
  std::vector<std::string> lines;

 private:
  std::mutex m_mu;
  int m_id;
};

// Runs the frame loop's delivery point until `done` holds or 5 s passed.
inline bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // The condition is tested before the first pump, so one that already holds returns true without
  // delivering anything.
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    engine::WebClient::WaitAndPump(20);
    engine::FrameHooks::Run(engine::FramePhase::PreUpdate);
  }
  return true;
}

// Counts announcements of one event.
class EventCounter {
 public:
  explicit EventCounter(std::string evt) : m_evt(std::move(evt)) {
    EventDispatcher::instance().Regist(m_evt, MyEventHandler(this, 1, [this](const MyEventHandler::Args&) {
      ++count;
      if (onEvent) onEvent();
    }));
  }
  // The handler passed here is a new one with an empty body. Only the owner pointer and the number
  // 1 tie it to the registered handler, so both must stay the same in the two places.
  ~EventCounter() { EventDispatcher::instance().UnRegist(m_evt, MyEventHandler(this, 1, [](const MyEventHandler::Args&) {})); }
  int count = 0;
  std::function<void()> onEvent;

 private:
  std::string m_evt;
};

class BackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name in the file name keep test processes that run side by side from
    // sharing preferences.
    prefsPath = (std::filesystem::temp_directory_path() /
                 ("hs_backend_prefs_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".json"))
                    .string();
    std::filesystem::remove(prefsPath);
    engine::PlayerPrefs::Open(prefsPath);
    Game::ResetForTests();
    GameData::Instance().ResetForTests();
    HttpList::list.clear();
  }
  void TearDown() override {
    engine::WebClient::Shutdown(0);
    std::filesystem::remove(prefsPath);
  }
  std::string prefsPath;
};
