#pragma once
// A byte buffer scripts fill and read (for example an encoded message before SendData).
// Integers are written big-endian; reads past the end raise an error.
#include <cstdint>
#include <string>

class ByteBuffer {
 public:
  ByteBuffer() = default;
  explicit ByteBuffer(std::string bytes) : m_data(std::move(bytes)) {}

  void WriteByte(int v) { m_data.push_back(char(v & 0xff)); }
  void WriteShort(int v) {
    WriteByte(v >> 8);
    WriteByte(v);
  }
  void WriteInt(int64_t v) {
    for (int s = 24; s >= 0; s -= 8) WriteByte(int(v >> s));
  }
  void WriteBytes(const std::string& bytes) { m_data += bytes; }
  int ReadByte();
  int ReadShort();
  int64_t ReadInt();
  std::string ReadBytes(int64_t count);
  std::string ToBytes() const { return m_data; }
  int64_t Length() const { return int64_t(m_data.size()); }
  int64_t Position() const { return int64_t(m_read); }
  void Close() {
    m_data.clear();
    m_read = 0;
  }

 private:
  std::string m_data;
  size_t m_read = 0;
};
