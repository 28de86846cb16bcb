#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/core/PlayerPrefs.h"

using namespace engine;
namespace fs = std::filesystem;

class Prefs : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("hs_prefs_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    file = (dir / "prefs.json").string();
  }
  void TearDown() override {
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
  EXPECT_EQ(PlayerPrefs::GetInt("sb_number", -1), -1);  // a string read as int is the default
  PlayerPrefs::DeleteKey("1Camp1");
  EXPECT_FALSE(PlayerPrefs::HasKey("1Camp1"));
}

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

TEST_F(Prefs, MalformedEntriesAreSkippedOthersKept) {
  { std::ofstream(file) << R"({"good": {"s": "x"}, "bad": [1], "worse": {"i": "no"}})"; }
  PlayerPrefs::Open(file);
  EXPECT_EQ(PlayerPrefs::GetString("good"), "x");
  EXPECT_FALSE(PlayerPrefs::HasKey("bad"));
  EXPECT_FALSE(PlayerPrefs::HasKey("worse"));
}

TEST_F(Prefs, AKilledWriterNeverLeavesATornFile) {
  PlayerPrefs::Open(file);
  PlayerPrefs::SetString("k", "initial");
  ASSERT_TRUE(PlayerPrefs::Save());
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::string big(64 * 1024, 'x');
    for (int i = 0;; ++i) {
      PlayerPrefs::SetString("k", big + std::to_string(i));
      PlayerPrefs::Save();
    }
  }
  usleep(150 * 1000);
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  std::ifstream in(file);
  std::stringstream buf;
  buf << in.rdbuf();
  auto j = nlohmann::json::parse(buf.str(), nullptr, false);
  ASSERT_FALSE(j.is_discarded());
  PlayerPrefs::Open(file);
  EXPECT_TRUE(PlayerPrefs::HasKey("k"));
  EXPECT_FALSE(fs::exists(file + ".corrupt"));
}

TEST_F(Prefs, UnwritableFolderKeepsChangesInMemory) {
  PlayerPrefs::Open((dir / "missing-parent-is-a-file" / "prefs.json").string());
  { std::ofstream((dir / "missing-parent-is-a-file").string()) << "x"; }
  PlayerPrefs::SetInt("a", 1);
  EXPECT_FALSE(PlayerPrefs::Save());
  EXPECT_TRUE(PlayerPrefs::dirty());
  EXPECT_EQ(PlayerPrefs::GetInt("a"), 1);
}
