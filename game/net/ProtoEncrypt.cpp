/*
 * Encrypts outgoing socket packets and decrypts incoming ones under a session key that Init makes
 * and wraps for the server. Init comes first: through SetupDes it installs the cipher that the
 * encrypting and decrypting methods then share. Each payload gets a padding marker before
 * encryption, and CalcDataLen finds that marker again to recover the true length. Nothing here
 * locks, so calls on one object must not overlap; RemoteConnection makes them under its own lock.
 */
#include "game/net/ProtoEncrypt.h"

#include <cctype>
#include <cstring>
#include <stdexcept>

#include "engine/core/Settings.h"
#include "engine/crypto/Cipher.h"
#include "engine/crypto/Digest.h"
#include "game/shell/GameLogger.h"

namespace {

// The bytes of a hex setting ("0a1b..." or "0a:1b:..."; spaces and line breaks are ignored).
// A malformed value is logged and gives no bytes.
std::string HexSetting(const char* setting) {
  std::string hex;
  for (char c : engine::Settings::Get(setting))
    if (!std::isspace(static_cast<unsigned char>(c))) hex.push_back(c);
  // An empty setting gives no bytes without a log entry; Init reports the missing key once it
  // needs it.
  if (hex.empty()) return {};
  auto bytes = engine::FromHex(hex);
  if (!bytes) {
    GameLogger::LogError(std::string("setting ") + setting + " is not hexadecimal; it is ignored");
    return {};
  }
  return *bytes;
}

}  // namespace

ProtoEncrypt::ProtoEncrypt()
    : ProtoEncrypt(HexSetting(kWrappedKeySetting), HexSetting(kWrappingKeySetting)) {}

ProtoEncrypt::ProtoEncrypt(std::string wrappedPublicKey, std::string keyWrappingKey)
    : kPublicKey(std::move(wrappedPublicKey)), m_keyWrappingKey(std::move(keyWrappingKey)) {}

ProtoEncrypt::~ProtoEncrypt() = default;

// Needs an 8-byte wrapping key and whole 8-byte blocks; anything else gives nullopt, which Init
// logs. The padding is cut off after decryption.
std::optional<std::string> ProtoEncrypt::UnwrapPublicKey() const {
  if (m_keyWrappingKey.size() != 8 || kPublicKey.empty() || kPublicKey.size() % 8 != 0) return std::nullopt;
  engine::DesEcb wrap(m_keyWrappingKey);
  auto plain = wrap.Decrypt(kPublicKey);
  if (!plain) return std::nullopt;
  plain->resize(size_t(SCalcDataLen(*plain)));
  return plain;
}

std::string ProtoEncrypt::Init(const std::string* rsa_public_key) {
  std::optional<std::string> key;
  if (rsa_public_key)
    key = *rsa_public_key;
  else
    key = UnwrapPublicKey();
  if (!key) {
    GameLogger::LogError("ProtoEncrypt: the server public key is not configured or cannot be unwrapped");
    return {};
  }
  uint8_t session[8];
  if (!engine::SecureRandom(session, sizeof session)) {
    GameLogger::LogError("ProtoEncrypt: the random source failed");
    return {};
  }
  // Must run before the local copy is cleared below. From here on this object encrypts with the
  // same key that the RSA block carries to the server.
  SetupDes(session);
  auto block = engine::RsaEncryptPkcs1(*key, std::string_view(reinterpret_cast<const char*>(session), 8));
  std::memset(session, 0, sizeof session);
  if (!block || block->size() > 0xffff) {
    GameLogger::LogError("ProtoEncrypt: the server public key is not a usable RSA key");
    return {};
  }
  std::string packet;
  // High byte first: a 256-byte block is announced as 0x01 0x00.
  packet.push_back(char((block->size() >> 8) & 0xff));
  packet.push_back(char(block->size() & 0xff));
  packet += *block;
  return packet;
}

void ProtoEncrypt::SetupDes(const uint8_t key[8]) {
  std::memcpy(m_des_key.data(), key, 8);
  m_des = std::make_unique<engine::DesEcb>(std::string_view(reinterpret_cast<const char*>(key), 8));
  m_hasKey = m_des->Valid();
}

bool ProtoEncrypt::EnsureCipher() {
  if (!m_des) m_des = std::make_unique<engine::DesEcb>(std::string_view(reinterpret_cast<const char*>(m_des_key.data()), 8));
  return m_des->Valid();
}

// Rounds up past the data even when it already fits: 0 gives 8, 13 gives 16 and 16 gives 24, so
// the marker byte has room.
int ProtoEncrypt::CalcPanddingDataLen(int dataLen) { return dataLen / 8 * 8 + 8; }

int ProtoEncrypt::Encrypt(const uint8_t* data, int dataOffset, int dataLen, uint8_t* outBuff, int outBuffLen,
                          int outBuffOffset) {
  const int padded = CalcPanddingDataLen(dataLen);
  if (!outBuff || outBuffLen - outBuffOffset < padded) return -1;
  if (!EnsureCipher()) return -1;
  uint8_t* out = outBuff + outBuffOffset;
  // Copies first, then encrypts in place. 13 bytes get 3 bytes of padding, 80 00 00; the gap is 1
  // to 8 bytes, which kPandding covers.
  std::memcpy(out, data + dataOffset, size_t(dataLen));
  std::memcpy(out + dataLen, kPandding, size_t(padded - dataLen));
  return m_des->Encrypt(out, size_t(padded), out) ? padded : -1;
}

// Returns -1 for a stream shorter than its length header or when the cipher fails. A 13-byte
// stream holds 11 bytes of payload: pad is 5, the padded payload 16, the new header 00 10 and the
// result 18. The pointer handed out is good only until the next call, which overwrites or replaces
// the buffer.
int ProtoEncrypt::EncryptProtoBeforeSend(engine::SpStream& stream, const uint8_t** outBuffer) {
  const int payload = int(stream.Length()) - 2;
  if (payload < 0) return -1;
  const int pad = 8 - payload % 8;
  stream.Seek(stream.Length());
  stream.Write(kPandding, size_t(pad));
  const int padded = payload + pad;
  if (m_outBuffer_Capacity < padded + 2) {
    m_outBuffer = std::vector<uint8_t>(size_t(padded + 2));
    m_outBuffer_Capacity = padded + 2;
  }
  if (!EnsureCipher() || !m_des->Encrypt(stream.Data() + 2, size_t(padded), m_outBuffer.data() + 2)) return -1;
  m_outBuffer[0] = uint8_t((padded >> 8) & 0xff);
  m_outBuffer[1] = uint8_t(padded & 0xff);
  if (outBuffer) *outBuffer = m_outBuffer.data();
  return padded + 2;
}

std::string ProtoEncrypt::Decrypt(const uint8_t* data, int offset, int len) {
  std::string out(size_t(len > 0 ? len : 0), '\0');
  if (!data || len % 8 != 0 || !EnsureCipher() ||
      !m_des->Decrypt(data + offset, size_t(len), reinterpret_cast<uint8_t*>(out.data())))
    return {};
  return out;
}

engine::SpStream ProtoEncrypt::DecryptAsSpStream(const uint8_t* data, int offset, int len) {
  if (len % 8 != 0)
    throw std::invalid_argument("proto Encrypt : DecryptAsSpStream : len % 8 != 0 len=" + std::to_string(len));
  if (!data) throw std::invalid_argument("proto Encrypt : DecryptAsSpStream : data == null");
  std::string plain = Decrypt(data, offset, len);
  if (plain.empty() && len > 0) throw std::invalid_argument("proto Encrypt : DecryptAsSpStream : decryption failed");
  // A zero-length input gets this far and is refused below, because CalcDataLen needs at least 8
  // bytes.
  const int payload = CalcDataLen(plain);
  // A block without the marker is not ours (wrong key or damaged data): say so instead of
  // handing garbage on.
  if (payload < 0) throw std::invalid_argument("proto Encrypt : DecryptAsSpStream : no padding marker");
  plain.resize(size_t(payload));
  return engine::SpStream(std::move(plain));
}

// Searches only the last 8 bytes, from the end, since the padding is never longer. In 16 bytes
// with 0x80 at index 13 and zeros after it the result is 13; if another non-zero byte comes first,
// or all 8 are zero, it is -1.
int ProtoEncrypt::CalcDataLen(const uint8_t* data, int dataLen) {
  if (!data || dataLen < 8) return -1;
  for (int i = dataLen - 1; i >= dataLen - 8; --i) {
    if (data[i] == 0) continue;
    return data[i] == 0x80 ? i : -1;
  }
  return -1;
}

int ProtoEncrypt::CalcDataLen(const std::string& data) {
  return CalcDataLen(reinterpret_cast<const uint8_t*>(data.data()), int(data.size()));
}

// For data that may carry no padding: without a marker the whole length counts.
int ProtoEncrypt::SCalcDataLen(const std::string& data) {
  int n = CalcDataLen(data);
  return n < 0 ? int(data.size()) : n;
}
