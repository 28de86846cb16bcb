/*
 * Holds typed values in an in-memory map and mirrors the whole map to one JSON file. Open sets the
 * path and fills the map; setters and deletions only change memory and mark it dirty, and Save or
 * SaveIfDue writes it out. A failed write leaves the store dirty, so no change is dropped and a
 * later try writes the full current state. The store has no lock, so its callers must not overlap
 * across threads.
 */
#include "engine/core/PlayerPrefs.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <variant>

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/WholeFile.h"

namespace engine {
namespace {
using Entry = std::variant<int, float, std::string>;
struct Store {
  std::string path;
  std::map<std::string, Entry> values;
  bool dirty = false;
  // After a failed save: the error last logged, the pause before the next try and when it ends.
  std::string lastError;
  double retryPause = 0;
  double retryAt = 0;
};
constexpr double kFirstRetryPause = 0.5;
constexpr double kLongestRetryPause = 30;
Store& S() {
  static Store s;
  return s;
}

// A string nlohmann can write back: valid UTF-8.
bool IsStorableText(const std::string& text) {
  // dump() throws on invalid UTF-8, so this trial run catches at the setter what would otherwise
  // throw inside Save, where one bad string would block every other value.
  try {
    (void)nlohmann::json(text).dump();
    return true;
  } catch (const nlohmann::json::exception&) {
    return false;
  }
}

void SetAside(const std::string& path, const std::string& why) {
  std::string aside = path + ".corrupt";
  std::rename(path.c_str(), aside.c_str());
  Log::Error("PlayerPrefs: " + path + " is corrupt (" + why + "); kept as " + aside + ", starting empty");
}
}  // namespace

void PlayerPrefs::Open(const std::string& path) {
  auto& s = S();
  s.path = path;
  s.values.clear();
  s.dirty = false;
  s.lastError.clear();
  s.retryPause = 0;
  s.retryAt = 0;
  auto text = ReadWholeFile(path);
  // A file that is empty or gives no text leaves an empty store and is not set aside.
  if (!text || text->empty()) return;  // first run
  // With exceptions turned off, bad JSON comes back as a discarded value, which the next line
  // tests.
  nlohmann::json j = nlohmann::json::parse(*text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    // Saves go to the same path, so the unreadable file is renamed before a later save can
    // overwrite it.
    SetAside(path, "not a JSON object");
    return;
  }
  for (auto it = j.begin(); it != j.end(); ++it) {
    const auto& v = it.value();
    // Each value is {"i": n} | {"f": x} | {"s": "text"}: the type survives a reload.
    if (v.is_object() && v.size() == 1) {
      if (v.contains("i") && v["i"].is_number_integer()) {
        // Beyond int it would wrap into another number: refuse it instead.
        const auto& n = v["i"];
        // The parser stores non-negative integers as unsigned, and a huge one read as signed could
        // turn negative and pass. So 3000000000 is compared unsigned with 2147483647 and refused,
        // while -5 takes the signed branch.
        bool fits = n.is_number_unsigned() ? n.get<unsigned long long>() <= static_cast<unsigned long long>(INT_MAX)
                                           : n.get<long long>() >= INT_MIN && n.get<long long>() <= INT_MAX;
        if (fits) {
          s.values[it.key()] = n.get<int>();
          continue;
        }
        Log::Error("PlayerPrefs: " + path + ": ignoring \"" + it.key() + "\", " + n.dump() + " is beyond an int");
        // Skipping an entry does not mark the store dirty: it stays in the file until the next
        // real change rewrites the file without it.
        continue;
      }
      if (v.contains("f") && v["f"].is_number()) {
        s.values[it.key()] = v["f"].get<float>();
        continue;
      }
      if (v.contains("s") && v["s"].is_string()) {
        s.values[it.key()] = v["s"].get<std::string>();
        continue;
      }
    }
    Log::Error("PlayerPrefs: " + path + ": ignoring malformed entry \"" + it.key() + "\"");
  }
}

const std::string& PlayerPrefs::path() { return S().path; }

void PlayerPrefs::SetInt(const std::string& key, int value) {
  if (!IsStorableText(key)) {
    Log::Error("PlayerPrefs: refusing SetInt for a key that is not UTF-8 text");
    return;
  }
  S().values[key] = value;
  S().dirty = true;
}
// The getters do not convert between types: a key stored with SetFloat gives the default here,
// just as a missing key does.
int PlayerPrefs::GetInt(const std::string& key, int def) {
  auto it = S().values.find(key);
  if (it == S().values.end()) return def;
  if (auto* i = std::get_if<int>(&it->second)) return *i;
  return def;
}
void PlayerPrefs::SetFloat(const std::string& key, float value) {
  if (!IsStorableText(key)) {
    Log::Error("PlayerPrefs: refusing SetFloat for a key that is not UTF-8 text");
    return;
  }
  if (!std::isfinite(value)) {
    // JSON has no such number: it would come back as nothing at the next start.
    Log::Error("PlayerPrefs: refusing SetFloat(\"" + key + "\", " + std::to_string(value) + "): not a finite number");
    return;
  }
  S().values[key] = value;
  S().dirty = true;
}
float PlayerPrefs::GetFloat(const std::string& key, float def) {
  auto it = S().values.find(key);
  if (it == S().values.end()) return def;
  if (auto* f = std::get_if<float>(&it->second)) return *f;
  return def;
}
void PlayerPrefs::SetString(const std::string& key, const std::string& value) {
  if (!IsStorableText(key) || !IsStorableText(value)) {
    Log::Error("PlayerPrefs: refusing SetString for a key or value that is not UTF-8 text");
    return;
  }
  S().values[key] = value;
  S().dirty = true;
}
std::string PlayerPrefs::GetString(const std::string& key, const std::string& def) {
  auto it = S().values.find(key);
  if (it == S().values.end()) return def;
  if (auto* str = std::get_if<std::string>(&it->second)) return *str;
  return def;
}
bool PlayerPrefs::HasKey(const std::string& key) { return S().values.count(key) != 0; }
void PlayerPrefs::DeleteKey(const std::string& key) {
  // Deleting an absent key leaves the store unmarked and so causes no write.
  if (S().values.erase(key)) S().dirty = true;
}
void PlayerPrefs::DeleteAll() {
  S().values.clear();
  S().dirty = true;
}
bool PlayerPrefs::dirty() { return S().dirty; }

bool PlayerPrefs::Save() {
  auto& s = S();
  if (!s.dirty) return true;
  if (s.path.empty()) {
    // Clearing the flag keeps SaveIfDue from coming back here every time; the values stay readable
    // in memory.
    s.dirty = false;  // in-memory only (tests without a data folder)
    return true;
  }
  nlohmann::json j = nlohmann::json::object();
  for (auto& [k, v] : s.values) {
    // Each value becomes an object with one member named after its type, so int 5 under "a" is
    // written as {"a": {"i": 5}}, the form Open reads.
    if (auto* i = std::get_if<int>(&v))
      j[k] = {{"i", *i}};
    else if (auto* f = std::get_if<float>(&v))
      j[k] = {{"f", *f}};
    else
      j[k] = {{"s", std::get<std::string>(v)}};
  }
  std::string error;
  if (!WriteWholeFile(s.path, j.dump(1), &error)) {
    if (error != s.lastError) Log::Error("PlayerPrefs: " + error + "; changes kept in memory, trying again later");
    s.lastError = error;
    // The pause runs 0.5, 1, 2, 4, 8, 16 and then stays at 30, since 32 is capped.
    s.retryPause = s.retryPause <= 0 ? kFirstRetryPause : std::min(s.retryPause * 2, kLongestRetryPause);
    s.retryAt = Time::realtimeSinceStartup + s.retryPause;
    return false;
  }
  // A remembered error means the last try failed, so the recovery is logged once. Clearing it lets
  // the same error be logged again if it returns.
  if (!s.lastError.empty()) Log::Debug("PlayerPrefs: " + s.path + " written again");
  s.lastError.clear();
  s.retryPause = 0;
  s.dirty = false;
  return true;
}

void PlayerPrefs::SaveIfDue() {
  auto& s = S();
  // Only this path waits for the pause to end; a direct Save tries at once.
  if (!s.dirty || (s.retryPause > 0 && Time::realtimeSinceStartup < s.retryAt)) return;
  Save();
}

}  // namespace engine
