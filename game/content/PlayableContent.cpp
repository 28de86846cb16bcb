#include "game/content/PlayableContent.h"

#include <filesystem>
#include <system_error>

#include "engine/assets/Resources.h"
#include "engine/assets/TextAsset.h"
#include "engine/core/Application.h"
#include "engine/core/Json.h"
#include "engine/core/WholeFile.h"
#include "engine/xml/Xml.h"
#include "game/content/AssetBundleMgr.h"
#include "game/shell/GameLogger.h"

namespace PlayableContent {
namespace {
bool g_checked = false;
std::vector<std::string> g_problems;

bool EndsWith(const std::string& s, const char* tail) {
  std::string t(tail);
  return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

// Reads every entry (the zip checks each against its checksum) and decodes those a match
// decodes while it sets up: templates and tables.  With `templatesOnly` (the files are the ones
// a clean verdict was given for) only the templates are decoded: they are kept for the match,
// and objects are then made in the same order whether the verdict was remembered or not.
void CheckPackage(const std::string& name, std::vector<std::string>& problems, bool templatesOnly = false) {
  AssetBundleMgr& mgr = AssetBundleMgr::instance();
  auto bundle = mgr.LoadAssetBundle(name);
  if (!bundle) {
    auto it = mgr.m_openErrors.find(name);
    problems.push_back("package " + name + " does not open: " +
                       (it != mgr.m_openErrors.end() ? it->second : mgr.internalPath() + name));
    return;
  }
  auto entries = bundle->EntryNames();
  if (entries.empty()) problems.push_back("package " + bundle->path() + " is empty");
  for (const std::string& entry : entries) {
    if (EndsWith(entry, "/")) continue;
    if (templatesOnly && !EndsWith(entry, ".prefab")) continue;
    std::string error;
    auto bytes = bundle->ReadEntry(entry, &error);
    if (!bytes) {
      problems.push_back(error);
      continue;
    }
    if (EndsWith(entry, ".prefab")) {
      const std::string prefix = engine::Resources::EntryName("");
      std::string uri = entry.rfind(prefix, 0) == 0 ? entry.substr(prefix.size()) : entry;
      if (!bundle->LoadAsset(entry, uri, &error))
        problems.push_back("template " + entry + " in " + bundle->path() + " does not load: " + error);
    } else if (EndsWith(entry, ".xml")) {
      if (!engine::XmlDocument::Parse(*bytes, &error))
        problems.push_back("table " + entry + " in " + bundle->path() + " does not parse: " + error);
    }
  }
}

std::string SceneFilePath(const std::string& name) {
  return engine::Application::contentPath + "/builtin/Scenes/" + name + ".json";
}

// Where a playable verdict is remembered: with the size and modification time of every file it
// covered, so the next start-up on the same files need not read each package through again.
std::string RecordPath() {
  if (engine::Application::persistentDataPath.empty()) return {};
  return engine::Application::persistentDataPath + "/contentcheck.txt";
}

// One line per file the check reads; empty when a package does not open (the full check then
// says why).  The first line changes whenever what the check covers changes.
std::string Fingerprint() {
  std::string out = "playable content v1\n";
  std::vector<std::string> files;
  for (const std::string& p : MatchPackages()) {
    auto bundle = AssetBundleMgr::instance().LoadAssetBundle(p);
    if (!bundle) return {};
    files.push_back(bundle->path());
  }
  files.push_back(SceneFilePath("Battle"));
  for (const std::string& f : files) {
    std::error_code ec;
    auto size = std::filesystem::file_size(f, ec);
    if (ec) return {};
    auto mtime = std::filesystem::last_write_time(f, ec);
    if (ec) return {};
    out += f + "\t" + std::to_string(size) + "\t" + std::to_string(mtime.time_since_epoch().count()) + "\n";
  }
  return out;
}

bool RecordMatches(const std::string& fingerprint) {
  std::string path = RecordPath();
  if (path.empty() || fingerprint.empty()) return false;
  return engine::ReadWholeFile(path) == fingerprint;
}

void WriteRecord(const std::string& fingerprint) {
  std::string path = RecordPath();
  if (path.empty() || fingerprint.empty()) return;
  // A record that cannot be written only means the next start-up checks in full again.
  engine::WriteWholeFile(path, fingerprint);
}

void CheckSceneFile(const std::string& name, std::vector<std::string>& problems) {
  std::string path = SceneFilePath(name);
  auto text = engine::ReadWholeFile(path);
  if (!text) {
    problems.push_back("scene file " + path + " is missing");
    return;
  }
  if (nlohmann::json::parse(*text, nullptr, false).is_discarded())
    problems.push_back("scene file " + path + " is not valid JSON");
}
}  // namespace

const std::vector<std::string>& MatchPackages() {
  static const std::vector<std::string> packages = {AssetBundleMgr::kConfigBundle, "3d.bundle", "audio.bundle",
                                                    "ui.bundle", "uiprefabs.bundle"};
  return packages;
}

bool Check() {
  std::string fingerprint = Fingerprint();
  if (RecordMatches(fingerprint)) {
    std::vector<std::string> problems;
    for (const std::string& p : MatchPackages()) CheckPackage(p, problems, true);
    if (problems.empty()) {
      g_problems.clear();
      g_checked = true;
      return true;
    }
  }
  std::vector<std::string> problems;
  for (const std::string& p : MatchPackages()) CheckPackage(p, problems);
  CheckSceneFile("Battle", problems);
  for (const std::string& p : problems) GameLogger::LogError("content cannot be played: " + p);
  g_problems = std::move(problems);
  g_checked = true;
  // Only a clean verdict is remembered: problems are listed afresh at every start.
  if (g_problems.empty()) WriteRecord(fingerprint);
  return g_problems.empty();
}

bool Playable() { return !g_checked || g_problems.empty(); }

const std::vector<std::string>& Problems() { return g_problems; }

void ResetForTests() {
  g_checked = false;
  g_problems.clear();
}

}  // namespace PlayableContent
