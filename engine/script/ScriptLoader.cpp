/*
 * Finds script text by relative name across several places and deciphers it when needed. The
 * configuration and the cache of open archives sit in one LoaderState behind S(), guarded by its
 * lock. ReadScript first maps the name with ScriptFileName, while ReadFile takes it as given; both
 * then go through Find, where the first hit wins, and Decode, which applies the key rules. Call
 * Init or the setters before reading, since an empty path switches its place off.
 */
#include "engine/script/ScriptLoader.h"

#include <zip.h>

#include <filesystem>
#include <map>
#include <mutex>

#include "engine/core/Application.h"
#include "engine/core/Settings.h"
#include "engine/core/WholeFile.h"
#include "engine/script/ScriptCipher.h"

namespace engine {

namespace {

struct LoaderState {
  // Recursive, so a package reader that Find calls under the lock can call back into the loader on
  // the same thread.
  std::recursive_mutex lock;
  std::string updateFolder;
  std::string contentPackage;
  ScriptLoader::PackageReader reader;
  std::vector<std::string> searchPaths;
  std::map<std::string, zip_t*> open;  // bundle path -> archive (nullptr: missing)
  // The archives and their descriptors are closed at exit.
  ~LoaderState() {
    for (auto& [p, z] : open)
      if (z) zip_discard(z);
  }
};

LoaderState& S() {
  static LoaderState s;
  return s;
}

// Call with the lock held. Clearing the map makes the next read reopen each bundle, which is how a
// replaced file is noticed.
void CloseAll() {
  for (auto& [p, z] : S().open)
    if (z) zip_discard(z);
  S().open.clear();
}

// Call with the lock held, as the map and the archives are shared. Failures give nullopt, so an
// unreadable bundle lets the search go on to the next place.
std::optional<std::string> ReadFromBundle(const std::string& bundle, const std::string& entry) {
  auto& s = S();
  auto it = s.open.find(bundle);
  if (it == s.open.end()) {
    // Missing packages are looked for again next time (an update may install one).
    std::error_code ec;
    if (!std::filesystem::is_regular_file(bundle, ec)) return std::nullopt;
    int err = 0;
    zip_t* opened = zip_open(bundle.c_str(), ZIP_RDONLY, &err);
    if (!opened) return std::nullopt;
    it = s.open.emplace(bundle, opened).first;
  }
  zip_t* z = it->second;
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat(z, entry.c_str(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) return std::nullopt;
  zip_file_t* f = zip_fopen(z, entry.c_str(), 0);
  if (!f) return std::nullopt;
  std::string out(size_t(st.size), '\0');
  // An empty entry skips the read and comes back as an empty string, which is distinct from
  // nullopt; a short read counts as a failure.
  zip_int64_t n = out.empty() ? 0 : zip_fread(f, out.data(), out.size());
  zip_fclose(f);
  if (n < 0 || size_t(n) != out.size()) return std::nullopt;
  return out;
}

bool SafeRelative(const std::string& name) {
  if (name.empty() || name[0] == '/' || name[0] == '\\' || name.find(':') != std::string::npos) return false;
  std::filesystem::path p(name);
  // Compares whole path parts: "a/../b" is refused, "a..b" is not.
  for (auto& part : p)
    if (part == "..") return false;
  return true;
}

// Finds a file by its relative name in the search order; `fromUpdate` tells whether it came
// from the update folder (what the update channel delivered).
std::optional<std::string> Find(const std::string& file, std::string* where, bool* fromUpdate = nullptr) {
  // fromUpdate is only ever set to true here, so the caller must start it at false.
  auto& s = S();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  std::string entry = "Assets/GameRes/Lua/" + file;
  if (!s.updateFolder.empty()) {
    std::string loose = s.updateFolder + "/Lua/" + file;
    if (auto t = ReadWholeFile(loose)) {
      if (where) *where = loose;
      if (fromUpdate) *fromUpdate = true;
      return t;
    }
    std::string bundle = s.updateFolder + "/lua.bundle";
    if (auto t = ReadFromBundle(bundle, entry)) {
      if (where) *where = "Lua/" + file;
      if (fromUpdate) *fromUpdate = true;
      return t;
    }
  }
  // An installed reader takes the place of contentPackage entirely: when it returns nothing, the
  // search goes on to the extra folders, not to the package.
  if (s.reader) {
    if (auto t = s.reader(entry)) {
      if (where) *where = "Lua/" + file;
      return t;
    }
  } else if (!s.contentPackage.empty()) {
    if (auto t = ReadFromBundle(s.contentPackage, entry)) {
      if (where) *where = "Lua/" + file;
      return t;
    }
  }
  for (auto& dir : s.searchPaths) {
    // No "Lua/" is added here, unlike in the update folder, so dir itself must hold the scripts.
    std::string loose = dir + "/" + file;
    if (auto t = ReadWholeFile(loose)) {
      if (where) *where = loose;
      return t;
    }
  }
  return std::nullopt;
}

std::optional<std::string> Decode(std::string text, const std::string& file, bool fromUpdate, std::string* error) {
  std::string key = Settings::Get("lua_secret_key");
  if (!ScriptCipher::IsEnciphered(text)) {
    // With a key, what the update channel delivers runs only when it is sealed under that key:
    // whoever controls the channel must not be able to run code of their own.
    if (fromUpdate && !key.empty()) {
      if (error) *error = "script file " + file + " in the update folder is not enciphered under the script key; refused";
      return std::nullopt;
    }
    return text;
  }
  if (key.empty()) {
    if (error) *error = "script file " + file + " is enciphered but no script key is set";
    return std::nullopt;
  }
  std::string why;
  auto plain = ScriptCipher::Decipher(text, key, &why);
  if (!plain && error) *error = "script file " + file + ": " + why;
  return plain;
}

// `file` found in the search order and decoded; `what` names it when it is not found.
std::optional<std::string> FindAndDecode(const std::string& file, const std::string& what, std::string* where,
                                         std::string* error) {
  bool fromUpdate = false;
  auto text = Find(file, where, &fromUpdate);
  if (!text) {
    if (error) *error = what + " not found";
    return std::nullopt;
  }
  // The search is over by now: a file that Decode refuses is an error, and a copy in a later place
  // is not tried.
  return Decode(std::move(*text), file, fromUpdate, error);
}

}  // namespace

void ScriptLoader::Init() {
  auto& s = S();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  CloseAll();
  // An empty base path must stay empty; otherwise the search would look in "/update" at the file
  // system root.
  s.updateFolder = Application::persistentDataPath.empty() ? "" : Application::persistentDataPath + "/update";
  s.contentPackage = Application::contentPath.empty() ? "" : Application::contentPath + "/res/lua.bundle";
}

void ScriptLoader::SetUpdateFolder(const std::string& dir) {
  std::lock_guard<std::recursive_mutex> g(S().lock);
  CloseAll();
  S().updateFolder = dir;
}
void ScriptLoader::SetContentPackage(const std::string& bundlePath) {
  std::lock_guard<std::recursive_mutex> g(S().lock);
  CloseAll();
  S().contentPackage = bundlePath;
}
// Needs no CloseAll, since the reader's results never enter the open map. An empty reader brings
// the content package back.
void ScriptLoader::SetPackageReader(PackageReader reader) {
  std::lock_guard<std::recursive_mutex> g(S().lock);
  S().reader = std::move(reader);
}
void ScriptLoader::AddSearchPath(const std::string& dir) {
  std::lock_guard<std::recursive_mutex> g(S().lock);
  S().searchPaths.push_back(dir);
}
void ScriptLoader::ClearSearchPaths() {
  std::lock_guard<std::recursive_mutex> g(S().lock);
  S().searchPaths.clear();
}
void ScriptLoader::Reset() {
  auto& s = S();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  CloseAll();
  s.updateFolder.clear();
  s.contentPackage.clear();
  s.reader = nullptr;
  s.searchPaths.clear();
}

std::string ScriptLoader::ScriptFileName(const std::string& name) {
  std::string file = name;
  // "net.Proto.lua" already ends in ".lua", so its dots stay; "../Main" becomes "///Main.lua",
  // which SafeRelative then refuses for its leading slash.
  if (file.size() < 4 || file.compare(file.size() - 4, 4, ".lua") != 0) {
    for (char& c : file)
      if (c == '.') c = '/';
    file += ".lua";
  }
  return SafeRelative(file) ? file : std::string();
}

std::optional<std::string> ScriptLoader::ReadScript(const std::string& name, std::string* where, std::string* error) {
  std::string file = ScriptFileName(name);
  if (file.empty()) {
    if (error) *error = "refused script name \"" + name + "\"";
    return std::nullopt;
  }
  return FindAndDecode(file, "script file " + file, where, error);
}

// Looks the file up without decoding it, so true does not mean that ReadScript will return text.
bool ScriptLoader::Exists(const std::string& name) {
  std::string file = ScriptFileName(name);
  return !file.empty() && Find(file, nullptr).has_value();
}

// Keeps dots and extension: "conf.json" is looked up as it stands, and the key rules of Decode
// apply to it as well.
std::optional<std::string> ScriptLoader::ReadFile(const std::string& fileName, std::string* error) {
  if (!SafeRelative(fileName)) {
    if (error) *error = "refused file name \"" + fileName + "\"";
    return std::nullopt;
  }
  return FindAndDecode(fileName, "file " + fileName, nullptr, error);
}

}  // namespace engine
