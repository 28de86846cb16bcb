#pragma once
// Values that cross between game code and scripts, without any interpreter header: numbers,
// text, bound game objects, and handles to script functions and tables.
//
// A LuaFunction / LuaTable keeps its script value alive through a registry reference.  Dropping
// the last handle queues the reference for release; the pump collects released references once
// per frame (CollectReleased), and a closed interpreter simply forgets them.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <variant>
#include <vector>

#include "engine/core/Value.h"

namespace engine {

class ScriptValue;
using ScriptList = std::vector<ScriptValue>;
struct ScriptRefHolder;
class LuaStateCore;

// Shared base of the two reference handles.
class LuaRef {
 public:
  LuaRef() = default;
  // True while the interpreter that made it is open and the handle holds a reference.
  bool IsValid() const;
  explicit operator bool() const { return IsValid(); }
  // The reference number in the interpreter's registry (-1 when none).
  int ref() const;
  // Lets go of the reference now (it is released at the next collection).
  void Dispose();
  // The name it was looked up by ("Network.OnInit"), for messages.
  const std::string& name() const;
  bool operator==(const LuaRef& o) const { return m_h == o.m_h; }
  const std::shared_ptr<ScriptRefHolder>& holder() const { return m_h; }

 protected:
  explicit LuaRef(std::shared_ptr<ScriptRefHolder> h) : m_h(std::move(h)) {}
  std::shared_ptr<ScriptRefHolder> m_h;
  friend class LuaState;
  friend class ScriptCall;
  friend class LuaStateCore;
};

class LuaFunction : public LuaRef {
 public:
  LuaFunction() = default;
  // Calls the function; a script error is logged (message and traceback) and gives nullopt.
  // (No default argument: ScriptValue is still incomplete here, and clang builds the default.)
  std::optional<ScriptList> Call() const;
  std::optional<ScriptList> Call(const ScriptList& args) const;
  // The first result as a boolean, or nullopt when the call failed or returned nothing.
  std::optional<bool> CallBool() const;
  std::optional<bool> CallBool(const ScriptList& args) const;

 private:
  using LuaRef::LuaRef;
  friend class LuaState;
  friend class ScriptCall;
  friend class LuaStateCore;
};

class LuaTable : public LuaRef {
 public:
  LuaTable() = default;
  ScriptValue Get(const std::string& key) const;
  ScriptValue Get(int64_t index) const;
  void Set(const std::string& key, const ScriptValue& value) const;
  void Set(int64_t index, const ScriptValue& value) const;
  // The array length (the # operator).
  size_t Length() const;
  // Every string key, in the table's iteration order.
  std::vector<std::string> Keys() const;

 private:
  using LuaRef::LuaRef;
  friend class LuaState;
  friend class ScriptCall;
  friend class LuaStateCore;
};

// A game object handed to scripts: the pointer, the class it is bound as, and (for engine
// objects) the alive flag, so a destroyed object reads as an error instead of a dangling pointer.
struct ScriptObject {
  void* ptr = nullptr;
  std::type_index type = typeid(void);
  std::shared_ptr<bool> alive;   // engine objects only
  bool engineObject = false;     // ptr is an engine::Object*
  bool IsAlive() const { return ptr && (!alive || *alive); }
};

class ScriptValue {
 public:
  using Storage = std::variant<std::monostate, bool, int64_t, double, std::string, ScriptObject, LuaFunction,
                               LuaTable, std::shared_ptr<ScriptList>>;
  Storage v;

  ScriptValue() = default;
  ScriptValue(std::nullptr_t) {}
  ScriptValue(bool b) : v(b) {}
  ScriptValue(int i) : v(int64_t(i)) {}
  ScriptValue(int64_t i) : v(i) {}
  ScriptValue(float f) : v(double(f)) {}
  ScriptValue(double d) : v(d) {}
  ScriptValue(const char* s) : v(std::string(s)) {}
  ScriptValue(std::string s) : v(std::move(s)) {}
  ScriptValue(LuaFunction f) : v(std::move(f)) {}
  ScriptValue(LuaTable t) : v(std::move(t)) {}
  ScriptValue(ScriptList list) : v(std::make_shared<ScriptList>(std::move(list))) {}
  // An engine object (scene object, component, transform): bound by its run-time type.
  ScriptValue(Object* o);
  // A value of the platform's variant type (vectors become {x, y, z} tables).
  ScriptValue(const Value& value);
  // A pointer to an instance of a bound class that is not an engine object.
  template <class T>
  static ScriptValue Of(T* p) {
    ScriptValue out;
    if constexpr (std::is_base_of_v<Object, T>) {
      out = ScriptValue(static_cast<Object*>(p));
    } else if (p) {
      ScriptObject o;
      o.ptr = p;
      o.type = typeid(T);
      out.v = std::move(o);
    }
    return out;
  }

  bool IsNil() const { return std::holds_alternative<std::monostate>(v); }
  bool IsBool() const { return std::holds_alternative<bool>(v); }
  bool IsNumber() const { return std::holds_alternative<int64_t>(v) || std::holds_alternative<double>(v); }
  bool IsString() const { return std::holds_alternative<std::string>(v); }
  bool IsObject() const { return std::holds_alternative<ScriptObject>(v); }
  bool IsFunction() const { return std::holds_alternative<LuaFunction>(v); }
  bool IsTable() const { return std::holds_alternative<LuaTable>(v); }

  // Lua truthiness: only nil and false are false.
  bool Truthy() const;
  int64_t AsInt() const;        // numbers (and numeric text); 0 otherwise
  double AsNumber() const;
  std::string AsString() const;  // text as is; numbers and booleans as text; "" otherwise
  LuaFunction AsFunction() const;
  LuaTable AsTable() const;
  const ScriptObject* AsObject() const;
  // Back to the platform variant (tables and functions become nil; objects engine objects only).
  Value ToValue() const;
};

}  // namespace engine
