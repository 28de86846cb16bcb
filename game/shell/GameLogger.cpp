/*
 * Passes game log lines to the engine log when their level is switched on, and copies engine log
 * messages to a file once Init has added a listener. The listener sits behind the switches, so a
 * line stopped here does not reach the file either. The path and the unwritten text are shared
 * under s_fileMutex.
 */
#include "game/shell/GameLogger.h"

#include <cstdio>
#include <ctime>
#include <filesystem>

#include "engine/core/Application.h"
#include "engine/core/Log.h"

void GameLogger::Log(const std::string& message, const engine::Object*) {
  if (s_debugLogEnable) engine::Log::Debug(message);
}

void GameLogger::LogWarning(const std::string& message, const engine::Object*) {
  if (s_warningLogEnable) engine::Log::Warning(message);
}

void GameLogger::LogError(const std::string& message, const engine::Object*) {
  if (s_errorLogEnable) engine::Log::Error(message);
}

// Logs a failure and hands the condition back; the caller decides whether to go on.
bool GameLogger::Assert(bool condition, const std::string& errorMsg) {
  if (!condition) LogError(errorMsg);
  return condition;
}

std::string GameLogger::FileTimeText(const std::tm& local) {
  char buf[32];
  // A local time of 15:04:05 ends the text in 030405.
  std::strftime(buf, sizeof buf, "%Y%m%d%I%M%S", &local);  // %I: hour on the 12-hour clock
  return buf;
}

void GameLogger::Init() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::string folder = Format("{0}/gamelog/", engine::Application::persistentDataPath);
  std::error_code ec;
  // With an error code this does not throw; a missing folder shows later as a failed fopen.
  std::filesystem::create_directories(folder, ec);
  {
    std::lock_guard lock(s_fileMutex);
    s_logFileSavePath = Format("{0}/output_{1}.txt", folder, FileTimeText(local));
  }
  // A repeated Init replaces the listener, otherwise each message would be written twice.
  if (s_listener) engine::Log::RemoveListener(s_listener);
  s_listener = engine::Log::AddListener([](const engine::LogMessage& m) {
    std::lock_guard lock(s_fileMutex);
    s_logStr += m.text;
    s_logStr += '\n';
    if (m.type == engine::LogType::Error || m.type == engine::LogType::Exception) {
      s_logStr += m.stackTrace;
      s_logStr += '\n';
    }
    FILE* f = std::fopen(s_logFileSavePath.c_str(), "ab");
    if (!f) return;  // keep the buffer for the next message
    bool ok = std::fwrite(s_logStr.data(), 1, s_logStr.size(), f) == s_logStr.size();
    // Buffered bytes can still fail at fclose, so the text is cleared only when both the write and
    // the close succeed.
    ok = (std::fclose(f) == 0) && ok;
    if (ok) s_logStr.clear();
  });
}

void GameLogger::Shutdown() {
  if (s_listener) engine::Log::RemoveListener(s_listener);
  s_listener = 0;
  std::lock_guard lock(s_fileMutex);
  s_logStr.clear();
}
