#pragma once
// Message digests as lowercase hex text (download checks, request signatures, key ids).
#include <optional>
#include <string>
#include <string_view>

namespace engine {

std::string Md5Hex(std::string_view data);
std::string Sha1Hex(std::string_view data);
// HMAC-SHA256 of `data` under `key`, as 64 lowercase hex digits (request binding to a session).
std::string HmacSha256Hex(std::string_view key, std::string_view data);
// Streams the file in blocks; nullopt when it cannot be opened or read.
std::optional<std::string> Md5FileHex(const std::string& path);

// Incremental MD5 for data that arrives in pieces (a download being written).
class Md5Stream {
 public:
  Md5Stream();
  ~Md5Stream();
  Md5Stream(const Md5Stream&) = delete;
  Md5Stream& operator=(const Md5Stream&) = delete;
  void Update(const void* data, size_t size);
  void Update(std::string_view data) { Update(data.data(), data.size()); }
  // The digest of everything fed so far; the stream starts over afterwards.
  std::string FinishHex();

 private:
  void* m_ctx;  // EVP_MD_CTX, kept opaque so callers never see an OpenSSL header
};

std::string ToHex(const unsigned char* data, size_t size);
// The bytes of hex text ("0a1b..." or "0a:1b:..."); nothing when it is not hex.
std::optional<std::string> FromHex(const std::string& hex);

}  // namespace engine
