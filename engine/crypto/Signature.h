#pragma once
// Detached signatures over a document (the update list): made with a private key at release
// time, checked in the game with the matching public key.  Keys are PEM text; RSA keys sign
// SHA-256 digests (PKCS#1 v1.5), Ed25519 keys sign the data itself.  Signatures travel as
// base64 text.
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// True only when `signature` is a valid signature of `data` under `publicKeyPem`.  False (with
// `error`) for a bad key, a bad signature or altered data.
bool VerifySignature(std::string_view data, std::string_view signature, const std::string& publicKeyPem,
                     std::string* error = nullptr);
// The signature of `data`, or nullopt (with `error`) when the key cannot be used.
std::optional<std::string> SignData(std::string_view data, const std::string& privateKeyPem,
                                    std::string* error = nullptr);

std::string Base64Encode(std::string_view data);
// Whitespace is ignored; nullopt when the text is not base64.
std::optional<std::string> Base64Decode(std::string_view text);

}  // namespace engine
