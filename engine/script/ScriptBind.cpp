/*
 * Exposes C++ classes and objects to Lua and converts values between the two. Registrations wait
 * in a registry until the first lookup builds them, and BindAll then creates a class table for
 * each one in a given state. An object crosses into Lua as an ObjectBox userdata whose metatable
 * leads to its ScriptClass; member access goes through InstanceIndex and InstanceNewIndex, and
 * bound functions run inside Trampoline. Classes are shared by all states and their addresses are
 * stored in Lua closures, so they must outlive every state.
 */
#include "engine/script/ScriptBind.h"

#include <cmath>
#include <mutex>
#include <unordered_map>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/script/LuaInternal.h"

namespace engine {

namespace {

// Its value is not used. ToBox takes a userdata for an ObjectBox only if its metatable has an
// entry under this address, which script code cannot produce as a key by accident.
int g_classKey;  // address used as the metatable key that names a bound class

struct ClassRegistry {
  // Recursive because the build callbacks and RegisterEngineClasses run while it is held and may
  // themselves call Add or Find.
  std::recursive_mutex lock;
  struct Pending {
    std::string name;
    std::type_index type;
    bool engineObject;
    std::function<void(ScriptClass&)> build;
  };
  std::vector<Pending> pending;
  // Owns the classes. Each sits in its own allocation, so pointers to it stay valid while the map
  // grows.
  std::map<std::string, std::unique_ptr<ScriptClass>> byName;
  // Borrows pointers from byName.
  std::unordered_map<std::type_index, ScriptClass*> byType;
  bool engineRegistered = false;
};

ClassRegistry& Classes() {
  static ClassRegistry r;
  return r;
}

// Builds everything registered so far, then links base classes and component types.
void BuildPending() {
  auto& r = Classes();
  if (!r.engineRegistered) {
    // Set before the call, so a lookup made during the engine registration does not start it
    // again.
    r.engineRegistered = true;
    RegisterEngineClasses();
  }
  if (r.pending.empty()) return;
  // The list is moved out first, so a build callback that calls Add does not grow the vector being
  // iterated. What it adds is built on the next lookup.
  auto pending = std::move(r.pending);
  r.pending.clear();
  for (auto& p : pending) {
    auto c = std::make_unique<ScriptClass>();
    c->name = p.name;
    c->type = p.type;
    c->engineObject = p.engineObject;
    c->typeInfo = Registry::Find(p.type);
    p.build(*c);
    r.byType[p.type] = c.get();
    r.byName[p.name] = std::move(c);
  }
  // Linking waits until the whole batch is built, so a class may name a base that was registered
  // after it. A base name that is not found leaves the class without a base.
  for (auto& [name, c] : r.byName) {
    if (!c->baseName.empty()) {
      auto it = r.byName.find(c->baseName);
      c->base = it == r.byName.end() ? nullptr : it->second.get();
    } else if (c->engineObject && name != "Object") {
      // Engine objects inherit the members of the engine's own classes.
      const char* baseName = "Object";
      // A class with type information links to Component, Component itself links to Object, and
      // Object has no base. A bound engine class without type information goes straight to Object.
      if (c->typeInfo && name != "Component") baseName = "Component";
      auto it = r.byName.find(baseName);
      if (it != r.byName.end() && it->second.get() != c.get()) c->base = it->second.get();
    }
  }
}

// For a registered component type without a binding: the nearest registered base class that
// has one (so its script members are inherited), else Component.
const ScriptClass* NearestBoundBase(const TypeInfo* ti) {
  // Takes the first entry in ti->bases that has a class. It reads the registry without locking, so
  // callers must hold the registry lock.
  auto& r = Classes();
  for (const TypeInfo* b : ti->bases) {
    auto it = r.byType.find(b->type);
    if (it != r.byType.end()) return it->second;
  }
  auto base = r.byName.find("Component");
  return base == r.byName.end() ? nullptr : base->second.get();
}

// Gives the class name for a bound object and the Lua type name otherwise, so argument errors can
// say which class was passed.
std::string ValueTypeName(lua_State* L, int i) {
  if (ObjectBox* b = ToBox(L, i)) return b->cls ? b->cls->name : "userdata";
  return luaL_typename(L, i);
}

// Every call from a script into bound code goes through here: C++ exceptions become script
// errors carrying the function's name, raised after every C++ object of the call is gone.
int Trampoline(lua_State* L) {
  // Both upvalues are plain pointers set by PushBoundFn. Lua does not keep their targets alive.
  auto* fn = static_cast<const ScriptFn*>(lua_touserdata(L, lua_upvalueindex(1)));
  auto* name = static_cast<const std::string*>(lua_touserdata(L, lua_upvalueindex(2)));
  int n = 0;
  bool failed = false;
  {
    std::string message;
    try {
      ScriptCall call(L, name);
      n = (*fn)(call);
    } catch (const std::exception& e) {
      message = e.what();
      failed = true;
    }
    if (failed) {
      // Level 1 is the caller, so the script's file and line come first: "ui.lua:12: Class.Method:
      // reason".
      luaL_where(L, 1);
      lua_pushfstring(L, "%s: %s", name->c_str(), message.c_str());
      lua_concat(L, 2);
    }
  }
  // lua_error does not return, so it is raised only after the block above has ended and message
  // and call have been destroyed.
  if (failed) return lua_error(L);
  return n;
}

// fn and name must stay at their addresses as long as any state can call the closure. Callers pass
// members of registered classes or strings kept by FullName.
void PushBoundFn(lua_State* L, const ScriptFn* fn, const std::string* name) {
  lua_pushlightuserdata(L, const_cast<ScriptFn*>(fn));
  lua_pushlightuserdata(L, const_cast<std::string*>(name));
  lua_pushcclosure(L, Trampoline, 2);
}

// Calls `fn` (bound for the class `name`) with the first `nargs` stack values as its arguments.
void CallBoundFn(lua_State* L, const ScriptFn* fn, const std::string* name, int nargs, int nresults) {
  lua_settop(L, nargs);
  PushBoundFn(L, fn, name);
  lua_insert(L, 1);
  lua_call(L, nargs, nresults);
}

// Gives null for boxes of other kinds, destroyed objects and engine objects that are not
// components. A box without an alive flag counts as living.
Component* BoxComponent(ObjectBox* b) {
  if (!b || !b->engineObject || (b->alive && !*b->alive)) return nullptr;
  // The void pointer was stored from an Object*, so it must go back to exactly that type before
  // dynamic_cast can look for the component.
  return dynamic_cast<Component*>(static_cast<Object*>(b->ptr));
}

// A registered component method, called with values converted through the platform variant.
int RegistryMethod(lua_State* L) {
  auto* m = static_cast<const MethodInfo*>(lua_touserdata(L, lua_upvalueindex(1)));
  ObjectBox* b = ToBox(L, 1);
  bool failed = false;
  int n = 0;
  {
    std::string message;
    Component* comp = BoxComponent(b);
    if (!comp) {
      message = "method '" + m->name + "' needs a live component as receiver (use ':')";
      failed = true;
    } else {
      ValueList args;
      // Slot 1 is the receiver, so the method's own arguments start at 2.
      for (int i = 2; i <= lua_gettop(L); ++i) args.push_back(ToValue(L, i).ToValue());
      try {
        Value r = m->call(*comp, args);
        // A nil result is returned as no value at all, so n stays 0.
        if (!r.IsNil()) {
          PushValue(L, ScriptValue(r));
          n = 1;
        }
      } catch (const std::exception& e) {
        message = m->name + ": " + e.what();
        failed = true;
      }
    }
    if (failed) {
      luaL_where(L, 1);
      lua_pushstring(L, message.c_str());
      lua_concat(L, 2);
    }
  }
  // Raised outside the block for the same reason as in Trampoline: args and message must be gone
  // first.
  if (failed) return lua_error(L);
  return n;
}

// obj.key: methods table, bound properties (with bases), registry fields and methods, fallback.
int InstanceIndex(lua_State* L) {
  // Upvalue 1 is the flattened method table from CollectMethods, so the commonest access, a method
  // call, costs one raw lookup. A method therefore hides a property or field of the same name.
  lua_pushvalue(L, 2);
  lua_rawget(L, lua_upvalueindex(1));
  if (!lua_isnil(L, -1)) return 1;
  lua_pop(L, 1);
  auto* cls = static_cast<const ScriptClass*>(lua_touserdata(L, lua_upvalueindex(2)));
  // Members have string names, so another kind of key reads as nil and does not reach the
  // fallback.
  if (lua_type(L, 2) != LUA_TSTRING) return 0;
  std::string key = lua_tostring(L, 2);
  ObjectBox* b = ToBox(L, 1);
  // This test comes after the method lookup: a method can still be fetched from a destroyed
  // object, and only reading other members raises an error here.
  if (b && b->alive && !*b->alive) return luaL_error(L, "attempt to read '%s' of a destroyed %s", key.c_str(), cls->name.c_str());
  if (const ScriptProperty* p = cls->FindProperty(key)) {
    CallBoundFn(L, &p->get, &cls->name, 2, 1);
    return 1;
  }
  if (Component* comp = BoxComponent(b)) {
    if (const TypeInfo* ti = comp->typeInfo()) {
      if (const FieldInfo* f = ti->FindField(key)) {
        PushValue(L, ScriptValue(f->get(*comp)));
        return 1;
      }
      if (const MethodInfo* m = ti->FindMethod(key)) {
        // The closure holds just the method, not the object, so the receiver has to be passed with
        // ':' and is checked again in RegistryMethod.
        lua_pushlightuserdata(L, const_cast<MethodInfo*>(m));
        lua_pushcclosure(L, RegistryMethod, 1);
        return 1;
      }
    }
  }
  // The nearest class with a fallback decides, and its answer is final even if it is nil.
  for (const ScriptClass* c = cls; c; c = c->base) {
    if (c->indexFallback) {
      CallBoundFn(L, &c->indexFallback, &c->name, 2, 1);
      return 1;
    }
  }
  return 0;
}

// Tries bound properties, then registry fields. Anything else is an error, so scripts cannot
// attach new members to an instance as they can to a class table.
int InstanceNewIndex(lua_State* L) {
  auto* cls = static_cast<const ScriptClass*>(lua_touserdata(L, lua_upvalueindex(1)));
  // "?" stands in for a key that is not a string, so the error messages below still have something
  // to print.
  std::string key = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : std::string("?");
  ObjectBox* b = ToBox(L, 1);
  if (b && b->alive && !*b->alive) return luaL_error(L, "attempt to set '%s' of a destroyed %s", key.c_str(), cls->name.c_str());
  if (const ScriptProperty* p = cls->FindProperty(key)) {
    if (!p->set) return luaL_error(L, "property '%s' of %s is read-only", key.c_str(), cls->name.c_str());
    CallBoundFn(L, &p->set, &cls->name, 3, 0);
    return 0;
  }
  if (Component* comp = BoxComponent(b)) {
    if (const TypeInfo* ti = comp->typeInfo()) {
      if (const FieldInfo* f = ti->FindField(key)) {
        // set returns false when the value does not suit the field, which becomes a script error
        // that names both.
        if (!f->set(*comp, ToValue(L, 3).ToValue()))
          return luaL_error(L, "cannot assign a %s to field '%s' of %s", luaL_typename(L, 3), key.c_str(), ti->name.c_str());
        return 0;
      }
    }
  }
  return luaL_error(L, "%s has no writable member '%s'", cls->name.c_str(), key.c_str());
}

int InstanceGc(lua_State* L) {
  auto* b = static_cast<ObjectBox*>(lua_touserdata(L, 1));
  // Only boxes pushed as owned delete their object. Others just point at something that C++ keeps.
  if (b && b->owned && b->cls && b->cls->deleter && b->ptr) b->cls->deleter(b->ptr);
  // The box was created with placement new in Lua's memory, so its destructor is called by hand to
  // let go of the alive flag. Lua frees the memory itself.
  b->~ObjectBox();
  return 0;
}

// Each push of an object makes a new userdata, so two boxes for one object are equal only through
// this comparison of pointers. As table keys they still differ, because Lua does not use __eq
// there.
int InstanceEq(lua_State* L) {
  ObjectBox* a = ToBox(L, 1);
  ObjectBox* b = ToBox(L, 2);
  lua_pushboolean(L, a && b && a->ptr == b->ptr);
  return 1;
}

// Living engine objects print as "Name (Class)", destroyed ones as "null (Class, destroyed)" and
// other objects as "Class: address". A component without a game object has an empty name.
int InstanceToString(lua_State* L) {
  ObjectBox* b = ToBox(L, 1);
  if (!b) return 0;
  if (b->engineObject && (!b->alive || *b->alive)) {
    auto* o = static_cast<Object*>(b->ptr);
    std::string name;
    if (auto* go = dynamic_cast<GameObject*>(o))
      name = go->name;
    else if (auto* c = dynamic_cast<Component*>(o); c && c->gameObject())
      name = c->gameObject()->name;
    lua_pushfstring(L, "%s (%s)", name.c_str(), b->cls->name.c_str());
  } else if (b->alive && !*b->alive) {
    lua_pushfstring(L, "null (%s, destroyed)", b->cls->name.c_str());
  } else {
    lua_pushfstring(L, "%s: %p", b->cls->name.c_str(), b->ptr);
  }
  return 1;
}

// Class.key: constants and static methods are raw members; static properties are computed.
int ClassIndex(lua_State* L) {
  auto* cls = static_cast<const ScriptClass*>(lua_touserdata(L, lua_upvalueindex(1)));
  if (lua_type(L, 2) != LUA_TSTRING) return 0;
  std::string key = lua_tostring(L, 2);
  for (const ScriptClass* c = cls; c; c = c->base) {
    auto it = c->staticProperties.find(key);
    if (it != c->staticProperties.end()) {
      CallBoundFn(L, &it->second.get, &c->name, 2, 1);
      return 1;
    }
  }
  auto mi = cls->classMetamethods.find("__index");
  if (mi != cls->classMetamethods.end()) {
    CallBoundFn(L, &mi->second, &cls->name, 2, 1);
    return 1;
  }
  // Statics of a bound base class.
  if (cls->base) {
    lua_getglobal(L, cls->base->name.c_str());
    if (lua_istable(L, -1)) {
      lua_pushvalue(L, 2);
      // A normal lookup rather than a raw one, so the base table's own ClassIndex runs and the
      // search climbs the chain one class at a time.
      lua_gettable(L, -2);
      return 1;
    }
  }
  return 0;
}

int ClassNewIndex(lua_State* L) {
  auto* cls = static_cast<const ScriptClass*>(lua_touserdata(L, lua_upvalueindex(1)));
  std::string key = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : std::string("?");
  for (const ScriptClass* c = cls; c; c = c->base) {
    auto it = c->staticProperties.find(key);
    if (it != c->staticProperties.end()) {
      if (!it->second.set) return luaL_error(L, "%s.%s is read-only", cls->name.c_str(), key.c_str());
      CallBoundFn(L, &it->second.set, &c->name, 3, 0);
      return 0;
    }
  }
  // Scripts may extend a class table with their own members.
  lua_rawset(L, 1);
  return 0;
}

// Returns the same string for the same class and member on each call, so binding a second state
// adds no new names. Holding each by unique_ptr keeps its address fixed, as the closures need.
std::string* FullName(const ScriptClass& cls, const std::string& member) {
  // Names of bound functions live as long as the classes (for the whole run).
  static std::mutex lock;
  static std::map<std::pair<const ScriptClass*, std::string>, std::unique_ptr<std::string>> names;
  std::lock_guard<std::mutex> g(lock);
  auto& slot = names[{&cls, member}];
  if (!slot) slot = std::make_unique<std::string>(cls.name + "." + member);
  return slot.get();
}

// Bases are written first, so a derived method replaces an inherited one with the same name. table
// must be an absolute index, since values are pushed before it is used. The closures point into
// cls.methods, which must not change afterwards.
void CollectMethods(lua_State* L, const ScriptClass& cls, int table) {
  if (cls.base) CollectMethods(L, *cls.base, table);
  for (auto& [name, fn] : cls.methods) {
    lua_pushstring(L, name.c_str());
    PushBoundFn(L, &fn, FullName(cls, name));
    lua_rawset(L, table);
  }
}

// The metatable of instances of `cls` (created once per state, kept in the registry).
void PushInstanceMeta(lua_State* L, const ScriptClass* cls) {
  std::string key = "hs.class." + cls->name;
  lua_getfield(L, LUA_REGISTRYINDEX, key.c_str());
  // Whether found or newly built, the metatable is left on top of the stack.
  if (!lua_isnil(L, -1)) return;
  lua_pop(L, 1);
  lua_newtable(L);
  int mt = lua_gettop(L);
  lua_pushlightuserdata(L, &g_classKey);
  lua_pushlightuserdata(L, const_cast<ScriptClass*>(cls));
  lua_rawset(L, mt);
  lua_newtable(L);
  // The method table stays on the stack and becomes the first upvalue of InstanceIndex, with the
  // class pushed next as the second.
  CollectMethods(L, *cls, lua_gettop(L));
  lua_pushlightuserdata(L, const_cast<ScriptClass*>(cls));
  lua_pushcclosure(L, InstanceIndex, 2);
  lua_setfield(L, mt, "__index");
  lua_pushlightuserdata(L, const_cast<ScriptClass*>(cls));
  lua_pushcclosure(L, InstanceNewIndex, 1);
  lua_setfield(L, mt, "__newindex");
  lua_pushcfunction(L, InstanceGc);
  lua_setfield(L, mt, "__gc");
  lua_pushcfunction(L, InstanceEq);
  lua_setfield(L, mt, "__eq");
  lua_pushcfunction(L, InstanceToString);
  lua_setfield(L, mt, "__tostring");
  for (const ScriptClass* c = cls; c; c = c->base)
    for (auto& [name, fn] : c->instanceMetamethods) {
      lua_getfield(L, mt, name.c_str());
      // Names already present are kept, so a binding cannot replace __index, __newindex, __gc or
      // __eq set above. __tostring is exempt from this check.
      bool have = !lua_isnil(L, -1) && name != "__tostring";
      lua_pop(L, 1);
      if (have) continue;
      PushBoundFn(L, &fn, FullName(*c, name));
      lua_setfield(L, mt, name.c_str());
    }
  lua_pushstring(L, cls->name.c_str());
  lua_setfield(L, mt, "__name");
  lua_pushvalue(L, mt);
  lua_setfield(L, LUA_REGISTRYINDEX, key.c_str());
}

// Finds (creating when needed) the table `module` (dotted) under the globals.
void PushModule(lua_State* L, const std::string& module) {
  // For "a.b" it finds or creates the global a, then b inside it, and leaves only b on the stack.
  // An empty name leaves the globals table. A value in the way that is not a table is replaced.
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  size_t start = 0;
  while (start <= module.size() && !module.empty()) {
    size_t dot = module.find('.', start);
    std::string part = module.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    lua_getfield(L, -1, part.c_str());
    if (!lua_istable(L, -1)) {
      lua_pop(L, 1);
      lua_newtable(L);
      lua_pushvalue(L, -1);
      lua_setfield(L, -3, part.c_str());
    }
    // Removes the parent, so only the current table remains for the next step.
    lua_remove(L, -2);
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
}

// Creates or extends the class table under its module or the globals, and gives it a metatable for
// static properties. The stack ends as it was on entry.
void BindClass(lua_State* L, const ScriptClass& cls) {
  PushInstanceMeta(L, &cls);
  lua_pop(L, 1);
  if (cls.module.empty())
    lua_pushvalue(L, LUA_GLOBALSINDEX);
  else
    PushModule(L, cls.module);
  int holder = lua_gettop(L);
  lua_getfield(L, holder, cls.name.c_str());
  // An existing table is extended rather than replaced, so members that were already put there
  // survive.
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    lua_newtable(L);
  }
  int t = lua_gettop(L);
  for (auto& [name, v] : cls.constants) {
    PushValue(L, v);
    lua_setfield(L, t, name.c_str());
  }
  for (auto& [name, fn] : cls.staticMethods) {
    PushBoundFn(L, &fn, FullName(cls, name));
    lua_setfield(L, t, name.c_str());
  }
  lua_newtable(L);
  int mt = lua_gettop(L);
  lua_pushlightuserdata(L, const_cast<ScriptClass*>(&cls));
  lua_pushcclosure(L, ClassIndex, 1);
  lua_setfield(L, mt, "__index");
  lua_pushlightuserdata(L, const_cast<ScriptClass*>(&cls));
  lua_pushcclosure(L, ClassNewIndex, 1);
  lua_setfield(L, mt, "__newindex");
  for (auto& [name, fn] : cls.classMetamethods) {
    if (name == "__index") continue;  // consulted by ClassIndex after the static properties
    PushBoundFn(L, &fn, FullName(cls, name));
    lua_setfield(L, mt, name.c_str());
  }
  // Attached last, so on a new table the constants and static methods above are stored directly
  // without passing through ClassNewIndex.
  lua_setmetatable(L, t);
  lua_setfield(L, holder, cls.name.c_str());
  lua_settop(L, holder - 1);
}

}  // namespace

// ---- ScriptClass ----
const ScriptProperty* ScriptClass::FindProperty(const std::string& n) const {
  for (const ScriptClass* c = this; c; c = c->base) {
    auto it = c->properties.find(n);
    if (it != c->properties.end()) return &it->second;
  }
  return nullptr;
}
const ScriptFn* ScriptClass::FindMethod(const std::string& n) const {
  for (const ScriptClass* c = this; c; c = c->base) {
    auto it = c->methods.find(n);
    if (it != c->methods.end()) return &it->second;
  }
  return nullptr;
}
// Compares only the types along the linked base chain; C++ inheritance that was not bound is not
// seen.
bool ScriptClass::IsA(std::type_index t) const {
  for (const ScriptClass* c = this; c; c = c->base)
    if (c->type == t) return true;
  return false;
}

// ---- ScriptClasses ----
void ScriptClasses::Add(std::string name, std::type_index type, bool engineObject,
                        std::function<void(ScriptClass&)> build) {
  // Only queues the registration. build runs under the registry lock at the first lookup that
  // follows, not here.
  auto& r = Classes();
  std::lock_guard<std::recursive_mutex> g(r.lock);
  r.pending.push_back({std::move(name), type, engineObject, std::move(build)});
}

// The pointer stays usable after the lock is released, because the class is held in its own
// allocation and not inside the map node.
const ScriptClass* ScriptClasses::Find(const std::string& name) {
  auto& r = Classes();
  std::lock_guard<std::recursive_mutex> g(r.lock);
  BuildPending();
  auto it = r.byName.find(name);
  return it == r.byName.end() ? nullptr : it->second.get();
}

const ScriptClass* ScriptClasses::Find(std::type_index type) {
  auto& r = Classes();
  std::lock_guard<std::recursive_mutex> g(r.lock);
  BuildPending();
  auto it = r.byType.find(type);
  return it == r.byType.end() ? nullptr : it->second;
}

// Finds the class for the object's real type. An unbound component gets a class made on the spot
// under its registered name; whatever remains falls back to Component, GameObject, Transform or
// Object.
const ScriptClass* ScriptClasses::ForObject(const Object* o) {
  if (!o) return nullptr;
  if (auto* c = Find(std::type_index(typeid(*o)))) return c;
  if (auto* comp = dynamic_cast<const Component*>(o)) {
    // A registered component type that has no explicit binding: expose it under its name.
    if (const TypeInfo* ti = comp->typeInfo()) {
      auto& r = Classes();
      std::lock_guard<std::recursive_mutex> g(r.lock);
      // The type lookup failed above, but a class may already exist under this name for a
      // different type. It is reused rather than overwritten.
      auto it = r.byName.find(ti->name);
      if (it != r.byName.end()) return it->second.get();
      auto c = std::make_unique<ScriptClass>();
      c->name = ti->name;
      c->type = ti->type;
      c->engineObject = true;
      c->typeInfo = ti;
      c->base = NearestBoundBase(ti);
      // Taken before c is moved into the map, since c is empty afterwards.
      ScriptClass* raw = c.get();
      r.byType[ti->type] = raw;
      r.byName[ti->name] = std::move(c);
      return raw;
    }
    return Find("Component");
  }
  if (dynamic_cast<const GameObject*>(o)) return Find("GameObject");
  if (dynamic_cast<const Transform*>(o)) return Find("Transform");
  return Find("Object");
}

std::vector<const ScriptClass*> ScriptClasses::All() {
  auto& r = Classes();
  std::lock_guard<std::recursive_mutex> g(r.lock);
  BuildPending();
  std::vector<const ScriptClass*> out;
  for (auto& [n, c] : r.byName) out.push_back(c.get());
  return out;
}

void ScriptClasses::BindAll(lua_State* L) {
  // Registered component types without an explicit binding get one under their names, so
  // scripts reach every component class (members through the field registry).
  for (const TypeInfo* ti : Registry::All()) {
    // Classes outlive the state, so binding a second state finds those made for the first and
    // skips them here.
    if (Find(ti->type) || Find(ti->name)) continue;
    auto& r = Classes();
    std::lock_guard<std::recursive_mutex> g(r.lock);
    auto c = std::make_unique<ScriptClass>();
    c->name = ti->name;
    c->type = ti->type;
    c->engineObject = true;
    c->typeInfo = ti;
    c->base = NearestBoundBase(ti);
    r.byType[ti->type] = c.get();
    r.byName[ti->name] = std::move(c);
  }
  // Classes are bound in name order, so a base may follow a class derived from it. That does no
  // harm, because ClassIndex looks up the base table only on access.
  for (const ScriptClass* c : All()) BindClass(L, *c);
  lua_settop(L, 0);
}

// Hands p over to the script: InstanceGc deletes it when the box is collected. For that, the type
// needs a bound class with a deleter.
int ScriptClasses::PushOwned(ScriptCall& c, void* p, std::type_index type) {
  ScriptObject o;
  o.ptr = p;
  o.type = type;
  PushObject(c.state(), o, true);
  return 1;
}

// ---- boxes and values ----
ObjectBox* ToBox(lua_State* L, int idx) {
  if (lua_type(L, idx) != LUA_TUSERDATA) return nullptr;
  if (!lua_getmetatable(L, idx)) return nullptr;
  lua_pushlightuserdata(L, &g_classKey);
  lua_rawget(L, -2);
  bool ours = lua_touserdata(L, -1) != nullptr;
  lua_pop(L, 2);
  return ours ? static_cast<ObjectBox*>(lua_touserdata(L, idx)) : nullptr;
}

void PushObject(lua_State* L, const ScriptObject& o, bool owned) {
  if (!o.ptr) {
    lua_pushnil(L);
    return;
  }
  const ScriptClass* cls = o.engineObject ? ScriptClasses::ForObject(static_cast<Object*>(o.ptr)) : ScriptClasses::Find(o.type);
  if (!cls) {
    // Not exposed: scripts get an opaque handle they can pass back.
    lua_pushlightuserdata(L, o.ptr);
    return;
  }
  // Each push makes a new box, even for an object the script already holds.
  void* mem = lua_newuserdata(L, sizeof(ObjectBox));
  auto* b = new (mem) ObjectBox();
  b->ptr = o.ptr;
  b->cls = cls;
  b->alive = o.alive;
  b->type = o.type;
  b->engineObject = o.engineObject;
  b->owned = owned;
  // The metatable goes on after the fields are filled, so the finalizer cannot meet a half-built
  // box.
  PushInstanceMeta(L, cls);
  lua_setmetatable(L, -2);
}

// Leaves exactly one value on the stack for each kind listed. Callers count on that when they
// index the table below it.
void PushValue(lua_State* L, const ScriptValue& v) {
  switch (v.v.index()) {
    case 0: lua_pushnil(L); break;
    case 1: lua_pushboolean(L, std::get<bool>(v.v)); break;
    // Lua numbers are doubles here, so integers beyond 2^53 lose their lowest digits.
    case 2: lua_pushnumber(L, lua_Number(std::get<int64_t>(v.v))); break;
    case 3: lua_pushnumber(L, std::get<double>(v.v)); break;
    case 4: {
      auto& s = std::get<std::string>(v.v);
      lua_pushlstring(L, s.data(), s.size());
      break;
    }
    case 5: PushObject(L, std::get<ScriptObject>(v.v)); break;
    case 6:
    case 7: {
      const LuaRef& r = v.v.index() == 6 ? static_cast<const LuaRef&>(std::get<LuaFunction>(v.v))
                                          : static_cast<const LuaRef&>(std::get<LuaTable>(v.v));
      // References are kept in the registry, which every coroutine of the state shares; a
      // handle made by another interpreter means nothing here.
      auto core = r.holder() ? r.holder()->core.lock() : nullptr;
      if (r.IsValid() && core && core->owner == LuaState::FromRaw(L)) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, r.ref());
      } else {
        lua_pushnil(L);
      }
      break;
    }
    case 8: {
      auto& list = *std::get<std::shared_ptr<ScriptList>>(v.v);
      lua_createtable(L, int(list.size()), 0);
      // Element 0 goes to index 1, as Lua sequences expect. A nil element leaves a hole, which can
      // make the length seen by the script shorter.
      for (size_t i = 0; i < list.size(); ++i) {
        PushValue(L, list[i]);
        lua_rawseti(L, -2, int(i + 1));
      }
      break;
    }
  }
}

ScriptValue ToValue(lua_State* L, int idx) {
  switch (lua_type(L, idx)) {
    case LUA_TBOOLEAN: return ScriptValue(bool(lua_toboolean(L, idx)));
    case LUA_TNUMBER: {
      double d = lua_tonumber(L, idx);
      // Whole numbers below 2^53 become integers: 3.0 turns into 3, while 2.5 stays a double.
      // Infinity fails the range test and NaN the equality, so both stay doubles and are not cast.
      if (std::floor(d) == d && std::fabs(d) < 9.007199254740992e15) return ScriptValue(int64_t(d));
      return ScriptValue(d);
    }
    case LUA_TSTRING: {
      size_t len = 0;
      const char* s = lua_tolstring(L, idx, &len);
      return ScriptValue(std::string(s, len));
    }
    case LUA_TFUNCTION: {
      LuaState* st = LuaState::FromRaw(L);
      return st ? ScriptValue(st->core()->MakeFunction(idx, "")) : ScriptValue();
    }
    case LUA_TTABLE: {
      LuaState* st = LuaState::FromRaw(L);
      return st ? ScriptValue(st->core()->MakeTable(idx)) : ScriptValue();
    }
    case LUA_TUSERDATA: {
      if (ObjectBox* b = ToBox(L, idx)) {
        ScriptObject o;
        o.ptr = b->ptr;
        o.type = b->type;
        o.alive = b->alive;
        o.engineObject = b->engineObject;
        // The copy takes the alive flag but not the ownership, so an owned object is still deleted
        // when the script's box is collected.
        ScriptValue out;
        out.v = std::move(o);
        return out;
      }
      return {};
    }
    default: return {};
  }
}

// ---- ScriptCall ----
const std::string& ScriptCall::FunctionName() const {
  static const std::string unknown = "?";
  return m_name ? *m_name : unknown;
}
// This is the height of the stack, so a bound function has to read it before it pushes results.
int ScriptCall::ArgCount() const { return lua_gettop(m_L); }
bool ScriptCall::IsNil(int i) const { return lua_isnoneornil(m_L, i); }
// These tests look at the exact Lua type. The string "12" is not a number here, although Number
// accepts it.
bool ScriptCall::IsNumber(int i) const { return lua_type(m_L, i) == LUA_TNUMBER; }
bool ScriptCall::IsString(int i) const { return lua_type(m_L, i) == LUA_TSTRING; }
bool ScriptCall::IsBool(int i) const { return lua_type(m_L, i) == LUA_TBOOLEAN; }
bool ScriptCall::IsTable(int i) const { return lua_type(m_L, i) == LUA_TTABLE; }
bool ScriptCall::IsFunction(int i) const { return lua_type(m_L, i) == LUA_TFUNCTION; }
bool ScriptCall::IsObject(int i) const { return ToBox(m_L, i) != nullptr; }
std::string ScriptCall::TypeName(int i) const { return ValueTypeName(m_L, i); }

// Leaves by exception, which is why the readers below have no return after calling it.
void ScriptCall::ArgError(int i, const std::string& message) const {
  throw ScriptError("bad argument #" + std::to_string(i) + " (" + message + ")");
}
void ScriptCall::Error(const std::string& message) const { throw ScriptError(message); }
void ScriptCall::SelfError() const {
  throw ScriptError("no receiver (call the method with ':' on an object)");
}

// Accepts numbers and strings that Lua can read as numbers, so "12" gives 12. Nil, booleans and
// the rest raise an argument error instead of becoming 0.
double ScriptCall::Number(int i) const {
  if (lua_type(m_L, i) == LUA_TNUMBER) return lua_tonumber(m_L, i);
  if (lua_type(m_L, i) == LUA_TSTRING && lua_isnumber(m_L, i)) return lua_tonumber(m_L, i);
  ArgError(i, "number expected, got " + TypeName(i));
}
int64_t ScriptCall::Integer(int i) const {
  double d = Number(i);
  // The limit is 2^63; casting a larger value, an infinity or NaN to int64_t would be undefined.
  // Fractions pass and are cut toward zero: 2.9 gives 2 and -2.9 gives -2.
  if (!std::isfinite(d) || std::fabs(d) >= 9.2233720368547758e18) ArgError(i, "number has no integer representation");
  return int64_t(d);
}
std::string ScriptCall::String(int i) const {
  int t = lua_type(m_L, i);
  if (t == LUA_TSTRING || t == LUA_TNUMBER) {
    size_t len = 0;
    // For a number, Lua converts the stack slot itself, so the argument is a string from here on.
    const char* s = lua_tolstring(m_L, i, &len);
    return std::string(s, len);
  }
  ArgError(i, "string expected, got " + TypeName(i));
}
// A missing or nil argument means false. Other types raise an error, so 0 or "false" is not
// silently read as a truth value.
bool ScriptCall::Bool(int i) const {
  int t = lua_type(m_L, i);
  if (t == LUA_TBOOLEAN) return lua_toboolean(m_L, i);
  if (t == LUA_TNONE || t == LUA_TNIL) return false;
  ArgError(i, "boolean expected, got " + TypeName(i));
}
// Nil or nothing gives an empty handle, which lets a callback be optional; only a value of another
// type is an error.
LuaFunction ScriptCall::Function(int i) const {
  if (lua_isnoneornil(m_L, i)) return {};
  if (lua_type(m_L, i) != LUA_TFUNCTION) ArgError(i, "function expected, got " + TypeName(i));
  LuaState* st = LuaState::FromRaw(m_L);
  return st->core()->MakeFunction(i, "");
}
LuaTable ScriptCall::Table(int i) const {
  if (lua_isnoneornil(m_L, i)) return {};
  if (lua_type(m_L, i) != LUA_TTABLE) ArgError(i, "table expected, got " + TypeName(i));
  LuaState* st = LuaState::FromRaw(m_L);
  return st->core()->MakeTable(i);
}
ScriptValue ScriptCall::Get(int i) const { return ToValue(m_L, i); }
const void* ScriptCall::Identity(int i) const { return lua_topointer(m_L, i); }

// Nil gives a null pointer without an error, so callers that need an object must test for it. A
// destroyed object raises an error.
void* ScriptCall::Object(int i, std::type_index type, bool engineObject) const {
  if (lua_isnoneornil(m_L, i)) return nullptr;
  ObjectBox* b = ToBox(m_L, i);
  if (!b) ArgError(i, "object expected, got " + TypeName(i));
  if (b->alive && !*b->alive) ArgError(i, "the " + b->cls->name + " was destroyed");
  // For engine objects only the kind is checked, not the class. The pointer is an Object*, and the
  // caller has to cast it to the type it needs.
  if (engineObject) {
    if (!b->engineObject) ArgError(i, "engine object expected, got " + b->cls->name);
    return b->ptr;
  }
  if (!b->cls->IsA(type) && b->type != type) {
    const ScriptClass* want = ScriptClasses::Find(type);
    ArgError(i, (want ? want->name : std::string("object")) + " expected, got " + b->cls->name);
  }
  return b->ptr;
}

int ScriptCall::Push(const ScriptValue& v) {
  PushValue(m_L, v);
  return 1;
}
int ScriptCall::PushNil() {
  lua_pushnil(m_L);
  return 1;
}

// Pushes exactly one value whatever happens. found tells a member whose value is nil apart from
// one that does not exist. Only bound properties and registry fields are looked at, not methods or
// fallbacks.
int ScriptCall::PushMember(const ScriptObject& obj, const std::string& name, bool* found) {
  if (found) *found = false;
  if (!obj.IsAlive()) return PushNil();
  const ScriptClass* cls = obj.engineObject ? ScriptClasses::ForObject(static_cast<engine::Object*>(obj.ptr))
                                            : ScriptClasses::Find(obj.type);
  if (cls) {
    if (const ScriptProperty* p = cls->FindProperty(name)) {
      int top = lua_gettop(m_L);
      PushBoundFn(m_L, &p->get, &cls->name);
      PushObject(m_L, obj);
      lua_pushstring(m_L, name.c_str());
      lua_call(m_L, 2, 1);
      // Keeps one result above the old top, in line with the return value of 1.
      lua_settop(m_L, top + 1);
      if (found) *found = true;
      return 1;
    }
  }
  if (obj.engineObject) {
    if (auto* comp = dynamic_cast<Component*>(static_cast<engine::Object*>(obj.ptr)))
      if (const TypeInfo* ti = comp->typeInfo())
        if (const FieldInfo* f = ti->FindField(name)) {
          PushValue(m_L, ScriptValue(f->get(*comp)));
          if (found) *found = true;
          return 1;
        }
  }
  return PushNil();
}

// ---- ScriptValue ----
ScriptValue::ScriptValue(Object* o) {
  // A null pointer gives nil. Otherwise the object must be alive, because typeid reads its dynamic
  // type; the flag taken here later tells whether it has been destroyed.
  if (!o) return;
  ScriptObject so;
  so.ptr = o;
  so.type = typeid(*o);
  so.alive = o->AliveFlag();
  so.engineObject = true;
  v = std::move(so);
}

ScriptValue::ScriptValue(const Value& value) {
  switch (value.v.index()) {
    case 0: break;
    case 1: v = std::get<bool>(value.v); break;
    case 2: v = std::get<int64_t>(value.v); break;
    case 3: v = std::get<double>(value.v); break;
    case 4: v = std::get<std::string>(value.v); break;
    case 5: {
      // Vectors and quaternions become plain lists of numbers, so a script sees {x, y} and reads x
      // as element 1.
      auto x = std::get<glm::vec2>(value.v);
      v = std::make_shared<ScriptList>(ScriptList{double(x.x), double(x.y)});
      break;
    }
    case 6: {
      auto x = std::get<glm::vec3>(value.v);
      v = std::make_shared<ScriptList>(ScriptList{double(x.x), double(x.y), double(x.z)});
      break;
    }
    case 7: {
      auto x = std::get<glm::vec4>(value.v);
      v = std::make_shared<ScriptList>(ScriptList{double(x.x), double(x.y), double(x.z), double(x.w)});
      break;
    }
    case 8: {
      auto x = std::get<glm::quat>(value.v);
      // The order is x, y, z, w, with the scalar part last.
      v = std::make_shared<ScriptList>(ScriptList{double(x.x), double(x.y), double(x.z), double(x.w)});
      break;
    }
    case 9: {
      Object* o = std::get<Ref<Object>>(value.v).Get();
      // A reference whose object is gone leaves this value nil.
      if (o) *this = ScriptValue(o);
      break;
    }
    case 10: {
      ScriptList list;
      // Each element is converted by this same constructor, so nested lists are copied at every
      // level.
      for (auto& e : *std::get<std::shared_ptr<ValueList>>(value.v)) list.emplace_back(e);
      v = std::make_shared<ScriptList>(std::move(list));
      break;
    }
  }
}

// Follows Lua's rule: only nil and false are false, so 0 and the empty string count as true.
bool ScriptValue::Truthy() const {
  if (IsNil()) return false;
  if (IsBool()) return std::get<bool>(v);
  return true;
}
int64_t ScriptValue::AsInt() const {
  if (auto* i = std::get_if<int64_t>(&v)) return *i;
  if (auto* d = std::get_if<double>(&v)) return int64_t(*d);
  if (auto* s = std::get_if<std::string>(&v)) {
    try {
      // stod reads the leading number, so "12.7" gives 12 and "12abc" also 12. Text that does not
      // start with a number throws and gives 0.
      return int64_t(std::stod(*s));
    } catch (...) {
      return 0;
    }
  }
  return 0;
}
double ScriptValue::AsNumber() const {
  if (auto* i = std::get_if<int64_t>(&v)) return double(*i);
  if (auto* d = std::get_if<double>(&v)) return *d;
  if (auto* s = std::get_if<std::string>(&v)) {
    try {
      return std::stod(*s);
    } catch (...) {
      return 0;
    }
  }
  return 0;
}
// Kinds without a text form, such as nil, objects, functions and tables, give an empty string.
std::string ScriptValue::AsString() const {
  if (auto* s = std::get_if<std::string>(&v)) return *s;
  if (auto* i = std::get_if<int64_t>(&v)) return std::to_string(*i);
  if (auto* d = std::get_if<double>(&v)) {
    char buf[64];
    // 14 significant digits, the same format Lua uses for its numbers, so 0.1 prints as "0.1" and
    // not with its rounding error.
    std::snprintf(buf, sizeof buf, "%.14g", *d);
    return buf;
  }
  if (auto* b = std::get_if<bool>(&v)) return *b ? "true" : "false";
  return "";
}
LuaFunction ScriptValue::AsFunction() const {
  if (auto* f = std::get_if<LuaFunction>(&v)) return *f;
  return {};
}
LuaTable ScriptValue::AsTable() const {
  if (auto* t = std::get_if<LuaTable>(&v)) return *t;
  return {};
}
const ScriptObject* ScriptValue::AsObject() const { return std::get_if<ScriptObject>(&v); }

// Converts back to the engine's variant for fields and methods. Functions, dead objects and
// objects that are not engine objects have no counterpart and become nil.
Value ScriptValue::ToValue() const {
  switch (v.index()) {
    case 1: return Value(std::get<bool>(v));
    case 2: return Value(std::get<int64_t>(v));
    case 3: return Value(std::get<double>(v));
    case 4: return Value(std::get<std::string>(v));
    case 5: {
      auto& o = std::get<ScriptObject>(v);
      if (o.engineObject && o.IsAlive()) return Value(static_cast<Object*>(o.ptr));
      return Value();
    }
    case 7: {
      // A sequence of values converts to a list.
      auto& t = std::get<LuaTable>(v);
      ValueList out;
      // Only elements 1 to the length are taken, so string keys are lost: {5, 6, x = 1} becomes a
      // list of 5 and 6. Nested tables are converted the same way, so a table must not contain
      // itself.
      size_t n = t.Length();
      for (size_t i = 1; i <= n; ++i) out.push_back(t.Get(int64_t(i)).ToValue());
      return Value(std::move(out));
    }
    case 8: {
      ValueList out;
      for (auto& e : *std::get<std::shared_ptr<ScriptList>>(v)) out.push_back(e.ToValue());
      return Value(std::move(out));
    }
    default: return Value();
  }
}

}  // namespace engine
