/*
 * Builds zip packages in a scratch folder and checks how AssetPackage opens them, looks up
 * entries, reads bytes and decodes assets. Most packages are made by the test helpers; those that
 * need a chosen compression method go through libzip directly. Several tests then damage the bytes
 * on disk and expect a null result with an error text instead of a crash. Successful opens and
 * decodes are shared, while failures must be tried again, so the counters and the pointer
 * comparisons matter as much as the contents. The engine's resource state is reset around each
 * test to keep that sharing from crossing between them.
 */
#include <gtest/gtest.h>
#include <zip.h>

#include <fstream>
#include <iterator>
#include <tuple>
#include <vector>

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
  // gtest constructs a new fixture for each test, so each one has its own ScratchDir object.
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
  // value_or turns a failed read into an empty string, so the check fails cleanly instead of
  // dereferencing an empty optional.
  EXPECT_EQ(pkg->ReadEntry("Assets/GameRes/Config/resources.xml").value_or(""), "<root/>");
  // The exact file name wins over a stem match; a stem finds the file with an extension.
  EXPECT_EQ(pkg->FindEntryByName("sprite2atlas.bytes"), "Assets/GameRes/Config/sprite2atlas.bytes");
  // Two entries fit this name: "resources" exactly and "resources.xml" by its stem. The exact one
  // must win whatever their order in the package.
  EXPECT_EQ(pkg->FindEntryByName("resources"), "Assets/GameRes/Config/resources");
  EXPECT_EQ(pkg->FindEntryByName("sprite2atlas"), "Assets/GameRes/Config/sprite2atlas.bytes");
  // A stem has to match in full; a mere prefix finds nothing and gives an empty string.
  EXPECT_EQ(pkg->FindEntryByName("resourc"), "");
  EXPECT_FALSE(pkg->ReadEntry("nope", &error));
  EXPECT_NE(error.find("no entry"), std::string::npos);
}

TEST_F(AssetPackageTest, EachFileOpensOnceAndEachEntryDecodesOnce) {
  MakeZip(dir.path() / "a.bundle", {{"Assets/GameRes/A/x.txt", "hello"}});
  // The counter is static and covers the whole process, so only the difference from here on says
  // anything about this test.
  const int before = AssetPackage::openCount();
  auto p1 = AssetPackage::Open((dir.path() / "a.bundle").string());
  // The extra "./" spells the same file differently. Getting the same package back shows that
  // sharing goes by the file, not by the text of the path.
  auto p2 = AssetPackage::Open((dir.path() / "./a.bundle").string());
  ASSERT_TRUE(p1);
  EXPECT_EQ(p1, p2);
  EXPECT_EQ(AssetPackage::openCount() - before, 1);
  auto a1 = p1->LoadAsset("Assets/GameRes/A/x.txt", "A/x.txt");
  auto a2 = p1->LoadAsset("Assets/GameRes/A/x.txt", "A/x.txt");
  ASSERT_TRUE(a1);
  // Compares pointers: the second load returns the object decoded by the first, which is why
  // decodeCount stays at 1.
  EXPECT_EQ(a1, a2);
  EXPECT_EQ(a1->uri, "A/x.txt");
  EXPECT_EQ(p1->decodeCount(), 1);
  EXPECT_FALSE(p1->LoadAsset("Assets/GameRes/A/missing.txt", "A/missing.txt"));
}

TEST_F(AssetPackageTest, BadFilesGiveNullAndAreNotRemembered) {
  // One path is used for every step, since a remembered failure could only show up when the same
  // path is opened again.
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
  // A zip keeps its central directory at the end, so the first half has lost the index and cannot
  // be opened at all.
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
  // Three failed attempts, each counted: the WAV once and the prefab twice. A remembered failure
  // would have left the count at 2.
  EXPECT_EQ(pkg->decodeCount(), 3);
}

namespace {
// A package written with libzip itself, each entry stored or deflated as asked.
std::string ZipWithMethods(const fs::path& path, const std::vector<std::tuple<std::string, std::string, int>>& entries) {
  // Returns an empty string on success and a message otherwise, so callers compare the result with
  // "" and gtest prints the reason.
  int err = 0;
  // ZIP_TRUNCATE discards an existing archive, which lets a caller write the same path more than
  // once.
  zip_t* z = zip_open(path.string().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!z) return "cannot create " + path.string();
  for (const auto& [name, bytes, method] : entries) {
    // The last argument, 0, means libzip does not take over the buffer. It reads the bytes as late
    // as zip_close, so the strings in `entries` must stay alive and unchanged until then.
    zip_source_t* src = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
    zip_int64_t idx = zip_file_add(z, name.c_str(), src, ZIP_FL_OVERWRITE);
    if (idx < 0 || zip_set_file_compression(z, zip_uint64_t(idx), method, 9) != 0) return zip_strerror(z);
  }
  return zip_close(z) == 0 ? "" : "cannot write " + path.string();
}

std::string Noise(std::size_t n) {
  std::string s(n, '\0');
  // A fixed seed makes the output repeatable, so a test can call Noise again with the same size
  // instead of keeping a copy. The seed must not be zero, because this shift-and-xor step would
  // then yield zero for ever.
  uint32_t x = 2463534242u;
  for (auto& c : s) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    // Limits the output to the seven letters 'a' to 'g'.
    c = char('a' + x % 7);  // compressible, yet not trivially
  }
  return s;
}
}  // namespace

TEST_F(AssetPackageTest, EntriesReadBackWhateverTheirMethodAndSize) {
  struct Case {
    const char* name;
    int method;
    std::size_t size;
  } cases[] = {{"stored-empty", ZIP_CM_STORE, 0},     {"deflated-empty", ZIP_CM_DEFLATE, 0},
               {"stored-small", ZIP_CM_STORE, 17},    {"deflated-small", ZIP_CM_DEFLATE, 17},
               {"stored-big", ZIP_CM_STORE, 300000}, {"deflated-big", ZIP_CM_DEFLATE, 300000}};
  std::vector<std::tuple<std::string, std::string, int>> entries;
  for (const Case& c : cases) entries.emplace_back(std::string("Assets/GameRes/M/") + c.name, Noise(c.size), c.method);
  ASSERT_EQ(ZipWithMethods(dir.path() / "m.bundle", entries), "");
  std::string error;
  auto pkg = AssetPackage::Open((dir.path() / "m.bundle").string(), &error);
  ASSERT_TRUE(pkg) << error;
  for (const Case& c : cases) {
    auto bytes = pkg->ReadEntry(std::string("Assets/GameRes/M/") + c.name, &error);
    // Checks the optional, not the text: an empty entry must come back as a present, empty string
    // and not as a failed read.
    ASSERT_TRUE(bytes) << c.name << ": " << error;
    EXPECT_EQ(*bytes, Noise(c.size)) << c.name;
  }
}

// The bytes inflate fine but are not the ones the package was made with: damage, named.
TEST_F(AssetPackageTest, AChecksumThatDoesNotMatchIsDamage) {
  for (int method : {ZIP_CM_DEFLATE, ZIP_CM_STORE}) {
    SCOPED_TRACE(method);
    ASSERT_EQ(ZipWithMethods(dir.path() / "k.bundle", {{"Assets/GameRes/K/data.txt", Noise(5000), method}}), "");
    std::ifstream in(dir.path() / "k.bundle", std::ios::binary);
    std::string zip((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The checksum sits at offset 14 of the local header and 16 of the central record.
    std::size_t central = zip.find(std::string("PK\x01\x02", 4));
    ASSERT_NE(central, std::string::npos);
    // The same bit is flipped in both copies, so the two headers still agree with each other and
    // the package opens. Only the comparison with the data itself can find the mismatch.
    zip[14] = char(zip[14] ^ 0x01);
    zip[central + 16] = char(zip[central + 16] ^ 0x01);
    // Both rounds use one path, and Open may return a package it already holds for a path, so the
    // state is reset before the altered file is opened.
    engine::Resources::ResetForTests();
    WriteFile(dir.path() / "k.bundle", zip);
    std::string error;
    auto pkg = AssetPackage::Open((dir.path() / "k.bundle").string(), &error);
    ASSERT_TRUE(pkg) << error;
    EXPECT_FALSE(pkg->ReadEntry("Assets/GameRes/K/data.txt", &error));
    EXPECT_NE(error.find("damaged entry Assets/GameRes/K/data.txt"), std::string::npos) << error;
    EXPECT_NE(error.find("CRC"), std::string::npos) << error;
  }
}
