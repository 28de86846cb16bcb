/*
 * Seals script text with AES-256-GCM and opens it again, through OpenSSL's EVP calls. Encipher and
 * Decipher both get their key from DeriveKey and share one byte layout, so a change to the header,
 * nonce or tag size must be made in both directions at once. Encipher reports failure by throwing
 * std::runtime_error, Decipher by nullopt and an optional message.
 */
#include "engine/script/ScriptCipher.h"

#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include <memory>
#include <stdexcept>

namespace engine {

namespace {

constexpr size_t kNonce = 12;
constexpr size_t kTag = 16;

// Salt and info are fixed, so the same key text gives the same 32-byte key when sealing and when
// opening; changing either string makes existing files unreadable. Throws when OpenSSL fails:
// Encipher lets that through, Decipher turns it into its error text.
std::string DeriveKey(std::string_view keyText) {
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr),
                                                                  EVP_PKEY_CTX_free);
  static const char kSalt[] = "hideseek script files";
  static const char kInfo[] = "aes-256-gcm v1";
  unsigned char out[32];
  size_t len = sizeof out;
  if (!ctx || EVP_PKEY_derive_init(ctx.get()) <= 0 || EVP_PKEY_CTX_set_hkdf_md(ctx.get(), EVP_sha256()) <= 0 ||
      EVP_PKEY_CTX_set1_hkdf_salt(ctx.get(), reinterpret_cast<const unsigned char*>(kSalt), sizeof kSalt - 1) <= 0 ||
      EVP_PKEY_CTX_set1_hkdf_key(ctx.get(), reinterpret_cast<const unsigned char*>(keyText.data()),
                                 int(keyText.size())) <= 0 ||
      EVP_PKEY_CTX_add1_hkdf_info(ctx.get(), reinterpret_cast<const unsigned char*>(kInfo), sizeof kInfo - 1) <= 0 ||
      EVP_PKEY_derive(ctx.get(), out, &len) <= 0)
    throw std::runtime_error("script key derivation failed");
  return std::string(reinterpret_cast<char*>(out), len);
}

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

}  // namespace

std::string ScriptCipher::Encipher(std::string_view plain, std::string_view keyText) {
  std::string key = DeriveKey(keyText);
  unsigned char nonce[kNonce];
  // A nonce repeated under one key breaks GCM, and the key here depends on the key text alone, so
  // without random bytes nothing is enciphered.
  if (RAND_bytes(nonce, sizeof nonce) != 1) throw std::runtime_error("no random source for the script nonce");
  CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  std::string out(kMagic);
  out.append(reinterpret_cast<char*>(nonce), kNonce);
  size_t body = out.size();
  // With the 5-byte magic and 12-byte nonce, body is 17; 100 bytes of text make 133 in all, with
  // the tag at 117. The resize comes before dst is taken because it can move the buffer.
  out.resize(body + plain.size() + kTag);
  int len = 0, fin = 0;
  auto* dst = reinterpret_cast<unsigned char*>(out.data());
  // The update with a null output feeds the magic in as authenticated data and must come before
  // the text; Final has to run before the tag can be read.
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, int(kNonce), nullptr) != 1 ||
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.data()), nonce) != 1 ||
      EVP_EncryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(kMagic.data()),
                        int(kMagic.size())) != 1 ||
      EVP_EncryptUpdate(ctx.get(), dst + body, &len, reinterpret_cast<const unsigned char*>(plain.data()),
                        int(plain.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), dst + body + len, &fin) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, int(kTag), dst + body + plain.size()) != 1)
    throw std::runtime_error("script encryption failed");
  return out;
}

std::optional<std::string> ScriptCipher::Decipher(std::string_view data, std::string_view keyText, std::string* error) {
  // The smallest accepted file is 5 + 12 + 16 = 33 bytes, an empty script; the check also keeps
  // the size subtraction below from wrapping.
  if (!IsEnciphered(data) || data.size() < kMagic.size() + kNonce + kTag) {
    if (error) *error = "not an enciphered script file";
    return std::nullopt;
  }
  std::string key;
  try {
    key = DeriveKey(keyText);
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return std::nullopt;
  }
  auto* nonce = reinterpret_cast<const unsigned char*>(data.data() + kMagic.size());
  std::string_view body = data.substr(kMagic.size() + kNonce, data.size() - kMagic.size() - kNonce - kTag);
  std::string tag(data.substr(data.size() - kTag));
  std::string out(body.size(), '\0');
  CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  int len = 0, fin = 0;
  // EVP_DecryptUpdate writes text into out before anything is verified; Final compares the tag, so
  // out may be returned only when the whole chain succeeds.
  bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, int(kNonce), nullptr) == 1 &&
            EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.data()), nonce) == 1 &&
            EVP_DecryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(kMagic.data()),
                              int(kMagic.size())) == 1 &&
            EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &len,
                              reinterpret_cast<const unsigned char*>(body.data()), int(body.size())) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, int(kTag), tag.data()) == 1 &&
            EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + len, &fin) == 1;
  if (!ok) {
    if (error) *error = "wrong script key or damaged file";
    return std::nullopt;
  }
  return out;
}

}  // namespace engine
