/*
 * Subscribes to the engine log on construction, stores a copy of each message and unsubscribes on
 * destruction, so a capture covers only lines logged during its own lifetime. The listener and the
 * queries share one mutex, so a line may arrive from another thread while a test is asking.
 */
#pragma once
// Collects log lines for assertions.
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/Log.h"

namespace nettest {

class LogCapture {
 public:
  LogCapture() {
    m_id = engine::Log::AddListener([this](const engine::LogMessage& m) {
      std::lock_guard lock(m_lock);
      m_lines.push_back(m);
    });
  }
  ~LogCapture() { engine::Log::RemoveListener(m_id); }
  bool Has(const std::string& part, engine::LogType type) const {
    std::lock_guard lock(m_lock);
    return std::any_of(m_lines.begin(), m_lines.end(), [&](const engine::LogMessage& m) {
      return m.type == type && m.text.find(part) != std::string::npos;
    });
  }
  bool Has(const std::string& part) const {
    std::lock_guard lock(m_lock);
    return std::any_of(m_lines.begin(), m_lines.end(),
                       [&](const engine::LogMessage& m) { return m.text.find(part) != std::string::npos; });
  }
  // Counts matching lines, not occurrences: a line that holds part twice adds one.
  int Count(const std::string& part) const {
    std::lock_guard lock(m_lock);
    return int(std::count_if(m_lines.begin(), m_lines.end(),
                             [&](const engine::LogMessage& m) { return m.text.find(part) != std::string::npos; }));
  }
  std::string All() const {
    std::lock_guard lock(m_lock);
    std::string out;
    for (auto& m : m_lines) out += m.text + "\n";
    return out;
  }
  void Clear() {
    std::lock_guard lock(m_lock);
    m_lines.clear();
  }

 private:
  // Mutable so that the const queries can lock it.
  mutable std::mutex m_lock;
  std::vector<engine::LogMessage> m_lines;
  int m_id = 0;
};

}  // namespace nettest
