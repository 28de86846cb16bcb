#pragma once
// Enciphered script files: AES-256-GCM under a key derived from the deployment's script key
// text with HKDF-SHA256.  A file is "HSLE" 1 | nonce (12) | ciphertext | tag (16); the header is
// authenticated too, so a damaged or altered file is refused rather than run.
#include <optional>
#include <string>
#include <string_view>

namespace engine {

class ScriptCipher {
 public:
  static constexpr std::string_view kMagic = "HSLE\x01";
  static bool IsEnciphered(std::string_view data) { return data.substr(0, kMagic.size()) == kMagic; }
  // Enciphers `plain` under `keyText` with a fresh random nonce.
  static std::string Encipher(std::string_view plain, std::string_view keyText);
  // nullopt (with the reason in `error`) when the key is wrong or the data damaged.
  static std::optional<std::string> Decipher(std::string_view data, std::string_view keyText, std::string* error);
};

}  // namespace engine
