#pragma once
// The platform log: levelled messages with listeners, safe to call from any thread.
#include <functional>
#include <string>
#include <string_view>

namespace engine {

enum class LogType { Debug, Warning, Error, Exception };

struct LogMessage {
  LogType type;
  std::string text;
  std::string stackTrace;
};

class Log {
 public:
  using Listener = std::function<void(const LogMessage&)>;

  static void Debug(std::string_view text);
  static void Warning(std::string_view text);
  static void Error(std::string_view text, std::string_view stackTrace = {});
  static void Exception(std::string_view text, std::string_view stackTrace = {});
  static void Write(LogType type, std::string_view text, std::string_view stackTrace = {});

  // Listeners are called on the thread that logged, serialised with each other.
  static int AddListener(Listener listener);
  static void RemoveListener(int id);

  // Copy of every message to stderr (on by default); the least level that reaches it.
  static void SetConsole(bool on, LogType minimum = LogType::Debug);
};

}  // namespace engine
