/*
 * Checks the engine's MD5, SHA-1 and hex functions. The one-shot digests are pinned to fixed
 * values first and then serve as the reference for the file and stream forms of MD5. Hex text is
 * checked by a round trip and by input that must be refused.
 */
#include "engine/crypto/Digest.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

TEST(Digest, KnownVectors) {
  struct Case {
    const char* input;
    const char* md5;
    const char* sha1;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6",
       "2fd4e1c67a2d28fced849ee1bb76e7391b93eb12"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(engine::Md5Hex(c.input), c.md5) << c.input;
    EXPECT_EQ(engine::Sha1Hex(c.input), c.sha1) << c.input;
  }
}

TEST(Digest, FileAndStreamMatchOneShot) {
  std::string data;
  // Since 31 is odd, the pattern runs through all 256 byte values, zero included, before it
  // repeats.
  for (int i = 0; i < 200000; ++i) data.push_back(char(i * 31 + 7));
  auto path = std::filesystem::temp_directory_path() / ("hs_digest_" + std::to_string(::getpid()));
  { std::ofstream(path, std::ios::binary).write(data.data(), std::streamsize(data.size())); }
  EXPECT_EQ(engine::Md5FileHex(path.string()), engine::Md5Hex(data));
  std::filesystem::remove(path);
  EXPECT_FALSE(engine::Md5FileHex(path.string()).has_value());

  engine::Md5Stream s;
  // 1000 bytes are 15 blocks of 64 and 40 bytes more, so the stream has to carry a partial block
  // into the second Update.
  s.Update(std::string_view(data).substr(0, 1000));
  s.Update(std::string_view(data).substr(1000));
  EXPECT_EQ(s.FinishHex(), engine::Md5Hex(data));
  EXPECT_EQ(s.FinishHex(), engine::Md5Hex(""));  // starts over after finishing
}

TEST(Digest, HexTextDecodesBackToItsBytes) {
  const unsigned char raw[] = {0x00, 0x0a, 0xff, 0x7f};
  // The length is given because the text starts with a zero byte, which would otherwise end it at
  // once.
  EXPECT_EQ(engine::FromHex(engine::ToHex(raw, sizeof raw)), std::string("\x00\x0a\xff\x7f", 4));
  EXPECT_EQ(engine::FromHex("0A:1b"), std::string("\x0a\x1b", 2));  // either case, colon-separated
  for (const char* bad : {"0g", "abc", "0x0a"}) EXPECT_FALSE(engine::FromHex(bad).has_value()) << bad;
}

}  // namespace
