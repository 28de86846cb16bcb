#pragma once
// Deployment settings (backend URL, signature salt, update list URL, game server, keys, channel):
// built-in defaults, then config/hideseek.json, then --config FILE, then HIDESEEK_<KEY> variables.
// Values of secret keys are never written to the log.
#include <map>
#include <string>

namespace engine {

class Settings {
 public:
  // Resets to the defaults, then applies each layer.  A file that cannot be read or parsed is
  // reported and skipped; the other layers still apply.
  static void Load(const std::string& defaultFile, const std::string& overrideFile = "");
  static void SetDefault(const std::string& key, const std::string& value);
  static void Set(const std::string& key, const std::string& value);
  static std::string Get(const std::string& key, const std::string& fallback = "");
  static int GetInt(const std::string& key, int fallback);
  static bool Has(const std::string& key);
  // Keys whose values are secrets: shown as "***" by Describe().
  static bool IsSecret(const std::string& key);
  static std::string Describe();
  static const std::map<std::string, std::string>& All();
};

}  // namespace engine
