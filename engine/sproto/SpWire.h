#pragma once
// Little-endian reads and writes of the sproto wire, shared by the encoders and the decoder.
#include <cstdint>
#include <cstring>
#include <string>

namespace engine::spwire {

// Largest integer carried inline in a field record.
constexpr int64_t kMaxInline = 0x7ffe;

inline bool FitsInt32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

inline void PutU16(char* p, uint32_t v) {
  p[0] = char(v & 0xff);
  p[1] = char((v >> 8) & 0xff);
}
inline void PutU32(char* p, uint32_t v) {
  uint32_t le = v;  // the targets we build for are little-endian
  std::memcpy(p, &le, 4);
}
inline void PutU64(char* p, uint64_t v) { std::memcpy(p, &v, 8); }
inline uint32_t GetU16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
inline uint32_t GetU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline uint64_t GetU64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// Grows `out` by n bytes and returns where they start.
inline char* Grow(std::string& out, size_t n) {
  size_t old = out.size();
  out.resize(old + n);
  return out.data() + old;
}

// The data-part chunk of an integer: 4 bytes when it fits in 32 bits, else 8.
inline void PutIntegerChunk(std::string& out, int64_t v) {
  if (FitsInt32(v)) {
    char* p = Grow(out, 8);
    PutU32(p, 4);
    PutU32(p + 4, uint32_t(int32_t(v)));
  } else {
    char* p = Grow(out, 12);
    PutU32(p, 8);
    PutU64(p + 4, uint64_t(v));
  }
}

inline void PutDoubleChunk(std::string& out, double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, 8);
  char* p = Grow(out, 12);
  PutU32(p, 8);
  PutU64(p + 4, bits);
}

inline void PutBytesChunk(std::string& out, const char* s, size_t n) {
  char* p = Grow(out, 4 + n);
  PutU32(p, uint32_t(n));
  if (n) std::memcpy(p + 4, s, n);
}

// A u32 length placeholder; CloseChunk fills it in once the body is written.
inline size_t OpenChunk(std::string& out) {
  Grow(out, 4);
  return out.size() - 4;
}
inline void CloseChunk(std::string& out, size_t at) { PutU32(out.data() + at, uint32_t(out.size() - at - 4)); }

}  // namespace engine::spwire
