/*
 * Checks that stored preferences survive reloads, damaged files, a killed process and failing
 * disks. Each test works on its own prefs.json in a temporary folder and reopens it with
 * PlayerPrefs::Open to see what really reached the disk. PlayerPrefs is static and holds its
 * values in memory, so a Save has to come before the reopen. Some tests write the JSON by hand,
 * where each key maps to an object with a type letter, such as {"i": 1} or {"s": "x"}.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include <cfloat>
#include <climits>
#include <cstring>
#include <limits>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/PlayerPrefs.h"

using namespace engine;
namespace fs = std::filesystem;

class Prefs : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep tests that run at the same time out of each other's
    // folders.
    dir = fs::temp_directory_path() / ("hs_prefs_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an aborted run with the same id may have left, so that no old file is loaded.
    fs::remove_all(dir);
    fs::create_directories(dir);
    file = (dir / "prefs.json").string();
  }
  void TearDown() override {
    // The static store outlives the fixture, so it is moved off this file before the folder is
    // deleted.
    PlayerPrefs::Open("");
    fs::remove_all(dir);
  }
  fs::path dir;
  std::string file;
};

TEST_F(Prefs, ValuesKeepTheirTypesAcrossAReload) {
  PlayerPrefs::Open(file);
  PlayerPrefs::SetInt("1Camp1", 1);
  PlayerPrefs::SetFloat("SOUND_VOLUME_FACTOR", 0.25f);
  PlayerPrefs::SetString("sb_number", "abc");
  ASSERT_TRUE(PlayerPrefs::Save());
  PlayerPrefs::Open(file);
  EXPECT_EQ(PlayerPrefs::GetInt("1Camp1"), 1);
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("SOUND_VOLUME_FACTOR"), 0.25f);
  EXPECT_EQ(PlayerPrefs::GetString("sb_number"), "abc");
  // Asking for the wrong type does not convert or fail; the caller's default comes back.
  EXPECT_EQ(PlayerPrefs::GetInt("sb_number", -1), -1);  // a string read as int is the default
  PlayerPrefs::DeleteKey("1Camp1");
  EXPECT_FALSE(PlayerPrefs::HasKey("1Camp1"));
}

// The JSON breaks off inside the second entry. The whole file is then refused, even the complete
// entry "a", and is kept under the .corrupt name while a new file can be saved in its place.
TEST_F(Prefs, CorruptFileIsSetAsideAndTheGameGoesOn) {
  { std::ofstream(file) << "{\"a\": {\"i\": 1}, \"b\": tru"; }
  PlayerPrefs::Open(file);
  EXPECT_FALSE(PlayerPrefs::HasKey("a"));
  EXPECT_TRUE(fs::exists(file + ".corrupt"));
  PlayerPrefs::SetInt("fresh", 2);
  ASSERT_TRUE(PlayerPrefs::Save());
  PlayerPrefs::Open(file);
  EXPECT_EQ(PlayerPrefs::GetInt("fresh"), 2);
}

// Here the file parses as JSON, so each entry is judged alone: an array and a text under "i" are
// dropped without losing "good".
TEST_F(Prefs, MalformedEntriesAreSkippedOthersKept) {
  { std::ofstream(file) << R"({"good": {"s": "x"}, "bad": [1], "worse": {"i": "no"}})"; }
  PlayerPrefs::Open(file);
  EXPECT_EQ(PlayerPrefs::GetString("good"), "x");
  EXPECT_FALSE(PlayerPrefs::HasKey("bad"));
  EXPECT_FALSE(PlayerPrefs::HasKey("worse"));
}

// A child process saves in a loop and is killed at an arbitrary moment. Whatever save was under
// way, the file must still hold a complete JSON document.
TEST_F(Prefs, AKilledWriterNeverLeavesATornFile) {
  PlayerPrefs::Open(file);
  PlayerPrefs::SetString("k", "initial");
  ASSERT_TRUE(PlayerPrefs::Save());
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A value of 64 KiB makes each save longer, so the kill is more likely to land in the middle
    // of one.
    std::string big(64 * 1024, 'x');
    // The loop has no exit, so the child never goes on into the checks below, which are meant for
    // the parent.
    for (int i = 0;; ++i) {
      PlayerPrefs::SetString("k", big + std::to_string(i));
      PlayerPrefs::Save();
    }
  }
  usleep(150 * 1000);
  kill(child, SIGKILL);
  int status = 0;
  // Waiting for the child's end makes sure that nothing writes to the file while it is read.
  waitpid(child, &status, 0);
  std::ifstream in(file);
  std::stringstream buf;
  buf << in.rdbuf();
  // With exceptions turned off, broken text gives a discarded value. This raw check comes before
  // Open, which would move a broken file away.
  auto j = nlohmann::json::parse(buf.str(), nullptr, false);
  ASSERT_FALSE(j.is_discarded());
  PlayerPrefs::Open(file);
  EXPECT_TRUE(PlayerPrefs::HasKey("k"));
  EXPECT_FALSE(fs::exists(file + ".corrupt"));
}

TEST_F(Prefs, UnwritableFolderKeepsChangesInMemory) {
  // The path is opened first, and then a plain file is put where its folder should be, so Save
  // cannot create the folder. The value must stay readable and marked as unsaved.
  PlayerPrefs::Open((dir / "missing-parent-is-a-file" / "prefs.json").string());
  { std::ofstream((dir / "missing-parent-is-a-file").string()) << "x"; }
  PlayerPrefs::SetInt("a", 1);
  EXPECT_FALSE(PlayerPrefs::Save());
  EXPECT_TRUE(PlayerPrefs::dirty());
  EXPECT_EQ(PlayerPrefs::GetInt("a"), 1);
}

namespace {
// Collects error lines for as long as it lives. The listener holds this object's address, so an
// instance must not be copied or moved.
struct ErrorLines {
  ErrorLines() {
    id = Log::AddListener([this](const LogMessage& m) {
      if (m.type == LogType::Error) lines.emplace_back(m.text);
    });
  }
  ~ErrorLines() { Log::RemoveListener(id); }
  std::vector<std::string> lines;
  int id;
};
}  // namespace

TEST_F(Prefs, FailedSavesAreRetriedWithPausesAndEachErrorLoggedOnce) {
  // A folder with the file's own name makes every save fail until it is removed.
  fs::create_directories(file);  // the file's place is taken by a folder
  PlayerPrefs::Open(file);
  ErrorLines errors;
  PlayerPrefs::SetInt("a", 7);
  // Save is never called here: the frames themselves trigger the tries. 1800 frames of 1/30 s make
  // one minute, in which repeated failures may log only a single line.
  for (int f = 0; f < 30 * 60; ++f) Engine::Frame(1.0f / 30);  // a minute of frames
  ASSERT_EQ(errors.lines.size(), 1u) << errors.lines.back();
  EXPECT_NE(errors.lines[0].find(file), std::string::npos) << errors.lines[0];
  EXPECT_TRUE(PlayerPrefs::dirty());
  // Once the folder is gone the next try (at most half a minute later) writes the value.
  fs::remove_all(file);
  // Allows 31 s of frames, a little more than the longest pause, and stops as soon as the value is
  // written.
  for (int f = 0; f < 30 * 31 && PlayerPrefs::dirty(); ++f) Engine::Frame(1.0f / 30);
  EXPECT_FALSE(PlayerPrefs::dirty());
  PlayerPrefs::Open(file);
  EXPECT_EQ(PlayerPrefs::GetInt("a"), 7);
  EXPECT_EQ(errors.lines.size(), 1u);
  // This fixture does not include EngineFixture, so the engine state advanced by the frames is
  // reset by hand.
  Engine::ResetForTests();
}

TEST_F(Prefs, EveryStoredValueReadsBackExactly) {
  PlayerPrefs::Open(file);
  const int ints[] = {0, -1, INT_MAX, INT_MIN};
  // Covers the ends of the float range, the smallest denormal and negative zero. 16777217 has no
  // exact float, so the literal itself is already 16777216.
  const float floats[] = {0.1f, -0.0f, FLT_MAX, -FLT_MAX, FLT_MIN, std::numeric_limits<float>::denorm_min(), 1e-7f,
                          16777217.0f, 3.4028e38f};
  // The explicit length of 10 keeps the text after the embedded zero byte, where the plain
  // constructor would stop.
  const std::string texts[] = {"", "plain", "\"quoted\" \\ / \n\t", "中文", std::string("nul\0inside", 10)};
  for (size_t i = 0; i < std::size(ints); ++i) PlayerPrefs::SetInt("i" + std::to_string(i), ints[i]);
  for (size_t i = 0; i < std::size(floats); ++i) PlayerPrefs::SetFloat("f" + std::to_string(i), floats[i]);
  for (size_t i = 0; i < std::size(texts); ++i) PlayerPrefs::SetString("s" + std::to_string(i), texts[i]);
  ASSERT_TRUE(PlayerPrefs::Save());
  PlayerPrefs::Open(file);
  // The defaults 42 and "?" used for reading occur in none of the tables, so a lost entry cannot
  // pass as a stored one.
  for (size_t i = 0; i < std::size(ints); ++i) EXPECT_EQ(PlayerPrefs::GetInt("i" + std::to_string(i), 42), ints[i]);
  for (size_t i = 0; i < std::size(floats); ++i) {
    float back = PlayerPrefs::GetFloat("f" + std::to_string(i), 42);
    // Bytes are compared because -0.0f == 0.0f would hide a lost sign.
    EXPECT_EQ(std::memcmp(&back, &floats[i], sizeof back), 0) << floats[i] << " came back as " << back;
  }
  for (size_t i = 0; i < std::size(texts); ++i) EXPECT_EQ(PlayerPrefs::GetString("s" + std::to_string(i), "?"), texts[i]);
}

// A refused value must leave the earlier one under the same key untouched, both in memory and in
// the saved file.
TEST_F(Prefs, ValuesThatCannotComeBackAreRefusedWithALogLine) {
  PlayerPrefs::Open(file);
  PlayerPrefs::SetFloat("f", 1.5f);
  PlayerPrefs::SetString("s", "kept");
  ErrorLines errors;
  const float bad[] = {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                       std::numeric_limits<float>::quiet_NaN()};
  for (float f : bad) PlayerPrefs::SetFloat("f", f);
  PlayerPrefs::SetString("s", "\xff\xfe not text");
  PlayerPrefs::SetString("\xc3", "bad key");
  PlayerPrefs::SetFloat("\xc3", 1);
  PlayerPrefs::SetInt("\xc3", 1);
  // Three floats, one text that is not UTF-8 and three calls with a broken key make seven, one
  // line each.
  EXPECT_EQ(errors.lines.size(), 7u);
  ASSERT_TRUE(PlayerPrefs::Save());
  PlayerPrefs::Open(file);
  EXPECT_EQ(PlayerPrefs::GetFloat("f"), 1.5f);
  EXPECT_EQ(PlayerPrefs::GetString("s"), "kept");

  // Integers beyond int in the file are refused rather than wrapped into another number.
  { std::ofstream(file) << R"({"big":{"i":99999999999},"neg":{"i":-2147483649},"top":{"i":2147483647},"u":{"i":18446744073709551615}})"; }
  // Drops the seven lines from above so that the last check counts only the three entries refused
  // on loading. "neg" lies one below INT_MIN, and "top" is exactly INT_MAX and is accepted.
  errors.lines.clear();
  PlayerPrefs::Open(file);
  EXPECT_FALSE(PlayerPrefs::HasKey("big"));
  EXPECT_FALSE(PlayerPrefs::HasKey("neg"));
  EXPECT_FALSE(PlayerPrefs::HasKey("u"));
  EXPECT_EQ(PlayerPrefs::GetInt("top"), INT_MAX);
  EXPECT_EQ(errors.lines.size(), 3u);
}
