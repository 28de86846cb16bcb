/*
 * Checks unpacking zip archives into a folder, and signing and verifying a text. For archives,
 * Open judges the file as a whole and refuses unsafe entry names before anything is written;
 * Extract then writes one entry by index and can still refuse it because of what lies in the
 * target folder or because its data is damaged. The signature test makes fresh RSA keys, signs a
 * list, and confirms that a change to the data, the signature or the key is noticed.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include "engine/assets/ZipExtract.h"
#include "engine/crypto/Signature.h"
#include "tests/hotupdate/HotUpdateFixture.h"

using namespace hottest;

class ZipExtractTest : public HotUpdateTest {};

TEST_F(ZipExtractTest, ExtractsEntriesOneByOneOverwriting) {
  WriteText(UpdateRoot() / "a" / "x.txt", "old");
  // The folder entry "a/" counts as an entry, hence 4 below. Nothing in the archive creates b/c,
  // so Extract has to make the parent folders.
  WriteZip(base / "p.zip", {{"a/", ""}, {"a/x.txt", "new"}, {"b/c/d.bin", std::string(200000, 'z')}, {"top.txt", "t"}});
  engine::ZipExtractor zip;
  std::string error;
  ASSERT_TRUE(zip.Open((base / "p.zip").string(), &error)) << error;
  ASSERT_EQ(zip.EntryCount(), 4);
  for (int i = 0; i < zip.EntryCount(); ++i) ASSERT_TRUE(zip.Extract(i, UpdateRoot().string(), &error)) << error;
  EXPECT_EQ(ReadText(UpdateRoot() / "a" / "x.txt"), "new");
  EXPECT_EQ(ReadText(UpdateRoot() / "b" / "c" / "d.bin"), std::string(200000, 'z'));
  EXPECT_EQ(ReadText(UpdateRoot() / "top.txt"), "t");
  // The finished file must have replaced the old one with no partial copy left over.
  EXPECT_FALSE(fs::exists(UpdateRoot() / "a" / "x.txt.part"));
}

TEST_F(ZipExtractTest, RefusesArchivesReachingOutside) {
  // "a/../../escape.txt" goes down one folder and up two, ending one above the target even though
  // it starts inside. Backslashes and a drive letter are refused as well, although they are
  // ordinary characters in a Linux file name.
  const std::vector<std::vector<ZipEntrySpec>> cases = {
      {{"ok.txt", "fine"}, {"../escape.txt", "bad"}},
      {{"a/../../escape.txt", "bad"}},
      {{"/tmp/hs_hot_absolute_escape.txt", "bad"}},
      {{"..\\escape.txt", "bad"}},
      {{"C:/escape.txt", "bad"}},
      {{"ok.txt", "fine"}, {"link", "../../..", true}},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const fs::path zipPath = base / ("bad" + std::to_string(i) + ".zip");
    WriteZip(zipPath, cases[i]);
    engine::ZipExtractor zip;
    std::string error;
    EXPECT_FALSE(zip.Open(zipPath.string(), &error)) << "case " << i;
    EXPECT_FALSE(error.empty());
    // After a refused Open the extractor must not count as open, so its entries cannot be
    // extracted by mistake.
    EXPECT_FALSE(zip.IsOpen());
  }
  EXPECT_FALSE(fs::exists(data / "escape.txt"));
  EXPECT_FALSE(fs::exists(base / "escape.txt"));
  EXPECT_FALSE(fs::exists("/tmp/hs_hot_absolute_escape.txt"));
  EXPECT_FALSE(fs::exists(UpdateRoot() / "ok.txt"));  // nothing of a refused archive is written
}

// The entry names here are harmless and Open accepts them. The danger lies in links already in the
// target folder, which can be seen only when an entry is extracted.
TEST_F(ZipExtractTest, DoesNotWriteThroughALinkInTheFolder) {
  fs::create_directories(UpdateRoot());
  fs::create_directories(base / "outside");
  fs::create_symlink(base / "outside", UpdateRoot() / "dir");
  // The link's target does not exist, so if that file appears later, something was written through
  // the link.
  fs::create_symlink(base / "outside" / "target.txt", UpdateRoot() / "file.txt");
  WriteZip(base / "p.zip", {{"dir/x.txt", "through the folder link"}, {"file.txt", "replaces the link"}});
  engine::ZipExtractor zip;
  std::string error;
  ASSERT_TRUE(zip.Open((base / "p.zip").string(), &error)) << error;
  // A folder on the way is a link, so the entry is refused.
  EXPECT_FALSE(zip.Extract(0, UpdateRoot().string(), &error));
  EXPECT_FALSE(fs::exists(base / "outside" / "x.txt"));
  // Here the last part of the path is the link. It is replaced by a regular file, and what it
  // pointed to stays untouched.
  ASSERT_TRUE(zip.Extract(1, UpdateRoot().string(), &error)) << error;
  EXPECT_FALSE(fs::exists(base / "outside" / "target.txt"));
  EXPECT_FALSE(fs::is_symlink(UpdateRoot() / "file.txt"));
  EXPECT_EQ(ReadText(UpdateRoot() / "file.txt"), "replaces the link");
}

TEST_F(ZipExtractTest, DamagedArchives) {
  WriteText(base / "garbage.zip", std::string(5000, 'g'));
  WriteZip(base / "good.zip", {{"a.txt", std::string(100000, 'a')}});
  std::string bytes = ReadText(base / "good.zip");
  // A zip keeps its directory at the end, so the first half of the file has lost it and cannot be
  // opened.
  std::string truncated = bytes.substr(0, bytes.size() / 2);
  WriteText(base / "truncated.zip", truncated);
  for (const char* name : {"garbage.zip", "truncated.zip", "missing.zip"}) {
    engine::ZipExtractor zip;
    std::string error;
    EXPECT_FALSE(zip.Open((base / name).string(), &error)) << name;
  }
  // A flipped byte inside the compressed data opens but fails its checksum when extracted.
  std::string flipped = bytes;
  // A local header is 30 bytes and the name a.txt adds 5, so without extra fields the data begins
  // at 35 and byte 60 lies inside it.
  flipped[60] ^= 0x55;
  WriteText(base / "flipped.zip", flipped);
  engine::ZipExtractor zip;
  std::string error;
  // Refusing the archive on opening would be fine too; if it opens, extraction must fail and leave
  // no a.txt behind.
  if (zip.Open((base / "flipped.zip").string(), &error)) {
    EXPECT_FALSE(zip.Extract(0, UpdateRoot().string(), &error));
    EXPECT_FALSE(fs::exists(UpdateRoot() / "a.txt"));
  }
}

namespace {
// Returns the private key first and the public key second, both as PEM text. A new pair is made on
// each call, which the test uses to get a key that does not match.
std::pair<std::string, std::string> MakeRsaKeyPair() {
  EVP_PKEY* key = EVP_RSA_gen(2048);
  BIO* priv = BIO_new(BIO_s_mem());
  BIO* pub = BIO_new(BIO_s_mem());
  // No cipher and no passphrase, so the private key is written unencrypted and can be read back
  // without a prompt.
  PEM_write_bio_PrivateKey(priv, key, nullptr, nullptr, 0, nullptr, nullptr);
  PEM_write_bio_PUBKEY(pub, key);
  auto text = [](BIO* b) {
    char* p = nullptr;
    // The pointer refers to memory owned by the BIO. The text is copied into a string, and the
    // BIOs are freed only after both copies exist.
    long n = BIO_get_mem_data(b, &p);
    return std::string(p, size_t(n));
  };
  auto out = std::make_pair(text(priv), text(pub));
  BIO_free(priv);
  BIO_free(pub);
  EVP_PKEY_free(key);
  return out;
}
}  // namespace

TEST(ListSignature, SignsAndVerifies) {
  auto [priv, pub] = MakeRsaKeyPair();
  const std::string list = "[{\"appVersion\":\"1.0.0.0\"}]";
  std::string error;
  auto sig = engine::SignData(list, priv, &error);
  ASSERT_TRUE(sig) << error;
  EXPECT_TRUE(engine::VerifySignature(list, *sig, pub, &error)) << error;
  auto b64 = engine::Base64Encode(*sig);
  // A line break at the end of the encoded text is ignored, as a signature read from a text file
  // may end with one.
  EXPECT_EQ(engine::Base64Decode(b64 + "\n"), sig);
  // Altered data, an altered signature, another key, garbage keys: all refused.
  EXPECT_FALSE(engine::VerifySignature(list + " ", *sig, pub));
  std::string bad = *sig;
  // A single flipped bit is enough to make the signature invalid.
  bad[10] ^= 1;
  EXPECT_FALSE(engine::VerifySignature(list, bad, pub));
  EXPECT_FALSE(engine::VerifySignature(list, *sig, MakeRsaKeyPair().second));
  EXPECT_FALSE(engine::VerifySignature(list, *sig, "not a key", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(engine::SignData(list, "not a key"));
  // Three characters without padding are not a complete Base64 group of four.
  EXPECT_FALSE(engine::Base64Decode("abc"));
  EXPECT_EQ(engine::Base64Decode(engine::Base64Encode("ab")), "ab");
  EXPECT_EQ(engine::Base64Decode(engine::Base64Encode("")), "");
}
