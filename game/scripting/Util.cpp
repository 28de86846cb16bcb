/*
 * Gives scripts number conversions, scene lookups, file and path helpers and shortcuts into the
 * interpreter. The conversions share NumberOf, which yields a double or throws; Int and Long then
 * round and check the range. Scene lookups answer null when the object or the path is missing.
 * Script calls join module and function into one dotted name and go through LuaManager, whose
 * instance is created on first use. XML documents become nested script tables in ReadXMLDoc.
 */
#include "game/scripting/Util.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "engine/assets/Resources.h"
#include "engine/core/Application.h"
#include "engine/core/Random.h"
#include "engine/core/Registry.h"
#include "engine/crypto/Digest.h"
#include "engine/script/ScriptLoader.h"
#include "game/scripting/LuaManager.h"
#include "game/shell/GameLogger.h"
#ifdef HS_HAVE_GAME_CONTENT
#include "game/content/XMLUtil.h"
#endif

namespace {

// Numbers round half to even, as the platform's conversions do; text is parsed; booleans are
// 1 and 0.  Anything else (or out of range) is an error.
double NumberOf(const engine::ScriptValue& v, const char* what) {
  if (v.IsNumber()) return v.AsNumber();
  if (v.IsBool()) return v.Truthy() ? 1 : 0;
  if (v.IsString()) {
    const std::string s = v.AsString();
    size_t used = 0;
    try {
      double d = std::stod(s, &used);
      // stod stops at the first character it cannot use, so the whole length must match: "12abc"
      // uses 2 of 5 characters and is refused. Leading blanks pass, trailing ones do not.
      if (used == s.size()) return d;
    } catch (...) {
    }
    // Reached both when stod threw and when it left characters over.
    throw std::invalid_argument(std::string(what) + ": \"" + s + "\" is not a number");
  }
  // Nil counts as 0, so a missing value converts instead of raising an error.
  if (v.IsNil()) return 0;
  throw std::invalid_argument(std::string(what) + ": the value cannot be converted");
}

// Null once LuaManager has been closed, so callers must check the result.
engine::LuaState* State() {
  auto* mgr = LuaManager::instance();
  return mgr->GetState();
}

}  // namespace

int32_t Util::Int(const engine::ScriptValue& value) {
  // Halves go to the even neighbour under the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
  // Rounding comes before the range check, so 2147483647.4 still fits.
  double d = std::nearbyint(NumberOf(value, "Util.Int"));
  // The test is written as a negated range so that NaN, which fails both comparisons, is refused
  // as well; casting it to an integer would be undefined.
  if (!(d >= -2147483648.0 && d <= 2147483647.0)) throw std::out_of_range("Util.Int: value was too large for an Int32");
  return int32_t(d);
}

float Util::Float(const engine::ScriptValue& value) {
  // Narrowed to float first, then rounded to two decimals in double: 0.125 becomes 12.5, rounds to
  // 12 and gives 0.12, while 0.375 becomes 37.5, then 38, and gives 0.38.
  double single = double(float(NumberOf(value, "Util.Float")));
  return float(std::nearbyint(single * 100.0) / 100.0);
}

int64_t Util::Long(const engine::ScriptValue& value) {
  double d = std::nearbyint(NumberOf(value, "Util.Long"));
  // The upper bound is exclusive because the largest int64 has no exact double; it would round up
  // to 2^63, which no longer fits. Since values pass through a double, integers beyond 2^53 can
  // lose their low digits.
  if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0))
    throw std::out_of_range("Util.Long: value was too large for an Int64");
  return int64_t(d);
}

int Util::Random(int min, int max) { return engine::Random::Range(min, max); }
float Util::Random(float min, float max) { return engine::Random::Range(min, max); }

std::string Util::Uid(const std::string& uid) {
  size_t p = uid.rfind('_');
  // "a_b_12" gives "12"; text ending in an underscore gives an empty string.
  return p == std::string::npos ? uid : uid.substr(p + 1);
}

int64_t Util::GetTime() {
  using namespace std::chrono;
  // Milliseconds of the wall clock, which can be set back, so a difference of two readings may
  // even be negative.
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

engine::GameObject* Util::Child(engine::GameObject* go, const std::string& subnode) {
  return go ? Child(&go->transform(), subnode) : nullptr;
}
engine::GameObject* Util::Child(engine::Transform* go, const std::string& subnode) {
  if (!go) return nullptr;
  engine::Transform* t = go->Find(subnode);
  return t ? t->gameObject() : nullptr;
}
engine::GameObject* Util::Peer(engine::GameObject* go, const std::string& subnode) {
  return go ? Peer(&go->transform(), subnode) : nullptr;
}
engine::GameObject* Util::Peer(engine::Transform* go, const std::string& subnode) {
  // The search starts at the parent, so subnode is a path among the siblings. A root object has no
  // parent and therefore no peers.
  if (!go || !go->parent()) return nullptr;
  engine::Transform* t = go->parent()->Find(subnode);
  return t ? t->gameObject() : nullptr;
}

std::string Util::md5(const std::string& source) { return engine::Md5Hex(source); }

std::string Util::md5file(const std::string& file) {
  std::error_code ec;
  // The error_code overloads do not throw filesystem errors of their own, so failures found here
  // keep the common "md5file() fail" prefix. A path that cannot be examined is reported as not
  // found.
  if (!std::filesystem::exists(file, ec)) throw std::runtime_error("md5file() fail, error:Could not find file '" + file + "'.");
  if (std::filesystem::is_directory(file, ec))
    throw std::runtime_error("md5file() fail, error:Access to the path '" + file + "' is denied.");
  auto hex = engine::Md5FileHex(file);
  // Covers a file that exists but cannot be read, or that vanished after the checks above.
  if (!hex) throw std::runtime_error("md5file() fail, error:Could not read file '" + file + "'.");
  return *hex;
}

void Util::ClearChild(engine::Transform* go) {
  if (!go) return;
  // Runs from the last child to the first, so the remaining indexes stay valid even if a child
  // leaves the list at once.
  for (int i = go->childCount() - 1; i >= 0; --i) engine::Destroy(go->GetChild(i)->gameObject());
}

std::string Util::DataPath() {
  const std::string game = "hideseek";
  // Each path returned below ends in a slash, so a file name can be appended directly.
  const auto& platform = engine::Application::platform;
  if (engine::Application::isMobilePlatform) return engine::Application::persistentDataPath + "/" + game + "/";
  if (platform == "windows" || platform == "windows-editor" || platform == "macos-editor")
    return engine::Application::contentPath + "/StreamingAssets/";
  return "c:/" + game + "/";
}

std::string Util::AppContentPath() {
  const auto& platform = engine::Application::platform;
  const auto& data = engine::Application::contentPath;
  if (platform == "ios") return data + "/Raw/";
  // On Android the assets lie inside the application package, so this is a jar URL, which ordinary
  // file functions do not open.
  if (platform == "android") return "jar:file://" + data + "!/assets/";
  return data + "/StreamingAssets/";
}

void Util::Log(const std::string& str) { GameLogger::Log(str); }
void Util::LogGreen(const std::string& str) { GameLogger::LogGreen(str); }
void Util::LogYellow(const std::string& str) { GameLogger::LogYellow(str); }
void Util::LogWarning(const std::string& str) { GameLogger::LogWarning(str); }
void Util::LogError(const std::string& str) { GameLogger::LogError(str); }

engine::Component* Util::AddComponent(engine::GameObject* go, const std::string& assembly, const std::string& classname) {
  if (!go) {
    GameLogger::LogError("Util.AddComponent: no scene object");
    return nullptr;
  }
  std::string full = assembly.empty() ? classname : assembly + "." + classname;
  const engine::TypeInfo* t = engine::Registry::Find(full);
  // The qualified name is tried first, so the bare class name matters only when that finds
  // nothing. The component is then added under the registry's own name, whichever lookup matched.
  if (!t) t = engine::Registry::Find(classname);
  // A registered type without a create function cannot be instantiated and is treated like an
  // unknown one.
  if (!t || !t->create) {
    GameLogger::LogError("Util.AddComponent: no component type " + full);
    return nullptr;
  }
  return go->AddComponent(t->name);
}

engine::LuaFunction Util::GetFunction(const std::string& module_, const std::string& func, bool beLogMiss) {
  return LuaManager::instance()->GetFunction(module_ + "." + func, beLogMiss);
}
engine::LuaFunction Util::GetLuaFunc(const std::string& module_, const std::string& func) {
  return LuaManager::instance()->GetLuaFunc(module_ + "." + func);
}
std::optional<engine::ScriptList> Util::CallMethod(const std::string& module_, const std::string& func,
                                                   const engine::ScriptList& args) {
  return LuaManager::instance()->CallFunction(module_ + "." + func, args);
}

std::shared_ptr<engine::ObjectTemplate> Util::LoadPrefab(const std::string& name) {
  return engine::Resources::LoadBuiltin<engine::ObjectTemplate>(name);
}

std::string Util::ReadFileFromPath(const std::string& fileName) {
  std::string error;
  auto text = engine::ScriptLoader::ReadFile(fileName, &error);
  // A failed read and an empty file both return an empty string; only the failure is logged.
  if (!text) {
    GameLogger::LogError("Util.ReadFileFromPath: " + error);
    return "";
  }
  return *text;
}

void Util::ClearMemory() {
  // The runtime's own collection and unloading of unused engine assets have nothing to do here:
  // loaded assets are kept for the process.  The script collector frees what scripts dropped.
  LuaManager::instance()->LuaGC();
}

engine::LuaTable Util::ReadXMLConfigFile(const std::string& fileName) {
#ifdef HS_HAVE_GAME_CONTENT
  auto doc = XMLUtil::GetEssentialXmlCfg(fileName);
#else
  // Without the game content there is no document source, so the pointer stays null and each call
  // ends in the error branch below.
  std::shared_ptr<engine::XmlDocument> doc;
#endif
  if (!doc) {
    GameLogger::LogError("ReadXMLConfigFile doc is nil ... " + fileName);
    return {};
  }
  return ReadXMLDoc(doc.get());
}

// Makes one row per "item" element, mapping attribute names to values, both as strings. Rows are
// keyed by position as text, "1", "2" and so on, so scripts must index with strings, not numbers.
engine::LuaTable Util::ReadXMLDoc(const engine::XmlDocument* doc) {
  engine::LuaState* state = State();
  engine::LuaTable table = state && doc ? state->CreateTable(0, 0) : engine::LuaTable();
  if (!table) {
    GameLogger::LogError("Util ReadXMLDoc create lua table failed....");
    return {};
  }
  engine::XmlElement root = doc->documentElement();
  std::vector<engine::XmlElement> items;
  // The root is tested separately and goes first, so a document that consists of a single item
  // still gives a row.
  if (root && root.name() == "item") items.push_back(root);
  for (auto& e : root.Descendants("item")) items.push_back(e);
  int n = 0;
  for (auto& item : items) {
    // Counted before the attribute check, so keys follow the position in the document: if the
    // second of three items has no attributes, the table holds "1" and "3".
    ++n;
    engine::XmlAttribute a = item.firstAttribute();
    if (!a) continue;
    engine::LuaTable row = state->CreateTable(0, 4);
    for (; a; a = a.next()) row.Set(std::string(a.name()), std::string(a.value()));
    table.Set(std::to_string(n), row);
  }
  return table;
}
