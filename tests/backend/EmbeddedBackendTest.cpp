// The game's embedded default backend: the API served in-process on an ephemeral loopback port
// with its database in the data folder, the start-up component in the frame loop logging in
// against it, and the logout posted at quit.
#include <gtest/gtest.h>

#include <thread>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "game/backend/AdMgr.h"
#include "game/backend/HttpRequest.h"
#include "game/startup/StartUp.h"
#include "server/api/ApiServer.h"
#include "tests/backend/BackendEnv.h"

namespace {

std::optional<nlohmann::json> LoggedReply(LogRecorder& log, const std::string& prefix) {
  for (auto& l : log.lines)
    if (l.rfind(prefix, 0) == 0) {
      auto j = nlohmann::json::parse(l.substr(prefix.size()), nullptr, false);
      if (!j.is_discarded()) return j;
    }
  return std::nullopt;
}

TEST_F(BackendTest, EmbeddedBackendLogsInWithinTheFrameLoopAndTakesTheLogoutAtQuit) {
  auto dataDir = std::filesystem::temp_directory_path() / ("hs_embedded_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dataDir);
  server::ApiServer api;
  int port = api.Start("127.0.0.1", 0, (dataDir / "backend.db").string(), HttpRequest::Salt(), 16);
  ASSERT_GT(port, 0);
  Game::urlPrefix = "http://127.0.0.1:" + std::to_string(port);

  LogRecorder log;
  engine::Engine::ResetForTests();
  engine::GameObject::Create("AdMgr")->AddComponent<AdMgr>();
  engine::GameObject::Create("StartUp")->AddComponent<StartUp>();
  int frames = 0;
  for (; frames < 300 && GameData::Instance().OnlineTime != 0; ++frames) {
    engine::Engine::Frame(1.0f / 30);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_LT(frames, 300);
  auto login = LoggedReply(log, "登录信息：");
  ASSERT_TRUE(login);
  EXPECT_EQ((*login)["code"], 1);
  // The log shows the uid shortened, never whole.
  ASSERT_EQ(Game::UserId.size(), 32u);
  EXPECT_EQ((*login)["data"]["id"], Game::UserId.substr(0, 6) + "...");
  for (auto& l : log.lines) EXPECT_EQ(l.find(Game::UserId), std::string::npos) << l;
  EXPECT_EQ(Game::balance(), 1000);

  // Quit: the logout goes out and its reply is still delivered before the web worker stops.
  engine::Engine::Shutdown();
  auto logout = LoggedReply(log, "退出游戏：");
  ASSERT_TRUE(logout);
  EXPECT_EQ((*logout)["code"], 1);
  engine::Engine::ResetForTests();
  api.Stop();
  std::filesystem::remove_all(dataDir);
}

}  // namespace
