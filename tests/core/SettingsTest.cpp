/*
 * Checks how settings are layered and how text values are read as numbers. Load takes a base file
 * and an override file; defaults fill the gaps, and environment variables win over both files. Log
 * listeners count the messages, since bad input has to be reported without stopping the program or
 * showing secrets.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/core/Log.h"
#include "engine/core/Settings.h"

using namespace engine;

// The override file beats the base for "channel", the environment beats the base for "sign_salt",
// and "game_server" is in neither file, so its default holds.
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
  // Removed because the environment belongs to the whole process and would reach later loads and
  // tests.
  unsetenv("HIDESEEK_SIGN_SALT");

  { std::ofstream(over) << "{ broken"; }
  std::vector<std::string> errors;
  int id = Log::AddListener([&](const LogMessage& m) { if (m.type == LogType::Error) errors.push_back(m.text); });
  // Both loads have an unusable override, first broken and then absent, and each logs one error.
  // "channel" falls back to "tap", so the "pc" of the earlier load is not carried over.
  Settings::Load(base, over);
  Settings::Load(base, (dir / "missing.json").string());
  Log::RemoveListener(id);
  EXPECT_EQ(errors.size(), 2u);
  EXPECT_EQ(Settings::Get("channel"), "tap");
  std::filesystem::remove_all(dir);
}

// Outer blanks and a single sign are accepted. Text left over after the digits, or a number beyond
// int such as 2147483648, gives the default and a warning. An empty value gives the default
// silently.
TEST(Settings, GetIntUsesTheDefaultForAMalformedValueAndSaysSoOnce) {
  std::vector<std::string> warnings;
  int id = Log::AddListener([&](const LogMessage& m) { if (m.type == LogType::Warning) warnings.push_back(m.text); });
  struct Case {
    const char* value;
    int expect;
    bool reported;
  } cases[] = {
      {"250", 250, false},     {" -7 ", -7, false},      {"+8", 8, false},          {"", 42, false},
      {"12abc", 42, true},     {"1.5", 42, true},        {"ten", 42, true},         {"+-3", 42, true},
      {"2147483647", 2147483647, false},                 {"2147483648", 42, true},  {"-", 42, true},
  };
  for (const auto& c : cases) {
    warnings.clear();
    // Every case reuses the same key, so setting a new value must allow a new warning; only
    // repeated reads of one value stay quiet.
    Settings::Set("timeout_ms", c.value);
    EXPECT_EQ(Settings::GetInt("timeout_ms", 42), c.expect) << c.value;
    EXPECT_EQ(Settings::GetInt("timeout_ms", 42), c.expect) << c.value;
    ASSERT_EQ(warnings.size(), c.reported ? 1u : 0u) << c.value;  // the second read says nothing
    if (c.reported) {
      EXPECT_NE(warnings[0].find("timeout_ms"), std::string::npos) << warnings[0];
      EXPECT_NE(warnings[0].find(c.value), std::string::npos) << warnings[0];
    }
  }
  // A secret's value stays out of the log even when it is malformed.
  warnings.clear();
  // The warning may be logged, but for this key it must leave out the value, unlike the cases
  // above, which must quote it.
  Settings::Set("net_key_port", "hunter2");
  EXPECT_EQ(Settings::GetInt("net_key_port", 3), 3);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].find("hunter2"), std::string::npos) << warnings[0];
  Log::RemoveListener(id);
}
