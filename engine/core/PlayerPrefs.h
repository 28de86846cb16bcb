#pragma once
// Stored preferences: int, float and string values by key, kept in a JSON file in the data
// folder.  Changes are written at the end of the frame (or by Save()) atomically: a temporary
// file is written, synced and renamed over the old one, so a crash never leaves a torn file.
// A corrupt file found on load is reported, set aside as "<file>.corrupt" and replaced.
// Every stored value reads back exactly: a float that is not finite, or a string that is not
// UTF-8, is refused by its setter (with a log line); a stored integer beyond int is refused on load.
// A save that fails is tried again after a growing pause (0.5 s doubling to 30 s of real time)
// and each distinct failure is logged once.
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
  // Writes pending changes now; false (and an error line, once per distinct error) when the file
  // cannot be written.
  static bool Save();
  // The frame loop's save: pending changes are written unless a failed save's pause is running.
  static void SaveIfDue();
  static bool dirty();
};

}  // namespace engine
