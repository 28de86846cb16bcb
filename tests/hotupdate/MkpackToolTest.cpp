// The mkpack command line: a pack and its list entry from a folder, a list kept up to date, a
// signature the game accepts.
#include <gtest/gtest.h>

#include <cstdio>

#include "engine/assets/ZipExtract.h"
#include "engine/crypto/Digest.h"
#include "engine/crypto/Signature.h"
#include "tests/hotupdate/HotUpdateFixture.h"

using namespace hottest;

#ifndef HS_RUN_PREFIX
#define HS_RUN_PREFIX ""  // a cross-build runs the tool through its emulator
#endif

namespace {
// Runs mkpack with `args`; its exit status and standard output.
std::pair<int, std::string> Mkpack(const std::string& args) {
  std::string cmd = std::string(HS_RUN_PREFIX) + HS_BIN_DIR + "/mkpack " + args + " 2>/dev/null";
  std::FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  char buf[512];
  while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  int status = pclose(p);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}
}  // namespace

class MkpackTool : public HotUpdateTest {};

TEST_F(MkpackTool, BuildsAPackAndKeepsTheList) {
  WriteText(base / "changed" / "texts.bundle", "package bytes");
  WriteText(base / "changed" / "Lua" / "Main.lua", "print('hi')");
  const std::string pack = (base / "p1.zip").string(), list = (base / "update_list.json").string();
  auto [rc, out] = Mkpack("--src " + (base / "changed").string() + " --out " + pack +
                          " --res-version 1.0.0.1 --url http://h/p1.zip --list " + list +
                          " --app-version 1.0.0.0 --app-url https://store/app --unsigned");
  ASSERT_EQ(rc, 0);
  auto entry = nlohmann::json::parse(out);
  EXPECT_EQ(entry["md5"], engine::Md5FileHex(pack).value());
  EXPECT_EQ(entry["size"], fs::file_size(pack));
  EXPECT_EQ(entry["resVersion"], "1.0.0.1");

  engine::ZipExtractor zip;
  ASSERT_TRUE(zip.Open(pack));
  ASSERT_EQ(zip.EntryCount(), 2);
  EXPECT_EQ(zip.EntryName(0), "Lua/Main.lua");
  EXPECT_EQ(zip.EntryName(1), "texts.bundle");

  // A second pack joins the same application entry; rebuilding the first replaces it.
  WriteText(base / "changed2" / "a.txt", "2");
  ASSERT_EQ(Mkpack("--src " + (base / "changed2").string() + " --out " + (base / "p2.zip").string() +
                   " --res-version 1.0.0.2 --url http://h/p2.zip --list " + list + " --app-version 1.0.0.0 --unsigned")
                .first,
            0);
  ASSERT_EQ(Mkpack("--src " + (base / "changed").string() + " --out " + pack +
                   " --res-version 1.0.0.1 --url http://h/p1.zip --list " + list + " --app-version 1.0.0.0 --unsigned")
                .first,
            0);
  std::string error;
  auto parsed = HotUpdater::ParseUpdateList(ReadText(list), &error);
  ASSERT_TRUE(parsed) << error;
  ASSERT_EQ(parsed->size(), 1u);
  EXPECT_EQ((*parsed)[0].appUrl, "https://store/app");
  ASSERT_EQ((*parsed)[0].updateList.size(), 2u);
  EXPECT_EQ((*parsed)[0].updateList[0].resVersion, "1.0.0.2");
  EXPECT_EQ((*parsed)[0].updateList[1].md5, entry["md5"]);  // the same content packs identically
}

TEST_F(MkpackTool, RefusesBadCommandLinesAndInputs) {
  EXPECT_EQ(Mkpack("").first, 2);
  EXPECT_EQ(Mkpack("--src x").first, 2);
  EXPECT_EQ(Mkpack("--src " + (base / "none").string() + " --out " + (base / "p.zip").string() +
                   " --res-version 1 --url u")
                .first,
            1);
  WriteText(base / "list.json", "not json");
  WriteText(base / "c" / "a.txt", "a");
  EXPECT_EQ(Mkpack("--src " + (base / "c").string() + " --out " + (base / "p.zip").string() +
                   " --res-version 1 --url u --list " + (base / "list.json").string() + " --app-version 1 --unsigned")
                .first,
            1);
  EXPECT_EQ(ReadText(base / "list.json"), "not json");  // left as it was
  // A list is signed unless said otherwise, and never both.
  for (const char* signing : {"", " --unsigned --sign-key k.pem"})
    EXPECT_EQ(Mkpack("--src " + (base / "c").string() + " --out " + (base / "p.zip").string() +
                     " --res-version 1 --url u --list " + (base / "list.json").string() + " --app-version 1" + signing)
                  .first,
              2)
        << signing;
  EXPECT_EQ(ReadText(base / "list.json"), "not json");
  EXPECT_EQ(Mkpack("--sign " + (base / "list.json").string() + " --sign-key " + (base / "nokey.pem").string()).first, 1);
}

// mkpack signs the list with the test key; the signature verifies under its public half and not
// under the shipped release key (the test key is not the release key, and the shipped key is a
// readable public key).
TEST_F(MkpackTool, SignsTheListForTheConfiguredKey) {
  const fs::path keys = fs::path(HS_SOURCE_DIR) / "tests" / "hotupdate" / "keys";
  WriteText(base / "c" / "a.txt", "a");
  const std::string list = (base / "update_list.json").string();
  ASSERT_EQ(Mkpack("--src " + (base / "c").string() + " --out " + (base / "p.zip").string() +
                   " --res-version 1.0.0.1 --url u --list " + list + " --app-version 1.0.0.0 --sign-key " +
                   (keys / "test_update_ed25519.pem").string())
                .first,
            0);
  auto sig = engine::Base64Decode(ReadText(list + ".sig"));
  ASSERT_TRUE(sig);
  std::string why;
  EXPECT_TRUE(engine::VerifySignature(ReadText(list), *sig, ReadText(keys / "test_update_ed25519.pub.pem"), &why)) << why;

  auto shipped = nlohmann::json::parse(ReadText(fs::path(HS_SOURCE_DIR) / "config" / "hideseek.json"));
  const std::string releaseKey = shipped.value("update_public_key", "");
  ASSERT_NE(releaseKey.find("-----BEGIN PUBLIC KEY-----"), std::string::npos);
  EXPECT_FALSE(engine::VerifySignature(ReadText(list), *sig, releaseKey, &why));
  EXPECT_EQ(why.rfind("the signature does not match", 0), 0u) << why;  // a key that reads, a signature that is not its
  EXPECT_EQ(shipped.dump().find("PRIVATE KEY"), std::string::npos);
}
