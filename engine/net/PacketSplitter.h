#pragma once
// Splits a received byte stream into packets of a 2-byte big-endian length and a payload, in a
// fixed receive buffer.  A packet must fit the buffer whole (length + 2 <= buffer size); an
// announced length beyond that can never complete and is reported instead.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace engine {

class PacketSplitter {
 public:
  explicit PacketSplitter(size_t bufferSize = 8192) : m_recvBuffer(bufferSize) {}

  size_t MaxPayload() const { return m_recvBuffer.size() - 2; }
  // Where the next receive writes, and how much room it has (never 0 between commits).
  uint8_t* WritePtr() { return m_recvBuffer.data() + m_recvOffset; }
  size_t WriteSpace() const { return m_recvBuffer.size() - m_recvOffset; }
  size_t Held() const { return m_recvOffset; }
  void Reset() { m_recvOffset = m_read = 0; }

  // Takes `n` bytes just written at WritePtr(); calls onPacket(payload, length) for every
  // complete packet in order.  Returns false when a packet announces more than MaxPayload();
  // `badLength` then holds the announced length and the buffer is left as it is.
  template <class F>
  bool Commit(size_t n, F&& onPacket, size_t* badLength = nullptr) {
    m_recvOffset += n;
    m_read = 0;
    bool ok = true;
    while (m_recvOffset - m_read > 1) {
      const size_t length = size_t(m_recvBuffer[m_read]) << 8 | m_recvBuffer[m_read + 1];
      if (length > MaxPayload()) {
        if (badLength) *badLength = length;
        ok = false;
        break;
      }
      if (m_recvOffset - m_read < length + 2) break;
      onPacket(m_recvBuffer.data() + m_read + 2, length);
      m_read += length + 2;
    }
    if (m_read > 0) {
      std::memmove(m_recvBuffer.data(), m_recvBuffer.data() + m_read, m_recvOffset - m_read);
      m_recvOffset -= m_read;
      m_read = 0;
    }
    return ok;
  }

 private:
  std::vector<uint8_t> m_recvBuffer;
  size_t m_recvOffset = 0;  // bytes held
  size_t m_read = 0;        // parse position during one commit
};

}  // namespace engine
