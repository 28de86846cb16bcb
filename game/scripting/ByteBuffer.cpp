/*
 * Reads bytes back out of the buffer and binds the class for scripts. Reads advance m_read while
 * writes append at the end, so a filled buffer can be read from its front without rewinding.
 */
#include "game/scripting/ByteBuffer.h"

#include <stdexcept>

#include "engine/script/ScriptBind.h"

// Going through uint8_t keeps the result in 0 to 255 where char is signed.
int ByteBuffer::ReadByte() {
  if (m_read >= m_data.size()) throw std::out_of_range("ByteBuffer: read past the end");
  return uint8_t(m_data[m_read++]);
}
int ByteBuffer::ReadShort() {
  // Read in its own statement because C++ does not fix the order in which the operands of | are
  // evaluated.
  int hi = ReadByte();
  return (hi << 8) | ReadByte();
}
int64_t ByteBuffer::ReadInt() {
  int64_t v = 0;
  for (int i = 0; i < 4; ++i) v = (v << 8) | ReadByte();
  // Narrowing to 32 bits restores the sign: FF FF FF FE becomes -2.
  return int32_t(uint32_t(v));
}
std::string ByteBuffer::ReadBytes(int64_t count) {
  // Comparing with the bytes left avoids an overflow in m_read + count.
  if (count < 0 || size_t(count) > m_data.size() - m_read) throw std::out_of_range("ByteBuffer: read past the end");
  std::string out = m_data.substr(m_read, size_t(count));
  m_read += size_t(count);
  return out;
}

HS_SCRIPT_CLASS(ByteBuffer, "ByteBuffer",
                b.Constructor([](engine::ScriptCall& c) {
                   auto* p = c.IsNil(2) ? new ByteBuffer() : new ByteBuffer(c.String(2));
                   return engine::ScriptClasses::PushOwned(c, p, typeid(ByteBuffer));
                 })
                    .Method("WriteByte", &ByteBuffer::WriteByte)
                    .Method("WriteShort", &ByteBuffer::WriteShort)
                    .Method("WriteInt", &ByteBuffer::WriteInt)
                    .Method("WriteBytes", &ByteBuffer::WriteBytes)
                    .Method("ReadByte", &ByteBuffer::ReadByte)
                    .Method("ReadShort", &ByteBuffer::ReadShort)
                    .Method("ReadInt", &ByteBuffer::ReadInt)
                    .Method("ReadBytes", &ByteBuffer::ReadBytes)
                    .Method("ToBytes", &ByteBuffer::ToBytes)
                    .Method("Length", &ByteBuffer::Length)
                    .Method("Close", &ByteBuffer::Close));
