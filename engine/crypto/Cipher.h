#pragma once
// DES in ECB mode without padding, RSA with PKCS #1 v1.5 padding, and the system's
// cryptographic random source.  OpenSSL 3 stays behind this header.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// Fills `out` with `size` bytes from the cryptographic random source; false on failure.
bool SecureRandom(void* out, size_t size);

// Single DES, ECB, no padding.  Input lengths must be multiples of 8.
class DesEcb {
 public:
  // `key` must be 8 bytes; Valid() is false when the cipher could not be set up.
  explicit DesEcb(std::string_view key);
  ~DesEcb();
  DesEcb(const DesEcb&) = delete;
  DesEcb& operator=(const DesEcb&) = delete;

  bool Valid() const { return m_enc && m_dec; }
  // Writes `size` bytes to `out` (which may equal `in`); false when size % 8 != 0 or on failure.
  bool Encrypt(const uint8_t* in, size_t size, uint8_t* out);
  bool Decrypt(const uint8_t* in, size_t size, uint8_t* out);
  std::optional<std::string> Encrypt(std::string_view in);
  std::optional<std::string> Decrypt(std::string_view in);

 private:
  void* m_enc = nullptr;  // EVP_CIPHER_CTX
  void* m_dec = nullptr;
};

// Encrypts `data` under an RSA public key given as DER, either SubjectPublicKeyInfo or a bare
// RSAPublicKey.  The result is as long as the key's modulus; nullopt on a bad key or oversized data.
std::optional<std::string> RsaEncryptPkcs1(std::string_view publicKeyDer, std::string_view data);

// An RSA key pair (the game server's side of the key exchange).
class RsaPrivateKey {
 public:
  static std::unique_ptr<RsaPrivateKey> Generate(int bits);
  // PEM ("-----BEGIN PRIVATE KEY-----" or "RSA PRIVATE KEY"); nullptr when it does not parse.
  static std::unique_ptr<RsaPrivateKey> FromPem(std::string_view pem);
  ~RsaPrivateKey();
  RsaPrivateKey(const RsaPrivateKey&) = delete;
  RsaPrivateKey& operator=(const RsaPrivateKey&) = delete;

  std::string PublicKeyDer() const;  // SubjectPublicKeyInfo
  std::string PrivateKeyPem() const;
  size_t ModulusBytes() const;
  std::optional<std::string> DecryptPkcs1(std::string_view block) const;

 private:
  explicit RsaPrivateKey(void* pkey) : m_pkey(pkey) {}
  void* m_pkey;  // EVP_PKEY
};

}  // namespace engine
