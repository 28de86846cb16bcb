/*
 * Runs respack on a small source tree in a scratch folder and checks what lands in the output
 * folder, by opening the packages through engine::AssetPackage and by reading the files. The
 * fixture writes two resource roots, a table folder and a builtin folder and points the options at
 * them. A test then edits that tree and calls Run, in some cases twice to compare a second pass
 * with the first.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/assets/AssetPackage.h"
#include "tests/assets/TestSupport.h"
#include "tools/respack/Packer.h"

using namespace testsupport;

namespace {
std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}
}  // namespace

class PackerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::AssetPackage::ResetForTests();
    WriteFile(src() / "GameRes/3D/Roles/2.prefab", R"({"name":"Hider"})");
    WriteFile(src() / "GameRes/UIPrefabs/Emoji/emoji0.prefab", R"({"name":"e0"})");
    // Sits directly in a root with no folder above it, so it has no first segment to name a
    // package after. The package list checked below has no entry for it.
    WriteFile(src() / "GameRes/stray.txt", "no folder");
    WriteFile(src() / "Gen/Audio/btn.wav", "RIFF");
    WriteFile(src() / "Cfg/resources.xml", "<root><item id='1'/></root>");
    WriteFile(src() / "Builtin/version.txt", R"({"app_version":"1.0.0.0","res_version":"1.0.0.0"})");
    WriteFile(src() / "Builtin/UIForms/LoginForm.prefab", R"({"name":"LoginForm"})");
    opt.resRoots = {(src() / "GameRes").string(), (src() / "Gen").string()};
    opt.cfgDir = (src() / "Cfg").string();
    opt.builtinDir = (src() / "Builtin").string();
    opt.outDir = (dir.path() / "share").string();
  }
  void TearDown() override { engine::AssetPackage::ResetForTests(); }
  fs::path src() const { return dir.path() / "src"; }
  fs::path out() const { return dir.path() / "share"; }
  ScratchDir dir;
  respack::Options opt;
};

// The first folder under a root, lowercased, names the package, and both roots feed the same list:
// 3D and UIPrefabs come from GameRes, Audio from Gen. The tables add normal_cfg.bundle, with
// entries under Config/.
TEST_F(PackerTest, OnePackagePerFirstSegmentPlusTheTables) {
  respack::Report r;
  std::string error;
  ASSERT_TRUE(respack::Run(opt, r, error)) << error;
  EXPECT_EQ(r.packages, (std::vector<std::string>{"3d.bundle", "audio.bundle", "normal_cfg.bundle", "uiprefabs.bundle"}));
  auto pkg = engine::AssetPackage::Open((out() / "res/3d.bundle").string());
  ASSERT_TRUE(pkg);
  EXPECT_EQ(pkg->EntryNames(), (std::vector<std::string>{"Assets/GameRes/3D/Roles/2.prefab"}));
  auto cfg = engine::AssetPackage::Open((out() / "res/normal_cfg.bundle").string());
  ASSERT_TRUE(cfg);
  EXPECT_EQ(cfg->FindEntryByName("resources"), "Assets/GameRes/Config/resources.xml");
  EXPECT_EQ(Read(out() / "builtin/UIForms/LoginForm.prefab"), R"({"name":"LoginForm"})");
  EXPECT_TRUE(fs::exists(out() / "builtin/version.txt"));
}

TEST_F(PackerTest, OutputIsReproducibleAndUnchangedInputRewritesNothing) {
  respack::Report r1, r2;
  std::string error;
  ASSERT_TRUE(respack::Run(opt, r1, error)) << error;
  const std::string first = Read(out() / "res/3d.bundle");
  // An unchanged timestamp shows the file was left alone, which equal bytes would not, since a
  // rewrite gives the same bytes.
  const auto stamp = fs::last_write_time(out() / "res/3d.bundle");
  ASSERT_TRUE(respack::Run(opt, r2, error)) << error;
  EXPECT_EQ(r2.packagesWritten, 0);
  EXPECT_EQ(r2.packagesUnchanged, 4);
  EXPECT_EQ(r2.builtinCopied, 0);
  EXPECT_EQ(fs::last_write_time(out() / "res/3d.bundle"), stamp);
  fs::remove_all(out());
  ASSERT_TRUE(respack::Run(opt, r2, error)) << error;
  EXPECT_EQ(Read(out() / "res/3d.bundle"), first);  // byte-identical from scratch
}

TEST_F(PackerTest, RemovedFoldersAndFilesDisappearFromTheOutput) {
  respack::Report r;
  std::string error;
  ASSERT_TRUE(respack::Run(opt, r, error)) << error;
  // UIPrefabs held one file, so its whole package has to go; the builtin copy is dropped singly.
  fs::remove_all(src() / "GameRes/UIPrefabs");
  fs::remove(src() / "Builtin/UIForms/LoginForm.prefab");
  ASSERT_TRUE(respack::Run(opt, r, error)) << error;
  EXPECT_FALSE(fs::exists(out() / "res/uiprefabs.bundle"));
  EXPECT_FALSE(fs::exists(out() / "builtin/UIForms/LoginForm.prefab"));
}

TEST_F(PackerTest, ContentFaultsStopThePack) {
  struct Case {
    const char* what;
    fs::path file;
    const char* text;
    const char* why;
  } cases[] = {
      {"malformed table", "Cfg/levelConfig.xml", "<root><item></root>", "malformed XML"},
      {"malformed template", "GameRes/3D/Props/box.prefab", "{\"name\":", "malformed JSON"},
      {"uri in two roots", "Gen/3D/Roles/2.prefab", "{}", "is in both"},
      {"folder named like the tables", "GameRes/normal_cfg/x.txt", "x", "configuration package"},
  };
  // Each bad file is removed before the next case, so a failure comes from its own fault. The
  // third case collides with the 2.prefab that SetUp puts in GameRes.
  for (const auto& c : cases) {
    WriteFile(src() / c.file, c.text);
    respack::Report r;
    std::string error;
    EXPECT_FALSE(respack::Run(opt, r, error)) << c.what;
    EXPECT_NE(error.find(c.why), std::string::npos) << c.what << ": " << error;
    fs::remove(src() / c.file);
  }
}
