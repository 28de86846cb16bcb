#pragma once
// One embedded LuaJIT interpreter: creation with the standard and native libraries, running
// script files through the script file loader, function lookup by dotted name, calls with
// error reporting, references, and the per-frame update entry points of the script runtime.
//
// Errors raised by scripts never escape: they are written to the log with the script's message
// (which names the file and line) and a traceback, and the failing call reports failure.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/script/ScriptValue.h"

struct lua_State;

namespace engine {

class LuaState {
 public:
  // Creates the state with the standard libraries and the script runtime (update beats).
  LuaState();
  ~LuaState();
  LuaState(const LuaState&) = delete;
  LuaState& operator=(const LuaState&) = delete;

  lua_State* raw() const;

  // The native libraries, in load order: "pb" (not available: logged), "sproto.core",
  // "protobuf" (not available: logged), "lpeg", "bit32", "socket.core"; then "cjson" and
  // "cjson.safe" in the loaded-modules table.
  void OpenNativeLibraries();
  // Creates the tables of every bound class.
  void BindClasses();
  // The binding layer's own start-up (the update beats and `require` through the file loader).
  void Start();

  // Runs a script file found by the file loader.  nullopt (and an error line) when it is missing
  // or fails.
  std::optional<ScriptList> DoFile(const std::string& name);
  std::optional<ScriptList> DoString(const std::string& code, const std::string& chunkName = "=string");

  // The function at a dotted name ("Network.OnInit"); an empty handle when there is none,
  // logging the miss when asked.
  LuaFunction GetFunction(const std::string& dottedName, bool logMiss);
  // Looks the function up and calls it.  nullopt when it is missing (logged) or fails (logged).
  std::optional<ScriptList> CallFunction(const std::string& dottedName, const ScriptList& args = {});
  // Whether a dotted name resolves to a function, without logging.
  bool HasFunction(const std::string& dottedName);

  LuaTable CreateTable(int narr, int nrec);
  // The table at a stack position (empty handle when the value there is not a table).
  LuaTable CheckTable(int stackPos);
  // A global value.
  ScriptValue GetGlobal(const std::string& dottedName);
  void SetGlobal(const std::string& name, const ScriptValue& value);

  // Live function references and their names, one per line.
  std::string FunctionRefDebugString() const;
  size_t LiveRefCount() const;
  // Releases references whose handles were dropped since the last collection.
  void CollectReleased();
  void FullGC();
  int StackTop() const;
  void SetStackTop(int top);

  // The script runtime's per-frame entry points.  Each returns false and fills `error` (message,
  // traceback) when the script raised an error.
  bool Update(float deltaTime, float unscaledDeltaTime, std::string* error);
  bool LateUpdate(std::string* error);
  bool FixedUpdate(float fixedDeltaTime, std::string* error);

  // The last error a call reported (message, then traceback), for diagnostics.
  const std::string& lastError() const;

  // The state that is running bound code right now (the innermost one).
  static LuaState* FromRaw(lua_State* L);
  std::shared_ptr<LuaStateCore> core() const { return m_core; }

 private:
  std::shared_ptr<LuaStateCore> m_core;
};

}  // namespace engine
