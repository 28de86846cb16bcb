#include <gtest/gtest.h>

#include "engine/assets/AssetPackage.h"
#include "engine/assets/Resources.h"
#include "engine/audio/AudioClip.h"
#include "tests/assets/TestSupport.h"

using namespace testsupport;
using engine::AssetPackage;

class AssetPackageTest : public ::testing::Test {
 protected:
  void SetUp() override { engine::Resources::ResetForTests(); }
  void TearDown() override { engine::Resources::ResetForTests(); }
  ScratchDir dir;
};

TEST_F(AssetPackageTest, ReadsEntriesAndFindsThemByName) {
  MakeZip(dir.path() / "cfg.bundle", {{"Assets/GameRes/Config/resources.xml", "<root/>"},
                                      {"Assets/GameRes/Config/sprite2atlas.bytes", "<a/>"},
                                      {"Assets/GameRes/Config/resources", "no extension"}});
  std::string error;
  auto pkg = AssetPackage::Open((dir.path() / "cfg.bundle").string(), &error);
  ASSERT_TRUE(pkg) << error;
  EXPECT_EQ(pkg->EntryNames().size(), 3u);
  EXPECT_TRUE(pkg->Contains("Assets/GameRes/Config/resources.xml"));
  EXPECT_FALSE(pkg->Contains("Assets/GameRes/Config/missing.xml"));
  EXPECT_EQ(pkg->ReadEntry("Assets/GameRes/Config/resources.xml").value_or(""), "<root/>");
  // The exact file name wins over a stem match; a stem finds the file with an extension.
  EXPECT_EQ(pkg->FindEntryByName("sprite2atlas.bytes"), "Assets/GameRes/Config/sprite2atlas.bytes");
  EXPECT_EQ(pkg->FindEntryByName("resources"), "Assets/GameRes/Config/resources");
  EXPECT_EQ(pkg->FindEntryByName("sprite2atlas"), "Assets/GameRes/Config/sprite2atlas.bytes");
  EXPECT_EQ(pkg->FindEntryByName("resourc"), "");
  EXPECT_FALSE(pkg->ReadEntry("nope", &error));
  EXPECT_NE(error.find("no entry"), std::string::npos);
}

TEST_F(AssetPackageTest, EachFileOpensOnceAndEachEntryDecodesOnce) {
  MakeZip(dir.path() / "a.bundle", {{"Assets/GameRes/A/x.txt", "hello"}});
  const int before = AssetPackage::openCount();
  auto p1 = AssetPackage::Open((dir.path() / "a.bundle").string());
  auto p2 = AssetPackage::Open((dir.path() / "./a.bundle").string());
  ASSERT_TRUE(p1);
  EXPECT_EQ(p1, p2);
  EXPECT_EQ(AssetPackage::openCount() - before, 1);
  auto a1 = p1->LoadAsset("Assets/GameRes/A/x.txt", "A/x.txt");
  auto a2 = p1->LoadAsset("Assets/GameRes/A/x.txt", "A/x.txt");
  ASSERT_TRUE(a1);
  EXPECT_EQ(a1, a2);
  EXPECT_EQ(a1->uri, "A/x.txt");
  EXPECT_EQ(p1->decodeCount(), 1);
  EXPECT_FALSE(p1->LoadAsset("Assets/GameRes/A/missing.txt", "A/missing.txt"));
}

TEST_F(AssetPackageTest, BadFilesGiveNullAndAreNotRemembered) {
  const auto path = (dir.path() / "b.bundle").string();
  std::string error;
  EXPECT_FALSE(AssetPackage::Open(path, &error));
  EXPECT_NE(error.find("no package file"), std::string::npos);

  WriteFile(path, "this is not a zip file at all");
  EXPECT_FALSE(AssetPackage::Open(path, &error));
  EXPECT_NE(error.find("cannot open package"), std::string::npos);

  // A truncated package (the download stopped half way).
  std::string zip, zerr;
  ASSERT_TRUE(respack::BuildZip({{"Assets/GameRes/B/big.txt", std::string(5000, 'x')}, {"Assets/GameRes/B/y.txt", "y"}}, zip, zerr));
  WriteFile(path, zip.substr(0, zip.size() / 2));
  EXPECT_FALSE(AssetPackage::Open(path, &error));

  // Once the file is whole, the next open succeeds: failures are not cached.
  WriteFile(path, zip);
  auto pkg = AssetPackage::Open(path, &error);
  ASSERT_TRUE(pkg) << error;
  EXPECT_EQ(pkg->ReadEntry("Assets/GameRes/B/big.txt").value_or("").size(), 5000u);
}

TEST_F(AssetPackageTest, DamagedEntryDataIsAnErrorNotACrash) {
  std::string zip, zerr;
  const std::string payload(4000, 'q');
  ASSERT_TRUE(respack::BuildZip({{"Assets/GameRes/C/data.txt", payload}}, zip, zerr));
  // Flip bytes inside the compressed data (after the 30-byte local header and the name).
  const std::size_t at = 30 + std::string("Assets/GameRes/C/data.txt").size() + 2;
  for (std::size_t i = at; i < at + 4 && i < zip.size(); ++i) zip[i] = char(zip[i] ^ 0x5a);
  WriteFile(dir.path() / "c.bundle", zip);
  auto pkg = AssetPackage::Open((dir.path() / "c.bundle").string());
  ASSERT_TRUE(pkg);
  std::string error;
  EXPECT_FALSE(pkg->ReadEntry("Assets/GameRes/C/data.txt", &error));
  EXPECT_NE(error.find("damaged entry"), std::string::npos) << error;
  EXPECT_FALSE(pkg->LoadAsset("Assets/GameRes/C/data.txt", "C/data.txt"));
}

TEST_F(AssetPackageTest, UndecodableAssetIsNullAndNotRemembered) {
  MakeZip(dir.path() / "d.bundle", {{"Assets/GameRes/D/bad.wav", "RIFF....WAVE"}, {"Assets/GameRes/D/bad.prefab", "{not json"}});
  auto pkg = AssetPackage::Open((dir.path() / "d.bundle").string());
  ASSERT_TRUE(pkg);
  std::string error;
  EXPECT_FALSE(pkg->LoadAsset("Assets/GameRes/D/bad.wav", "D/bad.wav", &error));
  EXPECT_NE(error.find("WAV"), std::string::npos);
  EXPECT_FALSE(pkg->LoadAsset("Assets/GameRes/D/bad.prefab", "D/bad.prefab", &error));
  EXPECT_FALSE(pkg->LoadAsset("Assets/GameRes/D/bad.prefab", "D/bad.prefab"));
  EXPECT_EQ(pkg->decodeCount(), 3);
}
