/*
 * Checks the logger's switch, its file naming and its buffered file output. Emitted lines are
 * caught by a listener on the engine log, while the file test reads the written file back. That
 * test sets persistentDataPath to a folder of its own before Init, and calls Shutdown before
 * deleting the folder.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "game/shell/GameLogger.h"

namespace fs = std::filesystem;

TEST(GameLoggerTest, SwitchesAndAssert) {
  std::vector<std::string> lines;
  int id = engine::Log::AddListener([&](const engine::LogMessage& m) { lines.push_back(m.text); });
  // With the switch off a failed Assert still returns false but logs nothing. The switch is
  // static, so it is turned on again for what follows.
  GameLogger::s_errorLogEnable = false;
  EXPECT_FALSE(GameLogger::Assert(false, "nope"));
  GameLogger::s_errorLogEnable = true;
  EXPECT_TRUE(GameLogger::Assert(true, "fine"));
  EXPECT_TRUE(lines.empty());
  EXPECT_FALSE(GameLogger::Assert(false, "logged"));
  GameLogger::LogFormat("{0} and {1}", 3, "x");
  engine::Log::RemoveListener(id);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "logged");
  EXPECT_EQ(lines[1], "3 and x");
}

TEST(GameLoggerTest, FileNameUsesTheTwelveHourClock) {
  std::tm afternoon{};
  // tm_year counts from 1900 and tm_mon from 0, so this is December 2026.
  afternoon.tm_year = 126;
  afternoon.tm_mon = 11;
  afternoon.tm_mday = 23;
  afternoon.tm_hour = 15;
  afternoon.tm_min = 5;
  std::tm morning = afternoon;
  morning.tm_hour = 3;
  EXPECT_EQ(GameLogger::FileTimeText(afternoon), "20261223030500");
  // The name carries no morning or afternoon mark, so 15:05 and 03:05 give the same text.
  EXPECT_EQ(GameLogger::FileTimeText(afternoon), GameLogger::FileTimeText(morning));
  std::tm noon = afternoon;
  noon.tm_hour = 0;
  // Hour 0 is written as 12; the hour starts at position 8, after the eight date digits.
  EXPECT_EQ(GameLogger::FileTimeText(noon).substr(8, 2), "12");
}

TEST(GameLoggerTest, FileLogAppendsEveryLineAndKeepsTheBufferWhenAWriteFails) {
  fs::path dir = fs::temp_directory_path() / ("hs_gamelog_" + std::to_string(getpid()));
  fs::remove_all(dir);
  engine::Application::persistentDataPath = dir.string();
  GameLogger::Init();
  GameLogger::Log("first");
  engine::Log::Error("second", "trace-here");
  std::string path = GameLogger::s_logFileSavePath;
  EXPECT_NE(path.find("/gamelog/"), std::string::npos);
  std::ifstream in(path);
  std::stringstream buf;
  buf << in.rdbuf();
  EXPECT_EQ(buf.str(), "first\nsecond\ntrace-here\n");

  // Make the file unwritable by replacing it with a folder: lines wait in the buffer.
  fs::remove(path);
  fs::create_directory(path);
  GameLogger::Log("third");
  EXPECT_EQ(GameLogger::s_logStr, "third\n");
  fs::remove(path);
  // The next line retries the whole buffer, so third reaches the new file ahead of fourth.
  GameLogger::Log("fourth");
  EXPECT_TRUE(GameLogger::s_logStr.empty());
  std::ifstream again(path);
  std::stringstream b2;
  b2 << again.rdbuf();
  EXPECT_EQ(b2.str(), "third\nfourth\n");
  GameLogger::Shutdown();
  fs::remove_all(dir);
}
