/*
 * Loads the development key material for the tests that switch encryption on, from a JSON file and
 * a PEM file in one directory of the source tree, and turns hex text into bytes.
 */
#pragma once
// The development key pair of hideseek-server --game, as the client's settings carry it.
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

namespace nettest {

inline std::string ReadFile(const std::string& path) {
  // A file that cannot be opened yields an empty string here, which the JSON parse in LoadDevKeys
  // then rejects by throwing.
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::string DevKeyDir() { return std::string(HS_SOURCE_DIR) + "/server/game/dev-keys"; }

struct DevKeys {
  std::string wrappingKeyHex, wrappedPublicKeyHex;
  std::string privatePem;
};

inline DevKeys LoadDevKeys() {
  auto j = nlohmann::json::parse(ReadFile(DevKeyDir() + "/client-dev-keys.json"));
  return DevKeys{j["net_key_wrapping_key"].get<std::string>(), j["net_server_public_key"].get<std::string>(),
                 ReadFile(DevKeyDir() + "/game-server-dev.pem")};
}

inline std::string Unhex(const std::string& hex) {
  std::string out;
  // Two digits make one byte, so "0aff" gives 0x0a and 0xff. A trailing odd digit is dropped, and
  // a pair such as "zz" makes std::stoi throw.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(char(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

}  // namespace nettest
