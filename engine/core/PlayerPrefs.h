#pragma once
// Stored preferences: int, float and string values by key, kept in a JSON file in the data
// folder.  Changes are written at the end of the frame (or by Save()) atomically: a temporary
// file is written, synced and renamed over the old one, so a crash never leaves a torn file.
// A corrupt file found on load is reported, set aside as "<file>.corrupt" and replaced.
#include <string>

namespace engine {

class PlayerPrefs {
 public:
  // Loads (or starts empty) from `path`; saves go there.
  static void Open(const std::string& path);
  static const std::string& path();

  static void SetInt(const std::string& key, int value);
  static int GetInt(const std::string& key, int defaultValue = 0);
  static void SetFloat(const std::string& key, float value);
  static float GetFloat(const std::string& key, float defaultValue = 0);
  static void SetString(const std::string& key, const std::string& value);
  static std::string GetString(const std::string& key, const std::string& defaultValue = "");
  static bool HasKey(const std::string& key);
  static void DeleteKey(const std::string& key);
  static void DeleteAll();
  // Writes pending changes now; false (and an error line) when the file cannot be written.
  static bool Save();
  static bool dirty();
};

}  // namespace engine
