/*
 * Turns asset uris and built-in paths into shared objects and keeps them in one process-wide set
 * of maps. A packaged uri passes a path check, then picks a package, then a root, and the package
 * decodes the entry; a built-in path is matched to a plain file that is decoded directly. Both
 * routes look in their map first, so a repeated request returns the same object. A resolver
 * installed during static initialisation joins the two routes. Nothing here locks the maps, so
 * calls must not overlap between threads.
 */
#include "engine/assets/Resources.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unordered_map>

#include "engine/core/Application.h"
#include "engine/core/Log.h"

namespace fs = std::filesystem;

namespace engine {
namespace {

struct Caches {
  std::unordered_map<std::string, std::shared_ptr<AssetPackage>> packages;  // by package file name
  std::unordered_map<std::string, std::shared_ptr<Asset>> assets;           // by uri
  std::unordered_map<std::string, std::shared_ptr<Asset>> builtinByPath;    // by requested path (null too)
  std::unordered_map<std::string, std::shared_ptr<Asset>> builtinByFile;    // by resolved file
};
// Built on first use, so it is ready even when another file's static initialiser asks for an asset
// before this file's own statics have run.
Caches& C() {
  static Caches c;
  return c;
}

// The error_code overload makes a missing or unreadable path count as false instead of throwing.
bool IsFile(const std::string& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

// An empty file gives an empty string; nullopt is kept for a file that cannot be opened or read.
std::optional<std::string> ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return ss.str();
}

std::string LastSegment(const std::string& uri) {
  auto slash = uri.find_last_of('/');
  return slash == std::string::npos ? uri : uri.substr(slash + 1);
}

// Finds the built-in file for `path`: the exact file, or for a path without extension the file
// of that stem (preferring the usual template and text extensions).
std::string FindBuiltinFile(const std::string& path) {
  const fs::path root = Resources::BuiltinRoot();
  if (IsFile((root / path).string())) return path;
  // A path that names an extension must match exactly; the stem search is only for paths without
  // one.
  if (!ExtensionOf(path).empty()) return {};
  const fs::path full = root / path;
  std::error_code ec;
  fs::directory_iterator it(full.parent_path(), ec), end;
  if (ec) return {};
  const std::string stem = full.filename().string();
  static const char* kPreferred[] = {".prefab", ".json", ".txt", ".bytes"};
  std::vector<std::string> candidates;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    if (!it->is_regular_file(ec)) continue;
    const auto& p = it->path();
    if (p.stem().string() == stem && !p.extension().empty()) candidates.push_back(p.extension().string());
  }
  if (candidates.empty()) return {};
  // Directory order is unspecified, so sorting makes the fallback repeatable: with only ".xml" and
  // ".csv" present, ".csv" is chosen. A preferred extension, tried in table order, replaces that
  // choice.
  std::sort(candidates.begin(), candidates.end());
  std::string chosen = candidates.front();
  for (const char* pref : kPreferred)
    if (std::find(candidates.begin(), candidates.end(), pref) != candidates.end()) {
      chosen = pref;
      break;
    }
  return path + chosen;
}

}  // namespace

std::string Resources::UpdateRoot() { return Application::persistentDataPath + "/update/"; }
std::string Resources::ExtRoot() { return Application::persistentDataPath + "/ext/"; }
std::string Resources::InternalRoot() { return Application::contentPath + "/res/"; }
std::string Resources::BuiltinRoot() { return Application::contentPath + "/builtin/"; }

std::string Resources::PackageNameOf(const std::string& uri) {
  auto slash = uri.find('/');
  if (slash == std::string::npos) return {};
  std::string seg = uri.substr(0, slash);
  // tolower is undefined for negative values, hence the unsigned char parameter.
  std::transform(seg.begin(), seg.end(), seg.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return seg + ".bundle";
}

bool Resources::IsSafePath(const std::string& uri) {
  if (uri.empty() || uri.front() == '/' || uri.find('\\') != std::string::npos || uri.find('\0') != std::string::npos)
    return false;
  std::size_t start = 0;
  // The <= lets a trailing slash produce one last empty segment, so "a/" is refused: start becomes
  // 2, equal to the size, and the segment found there is empty.
  while (start <= uri.size()) {
    std::size_t end = uri.find('/', start);
    if (end == std::string::npos) end = uri.size();
    std::string_view seg(uri.data() + start, end - start);
    if (seg.empty() || seg == "." || seg == "..") return false;
    start = end + 1;
  }
  return true;
}

std::shared_ptr<AssetPackage> Resources::LoadPackage(const std::string& abName) {
  auto& c = C();
  if (auto it = c.packages.find(abName); it != c.packages.end()) return it->second;
  // A package must sit directly in a root, so its name may not contain a slash even when the path
  // check would accept it.
  if (!IsSafePath(abName) || abName.find('/') != std::string::npos) {
    Log::Error("Refused package name outside the package roots: " + abName);
    return nullptr;
  }
  std::string root = InternalRoot();
  if (IsFile(UpdateRoot() + abName)) root = UpdateRoot();
  else if (IsFile(ExtRoot() + abName)) root = ExtRoot();
  auto pkg = AssetPackage::Open(root + abName);
  // Only a successful open is remembered, so a failed one is tried again on the next call. An open
  // package stays in use even if a file of that name later appears in the update root.
  if (pkg) c.packages.emplace(abName, pkg);
  return pkg;
}

std::shared_ptr<Asset> Resources::Load(const std::string& uri) {
  auto& c = C();
  if (auto it = c.assets.find(uri); it != c.assets.end()) return it->second;
  if (!IsSafePath(uri)) {
    Log::Error("Refused asset uri outside the content root: " + uri);
    return nullptr;
  }
  const std::string folderPkg = PackageNameOf(uri);
  // A uri without a folder has no package and returns null without a log line, which leaves it to
  // the built-in lookup when the resolver is asking.
  if (folderPkg.empty()) return nullptr;
  const std::string file = LastSegment(uri);
  auto pkg = LoadPackage(IsFile(UpdateRoot() + file) ? file : folderPkg);
  if (!pkg) return nullptr;
  std::string error;
  auto asset = pkg->LoadAsset(EntryName(uri), uri, &error);
  if (!asset) {
    // Logs only when the entry exists but did not decode. A plain miss stays silent, because the
    // resolver still tries the built-in files and warns itself if both fail.
    if (pkg->Contains(EntryName(uri))) Log::Error("Cannot load asset " + uri + ": " + error);
    return nullptr;
  }
  c.assets.emplace(uri, asset);
  return asset;
}

std::shared_ptr<Asset> Resources::LoadBuiltin(const std::string& path) {
  auto& c = C();
  if (auto it = c.builtinByPath.find(path); it != c.builtinByPath.end()) return it->second;
  if (!IsSafePath(path)) {
    Log::Error("Refused built-in resource path outside the content folder: " + path);
    return nullptr;
  }
  std::shared_ptr<Asset> asset;
  const std::string rel = FindBuiltinFile(path);
  if (!rel.empty()) {
    // Different paths can resolve to one file, such as "UIForms/LoginForm" and
    // "UIForms/LoginForm.prefab"; this second map makes them share one object.
    if (auto it = c.builtinByFile.find(rel); it != c.builtinByFile.end()) {
      asset = it->second;
    } else if (auto bytes = ReadFile(fs::path(BuiltinRoot()) / rel)) {
      AssetSource src;
      src.uri = rel;
      src.entry = BuiltinRoot() + rel;
      // Keeps the trailing slash: "UIForms/LoginForm.prefab" gives "UIForms/". Without a slash
      // npos + 1 wraps to 0 and the folder is empty.
      const std::string folder = rel.substr(0, rel.find_last_of('/') + 1);
      // The folder is captured by value, so the callback does not depend on this call's locals.
      // The check runs on the joined path, so a sibling name with ".." is refused.
      src.readSibling = [folder](const std::string& sibling) -> std::optional<std::string> {
        if (!IsSafePath(folder + sibling)) return std::nullopt;
        return ReadFile(fs::path(BuiltinRoot()) / (folder + sibling));
      };
      std::string error;
      asset = AssetLoaders::Decode(*bytes, src, &error);
      if (!asset) Log::Error("Cannot load built-in resource " + rel + ": " + error);
      // A null result is stored too, so a file that fails to decode is neither decoded nor logged
      // again.
      c.builtinByFile.emplace(rel, asset);
    }
  }
  c.builtinByPath.emplace(path, asset);
  return asset;
}

void Resources::InstallResolver() {
  // The requested type is ignored, so the asset returned may be of another type than the field
  // wants.
  AssetResolver::Set([](const std::string& uri, std::type_index) -> std::shared_ptr<Asset> {
    auto a = Load(uri);
    if (!a) a = LoadBuiltin(uri);
    if (!a) Log::Warning("Asset not found: " + uri);
    return a;
  });
}

// Assets still held by callers stay alive through their shared pointers, but the next load makes a
// new object.
void Resources::ResetForTests() {
  auto& c = C();
  c.packages.clear();
  c.assets.clear();
  c.builtinByPath.clear();
  c.builtinByFile.clear();
  AssetPackage::ResetForTests();
}

namespace {
// The asset module answers template asset references as soon as it is linked.
const bool kResolverInstalled = (Resources::InstallResolver(), true);
}  // namespace

}  // namespace engine
