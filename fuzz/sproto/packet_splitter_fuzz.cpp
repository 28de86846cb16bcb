// The packet splitter on arbitrary bytes in arbitrary pieces: every packet it yields is one
// the stream really framed, in order, and it never holds more than its buffer.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/net/PacketSplitter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first byte chooses the piece sizes; the rest is the stream.
  const size_t pieceSeed = data[0];
  const uint8_t* stream = data + 1;
  const size_t n = size - 1;
  engine::PacketSplitter s(1024);
  std::vector<std::string> got;
  size_t at = 0, k = 0;
  bool stopped = false;
  while (at < n && !stopped) {
    size_t piece = 1 + (pieceSeed * 31 + k++ * 17) % 700;
    size_t take = std::min({piece, n - at, s.WriteSpace()});
    if (take == 0) std::abort();  // the buffer must always have room between commits
    std::memcpy(s.WritePtr(), stream + at, take);
    at += take;
    size_t bad = 0;
    stopped = !s.Commit(take, [&](const uint8_t* p, size_t len) { got.emplace_back(reinterpret_cast<const char*>(p), len); }, &bad);
    if (stopped && bad <= s.MaxPayload()) std::abort();
    if (s.Held() > 1024) std::abort();
  }
  // Walk the stream the simple way and compare.
  size_t pos = 0, index = 0;
  while (n - pos >= 2 && index < got.size()) {
    size_t len = size_t(stream[pos]) << 8 | stream[pos + 1];
    if (len > s.MaxPayload() || n - pos - 2 < len) std::abort();
    if (got[index].size() != len || std::memcmp(got[index].data(), stream + pos + 2, len) != 0) std::abort();
    pos += 2 + len;
    ++index;
  }
  if (index != got.size()) std::abort();
  return 0;
}
