// The 0-packing rules, byte for byte, and the unpacker's refusals.
#include <gtest/gtest.h>

#include "engine/sproto/SpError.h"
#include "engine/sproto/SpPack.h"
#include "tests/sproto/SpTestUtil.h"

using sptest::Bytes;
using sptest::Hex;
using sptest::Norm;

namespace {

// Pins the packer to exact bytes, then unpacks and expects the input back, padded with zeros to a
// multiple of eight. Inputs are hex text that Bytes turns into raw strings, while Hex and Norm
// bring both sides to one form. Truncated streams cover failure, and seeded random data covers
// other lengths and densities.
std::string Repeat(const std::string& hex, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += hex + " ";
  return out;
}

// A group of eight bytes becomes a tag whose bit i marks byte i as nonzero, then the nonzero
// bytes: 08 00 00 00 03 00 02 00 sets bits 0, 4 and 6, giving 51 08 03 02. A group without zeros
// opens a raw run, ff plus the group count less one, which later groups join with six nonzero
// bytes but not with five.
TEST(SpPack, WorkedExamples) {
  struct Case {
    std::string input, packed;
  } cases[] = {
      {"08 00 00 00 03 00 02 00 19 00 00 00 aa 01 00 00", "51 08 03 02 31 19 aa 01"},
      {Repeat("8a", 30), "ff 03 " + Repeat("8a", 30) + "00 00"},
      {"", ""},
      {Repeat("00", 8), "00"},
      {Repeat("00", 3), "00"},
      {"01", "01 01"},
      {"01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f 00", "ff 01 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f 00"},
      {"09 0a 0b 0c 0d 0e 0f 00 01 02 03 04 05 06 07 08", "7f 09 0a 0b 0c 0d 0e 0f ff 00 01 02 03 04 05 06 07 08"},
      {"01 02 03 04 05 06 07 08 00 0a 00 0c 0d 0e 0f 10 00 00 00 0c 0d 0e 0f 10",
       "ff 01 01 02 03 04 05 06 07 08 00 0a 00 0c 0d 0e 0f 10 f8 0c 0d 0e 0f 10"},
      {"01 02 03 04 05 06 07 08 09 0a 0b", "ff 00 01 02 03 04 05 06 07 08 07 09 0a 0b"},
      {Repeat("01", 2048), "ff ff " + Repeat("01", 2048)},
      {Repeat("01", 2056), "ff ff " + Repeat("01", 2048) + "ff 00 " + Repeat("01", 8)},
      {Repeat("01", 2049), "ff ff " + Repeat("01", 2048) + "01 01"},
  };
  for (const auto& c : cases) {
    std::string in = Bytes(c.input);
    std::string packed = engine::SpPack(in);
    EXPECT_EQ(Hex(packed), Norm(c.packed)) << c.input.substr(0, 60);
    EXPECT_LE(packed.size(), engine::SpPackBound(in.size()));
    std::string back = engine::SpUnpack(packed);
    EXPECT_EQ(back.size() % 8, 0u);
    ASSERT_GE(back.size(), in.size());
    EXPECT_EQ(back.substr(0, in.size()), in);
    EXPECT_EQ(back.find_first_not_of('\0', in.size()), std::string::npos);  // only zero padding
  }
}

TEST(SpPack, AppendsToWhatIsThere) {
  std::string out = "ab";
  engine::SpPack(Bytes("01"), out);
  EXPECT_EQ(out, std::string("ab\x01\x01"));
  std::string plain = "xy";
  engine::SpUnpack(Bytes("01 01"), plain);
  // The explicit length is needed because the plain constructor would stop at the first zero byte.
  EXPECT_EQ(plain, std::string("xy\x01\0\0\0\0\0\0\0", 10));
}

TEST(SpPack, TruncatedStreamsAreRefused) {
  for (const char* hex : {"ff", "ff 00 01 02", "03 01", "ff 01 00 00 00 00 00 00 00 00", "81"}) {
    std::string out = "keep";
    // Tag 81 promises two bytes and none follow; the output must survive the throw unchanged.
    EXPECT_THROW(engine::SpUnpack(Bytes(hex), out), engine::SpError) << hex;
    EXPECT_EQ(out, "keep");
  }
  EXPECT_EQ(engine::SpUnpack(Bytes("ff 00 00 00 00 00 00 00 00 00")), std::string(8, '\0'));
}

TEST(SpPack, RandomRoundTrips) {
  uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  for (int round = 0; round < 300; ++round) {
    std::string in(next() % 5000, '\0');
    int density = int(next() % 9);
    // Density 0 leaves all zeros and 8 fills everything; the | 1 keeps written bytes nonzero.
    for (auto& c : in)
      if (int(next() % 8) < density) c = char(next() >> 24 | 1);
    std::string back = engine::SpUnpack(engine::SpPack(in));
    ASSERT_EQ(back.substr(0, in.size()), in);
    ASSERT_LT(back.size() - in.size(), 8u);
  }
}

}  // namespace
