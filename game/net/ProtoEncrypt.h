#pragma once
// Optional socket packet encryption: a fresh DES session key handed to the server under its RSA
// public key (the handshake packet), then DES-ECB over each padded payload.
//
// Padding: 0x80 and then zeros up to the next multiple of 8; at least one byte is always added.
// The server's public key is stored wrapped (padded, DES-ECB under an 8-byte key-wrapping key).
// Both come from the settings "net_server_public_key" and "net_key_wrapping_key" (hex); neither
// is ever written to the log.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/sproto/SpStream.h"

namespace engine {
class DesEcb;
}

class ProtoEncrypt {
 public:
  static constexpr const char* kWrappedKeySetting = "net_server_public_key";
  static constexpr const char* kWrappingKeySetting = "net_key_wrapping_key";

  // Keys from the settings.
  ProtoEncrypt();
  // Explicit keys (raw bytes): the wrapped public key and the 8-byte key-wrapping key.
  ProtoEncrypt(std::string wrappedPublicKey, std::string keyWrappingKey);
  ~ProtoEncrypt();
  ProtoEncrypt(const ProtoEncrypt&) = delete;
  ProtoEncrypt& operator=(const ProtoEncrypt&) = delete;

  // Makes a session key and returns the handshake packet (2-byte big-endian length, then the
  // RSA block).  With no key given the stored wrapped key is used.  Empty on failure (logged).
  std::string Init(const std::string* rsa_public_key = nullptr);
  void SetupDes(const uint8_t key[8]);

  static int CalcPanddingDataLen(int dataLen);
  // Pads and encrypts; returns the bytes written or -1 when `outBuff` (of `outBuffLen` bytes)
  // has less room than the padded length from `outBuffOffset`.
  int Encrypt(const uint8_t* data, int dataOffset, int dataLen, uint8_t* outBuff, int outBuffLen, int outBuffOffset);
  // `stream` holds one plain packet (2-byte length, payload); the padding is appended to it in
  // place.  Builds the encrypted packet in the reused output buffer; returns its total length.
  int EncryptProtoBeforeSend(engine::SpStream& stream, const uint8_t** outBuffer);
  // Decrypts `len` bytes and returns all of them, padding included (empty on failure).
  std::string Decrypt(const uint8_t* data, int offset, int len);
  // Throws std::invalid_argument ("... len % 8 != 0 len=N", "... data == null", or when the
  // decrypted block carries no padding marker).
  engine::SpStream DecryptAsSpStream(const uint8_t* data, int offset, int len);

  static int CalcDataLen(const uint8_t* data, int dataLen);
  static int CalcDataLen(const std::string& data);
  static int SCalcDataLen(const std::string& data);

  bool HasSessionKey() const { return m_hasKey; }
  size_t OutBufferCapacity() const { return size_t(m_outBuffer_Capacity); }

 private:
  std::optional<std::string> UnwrapPublicKey() const;
  bool EnsureCipher();

  std::string kPublicKey;       // the server's public key, wrapped
  std::string m_keyWrappingKey;  // 8 bytes
  std::unique_ptr<engine::DesEcb> m_des;  // holds both the encrypting and decrypting transform
  std::array<uint8_t, 8> m_des_key{};
  bool m_hasKey = false;
  static constexpr uint8_t kPandding[8] = {0x80, 0, 0, 0, 0, 0, 0, 0};
  std::vector<uint8_t> m_outBuffer = std::vector<uint8_t>(1024);
  int m_outBuffer_Capacity = 1024;
};
