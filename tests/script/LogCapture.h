/*
 * Registers a log listener for its own lifetime and stores each message's text, stack trace and
 * type at the same index of three vectors. One mutex guards additions and queries, so a query
 * never sees a half-added message.
 */
#pragma once
// Collects log lines while a test runs.
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/Log.h"

struct LogCapture {
  LogCapture() {
    m_id = engine::Log::AddListener([this](const engine::LogMessage& m) {
      std::lock_guard<std::mutex> g(m_lock);
      lines.push_back(m.text);
      traces.push_back(m.stackTrace);
      types.push_back(m.type);
    });
  }
  // The listener captures `this`, so it must be removed before the members are destroyed.
  ~LogCapture() { engine::Log::RemoveListener(m_id); }
  bool Has(const std::string& part) const {
    std::lock_guard<std::mutex> g(m_lock);
    for (auto& l : lines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  // Returns the trace of the first match, or an empty string if nothing matches.
  std::string TraceOf(const std::string& part) const {
    std::lock_guard<std::mutex> g(m_lock);
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i].find(part) != std::string::npos) return traces[i];
    return {};
  }
  std::string All() const {
    std::lock_guard<std::mutex> g(m_lock);
    std::string out;
    for (auto& l : lines) out += l + "\n";
    return out;
  }
  std::vector<std::string> lines, traces;
  std::vector<engine::LogType> types;

 private:
  mutable std::mutex m_lock;
  int m_id = 0;
};
