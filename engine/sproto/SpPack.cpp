#include "engine/sproto/SpPack.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "engine/sproto/SpError.h"

namespace engine {

namespace {

static_assert(std::endian::native == std::endian::little, "the group masks assume a little-endian host");

inline uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// High bit of every byte of the result is set iff that byte of x is non-zero.
inline uint64_t NonZeroMask(uint64_t x) {
  constexpr uint64_t kLow7 = 0x7f7f7f7f7f7f7f7full;
  return (((x & kLow7) + kLow7) | x) & 0x8080808080808080ull;
}

// Gathers the per-byte flags of NonZeroMask into one byte (bit i = byte i).
inline uint8_t Bitmap(uint64_t mask) { return uint8_t(((mask >> 7) * 0x0102040810204080ull) >> 56); }

// Bit counts of every byte value (a table: the portable x86-64 baseline has no popcount).
constexpr auto kBitCount = [] {
  std::array<uint8_t, 256> t{};
  for (int i = 0; i < 256; ++i)
    for (int b = 0; b < 8; ++b) t[size_t(i)] += uint8_t((i >> b) & 1);
  return t;
}();

}  // namespace

void SpPack(std::string_view data, std::string& out) {
  const size_t n = data.size();
  if (n == 0) return;
  const size_t start = out.size();
  out.resize(start + SpPackBound(n));
  auto* dst = reinterpret_cast<uint8_t*>(out.data() + start);
  const auto* src = reinterpret_cast<const uint8_t*>(data.data());
  uint8_t* o = dst;
  uint8_t* runCount = nullptr;  // count byte of the open run, if any
  int runGroups = 0;
  for (size_t at = 0; at < n; at += 8) {
    uint8_t padded[8];
    const uint8_t* g = src + at;
    if (n - at < 8) {
      std::memset(padded, 0, 8);
      std::memcpy(padded, g, n - at);
      g = padded;
    }
    const uint64_t word = Load64(g);
    const uint64_t mask = NonZeroMask(word);
    const uint8_t bitmap = Bitmap(mask);
    const int nonZero = kBitCount[bitmap];
    if (runCount && nonZero >= 6) {
      std::memcpy(o, &word, 8);
      o += 8;
      if (++runGroups == 256) {
        *runCount = 255;
        runCount = nullptr;
      }
      continue;
    }
    if (runCount) {
      *runCount = uint8_t(runGroups - 1);
      runCount = nullptr;
    }
    if (nonZero == 8) {
      *o++ = 0xff;
      runCount = o++;
      std::memcpy(o, &word, 8);
      o += 8;
      runGroups = 1;
      continue;
    }
    *o++ = bitmap;
    for (uint64_t m = mask; m; m &= m - 1) *o++ = g[std::countr_zero(m) >> 3];
  }
  if (runCount) *runCount = uint8_t(runGroups - 1);
  out.resize(start + size_t(o - dst));
}

std::string SpPack(std::string_view data) {
  std::string out;
  SpPack(data, out);
  return out;
}

void SpUnpack(std::string_view packed, std::string& out) {
  const auto* p = reinterpret_cast<const uint8_t*>(packed.data());
  const auto* end = p + packed.size();
  // One pass into room for the worst case (every input byte a zero group: 8 bytes out), cut
  // to the real size at the end; on a bad stream `out` is put back as it was.
  const size_t start = out.size();
  out.resize(start + 8 * packed.size());
  auto* d = reinterpret_cast<uint8_t*>(out.data() + start);
  auto bad = [&] {
    out.resize(start);
    throw SpError("Invalid unpack stream");
  };
  while (p < end) {
    const uint8_t tag = *p++;
    if (tag == 0xff) {
      if (p >= end) bad();
      const size_t bytes = (size_t(*p++) + 1) * 8;
      if (size_t(end - p) < bytes) bad();
      std::memcpy(d, p, bytes);
      p += bytes;
      d += bytes;
      continue;
    }
    const size_t bytes = kBitCount[tag];
    if (size_t(end - p) < bytes) bad();
    uint64_t word = 0;
    for (unsigned m = tag; m; m &= m - 1) word |= uint64_t(*p++) << (8 * std::countr_zero(m));
    std::memcpy(d, &word, 8);
    d += 8;
  }
  out.resize(size_t(d - reinterpret_cast<uint8_t*>(out.data())));
}

std::string SpUnpack(std::string_view packed) {
  std::string out;
  SpUnpack(packed, out);
  return out;
}

}  // namespace engine
