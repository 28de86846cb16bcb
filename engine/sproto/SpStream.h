#pragma once
// A growable byte buffer with a read/write position: one outgoing packet being built, or one
// received packet waiting to be decoded.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace engine {

class SpStream {
 public:
  SpStream() = default;
  explicit SpStream(size_t capacity) { m_buffer.reserve(capacity); }
  explicit SpStream(std::string bytes) : m_buffer(std::move(bytes)) {}

  void Reset() {
    m_buffer.clear();
    m_position = 0;
  }
  // Writes at the position, growing the buffer as needed.
  void Write(const void* data, size_t size) {
    if (m_position == m_buffer.size()) {
      m_buffer.append(static_cast<const char*>(data), size);
    } else {
      if (m_position + size > m_buffer.size()) m_buffer.resize(m_position + size);
      std::memcpy(m_buffer.data() + m_position, data, size);
    }
    m_position += size;
  }
  void Write(std::string_view bytes) { Write(bytes.data(), bytes.size()); }
  void WriteByte(uint8_t b) { Write(&b, 1); }
  void Seek(size_t position) { m_position = position; }
  // Cuts the buffer to `length` bytes (the position stays inside it).
  void SetLength(size_t length) {
    m_buffer.resize(length);
    if (m_position > length) m_position = length;
  }

  size_t Position() const { return m_position; }
  size_t Length() const { return m_buffer.size(); }
  const uint8_t* Data() const { return reinterpret_cast<const uint8_t*>(m_buffer.data()); }
  uint8_t* Data() { return reinterpret_cast<uint8_t*>(m_buffer.data()); }
  std::string_view View() const { return m_buffer; }
  // The buffer itself, for codecs that append to a string.
  std::string& Buffer() { return m_buffer; }
  const std::string& Buffer() const { return m_buffer; }

 private:
  std::string m_buffer;
  size_t m_position = 0;
};

}  // namespace engine
