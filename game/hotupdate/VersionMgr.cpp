/*
 * Works out which resource version the game runs on and turns dotted version strings into
 * comparable numbers. Init takes both versions from the built-in resource, then lets the cached
 * file win if it is newer. UpdateResVersion replaces the version in memory and on disk. Comparison
 * and version codes share SplitDots and ParsePart, so both refuse a malformed part with an
 * exception.
 */
#include "game/hotupdate/VersionMgr.h"

#include <charconv>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "engine/assets/Resources.h"
#include "engine/core/Application.h"
#include "engine/core/Json.h"
#include "engine/core/WholeFile.h"
#include "game/shell/GameLogger.h"

namespace fs = std::filesystem;

namespace {

// Yields at least one part: "1." gives "1" and "", and an empty string gives one empty part, which
// ParsePart then refuses.
std::vector<std::string> SplitDots(const std::string& v) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t dot = v.find('.', start);
    parts.push_back(v.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return parts;
}

long long ParsePart(const std::string& part, const std::string& whole) {
  long long value = 0;
  auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
  // from_chars stops at the first non-digit, so the end check catches "3a"; it also accepts a
  // minus sign, hence the separate test. A number too big for long long comes back as an error
  // code.
  if (part.empty() || ec != std::errc() || end != part.data() + part.size() || part[0] == '-')
    throw std::invalid_argument("version part \"" + part + "\" of \"" + whole + "\" is not a decimal integer");
  return value;
}

}  // namespace

VersionMgr& VersionMgr::instance() {
  static VersionMgr s_instance;
  return s_instance;
}

std::string VersionMgr::CacheFilePath() { return engine::Application::persistentDataPath + "/update/version.txt"; }

void VersionMgr::Init() {
  auto text = engine::Resources::LoadBuiltin<engine::TextAsset>("version");
  if (!text) throw std::runtime_error("the built-in version resource is missing");
  // With exceptions off, a syntax error gives a discarded value, so that is tested before any
  // member is read.
  auto j = nlohmann::json::parse(text->text, nullptr, false);
  if (j.is_discarded() || !j.is_object() || !j.contains("app_version") || !j.contains("res_version") ||
      !j["app_version"].is_string() || !j["res_version"].is_string())
    throw std::runtime_error("the built-in version resource lacks \"app_version\" or \"res_version\"");
  m_appVersion = j["app_version"].get<std::string>();
  m_resVersion = j["res_version"].get<std::string>();

  std::string cached = "0.0.0.0";
  const std::string path = CacheFilePath();
  if (fs::exists(path)) {
    auto text = engine::ReadWholeFile(path);
    if (!text) throw std::runtime_error("cannot read " + path);
    cached = *text;
  }
  if (CompareVersion(cached, m_resVersion) > 0) m_resVersion = cached;
  GameLogger::Log("appVersion: " + m_appVersion + ", resVersion: " + m_resVersion);
}

void VersionMgr::UpdateResVersion(const std::string& resVersion) {
  m_resVersion = resVersion;
  const std::string path = CacheFilePath();
  fs::create_directories(fs::path(path).parent_path());  // throws on failure
  // Written beside the file, synced and renamed over it, so a crash or power cut mid-write never
  // leaves a cut version behind (which would fail every later comparison).
  std::string why;
  if (!engine::WriteWholeFile(path, resVersion, &why)) throw std::runtime_error(why);
  GameLogger::LogGreen("更新本地缓存版本号：" + resVersion);
}

// The error-code overload keeps a missing file from throwing. The version in memory stays as it
// is.
void VersionMgr::DeleteCacheResVersion() {
  std::error_code ec;
  fs::remove(CacheFilePath(), ec);
}

int VersionMgr::CompareVersion(const std::string& v1, const std::string& v2) {
  // Identical strings are equal without being parsed.
  if (v1 == v2) return 0;
  auto a = SplitDots(v1), b = SplitDots(v2);
  size_t n = std::max(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    long long x = i < a.size() ? ParsePart(a[i], v1) : 0;
    long long y = i < b.size() ? ParsePart(b[i], v2) : 0;
    // The first differing part decides: 1.2 is older than 1.10 because 2 < 10, though as text it
    // would sort after it.
    if (x < y) return -1;
    if (x > y) return 1;
  }
  return 0;
}

int VersionMgr::VersionCode(const std::string& version) {
  auto parts = SplitDots(version);
  std::string digits;
  for (size_t i = 0; i < parts.size(); ++i) {
    ParsePart(parts[i], version);  // validates
    std::string p = parts[i];
    // Padding keeps the later parts in fixed columns: 2.10.5 becomes "2", "10", "05", so 21005.
    if (i > 0 && p.size() < 2) p.insert(0, 2 - p.size(), '0');
    digits += p;
  }
  int value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size())
    throw std::invalid_argument("version \"" + version + "\" does not fit a version code");
  return value;
}
