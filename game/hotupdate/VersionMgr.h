#pragma once
// The two versions of the installed game: the application version fixed by the installed
// package, and the resource version raised by every installed update pack (recorded in
// <persistent data>/update/version.txt).
#include <string>

class VersionMgr {
 public:
  static VersionMgr& instance();

  // Reads the built-in "version" resource and the cached resource version.  A missing or
  // malformed built-in file is a packaging error and throws std::runtime_error.
  void Init();
  const std::string& appVersion() const { return m_appVersion; }
  const std::string& resVersion() const { return m_resVersion; }

  // Records a newly installed resource version; a write failure throws std::runtime_error.
  void UpdateResVersion(const std::string& resVersion);
  void DeleteCacheResVersion();

  // -1 older, 1 newer, 0 equal.  Parts compare as numbers; a part one side lacks counts as 0
  // (so 1.0 equals 1.0.0.0 and 1.0.0.1 is newer than 1.0).  A part that is not a decimal
  // integer throws std::invalid_argument.
  static int CompareVersion(const std::string& v1, const std::string& v2);
  // 1.2.3.4 -> 1020304: the first part as it is, later parts padded to two digits.
  static int VersionCode(const std::string& version);

  // The cached version file: <persistent data>/update/version.txt.
  static std::string CacheFilePath();

 private:
  VersionMgr() = default;
  std::string m_appVersion;
  std::string m_resVersion = "0.0.0.0";
};
