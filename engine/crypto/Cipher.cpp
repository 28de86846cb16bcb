#include "engine/crypto/Cipher.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/provider.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <mutex>

namespace engine {

namespace {

// DES lives in the legacy provider.  It is loaded into a library context of our own (with the
// default provider next to it, since loading any provider switches the implicit default off),
// so TLS and digests elsewhere in the process keep the stock configuration.
struct LegacyContext {
  OSSL_LIB_CTX* ctx = nullptr;
  EVP_CIPHER* des = nullptr;
  LegacyContext() {
    ctx = OSSL_LIB_CTX_new();
    if (!ctx) return;
    OSSL_PROVIDER_load(ctx, "legacy");
    OSSL_PROVIDER_load(ctx, "default");
    des = EVP_CIPHER_fetch(ctx, "DES-ECB", nullptr);
  }
};

const EVP_CIPHER* DesCipher() {
  static LegacyContext* c = new LegacyContext();  // kept for the process lifetime
  return c->des;
}

EVP_CIPHER_CTX* MakeCtx(std::string_view key, bool encrypt) {
  const EVP_CIPHER* des = DesCipher();
  if (!des || key.size() != 8) return nullptr;
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  if (!ctx) return nullptr;
  const auto* k = reinterpret_cast<const unsigned char*>(key.data());
  if (EVP_CipherInit_ex2(ctx, des, k, nullptr, encrypt ? 1 : 0, nullptr) != 1 ||
      EVP_CIPHER_CTX_set_padding(ctx, 0) != 1) {
    EVP_CIPHER_CTX_free(ctx);
    return nullptr;
  }
  return ctx;
}

bool Run(void* ctx, const uint8_t* in, size_t size, uint8_t* out) {
  if (!ctx || size % 8 != 0 || size > size_t(INT32_MAX)) return false;
  if (size == 0) return true;
  int n = 0;
  // ECB keeps no state between blocks and whole blocks come out of every update.
  if (EVP_CipherUpdate(static_cast<EVP_CIPHER_CTX*>(ctx), out, &n, in, int(size)) != 1) return false;
  return size_t(n) == size;
}

EVP_PKEY* ParsePublicKey(std::string_view der) {
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  EVP_PKEY* key = d2i_PUBKEY(nullptr, &p, long(der.size()));
  if (key) return key;
  p = reinterpret_cast<const unsigned char*>(der.data());
  return d2i_PublicKey(EVP_PKEY_RSA, nullptr, &p, long(der.size()));
}

}  // namespace

bool SecureRandom(void* out, size_t size) {
  return size <= size_t(INT32_MAX) && RAND_bytes(static_cast<unsigned char*>(out), int(size)) == 1;
}

DesEcb::DesEcb(std::string_view key) : m_enc(MakeCtx(key, true)), m_dec(MakeCtx(key, false)) {}

DesEcb::~DesEcb() {
  EVP_CIPHER_CTX_free(static_cast<EVP_CIPHER_CTX*>(m_enc));
  EVP_CIPHER_CTX_free(static_cast<EVP_CIPHER_CTX*>(m_dec));
}

bool DesEcb::Encrypt(const uint8_t* in, size_t size, uint8_t* out) { return Run(m_enc, in, size, out); }
bool DesEcb::Decrypt(const uint8_t* in, size_t size, uint8_t* out) { return Run(m_dec, in, size, out); }

std::optional<std::string> DesEcb::Encrypt(std::string_view in) {
  std::string out(in.size(), '\0');
  if (!Encrypt(reinterpret_cast<const uint8_t*>(in.data()), in.size(), reinterpret_cast<uint8_t*>(out.data())))
    return std::nullopt;
  return out;
}

std::optional<std::string> DesEcb::Decrypt(std::string_view in) {
  std::string out(in.size(), '\0');
  if (!Decrypt(reinterpret_cast<const uint8_t*>(in.data()), in.size(), reinterpret_cast<uint8_t*>(out.data())))
    return std::nullopt;
  return out;
}

std::optional<std::string> RsaEncryptPkcs1(std::string_view publicKeyDer, std::string_view data) {
  EVP_PKEY* key = ParsePublicKey(publicKeyDer);
  if (!key) return std::nullopt;
  std::optional<std::string> result;
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
  size_t len = 0;
  if (ctx && EVP_PKEY_encrypt_init(ctx) == 1 && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1 &&
      EVP_PKEY_encrypt(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1) {
    std::string out(len, '\0');
    if (EVP_PKEY_encrypt(ctx, reinterpret_cast<unsigned char*>(out.data()), &len,
                         reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1) {
      out.resize(len);
      result = std::move(out);
    }
  }
  EVP_PKEY_CTX_free(ctx);
  EVP_PKEY_free(key);
  return result;
}

std::unique_ptr<RsaPrivateKey> RsaPrivateKey::Generate(int bits) {
  EVP_PKEY* key = EVP_RSA_gen(unsigned(bits));
  if (!key) return nullptr;
  return std::unique_ptr<RsaPrivateKey>(new RsaPrivateKey(key));
}

std::unique_ptr<RsaPrivateKey> RsaPrivateKey::FromPem(std::string_view pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), int(pem.size()));
  if (!bio) return nullptr;
  EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  if (!key) return nullptr;
  if (EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA) {
    EVP_PKEY_free(key);
    return nullptr;
  }
  return std::unique_ptr<RsaPrivateKey>(new RsaPrivateKey(key));
}

RsaPrivateKey::~RsaPrivateKey() { EVP_PKEY_free(static_cast<EVP_PKEY*>(m_pkey)); }

std::string RsaPrivateKey::PublicKeyDer() const {
  unsigned char* der = nullptr;
  int len = i2d_PUBKEY(static_cast<EVP_PKEY*>(m_pkey), &der);
  if (len <= 0) return {};
  std::string out(reinterpret_cast<char*>(der), size_t(len));
  OPENSSL_free(der);
  return out;
}

std::string RsaPrivateKey::PrivateKeyPem() const {
  BIO* bio = BIO_new(BIO_s_mem());
  if (!bio) return {};
  std::string out;
  if (PEM_write_bio_PrivateKey(bio, static_cast<EVP_PKEY*>(m_pkey), nullptr, nullptr, 0, nullptr, nullptr) == 1) {
    char* data = nullptr;
    long len = BIO_get_mem_data(bio, &data);
    out.assign(data, size_t(len));
  }
  BIO_free(bio);
  return out;
}

size_t RsaPrivateKey::ModulusBytes() const { return size_t(EVP_PKEY_get_size(static_cast<EVP_PKEY*>(m_pkey))); }

std::optional<std::string> RsaPrivateKey::DecryptPkcs1(std::string_view block) const {
  std::optional<std::string> result;
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(static_cast<EVP_PKEY*>(m_pkey), nullptr);
  size_t len = 0;
  const auto* in = reinterpret_cast<const unsigned char*>(block.data());
  if (ctx && EVP_PKEY_decrypt_init(ctx) == 1 && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1 &&
      EVP_PKEY_decrypt(ctx, nullptr, &len, in, block.size()) == 1) {
    std::string out(len, '\0');
    if (EVP_PKEY_decrypt(ctx, reinterpret_cast<unsigned char*>(out.data()), &len, in, block.size()) == 1) {
      out.resize(len);
      result = std::move(out);
    }
  }
  EVP_PKEY_CTX_free(ctx);
  return result;
}

}  // namespace engine
