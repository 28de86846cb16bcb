#pragma once
// Owns the script interpreter: opens the native libraries, binds the exposed classes, runs the
// script files of the file list (ten per batch) and calls script functions by dotted name.
// After Close every lookup finds nothing and every call reports the closed interpreter.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/script/LuaState.h"

class LuaManager {
 public:
  // The single instance; creating it builds the interpreter.
  static LuaManager* GetInstance();
  static LuaManager* instance() { return GetInstance(); }
  // True once an instance exists (without creating one).
  static bool Exists() { return s_instance != nullptr; }

  // Starts the interpreter and runs the file list over several frames; `okCb` after the last.
  void InitStart(std::function<void()> okCb);
  std::optional<engine::ScriptList> DoFile(const std::string& fileName);
  std::optional<engine::ScriptList> CallFunction(const std::string& funcName, const engine::ScriptList& args = {});
  engine::LuaFunction GetLuaFunc(const std::string& funcName);
  engine::LuaFunction GetFunction(const std::string& funcName, bool beLogMiss);
  engine::LuaTable CreateLuaTable(int narr = 0, int nec = 0);
  engine::LuaTable CheckLuaTable(int stackPos);
  std::string GetLuaFunDebugStr();
  void LuaGC();
  engine::LuaState* GetState() { return lua.get(); }
  void ReloadLuaFiles(const std::vector<std::string>& files);
  void Close();

  // Splits a file list text at every CR and every LF (empty entries stay).
  static std::vector<std::string> SplitFileList(const std::string& text);
  // Whether a file list entry names a file to run.
  static bool IsFileEntry(const std::string& entry) { return !entry.empty() && entry.rfind("--", 0) != 0; }

  // Closes and forgets the instance (tests).
  static void ResetForTests();

  std::unique_ptr<engine::LuaState> lua;

 private:
  LuaManager();
  bool CheckOpen(const std::string& what) const;
  static inline LuaManager* s_instance = nullptr;
  int m_generation = 0;  // bumped by Close: a file-list walk of a closed interpreter stops
};
