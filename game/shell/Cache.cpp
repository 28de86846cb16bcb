/*
 * Reads and writes script strings through PlayerPrefs, either one plain string per key or a JSON
 * list of small objects under one key. The list calls load and parse the whole text each time and
 * JsonSet writes the whole list back, so nothing is held between calls. ReadList hands both of
 * them an array whatever the text was.
 */
#include "game/shell/Cache.h"

#include "engine/core/Json.h"
#include "engine/core/PlayerPrefs.h"
#include "game/shell/GameLogger.h"

namespace {
// The stored list, or an empty one.  A text that starts like a list but does not parse is
// reported and read as empty.
nlohmann::json ReadList(const std::string& cacheKey, const std::string& text) {
  nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_array()) {
    GameLogger::LogError("Cache: \"" + cacheKey + "\" does not hold a JSON list; reading it as empty");
    return nlohmann::json::array();
  }
  return j;
}
}  // namespace

std::string Cache::Get(const std::string& cacheKey, const std::string& defaultValue) {
  return engine::PlayerPrefs::GetString(cacheKey, defaultValue);
}

void Cache::Set(const std::string& cacheKey, const std::string& value) { engine::PlayerPrefs::SetString(cacheKey, value); }

std::string Cache::JsonGet(const std::string& cacheKey, const std::string& jsonKey, const std::string& defaultValue) {
  std::string text = engine::PlayerPrefs::GetString(cacheKey, "[]");
  // Text that begins with anything else, even a space, is replaced by an empty list, so this read
  // can write to the store.
  if (!text.empty() && text[0] != '[') {
    JsonClear(cacheKey);
    return defaultValue;
  }
  if (text.empty()) return defaultValue;
  nlohmann::json list = ReadList(cacheKey, text);
  for (auto& e : list) {
    if (!e.is_object() || !e.contains(jsonKey)) continue;
    const auto& v = e[jsonKey];
    // Strings come back bare and other values as JSON text: 5 gives "5".
    return v.is_string() ? v.get<std::string>() : v.dump();
  }
  return defaultValue;
}

void Cache::JsonSet(const std::string& cacheKey, const std::string& jsonKey, const std::string& value) {
  std::string text = engine::PlayerPrefs::GetString(cacheKey, "[]");
  if (text.empty() || text[0] != '[') text = "[]";
  nlohmann::json list = ReadList(cacheKey, text);
  bool found = false;
  // Updates the first object holding the key, the same one JsonGet stops at.
  for (auto& e : list) {
    if (e.is_object() && e.contains(jsonKey)) {
      e[jsonKey] = value;
      found = true;
      break;
    }
  }
  // Each new name gets its own object: a=1, then b=2, is stored as [{"a":"1"},{"b":"2"}].
  if (!found) list.push_back(nlohmann::json{{jsonKey, value}});
  engine::PlayerPrefs::SetString(cacheKey, list.dump());
}

void Cache::JsonClear(const std::string& cacheKey) { engine::PlayerPrefs::SetString(cacheKey, "[]"); }
