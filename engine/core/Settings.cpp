/*
 * Merges settings from several layers into one string map and answers lookups from it. Load starts
 * from the registered defaults and lets the default file, the override file and the environment
 * overwrite them in that order, so the last layer to name a key wins. Values stay text until
 * GetInt parses them, which it does on each call.
 */
#include "engine/core/Settings.h"

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string_view>

#include "engine/core/Log.h"

// POSIX leaves this declaration to the program; the array ends with a null pointer.
extern char** environ;

namespace engine {
namespace {
std::map<std::string, std::string>& Values() {
  static std::map<std::string, std::string> v;
  return v;
}
std::map<std::string, std::string>& Defaults() {
  static std::map<std::string, std::string> v;
  return v;
}

void ApplyFile(const std::string& path, bool required) {
  // An empty path means the layer is not used, so it gives no error even when required.
  if (path.empty()) return;
  std::ifstream in(path);
  if (!in) {
    if (required) Log::Error("Settings: cannot read " + path + "; using the other settings");
    return;
  }
  std::stringstream buf;
  buf << in.rdbuf();
  nlohmann::json j = nlohmann::json::parse(buf.str(), nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    Log::Error("Settings: " + path + " is not a JSON object; ignored");
    return;
  }
  for (auto it = j.begin(); it != j.end(); ++it) {
    // Strings are stored without the quotes that dump() would add; the number 8080 becomes "8080"
    // and true becomes "true".
    if (it.value().is_string())
      Values()[it.key()] = it.value().get<std::string>();
    else if (it.value().is_number() || it.value().is_boolean())
      Values()[it.key()] = it.value().dump();
    else
      Log::Warning("Settings: " + path + ": \"" + it.key() + "\" must be a string or a number; ignored");
  }
}

void ApplyEnvironment() {
  for (char** e = environ; e && *e; ++e) {
    std::string kv = *e;
    if (kv.rfind("HIDESEEK_", 0) != 0) continue;
    auto eq = kv.find('=');
    if (eq == std::string::npos) continue;
    // Nine is the length of the prefix: HIDESEEK_GAME_PORT=7000 sets "game_port" to "7000".
    // Further = signs stay in the value.
    std::string key = kv.substr(9, eq - 9);
    for (auto& ch : key) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    Values()[key] = kv.substr(eq + 1);
  }
}
}  // namespace

void Settings::Load(const std::string& defaultFile, const std::string& overrideFile) {
  // Starting over from the defaults also drops whatever Set stored earlier.
  Values() = Defaults();
  ApplyFile(defaultFile, false);
  ApplyFile(overrideFile, true);
  ApplyEnvironment();
}

void Settings::SetDefault(const std::string& key, const std::string& value) {
  Defaults()[key] = value;
  // Makes the default visible without a Load, but does not overwrite a value already present.
  Values().try_emplace(key, value);
}

void Settings::Set(const std::string& key, const std::string& value) { Values()[key] = value; }

std::string Settings::Get(const std::string& key, const std::string& fallback) {
  auto it = Values().find(key);
  if (it != Values().end()) return it->second;
  auto d = Defaults().find(key);
  return d == Defaults().end() ? fallback : d->second;
}

int Settings::GetInt(const std::string& key, int fallback) {
  std::string v = Get(key);
  if (v.empty()) return fallback;
  std::string_view text = v;
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  // from_chars rejects a leading plus, so it is stripped here: "+5" gives 5.
  bool plus = !text.empty() && text.front() == '+';
  if (plus) text.remove_prefix(1);
  int out = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  // The whole text must be consumed: "12abc" stops early, an out-of-range number sets ec, and
  // "+-5" is refused because from_chars would accept the -5 left after the plus.
  bool whole = ec == std::errc() && end == text.data() + text.size() && !text.empty() && !(plus && text.front() == '-');
  if (whole) return out;
  // Once per key and value: the setting is read wherever it is used, often every time.
  static std::mutex lock;
  static std::set<std::pair<std::string, std::string>> reported;
  std::lock_guard guard(lock);
  if (reported.emplace(key, v).second)
    Log::Warning("Settings: \"" + key + "\" must be a whole number, not \"" + (IsSecret(key) ? std::string("***") : v) +
                 "\"; using " + std::to_string(fallback));
  return fallback;
}

bool Settings::Has(const std::string& key) { return Values().count(key) || Defaults().count(key); }

bool Settings::IsSecret(const std::string& key) {
  // A case-sensitive substring test, so a key need only contain one of these words to be masked.
  return key.find("key") != std::string::npos || key.find("salt") != std::string::npos ||
         key.find("secret") != std::string::npos || key.find("password") != std::string::npos;
}

std::string Settings::Describe() {
  std::string out;
  for (auto& [k, v] : Values()) out += k + "=" + (IsSecret(k) ? std::string("***") : v) + "\n";
  return out;
}

const std::map<std::string, std::string>& Settings::All() { return Values(); }

}  // namespace engine
