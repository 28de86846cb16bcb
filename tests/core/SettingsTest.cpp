#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/core/Log.h"
#include "engine/core/Settings.h"

using namespace engine;

TEST(Settings, LayersApplyInOrderAndBadFilesAreSkipped) {
  auto dir = std::filesystem::temp_directory_path() / ("hs_settings_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string base = (dir / "base.json").string(), over = (dir / "over.json").string();
  { std::ofstream(base) << R"({"backend_url": "http://a", "channel": "tap", "sign_salt": "s1"})"; }
  { std::ofstream(over) << R"({"channel": "pc"})"; }
  Settings::SetDefault("game_server", "127.0.0.1:9000");
  setenv("HIDESEEK_SIGN_SALT", "from-env", 1);
  Settings::Load(base, over);
  EXPECT_EQ(Settings::Get("backend_url"), "http://a");
  EXPECT_EQ(Settings::Get("channel"), "pc");
  EXPECT_EQ(Settings::Get("sign_salt"), "from-env");
  EXPECT_EQ(Settings::Get("game_server"), "127.0.0.1:9000");
  EXPECT_EQ(Settings::Describe().find("from-env"), std::string::npos);  // secrets never shown
  unsetenv("HIDESEEK_SIGN_SALT");

  { std::ofstream(over) << "{ broken"; }
  std::vector<std::string> errors;
  int id = Log::AddListener([&](const LogMessage& m) { if (m.type == LogType::Error) errors.push_back(m.text); });
  Settings::Load(base, over);
  Settings::Load(base, (dir / "missing.json").string());
  Log::RemoveListener(id);
  EXPECT_EQ(errors.size(), 2u);
  EXPECT_EQ(Settings::Get("channel"), "tap");
  std::filesystem::remove_all(dir);
}
