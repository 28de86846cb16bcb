#include "engine/sproto/SpPack.h"

#include <algorithm>
#include <cstring>

#include "engine/sproto/SpError.h"

namespace engine {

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
    uint8_t group[8];
    const uint8_t* g = src + at;
    if (n - at < 8) {
      std::memset(group, 0, 8);
      std::memcpy(group, g, n - at);
      g = group;
    }
    int nonZero = 0;
    uint8_t bits = 0;
    for (int i = 0; i < 8; ++i)
      if (g[i]) {
        ++nonZero;
        bits |= uint8_t(1u << i);
      }
    if (runCount && nonZero >= 6) {
      std::memcpy(o, g, 8);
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
      std::memcpy(o, g, 8);
      o += 8;
      runGroups = 1;
      continue;
    }
    *o++ = bits;
    for (int i = 0; i < 8; ++i)
      if (g[i]) *o++ = g[i];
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
  const size_t start = out.size();
  const auto* p = reinterpret_cast<const uint8_t*>(packed.data());
  const auto* end = p + packed.size();
  // Each input byte yields at most 8 output bytes; start from a close guess and grow on need.
  size_t cap = packed.size() * 2 + 16;
  out.resize(start + cap);
  size_t o = start;
  auto fail = [&]() {
    out.resize(start);
    throw SpError("Invalid unpack stream");
  };
  while (p < end) {
    const uint8_t tag = *p++;
    if (tag == 0xff) {
      if (p >= end) fail();
      const size_t bytes = (size_t(*p++) + 1) * 8;
      if (size_t(end - p) < bytes) fail();
      if (o + bytes > out.size()) out.resize(std::max(out.size() * 2, o + bytes));
      std::memcpy(out.data() + o, p, bytes);
      p += bytes;
      o += bytes;
      continue;
    }
    if (o + 8 > out.size()) out.resize(out.size() * 2 + 8);
    char* d = out.data() + o;
    for (int i = 0; i < 8; ++i) {
      if (tag & (1u << i)) {
        if (p >= end) fail();
        d[i] = char(*p++);
      } else {
        d[i] = 0;
      }
    }
    o += 8;
  }
  out.resize(o);
}

std::string SpUnpack(std::string_view packed) {
  std::string out;
  SpUnpack(packed, out);
  return out;
}

}  // namespace engine
