#pragma once
// Small helpers shared by the asset and content tests: a scratch folder, zip fixtures and a
// log recorder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Log.h"
#include "tools/respack/Packer.h"

namespace testsupport {

namespace fs = std::filesystem;

class ScratchDir {
 public:
  ScratchDir() {
    static std::atomic<int> n{0};
    m_path = fs::temp_directory_path() / ("hs_content_" + std::to_string(::getpid()) + "_" + std::to_string(n++));
    fs::remove_all(m_path);
    fs::create_directories(m_path);
  }
  ~ScratchDir() {
    std::error_code ec;
    fs::remove_all(m_path, ec);
  }
  const fs::path& path() const { return m_path; }
  std::string str() const { return m_path.string(); }

 private:
  fs::path m_path;
};

inline void WriteFile(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), std::streamsize(bytes.size()));
}

using Entries = std::vector<std::pair<std::string, std::string>>;

// A real zip package at `path` holding `entries` (names as given).
inline void MakeZip(const fs::path& path, const Entries& entries) {
  std::string bytes, error;
  ASSERT_TRUE(respack::BuildZip(entries, bytes, error)) << error;
  WriteFile(path, bytes);
}

// Records every log line while alive.
class LogRecorder {
 public:
  LogRecorder() {
    m_id = engine::Log::AddListener([this](const engine::LogMessage& m) {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_lines.emplace_back(m.type, m.text);
    });
  }
  ~LogRecorder() { engine::Log::RemoveListener(m_id); }
  std::vector<std::string> Lines(engine::LogType type) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> out;
    for (auto& [t, s] : m_lines)
      if (t == type) out.push_back(s);
    return out;
  }
  std::vector<std::string> Errors() const { return Lines(engine::LogType::Error); }
  bool Has(const std::string& text) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& [t, s] : m_lines)
      if (s == text) return true;
    return false;
  }
  int Count(const std::string& text) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    int n = 0;
    for (auto& [t, s] : m_lines)
      if (s == text) ++n;
    return n;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lines.clear();
  }

 private:
  mutable std::mutex m_mutex;
  std::vector<std::pair<engine::LogType, std::string>> m_lines;
  int m_id = 0;
};

// A WAV file of `seconds` of a 16-bit mono tone at `rate`.
std::string ToneWav(double seconds, int rate = 8000);
// A PNG of w x h pixels where pixel (x, y) = (x, y, 7, 255).
std::string GradientPng(int w, int h);

}  // namespace testsupport
