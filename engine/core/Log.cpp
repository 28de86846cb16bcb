/*
 * Prints messages to stderr and hands them to the registered listeners, with one recursive mutex
 * guarding the shared state. The level methods all go through Write, which prints first and then
 * calls the listeners while still holding the lock, so another thread that logs waits until they
 * return.
 */
#include "engine/core/Log.h"

#include <cstdio>
#include <mutex>
#include <vector>

namespace engine {
namespace {

struct LogState {
  std::recursive_mutex mutex;  // recursive: a listener may log
  std::vector<std::pair<int, Log::Listener>> listeners;
  int nextId = 1;
  bool console = true;
  LogType consoleMin = LogType::Debug;
  bool dispatching = false;
};

LogState& State() {
  static LogState* s = new LogState();  // never destroyed: threads may log during exit
  return *s;
}

const char* Prefix(LogType t) {
  switch (t) {
    case LogType::Debug: return "[debug] ";
    case LogType::Warning: return "[warning] ";
    case LogType::Error: return "[error] ";
    case LogType::Exception: return "[exception] ";
  }
  return "";
}

}  // namespace

void Log::Debug(std::string_view text) { Write(LogType::Debug, text); }
void Log::Warning(std::string_view text) { Write(LogType::Warning, text); }
void Log::Error(std::string_view text, std::string_view st) { Write(LogType::Error, text, st); }
void Log::Exception(std::string_view text, std::string_view st) { Write(LogType::Exception, text, st); }

void Log::Write(LogType type, std::string_view text, std::string_view stackTrace) {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  // Levels compare in enum order: a minimum of Error drops Debug and Warning. The minimum applies
  // to the console alone; listeners get every level.
  if (s.console && type >= s.consoleMin) {
    // A string_view need not end in a null, so the length goes in as the precision.
    std::fprintf(stderr, "%s%.*s\n", Prefix(type), static_cast<int>(text.size()), text.data());
  }
  if (s.listeners.empty() || s.dispatching) return;  // no re-entry from a listener's own log
  s.dispatching = true;
  LogMessage msg{type, std::string(text), std::string(stackTrace)};
  // Walks a copy because a listener may add or remove listeners on this thread; one removed
  // meanwhile still gets this message.
  auto snapshot = s.listeners;
  for (auto& [id, fn] : snapshot) {
    try {
      fn(msg);
    } catch (...) {
      // a failing listener must never take the logger down
    }
  }
  s.dispatching = false;
}

int Log::AddListener(Listener listener) {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  int id = s.nextId++;
  s.listeners.emplace_back(id, std::move(listener));
  return id;
}

void Log::RemoveListener(int id) {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  std::erase_if(s.listeners, [id](auto& p) { return p.first == id; });
}

void Log::SetConsole(bool on, LogType minimum) {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  s.console = on;
  s.consoleMin = minimum;
}

}  // namespace engine
