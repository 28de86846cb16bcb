#pragma once
// The game's logging facade over the platform log: three levels with switches, and an optional
// file log under the persistent data folder.
#include <mutex>
#include <string>

#include "engine/core/Object.h"
#include "game/shell/StringFormat.h"

class GameLogger {
 public:
  static inline bool s_debugLogEnable = true;
  static inline bool s_warningLogEnable = true;
  static inline bool s_errorLogEnable = true;
  static inline std::string s_logStr;
  static inline std::string s_logFileSavePath;

  static void Log(const std::string& message, const engine::Object* context = nullptr);
  template <class... A>
  static void LogFormat(std::string_view format, const A&... args) {
    Log(Format(format, args...));
  }
  // Colours are not applied: these are plain debug lines.
  static void LogWithColor(const std::string& message, const std::string& /*color*/ = {}) { Log(message); }
  static void LogRed(const std::string& message) { Log(message); }
  static void LogGreen(const std::string& message) { Log(message); }
  static void LogYellow(const std::string& message) { Log(message); }
  static void LogCyan(const std::string& message) { Log(message); }
  template <class... A>
  static void LogFormatWithColor(std::string_view format, const std::string& /*color*/, const A&... args) {
    Log(Format(format, args...));
  }
  static void LogWarning(const std::string& message, const engine::Object* context = nullptr);
  static void LogError(const std::string& message, const engine::Object* context = nullptr);
  static bool Assert(bool condition, const std::string& errorMsg);

  // Starts the file log "<data>/gamelog/output_<yyyyMMddhhmmss>.txt" (12-hour hour).
  static void Init();
  // The time text of a file log name, for a given local time (exposed for tests).
  static std::string FileTimeText(const std::tm& local);
  // Stops the file log (tests).
  static void Shutdown();

 private:
  static inline std::mutex s_fileMutex;
  static inline int s_listener = 0;
};
