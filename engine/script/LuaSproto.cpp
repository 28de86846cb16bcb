// The `sproto.core` Lua module over our codec: the function names, arguments, results and
// error texts Lua code written for the sproto standard expects, plus `parse`, which compiles
// schema text into the bundle `newproto` takes.  Builds into the game and, on its own, into a
// loadable module (lib/lua/sproto/core.so).
//
// Handles are light userdata: a schema (`sp`) and its types (`st`); a NULL light userdata in a
// protocol's response slot means `response nil`.
//
// Encoding reads the Lua values directly (`__index` on structs and sequences, `__pairs` on map
// and main-index tables are honoured); decoding fills Lua tables straight from the wire.
//
// 64-bit integers: LuaJIT numbers are exact only up to 2^53.  `core.int64(mode)` chooses how
// larger integers decode, per Lua state: "number" (the default, rounded), "string" (decimal
// text such as "9007199254740993") or "cdata" (int64_t).  Encoding takes numbers, numeric
// strings and int64_t/uint64_t cdata, the last two exactly, in every mode.  The call returns
// the previous mode.  See docs/sproto-lua.md.
#include <lua.hpp>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/sproto/SpCodec.h"
#include "engine/sproto/SpError.h"
#include "engine/sproto/SpPack.h"
#include "engine/sproto/SpSchema.h"
#include "engine/sproto/SpVisit.h"
#include "engine/sproto/SpWire.h"

namespace {

using engine::SpField;
using engine::SpFieldType;
using engine::SpObject;
using engine::SpSchema;
using engine::SpType;
namespace spwire = engine::spwire;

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

// ---- 64-bit integers ----
// LuaJIT numbers are doubles, exact only up to 2^53.  By default integers decode to numbers;
// `core.int64("string")` decodes larger ones to decimal strings and `core.int64("cdata")` to
// int64_t cdata.  Encoding always takes numeric strings and int64/uint64 cdata exactly.
enum class Int64Mode { Number, String, Cdata };
constexpr int64_t kExactLimit = int64_t(1) << 53;
int g_int64ModeKey;  // registry keys (addresses only)
int g_int64MakerKey;

Int64Mode CurrentInt64Mode(lua_State* L) {
  lua_pushlightuserdata(L, &g_int64ModeKey);
  lua_rawget(L, LUA_REGISTRYINDEX);
  Int64Mode m = lua_isnumber(L, -1) ? Int64Mode(int(lua_tonumber(L, -1))) : Int64Mode::Number;
  lua_pop(L, 1);
  return m;
}

void PushInteger(lua_State* L, int64_t v, Int64Mode mode) {
  if (mode == Int64Mode::Number || (v <= kExactLimit && v >= -kExactLimit)) {
    lua_pushnumber(L, lua_Number(v));
  } else if (mode == Int64Mode::String) {
    char text[24];
    int n = std::snprintf(text, sizeof text, "%lld", static_cast<long long>(v));
    lua_pushlstring(L, text, size_t(n));
  } else {
    // maker(hi, lo) -> int64_t cdata (built by core.int64("cdata")).
    lua_pushlightuserdata(L, &g_int64MakerKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    lua_pushnumber(L, lua_Number(int32_t(uint64_t(v) >> 32)));
    lua_pushnumber(L, lua_Number(uint32_t(uint64_t(v))));
    lua_call(L, 2, 1);
  }
}

// Exact integer of a decimal string ("123", " -9007199254740993"), without a fraction.
bool ParseInteger(std::string_view text, int64_t* out) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
  return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

// int64_t / uint64_t cdata print as "123LL" / "123ULL".
bool CdataInteger(lua_State* L, int idx, int64_t* out) {
  lua_getglobal(L, "tostring");
  lua_pushvalue(L, idx);
  lua_call(L, 1, 1);
  size_t len = 0;
  const char* s = lua_tolstring(L, -1, &len);
  std::string text(s ? s : "", len);
  lua_pop(L, 1);
  if (text.size() > 3 && text.compare(text.size() - 3, 3, "ULL") == 0) {
    uint64_t u = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size() - 3, u);
    if (ec != std::errc() || end != text.data() + text.size() - 3) return false;
    *out = int64_t(u);  // two's complement, as the wire carries it
    return true;
  }
  if (text.size() > 2 && text.compare(text.size() - 2, 2, "LL") == 0)
    return ParseInteger(std::string_view(text).substr(0, text.size() - 2), out);
  return false;
}

constexpr int kLuaTCdata = 10;  // what LuaJIT's lua_type answers for cdata

// ---- Lua -> wire bytes, straight from the Lua values ----
struct EncodeError {
  std::string message;
};

[[noreturn]] void Bad(const SpType& t, const SpField& f, int index, const char* want, lua_State* L, int idx) {
  throw EncodeError{t.name + "." + f.name + "[" + std::to_string(index) + "] is not " + want + " (Is a " +
                    luaL_typename(L, idx) + ")"};
}

// The element fields of a map (`*T()`): the key field and the other one.
void MapFields(const SpField& f, const SpField** key, const SpField** value) {
  *key = f.st ? f.st->FieldByTag(f.key) : nullptr;
  *value = nullptr;
  if (f.st)
    for (auto& ef : f.st->fields)
      if (&ef != *key) *value = &ef;
}

// An integral number within int64 (3.0 yes, 3.5 and 2^63 no).
inline bool IntegralNumber(lua_Number d, int64_t* out) {
  if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return false;
  const int64_t v = int64_t(d);
  if (lua_Number(v) != d) return false;
  *out = v;
  return true;
}

// The per-state cache of field names by type (see LuaEncoder::Table), pushed; its index.
// Types are keyed by address, so it is emptied whenever this state takes a schema in or lets
// one go (an address may then come back as another type).
int g_nameCacheKey;
int PushNameCache(lua_State* L) {
  lua_pushlightuserdata(L, &g_nameCacheKey);
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushlightuserdata(L, &g_nameCacheKey);
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
  }
  return lua_gettop(L);
}
void ForgetNames(lua_State* L) {
  lua_pushlightuserdata(L, &g_nameCacheKey);
  lua_pushnil(L);
  lua_rawset(L, LUA_REGISTRYINDEX);
}

class LuaEncoder {
 public:
  // Leaves the name cache on the stack (below the caller's result).
  LuaEncoder(lua_State* L, spwire::Writer& out) : L(L), m_out(out), m_names(PushNameCache(L)) {}

  // The struct in the table at `idx` (absolute).
  void Table(int idx, const SpType& t, int depth) {
    // The type's field names as Lua strings, made once: a lookup by them skips hashing a C string.
    luaL_checkstack(L, 4, "sproto encode");
    lua_pushlightuserdata(L, const_cast<SpType*>(&t));
    lua_rawget(L, m_names);
    if (lua_isnil(L, -1)) {
      lua_pop(L, 1);
      lua_createtable(L, int(t.fields.size()), 0);
      for (size_t i = 0; i < t.fields.size(); ++i) {
        lua_pushlstring(L, t.fields[i].name.data(), t.fields[i].name.size());
        lua_rawseti(L, -2, int(i) + 1);
      }
      lua_pushlightuserdata(L, const_cast<SpType*>(&t));
      lua_pushvalue(L, -2);
      lua_rawset(L, m_names);
    }
    const int names = lua_gettop(L);
    const SpField* first = t.fields.data();
    Struct(t, depth, [&](const SpField& f) {
      lua_rawgeti(L, names, int(&f - first) + 1);
      lua_gettable(L, idx);
    });
    lua_pop(L, 1);
  }

 private:
  int64_t Integer(const SpType& t, const SpField& f, int index, int idx) {
    switch (lua_type(L, idx)) {
      case LUA_TNUMBER: {
        int64_t v = 0;
        if (IntegralNumber(lua_tonumber(L, idx), &v)) return v;
        break;
      }
      case LUA_TSTRING: {
        size_t len = 0;
        const char* s = lua_tolstring(L, idx, &len);
        int64_t v = 0;
        if (ParseInteger(std::string_view(s, len), &v)) return v;
        if (lua_isnumber(L, idx) && IntegralNumber(lua_tonumber(L, idx), &v)) return v;
        break;
      }
      case kLuaTCdata: {
        int64_t v = 0;
        if (CdataInteger(L, idx, &v)) return v;
        break;
      }
      default: break;
    }
    Bad(t, f, index, "an integer", L, idx);
  }

  int64_t Decimal(const SpField& f, int idx) {
    return int64_t(std::llround(double(lua_tonumber(L, idx)) * double(f.multiplier)));
  }

  // The field or element value on the stack at `idx` as an inline record, or 0 when it needs a
  // chunk.  Raises on values the field cannot carry.
  // An integer that needs a chunk is left in `*integer` for the second pass.
  uint32_t InlineRecord(const SpType& t, const SpField& f, int idx, int64_t* integer) {
    if (f.array) return 0;
    if (f.type == SpFieldType::Integer) {
      const int64_t v = f.IsDecimal() ? Decimal(f, idx) : Integer(t, f, 0, idx);
      *integer = v;
      return v >= 0 && v <= spwire::kMaxInline ? uint32_t((v + 1) * 2) : 0;
    }
    if (f.type == SpFieldType::Boolean) {
      if (lua_type(L, idx) != LUA_TBOOLEAN) Bad(t, f, 0, "a boolean", L, idx);
      return lua_toboolean(L, idx) ? 4 : 2;
    }
    return 0;
  }

  // Writes one struct whose field values `fetch(field)` pushes (nil when absent).
  template <class Fetch>
  void Struct(const SpType& t, int depth, Fetch&& fetch) {
    if (depth >= kMaxDepth) throw EncodeError{"The table is too deep"};
    const size_t nf = t.fields.size();
    luaL_checkstack(L, int(nf) + 8, "sproto encode");
    const int base = lua_gettop(L);
    uint16_t local[64];
    int64_t localInts[32];
    std::vector<uint16_t> heap;
    std::vector<int64_t> heapInts;
    uint16_t* rec = local;
    int64_t* ints = localInts;
    if (nf > 32) {
      heap.resize(2 * nf);
      heapInts.resize(nf);
      rec = heap.data();
      ints = heapInts.data();
    }
    size_t records = 0;
    int last = -1;
    // First pass: every field's value stays on the stack (base + 1 + i), records decided.
    for (size_t i = 0; i < nf; ++i) {
      const SpField& f = t.fields[i];
      fetch(f);
      const int v = lua_gettop(L);
      if (lua_isnil(L, v)) continue;
      const uint32_t record = InlineRecord(t, f, v, &ints[i]);
      const int gap = f.tag - last - 1;
      if (gap > 0) rec[records++] = uint16_t(2 * gap - 1);
      rec[records++] = uint16_t(record);
      last = f.tag;
      if (record != 0) {  // done with it: leave a nil so pass two skips it
        lua_pushnil(L);
        lua_replace(L, v);
      }
    }
    char* p = spwire::Grow(m_out, 2 + 2 * records);
    spwire::PutU16(p, uint32_t(records));
    for (size_t i = 0; i < records; ++i) spwire::PutU16(p + 2 + 2 * i, rec[i]);
    // Second pass: the data part, in tag order.
    for (size_t i = 0; i < nf; ++i) {
      const int v = base + 1 + int(i);
      if (!lua_isnil(L, v)) Data(t, t.fields[i], v, ints[i], depth);
    }
    lua_settop(L, base);
  }

  void Data(const SpType& t, const SpField& f, int v, int64_t integer, int depth) {
    if (f.array) {
      Array(t, f, v, depth);
      return;
    }
    switch (f.type) {
      case SpFieldType::Integer:
        spwire::PutIntegerChunk(m_out, integer);
        break;
      case SpFieldType::Double: spwire::PutDoubleChunk(m_out, double(lua_tonumber(L, v))); break;
      case SpFieldType::String: String(t, f, 0, v); break;
      case SpFieldType::Struct: Sub(t, f, 0, v, depth); break;
      case SpFieldType::Boolean: break;  // always inline
    }
  }

  void String(const SpType& t, const SpField& f, int index, int v) {
    if (lua_type(L, v) != LUA_TSTRING) Bad(t, f, index, "a string", L, v);
    size_t len = 0;
    const char* s = lua_tolstring(L, v, &len);
    spwire::PutBytesChunk(m_out, s, len);
  }

  // A nested struct (a field or an element) as a chunk.
  void Sub(const SpType& t, const SpField& f, int index, int v, int depth) {
    if (!lua_istable(L, v)) Bad(t, f, index, "a table", L, v);
    size_t at = spwire::OpenChunk(m_out);
    Table(v, *f.st, depth + 1);
    spwire::CloseChunk(m_out, at);
  }

  // Calls each(key index, value index) for every pair of the table at `idx`, through its
  // `__pairs` when it has one.
  template <class Each>
  void Pairs(int idx, Each&& each) {
    luaL_checkstack(L, 8, "sproto encode");
    if (luaL_getmetafield(L, idx, "__pairs")) {
      lua_pushvalue(L, idx);
      lua_call(L, 1, 3);  // iterator, state, control
      const int it = lua_gettop(L) - 2;
      for (;;) {
        lua_pushvalue(L, it);
        lua_pushvalue(L, it + 1);
        lua_pushvalue(L, it + 2);
        lua_call(L, 2, 2);
        if (lua_isnil(L, -2)) {
          lua_settop(L, it - 1);
          return;
        }
        lua_pushvalue(L, -2);
        lua_replace(L, it + 2);  // the next control value
        const int top = lua_gettop(L);
        each(top - 1, top);
        lua_settop(L, it + 2);
      }
    }
    if (!lua_istable(L, idx)) throw EncodeError{"a map or main-index value without __pairs is not a table"};
    lua_pushnil(L);
    while (lua_next(L, idx)) {
      const int top = lua_gettop(L);
      each(top - 1, top);
      lua_settop(L, top - 1);
    }
  }

  // Calls each(i, value index) for t[1], t[2], ... up to the first nil (`__index` honoured).
  template <class Each>
  void Sequence(int idx, Each&& each) {
    luaL_checkstack(L, 4, "sproto encode");
    for (int i = 1;; ++i) {
      lua_pushinteger(L, i);
      lua_gettable(L, idx);
      if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        return;
      }
      each(i, lua_gettop(L));
      lua_pop(L, 1);
      // An __index that never answers nil must not grow the message without end.
      if (m_out.Size() + 8 * m_ints.size() > kMaxEncoded) throw EncodeError{"object is too large (>16777216)"};
    }
  }

  void Array(const SpType& t, const SpField& f, int v, int depth) {
    if (!lua_istable(L, v) && !(lua_isuserdata(L, v) && lua_getmetatable(L, v) && (lua_pop(L, 1), true)))
      throw EncodeError{t.name + "." + f.name + "(1) should be a table or an userdata with metamethods (Is a " +
                        std::string(luaL_typename(L, v)) + ")"};
    size_t at = spwire::OpenChunk(m_out);
    if (f.map && f.st) {
      const SpField *kf, *vf;
      MapFields(f, &kf, &vf);
      int i = 0;
      Pairs(v, [&](int k, int val) {
        ++i;
        size_t sub = spwire::OpenChunk(m_out);
        Struct(*f.st, depth + 1, [&](const SpField& ef) {
          if (&ef == kf || &ef == vf)
            lua_pushvalue(L, &ef == kf ? k : val);
          else
            lua_pushnil(L);
        });
        spwire::CloseChunk(m_out, sub);
      });
    } else if (f.key >= 0 && f.type == SpFieldType::Struct) {
      // Main-index arrays: the table's values are the elements.
      int i = 0;
      Pairs(v, [&](int, int val) { Sub(t, f, ++i, val, depth); });
    } else {
      switch (f.type) {
        case SpFieldType::Integer: {
          m_ints.clear();
          bool wide = false;
          Sequence(v, [&](int i, int e) {
            int64_t iv = f.IsDecimal() ? Decimal(f, e) : Integer(t, f, i, e);
            if (!spwire::FitsInt32(iv)) wide = true;
            m_ints.push_back(iv);
          });
          if (m_ints.empty()) break;
          const size_t w = wide ? 8 : 4;
          char* p = spwire::Grow(m_out, 1 + w * m_ints.size());
          *p++ = char(w);
          for (int64_t iv : m_ints) {
            if (wide)
              spwire::PutU64(p, uint64_t(iv));
            else
              spwire::PutU32(p, uint32_t(int32_t(iv)));
            p += w;
          }
          break;
        }
        case SpFieldType::Double: {
          bool first = true;
          Sequence(v, [&](int, int e) {
            if (first) m_out.Push(char(8));
            first = false;
            double d = double(lua_tonumber(L, e));
            spwire::PutU64(spwire::Grow(m_out, 8), [&] {
              uint64_t bits;
              std::memcpy(&bits, &d, 8);
              return bits;
            }());
          });
          break;
        }
        case SpFieldType::Boolean:
          Sequence(v, [&](int i, int e) {
            if (lua_type(L, e) != LUA_TBOOLEAN) Bad(t, f, i, "a boolean", L, e);
            m_out.Push(lua_toboolean(L, e) ? 1 : 0);
          });
          break;
        case SpFieldType::String: Sequence(v, [&](int i, int e) { String(t, f, i, e); }); break;
        case SpFieldType::Struct: Sequence(v, [&](int i, int e) { Sub(t, f, i, e, depth); }); break;
      }
    }
    spwire::CloseChunk(m_out, at);
  }

  lua_State* L;
  spwire::Writer& m_out;
  int m_names;  // stack index of the name cache
  std::vector<int64_t> m_ints;
};

// ---- wire bytes -> Lua tables, through the codec's visiting decoder ----
struct DecodeFailure {
  std::string message;
};

class LuaSink {
 public:
  LuaSink(lua_State* L, int root, Int64Mode mode) : L(L), m_mode(mode) { m_frames.push_back({root, nullptr, 0}); }

  void Integer(const SpField& f, int64_t v) {
    PushInteger(L, v, m_mode);
    Store(f);
  }
  void Decimal(const SpField& f, double v) {
    lua_pushnumber(L, v);
    Store(f);
  }
  void Double(const SpField& f, double v) {
    lua_pushnumber(L, v);
    Store(f);
  }
  void Boolean(const SpField& f, bool v) {
    lua_pushboolean(L, v);
    Store(f);
  }
  void String(const SpField& f, std::string_view v) {
    lua_pushlstring(L, v.data(), v.size());
    Store(f);
  }
  void BeginStruct(const SpField& f) {
    luaL_checkstack(L, 6, "sproto decode");
    lua_createtable(L, 0, int(f.st->fields.size()));
    m_frames.push_back({lua_gettop(L), nullptr, 0});
  }
  void EndStruct(const SpField& f) {
    m_frames.pop_back();
    const Frame& parent = m_frames.back();
    if (parent.array && parent.array->key >= 0) {
      Keyed(*parent.array, parent.table);
      return;
    }
    Store(f);
  }
  void BeginArray(const SpField& f, size_t count) {
    luaL_checkstack(L, 6, "sproto decode");
    const bool keyed = f.key >= 0;
    lua_createtable(L, keyed ? 0 : int(count), keyed ? int(count) : 0);
    m_frames.push_back({lua_gettop(L), &f, 0});
  }
  void EndArray(const SpField& f) {
    m_frames.pop_back();
    Store(f);
  }

 private:
  struct Frame {
    int table;             // stack index of the table being filled
    const SpField* array;  // the array field when the table is an array's
    int next;              // elements stored so far
  };

  // Moves the value on top of the stack into the open table.
  void Store(const SpField& f) {
    Frame& top = m_frames.back();
    if (top.array) {
      lua_rawseti(L, top.table, ++top.next);
    } else {
      lua_pushlstring(L, f.name.data(), f.name.size());
      lua_insert(L, -2);
      lua_rawset(L, top.table);
    }
  }

  // The element table on top goes into a main-index or map table by its key.
  void Keyed(const SpField& f, int table) {
    const SpField* kf = f.st->FieldByTag(f.key);
    const SpField* vf = nullptr;
    if (f.map) MapFields(f, &kf, &vf);
    const int element = lua_gettop(L);
    lua_pushlstring(L, kf->name.data(), kf->name.size());
    lua_rawget(L, element);
    if (lua_isnil(L, -1)) {
      if (f.map) throw DecodeFailure{"Can't find key field in [" + f.name + "]"};
      throw DecodeFailure{"Can't find main index (tag=" + std::to_string(f.key) + ") in [" + f.name + "]"};
    }
    if (f.map) {
      if (vf) {
        lua_pushlstring(L, vf->name.data(), vf->name.size());
        lua_rawget(L, element);
      } else {
        lua_pushnil(L);
      }
      if (lua_isnil(L, -1)) throw DecodeFailure{"Can't find value field in [" + f.name + "]"};
    } else {
      lua_pushvalue(L, element);
    }
    lua_rawset(L, table);  // table[key] = value (or the element)
    lua_pop(L, 1);         // the element
  }

  lua_State* L;
  Int64Mode m_mode;
  std::vector<Frame> m_frames;
};

// The defaults table of `default` (an SpObject tree of tables and scalars).
void PushPlain(lua_State* L, const SpObject& v) {
  luaL_checkstack(L, 4, "sproto");
  switch (v.GetKind()) {
    case SpObject::Kind::Boolean: lua_pushboolean(L, v.AsBoolean()); break;
    case SpObject::Kind::Integer: lua_pushnumber(L, lua_Number(v.AsInteger())); break;
    case SpObject::Kind::Double: lua_pushnumber(L, v.AsDouble()); break;
    case SpObject::Kind::String: lua_pushlstring(L, v.AsString().data(), v.AsString().size()); break;
    case SpObject::Kind::Table:
      lua_createtable(L, 0, int(v.Members().size()));
      for (auto& m : v.Members()) {
        lua_pushlstring(L, m.key.data(), m.key.size());
        PushPlain(L, m.value);
        lua_rawset(L, -3);
      }
      break;
    default: lua_pushnil(L); break;
  }
}

// ---- the module functions ----
int NewProto(lua_State* L) {
  ForgetNames(L);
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
  ForgetNames(L);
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
    thread_local std::string out;  // reused: its capacity stays from call to call
    out.clear();
    try {
      {
        spwire::Writer w(out);
        LuaEncoder(L, w).Table(2, *t, 0);
      }
      if (out.size() > kMaxEncoded) throw EncodeError{"object is too large (>16777216)"};
      lua_pushlstring(L, out.data(), out.size());
    } catch (const EncodeError& e) {
      message = e.message;
      failed = true;
    } catch (const std::exception& e) {
      message = e.what();
      failed = true;
    }
    if (out.capacity() > (1u << 20)) std::string().swap(out);  // a one-off huge message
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
  const bool fill = lua_istable(L, next);
  const Int64Mode mode = CurrentInt64Mode(L);
  bool failed = false;
  size_t used = 0;
  {
    std::string message;
    if (fill) {
      lua_pushvalue(L, next);
    } else {
      lua_createtable(L, 0, int(t->fields.size()));
    }
    const int root = lua_gettop(L);
    try {
      LuaSink sink(L, root, mode);
      used = engine::SpDecodeInto(*t, data, sink);
    } catch (const DecodeFailure& e) {
      message = e.message;
      failed = true;
    } catch (const std::exception& e) {
      message = std::string(e.what()).rfind("The table is too deep", 0) == 0 ? e.what() : "decode error";
      failed = true;
    }
    if (failed) {
      luaL_where(L, 1);
      lua_pushstring(L, message.c_str());
      lua_concat(L, 2);
    } else {
      lua_settop(L, root);
    }
  }
  if (failed) return lua_error(L);
  lua_pushnumber(L, lua_Number(used));
  return 2;
}

// core.int64([mode]): "number" (default), "string" or "cdata"; returns the previous mode.
int Int64(lua_State* L) {
  static const char* const kNames[] = {"number", "string", "cdata", nullptr};
  const Int64Mode old = CurrentInt64Mode(L);
  lua_pushstring(L, kNames[int(old)]);
  if (lua_isnoneornil(L, 1)) return 1;
  const int mode = luaL_checkoption(L, 1, nullptr, kNames);
  if (Int64Mode(mode) == Int64Mode::Cdata) {
    lua_pushlightuserdata(L, &g_int64MakerKey);
    if (luaL_loadstring(L,
                        "local ffi = require 'ffi'\n"
                        "local i64 = ffi.typeof('int64_t')\n"
                        "return function(hi, lo) return i64(hi) * 4294967296 + lo end") != 0)
      return lua_error(L);
    lua_call(L, 0, 1);
    lua_rawset(L, LUA_REGISTRYINDEX);
  }
  lua_pushlightuserdata(L, &g_int64ModeKey);
  lua_pushnumber(L, mode);
  lua_rawset(L, LUA_REGISTRYINDEX);
  return 1;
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
  ForgetNames(L);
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
  PushPlain(L, d);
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
    {"parse", Parse},       {"int64", Int64},             {nullptr, nullptr},
};

}  // namespace

extern "C" __attribute__((visibility("default"))) int luaopen_sproto_core(lua_State* L) {
  lua_newtable(L);
  luaL_register(L, nullptr, kCore);
  return 1;
}
