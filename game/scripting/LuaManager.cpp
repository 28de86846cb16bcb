/*
 * Builds one interpreter with its libraries and classes bound, then feeds it the scripts named in
 * a file list, spread over frames by a WalkCoroutine. Calls, lookups and reloads go to the same
 * engine::LuaState and pass CheckOpen first, so that after Close they log and hand back an empty
 * result. A generation count ties a running walk to the interpreter it began with. LuaLooper
 * receives the interpreter only once the whole list has run, and Close detaches it again before
 * freeing.
 */
#include "game/scripting/LuaManager.h"

#include "engine/script/ScriptLoader.h"
#include "game/match/WalkCoroutine.h"
#include "game/scripting/AppConst.h"
#include "game/scripting/LuaLooper.h"
#include "game/shell/GameLogger.h"

LuaManager* LuaManager::GetInstance() {
  if (!s_instance) s_instance = new LuaManager();
  return s_instance;
}

LuaManager::LuaManager() {
  lua = std::make_unique<engine::LuaState>();
  lua->OpenNativeLibraries();  // also registers cjson / cjson.safe and empties the stack
  lua->BindClasses();          // every exposed class, WrapCSObj inside "HideSeek"
}

bool LuaManager::CheckOpen(const std::string& what) const {
  if (lua) return true;
  GameLogger::LogError("LuaManager is closed: " + what);
  return false;
}

// "a\r\nb" gives "a", "" and "b": a CRLF pair leaves an empty entry, which IsFileEntry later
// filters out.
std::vector<std::string> LuaManager::SplitFileList(const std::string& text) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : text) {
    if (c == '\r' || c == '\n') {
      out.push_back(std::move(cur));
      // A moved-from string has an unspecified value, so it is emptied before the next entry is
      // collected.
      cur.clear();
    } else {
      cur += c;
    }
  }
  // The text after the last break counts too, so an empty text gives one empty entry.
  out.push_back(std::move(cur));
  return out;
}

void LuaManager::InitStart(std::function<void()> okCb) {
  if (!CheckOpen("InitStart")) return;
  lua->Start();
  // The looper set-up and okCb both hang on the end of the walk, so without a file list neither
  // happens.
  if (!AppConst::UseFileList) return;
  std::string error;
  auto text = engine::ScriptLoader::ReadFile(AppConst::LuaFileListName, &error);
  if (!text) {
    GameLogger::LogError("LuaManager StartMian Load filelist file not Exist ");
    return;
  }
  // The callback outlives this call; the shared pointer keeps the list alive and lets copies of
  // the callback use the same one.
  auto entries = std::make_shared<std::vector<std::string>>(SplitFileList(*text));
  int generation = m_generation;
  // Returning true asks for the next index, false ends the walk. With three entries, indexes 0 to
  // 2 run files and index 3 finishes the start-up.
  WalkCoroutine* walk = WalkCoroutine::DoWalk(0.03f, 10, [this, entries, generation, okCb](int i) {
    if (generation != m_generation || !lua) return false;  // closed meanwhile
    if (i < int(entries->size())) {
      const std::string& entry = (*entries)[size_t(i)];
      if (IsFileEntry(entry)) lua->DoFile(entry);
      return true;
    }
    LuaLooper::GetInstance()->OnInit(lua.get());
    if (okCb) okCb();
    return false;
  });
  // Loading spans several frames: a scene load meanwhile must not cut the start-up short.
  if (walk && walk->IsAlive() && walk->gameObject()) engine::DontDestroyOnLoad(walk->gameObject());
}

std::optional<engine::ScriptList> LuaManager::DoFile(const std::string& fileName) {
  if (!CheckOpen("DoFile " + fileName)) return std::nullopt;
  return lua->DoFile(fileName);
}

std::optional<engine::ScriptList> LuaManager::CallFunction(const std::string& funcName, const engine::ScriptList& args) {
  if (!CheckOpen("CallFunction " + funcName)) return std::nullopt;
  return lua->CallFunction(funcName, args);
}

engine::LuaFunction LuaManager::GetLuaFunc(const std::string& funcName) { return GetFunction(funcName, true); }

engine::LuaFunction LuaManager::GetFunction(const std::string& funcName, bool beLogMiss) {
  if (!CheckOpen("GetFunction " + funcName)) return {};
  return lua->GetFunction(funcName, beLogMiss);
}

engine::LuaTable LuaManager::CreateLuaTable(int narr, int nec) {
  if (!CheckOpen("CreateLuaTable")) return {};
  return lua->CreateTable(narr, nec);
}

engine::LuaTable LuaManager::CheckLuaTable(int stackPos) {
  if (!CheckOpen("CheckLuaTable")) return {};
  return lua->CheckTable(stackPos);
}

std::string LuaManager::GetLuaFunDebugStr() { return lua ? lua->FunctionRefDebugString() : std::string(); }

void LuaManager::LuaGC() {
  if (lua) lua->FullGC();
}

void LuaManager::ReloadLuaFiles(const std::vector<std::string>& files) {
  if (!CheckOpen("ReloadLuaFiles")) return;
  for (auto& f : files) {
    if (!IsFileEntry(f)) continue;
    lua->DoFile(f);
    GameLogger::LogGreen("Reload: " + f);
  }
}

void LuaManager::Close() {
  ++m_generation;
  // The comparison needs the interpreter still in place, and the looper holds a plain pointer to
  // it, so this comes before the reset.
  if (LuaLooper::GetInstance()->luaState == lua.get()) LuaLooper::GetInstance()->Destroy();
  lua.reset();
}

void LuaManager::ResetForTests() {
  if (!s_instance) return;
  s_instance->Close();
  delete s_instance;
  s_instance = nullptr;
}
