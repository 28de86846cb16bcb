#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include "game/content/PlayableContent.h"
#include "tests/content/ContentFixture.h"

namespace {
namespace fs = std::filesystem;

class PlayableContentTest : public ContentTest {
 public:
  using ContentTest::dir;
  using ContentTest::Internal;
  using ContentTest::WritePackage;
  // The smallest content a match could start on: every package it reads, and its scene file.
  void WritePlayable() {
    WriteCfg({{"levelConfig.xml", "<root><item id=\"1\"/></root>"}});
    WritePackage("3d.bundle", {{"3D/Roles/2.prefab", R"({"name":"Hider"})"}});
    WritePackage("audio.bundle", {{"Audio/btn.wav", testsupport::ToneWav(0.05)}});
    WritePackage("ui.bundle", {{"UI/readme.txt", "sprites"}});
    WritePackage("uiprefabs.bundle", {{"UI/Prefabs/Tip.prefab", R"({"name":"Tip"})"}});
    WriteScene(R"({"objects":[]})");
  }
  void WriteScene(const std::string& text) { testsupport::WriteFile(dir.path() / "content/builtin/Scenes/Battle.json", text); }
  // A later start-up: packages are opened afresh.
  bool CheckAfresh() {
    ResetAll();
    PlayableContent::ResetForTests();
    return PlayableContent::Check();
  }
  // Rewritten files get a later time than the one remembered, as any copy or update gives them.
  static void Later(const fs::path& p) { fs::last_write_time(p, fs::last_write_time(p) + std::chrono::seconds(5)); }
  fs::path Record() const { return dir.path() / "data/contentcheck.txt"; }
};

TEST_F(PlayableContentTest, RememberedVerdictHoldsOnlyForTheSameFiles) {
  struct Case {
    const char* what;
    std::function<void(PlayableContentTest&)> change;
    bool playable;
    const char* named;  // a file the problems name
  } cases[] = {
      {"nothing changed", [](PlayableContentTest&) {}, true, ""},
      {"a template broken",
       [](PlayableContentTest& t) {
         t.WritePackage("3d.bundle", {{"3D/Roles/2.prefab", R"({"name":"Hider")"}});
         Later(t.Internal() / "3d.bundle");
       },
       false, "3d.bundle"},
      {"the scene file broken",
       [](PlayableContentTest& t) {
         t.WriteScene("{\"objects\":[");
         Later(t.dir.path() / "content/builtin/Scenes/Battle.json");
       },
       false, "Battle.json"},
      {"a package gone", [](PlayableContentTest& t) { fs::remove(t.Internal() / "ui.bundle"); }, false, "ui.bundle"},
      {"the record itself altered",
       [](PlayableContentTest& t) { testsupport::WriteFile(t.Record(), "playable content v1\nsomething else\n"); }, true,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WritePlayable();
    ASSERT_TRUE(CheckAfresh()) << testing::PrintToString(PlayableContent::Problems());
    ASSERT_TRUE(fs::exists(Record()));
    c.change(*this);
    EXPECT_EQ(CheckAfresh(), c.playable);
    std::string all = testing::PrintToString(PlayableContent::Problems());
    EXPECT_NE(all.find(c.named), std::string::npos) << all;
    // A bad verdict is never remembered: it is found again at the next start as well.
    if (!c.playable) {
      EXPECT_FALSE(CheckAfresh());
    }
  }
}

// Without a data folder nothing is remembered, and every start checks in full.
TEST_F(PlayableContentTest, NoDataFolderChecksEveryTime) {
  engine::Application::persistentDataPath.clear();
  WritePlayable();
  EXPECT_TRUE(CheckAfresh());
  EXPECT_FALSE(fs::exists(Record()));
  WritePackage("3d.bundle", {{"3D/Roles/2.prefab", "{"}});
  EXPECT_FALSE(CheckAfresh());
}

}  // namespace
