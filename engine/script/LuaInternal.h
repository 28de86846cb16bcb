#pragma once
// Internals shared by the files of the script module (the only place that sees lua.h).
#include <lua.hpp>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine/script/LuaState.h"
#include "engine/script/ScriptBind.h"

namespace engine {

// What a registry reference handle points at.  Destroying it queues the reference for release.
struct ScriptRefHolder {
  std::weak_ptr<LuaStateCore> core;
  int ref = LUA_NOREF;
  std::string name;
  bool isFunction = false;
  ~ScriptRefHolder();
  void Release();
};

class LuaStateCore : public std::enable_shared_from_this<LuaStateCore> {
 public:
  lua_State* L = nullptr;
  LuaState* owner = nullptr;
  int tracebackRef = LUA_NOREF;
  std::string lastError;

  mutable std::mutex lock;  // handles may be dropped on other threads
  std::vector<int> released;
  std::atomic<bool> hasReleased{false};  // checked without the lock on every call
  std::map<int, std::string> liveFunctions;  // ref -> name
  size_t liveRefs = 0;

  // A handle to the value at `idx`.
  LuaFunction MakeFunction(int idx, const std::string& name);
  LuaTable MakeTable(int idx, const std::string& name = {});
  // A registry reference to the value at `idx`, counted among the live ones.
  std::shared_ptr<ScriptRefHolder> Hold(int idx, const std::string& name, bool isFunction);
  void QueueRelease(int ref, bool isFunction);

  // Pushes the traceback message handler; returns its stack index.
  int PushTraceback();
  // Calls the function below `nargs` arguments in protected mode with the traceback handler.
  // On failure `error` receives "message\nstack traceback: ..." and the stack is restored.
  bool PCall(int nargs, int nresults, std::string* error);
  // Logs a script error: the message line, then the traceback as the stack trace.
  void ReportError(const std::string& context, const std::string& error);
};

// Value conversion between the stack and ScriptValue.
void PushValue(lua_State* L, const ScriptValue& v);
ScriptValue ToValue(lua_State* L, int idx);
// Pushes a bound object (nil when null or of an unbound class).
void PushObject(lua_State* L, const ScriptObject& o, bool owned = false);

// The object box of a bound userdata (nullptr when the value is not one).
struct ObjectBox {
  void* ptr = nullptr;
  const ScriptClass* cls = nullptr;
  std::shared_ptr<bool> alive;
  std::type_index type = typeid(void);
  bool engineObject = false;
  bool owned = false;
};
ObjectBox* ToBox(lua_State* L, int idx);

// Registers the binding-layer classes of the engine (GameObject, Transform, Component).
void RegisterEngineClasses();

}  // namespace engine

// Native libraries of our own.
extern "C" int luaopen_sproto_core(lua_State* L);
extern "C" int luaopen_hs_bit32(lua_State* L);
