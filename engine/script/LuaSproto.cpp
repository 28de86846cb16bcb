// The `sproto.core` Lua module over our codec: the function names, arguments, results and
// error texts Lua code written for the sproto standard expects, plus `parse`, which compiles
// schema text into the bundle `newproto` takes.  Builds into the game and, on its own, into a
// loadable module (lib/lua/sproto/core.so).
//
// Handles are light userdata: a schema (`sp`) and its types (`st`); a NULL light userdata in a
// protocol's response slot means `response nil`.
#include <lua.hpp>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "engine/sproto/SpCodec.h"
#include "engine/sproto/SpError.h"
#include "engine/sproto/SpPack.h"
#include "engine/sproto/SpSchema.h"

namespace {

using engine::SpField;
using engine::SpFieldType;
using engine::SpObject;
using engine::SpSchema;
using engine::SpType;

constexpr size_t kMaxEncoded = 16 * 1024 * 1024;
constexpr int kMaxDepth = 64;
constexpr int kSlots = 16;

// Schemas created by newproto, so handles can be checked and freed; slots for sharing.
struct Schemas {
  std::mutex lock;
  std::map<const SpSchema*, std::shared_ptr<SpSchema>> live;
  std::shared_ptr<SpSchema> slots[kSlots];
};
Schemas& G() {
  static Schemas s;
  return s;
}

const SpSchema* CheckSchema(lua_State* L, int idx) {
  void* p = lua_touserdata(L, idx);
  if (!p) luaL_argerror(L, idx, "Need a sproto object");
  auto* sp = static_cast<const SpSchema*>(p);
  {
    std::lock_guard<std::mutex> g(G().lock);
    bool known = G().live.count(sp) != 0;
    for (auto& s : G().slots)
      if (s.get() == sp) known = true;
    if (known) return sp;
  }
  luaL_argerror(L, idx, "Need a sproto object");
  return nullptr;
}

// nil and NULL both mean "no type".
const SpType* OptType(lua_State* L, int idx) {
  if (lua_isnoneornil(L, idx)) return nullptr;
  if (!lua_islightuserdata(L, idx) && !lua_isuserdata(L, idx)) luaL_argerror(L, idx, "Need a sproto_type object");
  return static_cast<const SpType*>(lua_touserdata(L, idx));
}

// Bytes from (string) or (pointer, size) at `idx`.
std::string_view Bytes(lua_State* L, int idx, int* next) {
  if (lua_type(L, idx) == LUA_TSTRING) {
    size_t len = 0;
    const char* s = lua_tolstring(L, idx, &len);
    *next = idx + 1;
    return {s, len};
  }
  if (lua_isuserdata(L, idx)) {
    const char* p = static_cast<const char*>(lua_touserdata(L, idx));
    lua_Number n = luaL_checknumber(L, idx + 1);
    if (n < 0) luaL_argerror(L, idx + 1, "size cannot be negative");
    *next = idx + 2;
    return {p, size_t(n)};
  }
  luaL_argerror(L, idx, "string or userdata expected");
  return {};
}

// ---- Lua -> SpObject, following the type ----
struct EncodeError {
  std::string message;
};

[[noreturn]] void Bad(const SpType& t, const SpField& f, int index, const char* want, lua_State* L, int idx) {
  throw EncodeError{t.name + "." + f.name + "[" + std::to_string(index) + "] is not " + want + " (Is a " +
                    luaL_typename(L, idx) + ")"};
}

void Struct(lua_State* L, int idx, const SpType& t, SpObject& out, int depth);

SpObject Scalar(lua_State* L, int idx, const SpType& t, const SpField& f, int index, int depth) {
  switch (f.type) {
    case SpFieldType::Integer: {
      if (f.IsDecimal()) return SpObject(double(lua_tonumber(L, idx)));
      int type = lua_type(L, idx);
      if (type == LUA_TNUMBER || (type == LUA_TSTRING && lua_isnumber(L, idx))) {
        double d = lua_tonumber(L, idx);
        if (std::floor(d) == d && std::fabs(d) < 9.2233720368547758e18) return SpObject(int64_t(d));
      }
      Bad(t, f, index, "an integer", L, idx);
    }
    case SpFieldType::Double: return SpObject(double(lua_tonumber(L, idx)));
    case SpFieldType::Boolean:
      if (lua_type(L, idx) != LUA_TBOOLEAN) Bad(t, f, index, "a boolean", L, idx);
      return SpObject(bool(lua_toboolean(L, idx)));
    case SpFieldType::String: {
      if (lua_type(L, idx) != LUA_TSTRING) Bad(t, f, index, "a string", L, idx);
      size_t len = 0;
      const char* s = lua_tolstring(L, idx, &len);
      return SpObject(s, len);
    }
    case SpFieldType::Struct: {
      if (!lua_istable(L, idx)) Bad(t, f, index, "a table", L, idx);
      SpObject sub;
      Struct(L, idx, *f.st, sub, depth + 1);
      return sub;
    }
  }
  return {};
}

// The element fields of a map (`*T()`): the key field and the other one.
void MapFields(const SpField& f, const SpField** key, const SpField** value) {
  *key = f.st ? f.st->FieldByTag(f.key) : nullptr;
  *value = nullptr;
  if (f.st)
    for (auto& ef : f.st->fields)
      if (&ef != *key) *value = &ef;
}

void Array(lua_State* L, int idx, const SpType& t, const SpField& f, SpObject& out, int depth) {
  if (!lua_istable(L, idx))
    throw EncodeError{t.name + "." + f.name + "(1) should be a table or an userdata with metamethods (Is a " +
                      std::string(luaL_typename(L, idx)) + ")"};
  if (depth + 1 >= kMaxDepth) throw EncodeError{"The table is too deep"};
  auto& el = out.MakeArray();
  if (f.map && f.st) {
    const SpField *kf, *vf;
    MapFields(f, &kf, &vf);
    lua_pushnil(L);
    int i = 0;
    while (lua_next(L, idx)) {
      ++i;
      SpObject e;
      auto& m = e.MakeTable();
      int top = lua_gettop(L);
      if (kf) m.emplace_back(kf->name, Scalar(L, top - 1, *f.st, *kf, i, depth + 1));
      if (vf) m.emplace_back(vf->name, Scalar(L, top, *f.st, *vf, i, depth + 1));
      if (kf && vf && vf->tag < kf->tag) std::swap(m[0], m[1]);
      el.push_back(std::move(e));
      lua_pop(L, 1);
    }
    return;
  }
  if (f.key >= 0 && f.type == SpFieldType::Struct) {
    // Main-index arrays: the table's values are the elements.
    lua_pushnil(L);
    int i = 0;
    while (lua_next(L, idx)) {
      ++i;
      el.push_back(Scalar(L, lua_gettop(L), t, f, i, depth + 1));
      lua_pop(L, 1);
    }
    return;
  }
  size_t n = lua_objlen(L, idx);
  el.reserve(n);
  for (size_t i = 1; i <= n; ++i) {
    lua_rawgeti(L, idx, int(i));
    if (lua_isnil(L, -1)) Bad(t, f, int(i), "a value", L, -1);
    el.push_back(Scalar(L, lua_gettop(L), t, f, int(i), depth + 1));
    lua_pop(L, 1);
  }
}

void Struct(lua_State* L, int idx, const SpType& t, SpObject& out, int depth) {
  if (depth >= kMaxDepth) throw EncodeError{"The table is too deep"};
  if (idx < 0) idx = lua_gettop(L) + idx + 1;
  luaL_checkstack(L, 8, "sproto encode");
  auto& members = out.MakeTable();
  members.reserve(t.fields.size());
  for (auto& f : t.fields) {
    lua_getfield(L, idx, f.name.c_str());
    int v = lua_gettop(L);
    if (!lua_isnil(L, v)) {
      SpObject value;
      if (f.array)
        Array(L, v, t, f, value, depth);
      else
        value = Scalar(L, v, t, f, 0, depth);
      members.emplace_back(f.name, std::move(value));
    }
    lua_pop(L, 1);
  }
}

// ---- SpObject -> Lua ----
void PushPlain(lua_State* L, const SpObject& v, int depth);

void PushTyped(lua_State* L, const SpObject& v, const SpType& t, int depth);

void PushField(lua_State* L, const SpObject& v, const SpField* f, int depth) {
  if (!f || !v.IsArray()) {
    if (f && f->type == SpFieldType::Struct && f->st && v.IsTable())
      PushTyped(L, v, *f->st, depth + 1);
    else
      PushPlain(L, v, depth + 1);
    return;
  }
  const auto& el = v.Elements();
  lua_createtable(L, f->key >= 0 ? 0 : int(el.size()), f->key >= 0 ? int(el.size()) : 0);
  int tbl = lua_gettop(L);
  if (f->map && f->st) {
    const SpField *kf, *vf;
    MapFields(*f, &kf, &vf);
    for (auto& e : el) {
      const SpObject* k = kf ? e.Find(kf->name) : nullptr;
      const SpObject* val = vf ? e.Find(vf->name) : nullptr;
      if (!k) continue;
      PushPlain(L, *k, depth + 1);
      if (val)
        PushField(L, *val, vf, depth + 1);
      else
        lua_pushnil(L);
      lua_rawset(L, tbl);
    }
    return;
  }
  if (f->key >= 0 && f->st) {
    const SpField* kf = f->st->FieldByTag(f->key);
    for (auto& e : el) {
      const SpObject* k = kf ? e.Find(kf->name) : nullptr;
      if (!k) continue;
      PushPlain(L, *k, depth + 1);
      PushTyped(L, e, *f->st, depth + 1);
      lua_rawset(L, tbl);
    }
    return;
  }
  int i = 0;
  for (auto& e : el) {
    if (f->type == SpFieldType::Struct && f->st && e.IsTable())
      PushTyped(L, e, *f->st, depth + 1);
    else
      PushPlain(L, e, depth + 1);
    lua_rawseti(L, tbl, ++i);
  }
}

void PushTyped(lua_State* L, const SpObject& v, const SpType& t, int depth) {
  luaL_checkstack(L, 8, "sproto decode");
  const auto& members = v.Members();
  lua_createtable(L, 0, int(members.size()));
  for (auto& m : members) {
    lua_pushlstring(L, m.key.data(), m.key.size());
    PushField(L, m.value, t.FieldByName(m.key), depth);
    lua_rawset(L, -3);
  }
}

void PushPlain(lua_State* L, const SpObject& v, int depth) {
  luaL_checkstack(L, 8, "sproto");
  switch (v.GetKind()) {
    case SpObject::Kind::Nil: lua_pushnil(L); break;
    case SpObject::Kind::Boolean: lua_pushboolean(L, v.AsBoolean()); break;
    case SpObject::Kind::Integer: lua_pushnumber(L, lua_Number(v.AsInteger())); break;
    case SpObject::Kind::Double: lua_pushnumber(L, v.AsDouble()); break;
    case SpObject::Kind::String: lua_pushlstring(L, v.AsString().data(), v.AsString().size()); break;
    case SpObject::Kind::Table:
      lua_createtable(L, 0, int(v.Members().size()));
      for (auto& m : v.Members()) {
        lua_pushlstring(L, m.key.data(), m.key.size());
        PushPlain(L, m.value, depth + 1);
        lua_rawset(L, -3);
      }
      break;
    case SpObject::Kind::Array: {
      lua_createtable(L, int(v.Elements().size()), 0);
      int i = 0;
      for (auto& e : v.Elements()) {
        PushPlain(L, e, depth + 1);
        lua_rawseti(L, -2, ++i);
      }
      break;
    }
  }
}

// ---- the module functions ----
int NewProto(lua_State* L) {
  size_t len = 0;
  const char* s = luaL_checklstring(L, 1, &len);
  std::shared_ptr<SpSchema> sp = SpSchema::FromBundle(std::string_view(s, len));
  if (!sp) return 0;
  const SpSchema* raw = sp.get();
  {
    std::lock_guard<std::mutex> g(G().lock);
    G().live[raw] = std::move(sp);
  }
  lua_pushlightuserdata(L, const_cast<SpSchema*>(raw));
  return 1;
}

int DeleteProto(lua_State* L) {
  void* p = lua_touserdata(L, 1);
  if (!p) return luaL_argerror(L, 1, "Need a sproto object");
  std::shared_ptr<SpSchema> dropped;  // freed outside the lock
  {
    std::lock_guard<std::mutex> g(G().lock);
    auto it = G().live.find(static_cast<const SpSchema*>(p));
    if (it != G().live.end()) {
      dropped = std::move(it->second);
      G().live.erase(it);
    }
  }
  return 0;
}

int DumpProto(lua_State* L) {
  const SpSchema* sp = CheckSchema(L, 1);
  std::string text = sp->Dump();
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
  return 0;
}

int QueryType(lua_State* L) {
  const SpSchema* sp = CheckSchema(L, 1);
  const char* name = luaL_checkstring(L, 2);
  const SpType* t = sp->GetType(name);
  if (!t) return 0;
  lua_pushlightuserdata(L, const_cast<SpType*>(t));
  return 1;
}

int Encode(lua_State* L) {
  const SpType* t = OptType(L, 1);
  if (!t) {
    if (!lua_isnoneornil(L, 2)) return luaL_argerror(L, 2, "nil expected");
    lua_pushliteral(L, "");
    return 1;
  }
  luaL_checktype(L, 2, LUA_TTABLE);
  bool failed = false;
  {
    std::string message;
    std::string out;
    try {
      SpObject obj;
      Struct(L, 2, *t, obj, 0);
      engine::SpEncode(*t, obj, out);
      if (out.size() > kMaxEncoded) throw EncodeError{"object is too large (>16777216)"};
      lua_pushlstring(L, out.data(), out.size());
    } catch (const EncodeError& e) {
      message = e.message;
      failed = true;
    } catch (const std::exception& e) {
      message = e.what();
      failed = true;
    }
    if (failed) {
      luaL_where(L, 1);
      lua_pushstring(L, message.c_str());
      lua_concat(L, 2);
    }
  }
  if (failed) return lua_error(L);
  return 1;
}

int Decode(lua_State* L) {
  const SpType* t = OptType(L, 1);
  if (!t) return 0;
  int next = 0;
  std::string_view data = Bytes(L, 2, &next);
  bool fill = lua_istable(L, next);
  bool failed = false;
  size_t used = 0;
  {
    std::string message;
    try {
      SpObject obj;
      used = engine::SpDecode(*t, data, obj);
      PushTyped(L, obj, *t, 0);
    } catch (const std::exception& e) {
      message = std::string(e.what()).rfind("The table is too deep", 0) == 0 ? e.what() : "decode error";
      failed = true;
    }
    if (failed) {
      luaL_where(L, 1);
      lua_pushstring(L, message.c_str());
      lua_concat(L, 2);
    }
  }
  if (failed) return lua_error(L);
  if (fill) {
    // Copy into the caller's table and return it.
    int src = lua_gettop(L);
    lua_pushnil(L);
    while (lua_next(L, src)) {
      lua_pushvalue(L, -2);
      lua_insert(L, -2);
      lua_rawset(L, next);
    }
    lua_pop(L, 1);
    lua_pushvalue(L, next);
  }
  lua_pushnumber(L, lua_Number(used));
  return 2;
}

int Pack(lua_State* L) {
  int next = 0;
  std::string_view data = Bytes(L, 1, &next);
  std::string out = engine::SpPack(data);
  lua_pushlstring(L, out.data(), out.size());
  return 1;
}

int Unpack(lua_State* L) {
  int next = 0;
  std::string_view data = Bytes(L, 1, &next);
  bool failed = false;
  {
    std::string out;
    try {
      engine::SpUnpack(data, out);
      lua_pushlstring(L, out.data(), out.size());
    } catch (const std::exception&) {
      failed = true;
    }
  }
  if (failed) return luaL_error(L, "Invalid unpack stream");
  return 1;
}

int Protocol(lua_State* L) {
  const SpSchema* sp = CheckSchema(L, 1);
  const engine::SpProtocol* p = nullptr;
  int type = lua_type(L, 2);
  if (type == LUA_TNUMBER) {
    p = sp->GetProtocol(int(lua_tonumber(L, 2)));
    if (!p) return 0;
    lua_pushlstring(L, p->name.data(), p->name.size());
  } else if (type == LUA_TSTRING) {
    p = sp->GetProtocol(std::string_view(lua_tostring(L, 2)));
    if (!p) return 0;
    lua_pushnumber(L, p->tag);
  } else {
    return luaL_argerror(L, 2, "Should be number or string");
  }
  if (p->request)
    lua_pushlightuserdata(L, const_cast<SpType*>(p->request));
  else
    lua_pushnil(L);
  if (p->response)
    lua_pushlightuserdata(L, const_cast<SpType*>(p->response));
  else if (p->confirm)
    lua_pushlightuserdata(L, nullptr);
  else
    lua_pushnil(L);
  return 3;
}

int SaveProto(lua_State* L) {
  const SpSchema* sp = CheckSchema(L, 1);
  int slot = int(luaL_optinteger(L, 2, 0));
  if (slot < 0 || slot >= kSlots) return luaL_error(L, "Invalid global slot index %d", slot);
  std::lock_guard<std::mutex> g(G().lock);
  auto it = G().live.find(sp);
  std::shared_ptr<SpSchema> keep;
  if (it != G().live.end()) keep = it->second;
  for (auto& s : G().slots)
    if (s.get() == sp) keep = s;
  G().slots[slot] = keep;
  return 0;
}

int LoadProto(lua_State* L) {
  int slot = int(luaL_optinteger(L, 1, 0));
  if (slot < 0 || slot >= kSlots) return luaL_error(L, "Invalid global slot index %d", slot);
  const SpSchema* sp = nullptr;
  {
    std::lock_guard<std::mutex> g(G().lock);
    sp = G().slots[slot].get();
  }
  if (!sp) return luaL_error(L, "nil sproto at index %d", slot);
  lua_pushlightuserdata(L, const_cast<SpSchema*>(sp));
  return 1;
}

int Default(lua_State* L) {
  const SpType* t = OptType(L, 1);
  if (!t) return luaL_argerror(L, 1, "Need a sproto_type object");
  SpObject d = engine::SpDefault(*t);
  PushPlain(L, d, 0);
  return 1;
}

// Our extra: schema text -> compiled bundle.
int Parse(lua_State* L) {
  size_t len = 0;
  const char* s = luaL_checklstring(L, 1, &len);
  const char* file = luaL_optstring(L, 2, "=text");
  bool failed = false;
  {
    std::string message;
    try {
      std::string bundle = SpSchema::Parse(std::string_view(s, len), file)->ToBundle();
      lua_pushlstring(L, bundle.data(), bundle.size());
    } catch (const std::exception& e) {
      message = e.what();
      failed = true;
    }
    if (failed) lua_pushstring(L, message.c_str());
  }
  if (failed) return lua_error(L);
  return 1;
}

const luaL_Reg kCore[] = {
    {"newproto", NewProto}, {"deleteproto", DeleteProto}, {"dumpproto", DumpProto}, {"querytype", QueryType},
    {"encode", Encode},     {"decode", Decode},           {"pack", Pack},           {"unpack", Unpack},
    {"protocol", Protocol}, {"saveproto", SaveProto},     {"loadproto", LoadProto}, {"default", Default},
    {"parse", Parse},       {nullptr, nullptr},
};

}  // namespace

extern "C" __attribute__((visibility("default"))) int luaopen_sproto_core(lua_State* L) {
  lua_newtable(L);
  luaL_register(L, nullptr, kCore);
  return 1;
}
