/*
 * Hosts a Lua interpreter behind LuaState: it builds the state, loads scripts as source text,
 * calls them and keeps references to script functions and tables. LuaStateCore holds the lua_State
 * pointer, and handles reach it through a weak pointer, so a handle that outlives the state turns
 * invalid. Calls push a function with its arguments and run through LuaStateCore::PCall, and the
 * results come back as a ScriptList. Dropped handles only queue their registry slot, which
 * CollectReleased frees later. After construction, Start must run before the update functions
 * exist and before require can find packaged scripts.
 */
#include "engine/script/LuaState.h"

#include <cstring>

#include "engine/core/Log.h"
#include "engine/script/LuaInternal.h"
#include "engine/script/ScriptLoader.h"

extern "C" {
int luaopen_cjson(lua_State* L);
int luaopen_cjson_safe(lua_State* L);
int luaopen_lpeg(lua_State* L);
// Debian's luasocket.h includes a header that is not shipped; the entry point is all we need.
int luaopen_socket_core(lua_State* L);
}

namespace engine {

namespace {

// The script runtime every state starts with: update beats that scripts add handlers to, and
// the three global entry points the pump calls.
const char* kRuntime = R"lua(
local Beat = {}
Beat.__index = Beat
function Beat.new(name) return setmetatable({ name = name, list = {}, dirty = false }, Beat) end
function Beat:Add(fn, obj)
  assert(type(fn) == "function", "Beat:Add expects a function")
  self.list[#self.list + 1] = { fn = fn, obj = obj }
end
function Beat:Remove(fn, obj)
  for _, h in ipairs(self.list) do
    if h.fn == fn and h.obj == obj and not h.dead then h.dead = true; self.dirty = true; return end
  end
end
function Beat:Count()
  local n = 0
  for _, h in ipairs(self.list) do if not h.dead then n = n + 1 end end
  return n
end
function Beat:Fire(...)
  local list = self.list
  for i = 1, #list do
    local h = list[i]
    if not h.dead then
      if h.obj ~= nil then h.fn(h.obj, ...) else h.fn(...) end
    end
  end
  if self.dirty then
    local keep = {}
    for _, h in ipairs(self.list) do if not h.dead then keep[#keep + 1] = h end end
    self.list = keep
    self.dirty = false
  end
end
UpdateBeat = Beat.new("Update")
LateUpdateBeat = Beat.new("LateUpdate")
FixedUpdateBeat = Beat.new("FixedUpdate")
Time = Time or { deltaTime = 0, unscaledDeltaTime = 0, fixedDeltaTime = 0, frameCount = 0 }
function Update(deltaTime, unscaledDeltaTime)
  Time.deltaTime = deltaTime
  Time.unscaledDeltaTime = unscaledDeltaTime
  Time.frameCount = Time.frameCount + 1
  UpdateBeat:Fire(deltaTime, unscaledDeltaTime)
end
function LateUpdate() LateUpdateBeat:Fire() end
function FixedUpdate(fixedDeltaTime)
  Time.fixedDeltaTime = fixedDeltaTime
  FixedUpdateBeat:Fire(fixedDeltaTime)
end
)lua";

// Message handler for PCall. It runs at the point of the error, before the stack unwinds, which is
// the only time a traceback can still be taken. Error objects that are not strings are turned into
// text through __tostring or described by their type.
int Traceback(lua_State* L) {
  const char* msg = lua_tostring(L, 1);
  if (!msg) {
    if (luaL_callmeta(L, 1, "__tostring") && lua_isstring(L, -1))
      msg = lua_tostring(L, -1);
    else
      msg = lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
  }
  // Level 1 leaves this handler itself out of the trace.
  luaL_traceback(L, L, msg, 1);
  return 1;
}

// print() goes to the game log.
int Print(lua_State* L) {
  int n = lua_gettop(L);
  std::string line;
  // The tostring function stays on top of the stack through the loop, so each pass can copy it
  // with index -1 while the arguments keep indices 1 to n.
  lua_getglobal(L, "tostring");
  for (int i = 1; i <= n; ++i) {
    lua_pushvalue(L, -1);
    lua_pushvalue(L, i);
    lua_call(L, 1, 1);
    size_t len = 0;
    const char* s = lua_tolstring(L, -1, &len);
    if (i > 1) line += '\t';
    // A tostring replacement may return something that is not a string. Such an argument adds no
    // text, but its tab separator stays.
    if (s) line.append(s, len);
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  Log::Debug(line);
  return 0;
}

// Loads a chunk through the file loader; pushes the function or returns false with the reason.
bool LoadScript(lua_State* L, const std::string& name, std::string* error) {
  std::string where;
  auto text = ScriptLoader::ReadScript(name, &where, error);
  if (!text) return false;
  if (!text->empty() && (*text)[0] == '\x1b') {
    // Precompiled chunks are not verified by the interpreter: only source text is run.
    *error = "script " + name + " is a precompiled chunk; only source text is accepted";
    return false;
  }
  // The leading '@' tells Lua that the chunk name is a file, so messages start with the path:
  // "@ui/main.lua" gives "ui/main.lua:12: ...".
  std::string chunk = "@" + where;
  // Mode "t" makes the loader itself refuse binary chunks, in addition to the first-byte test
  // above.
  if (luaL_loadbufferx(L, text->data(), text->size(), chunk.c_str(), "t") != 0) {
    *error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "load error";
    lua_pop(L, 1);
    return false;
  }
  return true;
}

// Precompiled chunks are not verified by the interpreter (crafted bytecode escapes the sandbox
// of the language), so every way a script can load code takes source text only: load,
// loadstring, loadfile, dofile and require's file-system searcher.
const char* kTextOnly = R"(
local load, loadfile, searchpath, error, select = load, loadfile, package.searchpath, error, select
_G.load = function(chunk, name, mode, env) return load(chunk, name, "t", env) end
_G.loadstring = function(text, name) return load(text, name, "t") end
_G.loadfile = function(file, mode, env) return loadfile(file, "t", env) end
_G.dofile = function(file)
  local fn, err = loadfile(file, "t")
  if not fn then error(err, 2) end
  return fn()
end
package.loaders[2] = function(name)
  local path, err = searchpath(name, package.path)
  if not path then return err end
  local fn, e = loadfile(path, "t")
  if not fn then error("error loading module '" .. name .. "' from file '" .. path .. "':\n\t" .. e, 2) end
  return fn
end
)";

// package.loaders entry: `require "a.b"` finds "a/b.lua" through the file loader.
int ScriptSearcher(lua_State* L) {
  // A returned string tells require to add it to its "not found" message and try the next
  // searcher. A script that exists but does not load raises an error instead, so the search stops
  // there and the real reason is reported.
  std::string name = luaL_checkstring(L, 1);
  std::string error;
  if (!ScriptLoader::Exists(name)) {
    lua_pushfstring(L, "\n\tno script '%s' in the update folder or the packaged content", name.c_str());
    return 1;
  }
  if (!LoadScript(L, name, &error)) {
    lua_pushstring(L, error.c_str());
    return lua_error(L);
  }
  return 1;
}

// Registers an opener under package.preload, where require looks first, so Require can then open
// the library without a file search. Nothing is left on the stack.
void Preload(lua_State* L, const char* name, lua_CFunction open) {
  lua_getglobal(L, "package");
  lua_getfield(L, -1, "preload");
  lua_pushcfunction(L, open);
  lua_setfield(L, -2, name);
  lua_pop(L, 2);
}

// require(name) in protected mode; logs a failure.
void Require(LuaStateCore& core, const char* name) {
  // The module value is dropped because require keeps it in package.loaded. A failure is logged
  // and the caller carries on with the next library.
  lua_State* L = core.L;
  lua_getglobal(L, "require");
  lua_pushstring(L, name);
  std::string error;
  if (!core.PCall(1, 0, &error)) core.ReportError(std::string("opening ") + name, error);
}

// Walks a dotted name from the globals with raw reads (no metamethods run outside a protected
// call).  Leaves the value (or nil) on the stack.
void PushDotted(lua_State* L, const std::string& dotted) {
  // For "Network.OnInit" the first pass has dot = 7 and reads 7 characters, "Network"; the second
  // starts at 8 and reads the remaining 6, "OnInit".
  size_t start = 0;
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  while (true) {
    size_t dot = dotted.find('.', start);
    size_t len = (dot == std::string::npos ? dotted.size() : dot) - start;
    // A step through something that is not a table ends as nil, so "a.b.c" with a missing "a" or
    // "a.b" does not raise an error.
    if (!lua_istable(L, -1)) {
      lua_pop(L, 1);
      lua_pushnil(L);
      return;
    }
    lua_pushlstring(L, dotted.data() + start, len);
    lua_rawget(L, -2);
    // Drops the parent table, so one slot is in use however deep the name goes. Callers rely on
    // popping exactly one value.
    lua_remove(L, -2);
    if (dot == std::string::npos) return;
    start = dot + 1;
  }
}

// Calls a global function with numbers and discards its results. A missing function counts as
// success and leaves error untouched, so the pump may run before Start has defined the update
// functions.
bool CallGlobal(LuaStateCore& core, const char* fn, std::initializer_list<double> args, std::string* error) {
  lua_State* L = core.L;
  lua_pushstring(L, fn);
  lua_rawget(L, LUA_GLOBALSINDEX);
  if (!lua_isfunction(L, -1)) {
    lua_pop(L, 1);
    return true;  // the runtime has no such entry: nothing to pump
  }
  for (double a : args) lua_pushnumber(L, a);
  return core.PCall(int(args.size()), 0, error);
}

thread_local std::vector<LuaState*> t_states;  // states created on this thread

}  // namespace

// ---- reference holders ----
ScriptRefHolder::~ScriptRefHolder() { Release(); }

// Gives the registry slot back through the queue. Setting ref to LUA_NOREF makes a second call do
// nothing, so an explicit Dispose followed by the destructor queues the slot once. If the core is
// already gone, there is nothing to give back.
void ScriptRefHolder::Release() {
  if (ref == LUA_NOREF || ref == LUA_REFNIL) return;
  if (auto c = core.lock()) c->QueueRelease(ref, isFunction);
  ref = LUA_NOREF;
}

// May run on whichever thread drops the last handle, so it only records the slot under the lock
// and does not touch the interpreter. CollectReleased does the actual luaL_unref.
void LuaStateCore::QueueRelease(int ref, bool isFunction) {
  std::lock_guard<std::mutex> g(lock);
  released.push_back(ref);
  hasReleased.store(true, std::memory_order_relaxed);
  if (isFunction) liveFunctions.erase(ref);
  if (liveRefs) --liveRefs;
}

// Stores a copy of the stack value in the registry, which keeps it from being collected while the
// holder lives. luaL_ref pops the pushed copy, so the stack ends as it began. Only functions are
// listed by name; tables just raise the count.
std::shared_ptr<ScriptRefHolder> LuaStateCore::Hold(int idx, const std::string& name, bool isFunction) {
  lua_pushvalue(L, idx);
  auto h = std::make_shared<ScriptRefHolder>();
  h->core = weak_from_this();
  h->ref = luaL_ref(L, LUA_REGISTRYINDEX);
  h->name = name;
  h->isFunction = isFunction;
  std::lock_guard<std::mutex> g(lock);
  if (isFunction) liveFunctions[h->ref] = name.empty() ? "function" : name;
  ++liveRefs;
  return h;
}

// Returns an empty handle for a value that is not a function. GetFunction relies on this to detect
// a miss.
LuaFunction LuaStateCore::MakeFunction(int idx, const std::string& name) {
  if (!lua_isfunction(L, idx)) return {};
  return LuaFunction(Hold(idx, name, true));
}

LuaTable LuaStateCore::MakeTable(int idx, const std::string& name) {
  if (!lua_istable(L, idx)) return {};
  return LuaTable(Hold(idx, name, false));
}

// Pushes the message handler and returns its absolute index, the form lua_pcall expects for its
// handler argument.
int LuaStateCore::PushTraceback() {
  lua_rawgeti(L, LUA_REGISTRYINDEX, tracebackRef);
  return lua_gettop(L);
}

// Expects the function and then its arguments on top of the stack. On success they are replaced by
// the results; on failure they are removed and nothing is left, which is why callers return
// straight away without cleaning up.
bool LuaStateCore::PCall(int nargs, int nresults, std::string* error) {
  int base = lua_gettop(L) - nargs;  // the function's index
  lua_rawgeti(L, LUA_REGISTRYINDEX, tracebackRef);
  // The handler has to sit below the function. With 5 values on the stack and 2 arguments, base is
  // 3: the handler goes to 3, the function moves to 4 and the arguments to 5 and 6.
  lua_insert(L, base);
  int rc = lua_pcall(L, nargs, nresults, base);
  if (rc != 0) {
    size_t len = 0;
    const char* s = lua_tolstring(L, -1, &len);
    // 13 is the length of "unknown error", used when the error value has no string form.
    lastError.assign(s ? s : "unknown error", s ? len : 13);
    if (error) *error = lastError;
    lua_settop(L, base - 1);
    return false;
  }
  // Taking out the handler shifts the results down, so the first one lands where the function was.
  lua_remove(L, base);
  return true;
}

// Splits the text built by Traceback into message and trace at the "stack traceback:" line. The +
// 1 skips the newline before it. Text without that line is logged whole, with an empty trace.
void LuaStateCore::ReportError(const std::string& context, const std::string& error) {
  size_t tb = error.find("\nstack traceback:");
  std::string message = tb == std::string::npos ? error : error.substr(0, tb);
  std::string trace = tb == std::string::npos ? std::string() : error.substr(tb + 1);
  Log::Error("LuaException: " + (context.empty() ? message : context + ": " + message), trace);
}

// ---- handles ----
bool LuaRef::IsValid() const {
  // A handle is usable only while its slot is held and the interpreter is open. ~LuaState sets L
  // to null, which invalidates every remaining handle even if something still shares the core.
  if (!m_h || m_h->ref == LUA_NOREF) return false;
  auto c = m_h->core.lock();
  return c && c->L;
}
int LuaRef::ref() const { return m_h ? m_h->ref : LUA_NOREF; }
// Only the slot is given up: the holder and its name stay, so IsValid turns false while name() can
// still identify the handle in messages.
void LuaRef::Dispose() {
  if (m_h) m_h->Release();
}
const std::string& LuaRef::name() const {
  static const std::string empty;
  return m_h ? m_h->name : empty;
}

std::optional<ScriptList> LuaFunction::Call() const { return Call(ScriptList{}); }
std::optional<bool> LuaFunction::CallBool() const { return CallBool(ScriptList{}); }

// Calls through the registry reference. nullopt means that the handle was invalid or the script
// failed, both logged; a function that returns nothing gives an empty list instead.
std::optional<ScriptList> LuaFunction::Call(const ScriptList& args) const {
  if (!IsValid()) {
    Log::Error("LuaException: call of a released script function " + name());
    return std::nullopt;
  }
  auto core = m_h->core.lock();
  lua_State* L = core->L;
  int top = lua_gettop(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, m_h->ref);
  for (auto& a : args) PushValue(L, a);
  std::string error;
  if (!core->PCall(int(args.size()), LUA_MULTRET, &error)) {
    core->ReportError(name(), error);
    return std::nullopt;
  }
  ScriptList out;
  // LUA_MULTRET leaves however many results the script returned, so the count is the growth above
  // top. With top = 4 and two results, they sit at 5 and 6.
  int n = lua_gettop(L) - top;
  out.reserve(size_t(n));
  for (int i = 1; i <= n; ++i) out.push_back(ToValue(L, top + i));
  lua_settop(L, top);
  return out;
}

// Only the first result counts. A failed call and a call without results both give nullopt, while
// a returned nil gives false.
std::optional<bool> LuaFunction::CallBool(const ScriptList& args) const {
  auto r = Call(args);
  if (!r || r->empty()) return std::nullopt;
  return (*r)[0].Truthy();
}

// Raw read, so no __index metamethod runs outside a protected call. A missing key and an invalid
// handle both give nil.
ScriptValue LuaTable::Get(const std::string& key) const {
  if (!IsValid()) return {};
  lua_State* L = m_h->core.lock()->L;
  lua_rawgeti(L, LUA_REGISTRYINDEX, m_h->ref);
  lua_pushlstring(L, key.data(), key.size());
  lua_rawget(L, -2);
  ScriptValue v = ToValue(L, -1);
  lua_pop(L, 2);
  return v;
}
ScriptValue LuaTable::Get(int64_t index) const {
  if (!IsValid()) return {};
  lua_State* L = m_h->core.lock()->L;
  lua_rawgeti(L, LUA_REGISTRYINDEX, m_h->ref);
  lua_rawgeti(L, -1, int(index));
  ScriptValue v = ToValue(L, -1);
  lua_pop(L, 2);
  return v;
}
// Raw write, so __newindex is not consulted. Setting nil removes the key.
void LuaTable::Set(const std::string& key, const ScriptValue& value) const {
  if (!IsValid()) return;
  lua_State* L = m_h->core.lock()->L;
  lua_rawgeti(L, LUA_REGISTRYINDEX, m_h->ref);
  lua_pushlstring(L, key.data(), key.size());
  PushValue(L, value);
  // The table is at -3 because PushValue adds exactly one slot above the key; rawset then pops
  // both.
  lua_rawset(L, -3);
  lua_pop(L, 1);
}
void LuaTable::Set(int64_t index, const ScriptValue& value) const {
  if (!IsValid()) return;
  lua_State* L = m_h->core.lock()->L;
  lua_rawgeti(L, LUA_REGISTRYINDEX, m_h->ref);
  PushValue(L, value);
  lua_rawseti(L, -2, int(index));
  lua_pop(L, 1);
}
// Raw length without __len. In a table with holes, Lua may report any index that is followed by
// nil.
size_t LuaTable::Length() const {
  if (!IsValid()) return 0;
  lua_State* L = m_h->core.lock()->L;
  lua_rawgeti(L, LUA_REGISTRYINDEX, m_h->ref);
  size_t n = lua_objlen(L, -1);
  lua_pop(L, 1);
  return n;
}
std::vector<std::string> LuaTable::Keys() const {
  std::vector<std::string> out;
  if (!IsValid()) return out;
  lua_State* L = m_h->core.lock()->L;
  lua_rawgeti(L, LUA_REGISTRYINDEX, m_h->ref);
  lua_pushnil(L);
  while (lua_next(L, -2)) {
    // The type is tested first because lua_tostring would convert a number key in place and
    // confuse the following lua_next. Keys that are not strings are left out.
    if (lua_type(L, -2) == LUA_TSTRING) out.emplace_back(lua_tostring(L, -2));
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  return out;
}

// ---- the state ----
LuaState::LuaState() : m_core(std::make_shared<LuaStateCore>()) {
  m_core->owner = this;
  lua_State* L = luaL_newstate();
  // L is stored in the core only after this test, so the core never holds a failed interpreter.
  if (!L) throw std::runtime_error("cannot create the Lua interpreter (out of memory)");
  m_core->L = L;
  luaL_openlibs(L);
  // Must follow luaL_openlibs, because the chunk captures and replaces functions from the standard
  // libraries. It uses plain lua_pcall since the handler that PCall needs is registered only
  // below.
  if (luaL_loadbufferx(L, kTextOnly, std::strlen(kTextOnly), "=textonly", "t") != 0 || lua_pcall(L, 0, 0, 0) != 0) {
    // Copied before lua_close, which frees the string that Lua owns.
    std::string why = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
    lua_close(L);
    throw std::runtime_error("cannot restrict the Lua interpreter to source text: " + why);
  }
  lua_pushcfunction(L, Traceback);
  m_core->tracebackRef = luaL_ref(L, LUA_REGISTRYINDEX);
  // The owning state, for bound code that needs it.
  lua_pushlightuserdata(L, this);
  lua_setfield(L, LUA_REGISTRYINDEX, "hs.state");
  lua_pushcfunction(L, Print);
  lua_setglobal(L, "print");
  t_states.push_back(this);
}

// L is cleared before closing, so handles already read as invalid while finalizers run.
LuaState::~LuaState() {
  std::erase(t_states, this);
  lua_State* L = m_core->L;
  {
    std::lock_guard<std::mutex> g(m_core->lock);
    m_core->L = nullptr;
    m_core->liveFunctions.clear();
    m_core->released.clear();
  }
  // Closing happens outside the lock: it runs the finalizers of script-owned objects, and if one
  // drops a reference holder, QueueRelease takes the same mutex, which is not recursive.
  if (L) lua_close(L);
}

lua_State* LuaState::raw() const { return m_core->L; }

// Works from a coroutine too, since all coroutines share the registry of their state. The result
// is null if the entry was not set.
LuaState* LuaState::FromRaw(lua_State* L) {
  lua_getfield(L, LUA_REGISTRYINDEX, "hs.state");
  auto* s = static_cast<LuaState*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  return s;
}

void LuaState::OpenNativeLibraries() {
  lua_State* L = m_core->L;
  Log::Debug("Lua native library \"pb\" is not available on this platform: skipped");
  Preload(L, "sproto.core", luaopen_sproto_core);
  Require(*m_core, "sproto.core");
  Log::Debug("Lua native library \"protobuf\" is not available on this platform: skipped");
  Preload(L, "lpeg", luaopen_lpeg);
  Require(*m_core, "lpeg");
  Preload(L, "bit32", luaopen_hs_bit32);
  Require(*m_core, "bit32");
  Preload(L, "socket.core", luaopen_socket_core);
  Require(*m_core, "socket.core");

  // cjson and cjson.safe go straight into the loaded-modules table.
  lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
  std::string error;
  lua_pushcfunction(L, luaopen_cjson);
  // PCall leaves one value on success and none on failure. In both cases the loaded-modules table
  // is where the next step expects it, at -2 for the setfield or on top.
  if (m_core->PCall(0, 1, &error))
    lua_setfield(L, -2, "cjson");
  else
    m_core->ReportError("opening cjson", error);
  lua_pushcfunction(L, luaopen_cjson_safe);
  if (m_core->PCall(0, 1, &error))
    lua_setfield(L, -2, "cjson.safe");
  else
    m_core->ReportError("opening cjson.safe", error);
  lua_pop(L, 1);
  // Clears the whole stack, so this must not be called while a caller still keeps values on it.
  lua_settop(L, 0);
}

void LuaState::BindClasses() {
  ScriptClasses::BindAll(m_core->L);
  lua_settop(m_core->L, 0);
}

void LuaState::Start() {
  lua_State* L = m_core->L;
  lua_getfield(L, LUA_REGISTRYINDEX, "hs.started");
  bool started = lua_toboolean(L, -1);
  lua_pop(L, 1);
  // A second call does nothing. The flag is set before the work begins, so a start that failed is
  // not tried again either.
  if (started) return;
  lua_pushboolean(L, 1);
  lua_setfield(L, LUA_REGISTRYINDEX, "hs.started");
  // require() finds scripts through the file loader, before the file-system searchers.
  lua_getglobal(L, "package");
  lua_getfield(L, -1, "loaders");
  if (lua_istable(L, -1)) {
    int n = int(lua_objlen(L, -1));
    // Moves the entries up from the end so that none is overwritten. With 4 loaders, 4 goes to 5,
    // 3 to 4 and 2 to 3, which frees slot 2 for ScriptSearcher. The preload searcher stays first.
    for (int i = n; i >= 2; --i) {
      lua_rawgeti(L, -1, i);
      lua_rawseti(L, -2, i + 1);
    }
    lua_pushcfunction(L, ScriptSearcher);
    lua_rawseti(L, -2, 2);
  }
  lua_pop(L, 2);
  // Fire reads the list length once, so a handler added during a pass first runs in the next one.
  // Remove only marks an entry dead, and the list is compacted after the loop, so indices stay
  // valid meanwhile.
  if (!DoString(kRuntime, "=runtime")) Log::Error("LuaState: the script runtime failed to start");
}

std::optional<ScriptList> LuaState::DoFile(const std::string& name) {
  CollectReleased();
  lua_State* L = m_core->L;
  int top = lua_gettop(L);
  std::string error;
  if (!LoadScript(L, name, &error)) {
    // PCall was not reached, so lastError has to be set by hand here.
    m_core->lastError = error;
    Log::Error("LuaException: DoFile " + name + ": " + error);
    return std::nullopt;
  }
  if (!m_core->PCall(0, LUA_MULTRET, &error)) {
    m_core->ReportError("DoFile " + name, error);
    // PCall has already brought the stack back to top.
    return std::nullopt;
  }
  ScriptList out;
  for (int i = top + 1; i <= lua_gettop(L); ++i) out.push_back(ToValue(L, i));
  lua_settop(L, top);
  return out;
}

// A chunkName that starts with '=' is shown as it stands, so errors from "=runtime" begin with
// "runtime:" and the line number.
std::optional<ScriptList> LuaState::DoString(const std::string& code, const std::string& chunkName) {
  lua_State* L = m_core->L;
  int top = lua_gettop(L);
  if (luaL_loadbufferx(L, code.data(), code.size(), chunkName.c_str(), "t") != 0) {
    std::string error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "load error";
    m_core->lastError = error;
    lua_settop(L, top);
    Log::Error("LuaException: " + error);
    return std::nullopt;
  }
  std::string error;
  if (!m_core->PCall(0, LUA_MULTRET, &error)) {
    m_core->ReportError("", error);
    return std::nullopt;
  }
  ScriptList out;
  for (int i = top + 1; i <= lua_gettop(L); ++i) out.push_back(ToValue(L, i));
  lua_settop(L, top);
  return out;
}

// Each hit takes a new registry reference that lasts until the handle is dropped and
// CollectReleased runs. CallFunction avoids this by calling straight from the stack.
LuaFunction LuaState::GetFunction(const std::string& dottedName, bool logMiss) {
  lua_State* L = m_core->L;
  PushDotted(L, dottedName);
  LuaFunction f = m_core->MakeFunction(-1, dottedName);
  lua_pop(L, 1);
  if (!f.IsValid() && logMiss) Log::Warning("Lua function " + dottedName + " not exists");
  return f;
}

bool LuaState::HasFunction(const std::string& dottedName) {
  lua_State* L = m_core->L;
  PushDotted(L, dottedName);
  bool yes = lua_isfunction(L, -1);
  lua_pop(L, 1);
  return yes;
}

std::optional<ScriptList> LuaState::CallFunction(const std::string& dottedName, const ScriptList& args) {
  CollectReleased();  // a state without a pump must not pile up dropped references
  lua_State* L = m_core->L;
  int top = lua_gettop(L);
  PushDotted(L, dottedName);
  if (!lua_isfunction(L, -1)) {
    lua_settop(L, top);
    Log::Warning("Lua function " + dottedName + " not exists");
    return std::nullopt;
  }
  for (auto& a : args) PushValue(L, a);
  std::string error;
  if (!m_core->PCall(int(args.size()), LUA_MULTRET, &error)) {
    m_core->ReportError(dottedName, error);
    return std::nullopt;
  }
  ScriptList out;
  int n = lua_gettop(L) - top;
  if (n > 0) {
    out.reserve(size_t(n));
    for (int i = 1; i <= n; ++i) out.push_back(ToValue(L, top + i));
  }
  lua_settop(L, top);
  return out;
}

LuaTable LuaState::CreateTable(int narr, int nrec) {
  lua_State* L = m_core->L;
  lua_createtable(L, narr < 0 ? 0 : narr, nrec < 0 ? 0 : nrec);
  LuaTable t = m_core->MakeTable(-1);
  lua_pop(L, 1);
  return t;
}

LuaTable LuaState::CheckTable(int stackPos) { return m_core->MakeTable(stackPos); }

ScriptValue LuaState::GetGlobal(const std::string& dottedName) {
  PushDotted(m_core->L, dottedName);
  ScriptValue v = ToValue(m_core->L, -1);
  lua_pop(m_core->L, 1);
  return v;
}

// The name is used whole, unlike in GetGlobal: "a.b" sets one global with a dot in its name.
void LuaState::SetGlobal(const std::string& name, const ScriptValue& value) {
  PushValue(m_core->L, value);
  lua_setglobal(m_core->L, name.c_str());
}

std::string LuaState::FunctionRefDebugString() const {
  std::lock_guard<std::mutex> g(m_core->lock);
  std::string out;
  for (auto& [ref, name] : m_core->liveFunctions) out += std::to_string(ref) + "\t" + name + "\n";
  return out;
}

// Falls as soon as a handle is released, so it can be lower than the number of registry slots
// still waiting for CollectReleased.
size_t LuaState::LiveRefCount() const {
  std::lock_guard<std::mutex> g(m_core->lock);
  return m_core->liveRefs;
}

// Call this on the thread that runs the interpreter, because luaL_unref changes the registry. The
// flag spares the lock when nothing was dropped; a flag seen late only delays the release to a
// later call.
void LuaState::CollectReleased() {
  if (!m_core->hasReleased.load(std::memory_order_relaxed)) return;
  std::vector<int> refs;
  {
    std::lock_guard<std::mutex> g(m_core->lock);
    m_core->hasReleased.store(false, std::memory_order_relaxed);
    if (m_core->released.empty()) return;
    // Swapping the list out keeps the lock short, so other threads can go on queueing while the
    // slots are freed.
    refs.swap(m_core->released);
  }
  for (int r : refs) luaL_unref(m_core->L, LUA_REGISTRYINDEX, r);
}

void LuaState::FullGC() { lua_gc(m_core->L, LUA_GCCOLLECT, 0); }
int LuaState::StackTop() const { return lua_gettop(m_core->L); }
void LuaState::SetStackTop(int top) { lua_settop(m_core->L, top); }

bool LuaState::Update(float deltaTime, float unscaledDeltaTime, std::string* error) {
  return CallGlobal(*m_core, "Update", {deltaTime, unscaledDeltaTime}, error);
}
bool LuaState::LateUpdate(std::string* error) { return CallGlobal(*m_core, "LateUpdate", {}, error); }
bool LuaState::FixedUpdate(float fixedDeltaTime, std::string* error) {
  return CallGlobal(*m_core, "FixedUpdate", {fixedDeltaTime}, error);
}

// Successful calls do not clear this text, so it may stem from a much earlier failure.
const std::string& LuaState::lastError() const { return m_core->lastError; }

}  // namespace engine
