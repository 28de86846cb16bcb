#pragma once
// Little-endian reads and writes of the sproto wire, shared by the encoders and the decoder.
#include <algorithm>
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

// An encoder's output: appends to a string, which it grows in steps while keeping its own
// length, so the many small appends cost a pointer bump.  Finish() cuts the string to what was
// written (the destructor does too).
class Writer {
 public:
  explicit Writer(std::string& out) : m_out(out), m_size(out.size()) {
    const size_t room = std::min(out.capacity(), m_size + 4096);
    if (room > m_out.size()) m_out.resize(room);
  }
  ~Writer() { Finish(); }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  char* Grow(size_t n) {
    if (m_size + n > m_out.size()) [[unlikely]]
      Expand(n);
    char* p = m_out.data() + m_size;
    m_size += n;
    return p;
  }
  void Push(char c) { *Grow(1) = c; }
  size_t Size() const { return m_size; }
  char* At(size_t i) { return m_out.data() + i; }
  // Drops what was written after `size` (an encode that failed half-way).
  void Truncate(size_t size) { m_size = size; }
  void Finish() { m_out.resize(m_size); }

 private:
  [[gnu::noinline]] void Expand(size_t n) { m_out.resize(std::max(m_out.size() * 2, m_size + n + 256)); }
  std::string& m_out;
  size_t m_size;
};

inline char* Grow(std::string& out, size_t n) {
  size_t old = out.size();
  out.resize(old + n);
  return out.data() + old;
}
inline char* Grow(Writer& out, size_t n) { return out.Grow(n); }
inline size_t SizeOf(const std::string& out) { return out.size(); }
inline size_t SizeOf(const Writer& out) { return out.Size(); }
inline char* At(std::string& out, size_t i) { return out.data() + i; }
inline char* At(Writer& out, size_t i) { return out.At(i); }

// The data-part chunk of an integer: 4 bytes when it fits in 32 bits, else 8.
template <class Out>
void PutIntegerChunk(Out& out, int64_t v) {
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

template <class Out>
void PutDoubleChunk(Out& out, double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, 8);
  char* p = Grow(out, 12);
  PutU32(p, 8);
  PutU64(p + 4, bits);
}

template <class Out>
void PutBytesChunk(Out& out, const char* s, size_t n) {
  char* p = Grow(out, 4 + n);
  PutU32(p, uint32_t(n));
  if (n) std::memcpy(p + 4, s, n);
}

// A u32 length placeholder; CloseChunk fills it in once the body is written.
template <class Out>
size_t OpenChunk(Out& out) {
  Grow(out, 4);
  return SizeOf(out) - 4;
}
template <class Out>
void CloseChunk(Out& out, size_t at) {
  PutU32(At(out, at), uint32_t(SizeOf(out) - at - 4));
}

}  // namespace engine::spwire
