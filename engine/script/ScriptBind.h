#pragma once
// Our binding layer: game classes exposed to scripts by name, with instance methods,
// properties and fields, static members, constants and a constructor.
//
//   HS_SCRIPT_CLASS(Util, "Util", b.Static("md5", &Util::md5).StaticProperty("DataPath", &Util::DataPath));
//
// Component types registered with the engine's field registry are exposed automatically under
// their registered names: their fields read and write through the registry, their registered
// methods are callable.  A bound function that throws turns into a script error carrying the
// function's name and the exception's message; wrong argument types are script errors too.
// No interpreter header is needed to bind a class.
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <vector>

#include "engine/core/Registry.h"
#include "engine/script/ScriptValue.h"

struct lua_State;

namespace engine {

class ScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ScriptClass;

// The arguments and results of one call from a script into bound code.
class ScriptCall {
 public:
  ScriptCall(lua_State* L, const std::string* name) : m_L(L), m_name(name) {}
  lua_State* state() const { return m_L; }
  const std::string& FunctionName() const;

  int ArgCount() const;
  bool IsNil(int i) const;  // also true past the last argument
  bool IsNumber(int i) const;
  bool IsString(int i) const;  // a real string (numbers are not)
  bool IsBool(int i) const;
  bool IsTable(int i) const;
  bool IsFunction(int i) const;
  bool IsObject(int i) const;  // a bound object
  std::string TypeName(int i) const;

  // Checked readers: a wrong type raises "bad argument #i to 'Name' (x expected, got y)".
  double Number(int i) const;
  int64_t Integer(int i) const;
  std::string String(int i) const;  // numbers are accepted and converted, like the C API
  bool Bool(int i) const;           // booleans only; nil reads as false
  LuaFunction Function(int i) const;  // nil gives an empty handle
  LuaTable Table(int i) const;        // nil gives an empty handle
  ScriptValue Get(int i) const;       // any value
  // The identity of a table or function argument (equal for the same script value).
  const void* Identity(int i) const;
  // A bound object of `type` (or derived from it); nil gives null.  An object of another class,
  // or one that was destroyed, raises an error.
  void* Object(int i, std::type_index type, bool engineObject) const;
  template <class T>
  T* Object(int i) const {
    if constexpr (std::is_base_of_v<engine::Object, T>) {
      auto* o = static_cast<engine::Object*>(Object(i, typeid(T), true));
      if (!o) return nullptr;
      T* t = dynamic_cast<T*>(o);
      if (!t) ArgError(i, "is not a " + std::string(typeid(T).name()));
      return t;
    } else {
      return static_cast<T*>(Object(i, typeid(T), false));
    }
  }
  // The receiver of an instance method (argument 1); a missing receiver raises an error that
  // suggests the ':' call form.
  template <class T>
  T* Self() const {
    T* p = Object<T>(1);
    if (!p) SelfError();
    return p;
  }

  // Results: each Push adds one; return the number pushed from the bound function.
  int Push(const ScriptValue& v);
  int PushNil();
  // Pushes the value of a named property or field of a bound object (nil when it has none);
  // methods are not considered.  Used by the member reflection of scripts.
  int PushMember(const ScriptObject& obj, const std::string& name, bool* found = nullptr);

  [[noreturn]] void ArgError(int i, const std::string& message) const;
  [[noreturn]] void Error(const std::string& message) const;

 private:
  [[noreturn]] void SelfError() const;
  lua_State* m_L;
  const std::string* m_name;
};

using ScriptFn = std::function<int(ScriptCall&)>;

// Argument conversion for bound functions.
template <class T, class = void>
struct ScriptArg;

template <>
struct ScriptArg<bool> {
  static bool Get(ScriptCall& c, int i) { return c.Bool(i); }
};
template <class T>
struct ScriptArg<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static T Get(ScriptCall& c, int i) { return static_cast<T>(c.Integer(i)); }
};
template <class T>
struct ScriptArg<T, std::enable_if_t<std::is_floating_point_v<T>>> {
  static T Get(ScriptCall& c, int i) { return static_cast<T>(c.Number(i)); }
};
template <class T>
struct ScriptArg<T, std::enable_if_t<std::is_enum_v<T>>> {
  static T Get(ScriptCall& c, int i) { return static_cast<T>(c.Integer(i)); }
};
template <>
struct ScriptArg<std::string> {
  static std::string Get(ScriptCall& c, int i) { return c.String(i); }
};
template <>
struct ScriptArg<LuaFunction> {
  static LuaFunction Get(ScriptCall& c, int i) { return c.Function(i); }
};
template <>
struct ScriptArg<LuaTable> {
  static LuaTable Get(ScriptCall& c, int i) { return c.Table(i); }
};
template <>
struct ScriptArg<ScriptValue> {
  static ScriptValue Get(ScriptCall& c, int i) { return c.Get(i); }
};
template <>
struct ScriptArg<Value> {
  static Value Get(ScriptCall& c, int i) { return c.Get(i).ToValue(); }
};
template <class T>
struct ScriptArg<T*> {
  static T* Get(ScriptCall& c, int i) { return c.Object<T>(i); }
};
template <class T>
struct ScriptArg<Ref<T>> {
  static Ref<T> Get(ScriptCall& c, int i) { return Ref<T>(c.Object<T>(i)); }
};

// Result conversion.
template <class T, class = void>
struct ScriptResult {
  static ScriptValue Make(const T& v) { return ScriptValue(v); }
};
template <class T>
struct ScriptResult<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static ScriptValue Make(T v) { return ScriptValue(int64_t(v)); }
};
template <class T>
struct ScriptResult<T, std::enable_if_t<std::is_enum_v<T>>> {
  static ScriptValue Make(T v) { return ScriptValue(int64_t(v)); }
};
template <class T>
struct ScriptResult<T*> {
  static ScriptValue Make(T* v) { return ScriptValue::Of(v); }
};
template <class T>
struct ScriptResult<Ref<T>> {
  static ScriptValue Make(const Ref<T>& v) { return ScriptValue::Of(v.Get()); }
};
template <class T>
struct ScriptResult<std::vector<T>> {
  static ScriptValue Make(const std::vector<T>& v) {
    ScriptList out;
    for (auto& e : v) out.push_back(ScriptResult<T>::Make(e));
    return ScriptValue(std::move(out));
  }
};
template <class T>
struct ScriptResult<std::optional<T>> {
  static ScriptValue Make(const std::optional<T>& v) { return v ? ScriptResult<T>::Make(*v) : ScriptValue(); }
};

namespace detail {
template <class R, class F, class... A, size_t... I>
int CallBound(ScriptCall& c, int first, const F& f, std::index_sequence<I...>) {
  // Arguments are read left to right (braced init keeps the order), so errors name the first bad one.
  std::tuple<std::decay_t<A>...> args{ScriptArg<std::decay_t<A>>::Get(c, first + int(I))...};
  if constexpr (std::is_void_v<R>) {
    f(std::get<I>(args)...);
    return 0;
  } else {
    return c.Push(ScriptResult<std::decay_t<R>>::Make(f(std::get<I>(args)...)));
  }
}
template <class R, class... A>
ScriptFn WrapStatic(R (*fn)(A...)) {
  return [fn](ScriptCall& c) {
    return CallBound<R, decltype(fn), A...>(c, 1, fn, std::index_sequence_for<A...>{});
  };
}
}  // namespace detail

struct ScriptProperty {
  ScriptFn get;
  ScriptFn set;  // empty: read-only
};

// One exposed class.
struct ScriptClass {
  std::string name;
  std::type_index type = typeid(void);
  bool engineObject = false;        // instances are engine::Object
  std::string baseName;             // bound base class (its members are inherited)
  const ScriptClass* base = nullptr;
  const TypeInfo* typeInfo = nullptr;  // registered component type: fields and methods by name
  std::map<std::string, ScriptFn> methods;
  std::map<std::string, ScriptProperty> properties;
  std::map<std::string, ScriptFn> staticMethods;
  std::map<std::string, ScriptProperty> staticProperties;
  std::map<std::string, ScriptValue> constants;
  // Metamethods of the class table itself ("__call", "__index"): the class object behaves as a
  // constructor or as a module with computed members.
  std::map<std::string, ScriptFn> classMetamethods;
  // Metamethods of instances besides __index/__newindex/__gc (for example "__tostring").
  std::map<std::string, ScriptFn> instanceMetamethods;
  // Custom instance member lookup tried after the bound members (returns results pushed, -1: none).
  ScriptFn indexFallback;
  // Deletes an instance a script created through the constructor (owned by the script).
  std::function<void(void*)> deleter;
  std::string module;  // "" for a global name; else the module table it is placed in

  const ScriptProperty* FindProperty(const std::string& n) const;
  const ScriptFn* FindMethod(const std::string& n) const;
  bool IsA(std::type_index t) const;
};

template <class T>
class ClassBuilder {
 public:
  explicit ClassBuilder(ScriptClass& c) : m_c(c) {}

  template <class R, class... A>
  ClassBuilder& Method(const std::string& name, R (T::*fn)(A...)) {
    return MemberMethod<R, decltype(fn), A...>(name, fn);
  }
  template <class R, class... A>
  ClassBuilder& Method(const std::string& name, R (T::*fn)(A...) const) {
    return MemberMethod<R, decltype(fn), A...>(name, fn);
  }
  // A hand-written method: the receiver is argument 1.
  ClassBuilder& Method(const std::string& name, ScriptFn fn) {
    m_c.methods[name] = std::move(fn);
    return *this;
  }
  template <class R, class... A>
  ClassBuilder& Static(const std::string& name, R (*fn)(A...)) {
    m_c.staticMethods[name] = detail::WrapStatic(fn);
    return *this;
  }
  ClassBuilder& Static(const std::string& name, ScriptFn fn) {
    m_c.staticMethods[name] = std::move(fn);
    return *this;
  }
  // An instance property from a getter and an optional setter.
  template <class R, class V = R>
  ClassBuilder& Property(const std::string& name, R (T::*get)() const, void (T::*set)(V) = nullptr) {
    return MemberProperty<R>(name, get, set);
  }
  template <class R, class V = R>
  ClassBuilder& Property(const std::string& name, R (T::*get)(), void (T::*set)(V) = nullptr) {
    return MemberProperty<R>(name, get, set);
  }
  ClassBuilder& Property(const std::string& name, ScriptFn get, ScriptFn set = {}) {
    m_c.properties[name] = ScriptProperty{std::move(get), std::move(set)};
    return *this;
  }
  // A public data member, readable and writable.
  template <class F>
  ClassBuilder& Field(const std::string& name, F T::*member, bool writable = true) {
    ScriptProperty p;
    p.get = [member](ScriptCall& c) { return c.Push(ScriptResult<F>::Make(c.Self<T>()->*member)); };
    if (writable)
      p.set = [member](ScriptCall& c) {
        T* self = c.Self<T>();
        self->*member = ScriptArg<F>::Get(c, 3);
        return 0;
      };
    m_c.properties[name] = std::move(p);
    return *this;
  }
  // A static variable, readable and (unless const) writable.
  template <class F>
  ClassBuilder& StaticField(const std::string& name, F* var) {
    ScriptProperty p;
    p.get = [var](ScriptCall& c) { return c.Push(ScriptResult<std::decay_t<F>>::Make(*var)); };
    if constexpr (!std::is_const_v<F>)
      p.set = [var](ScriptCall& c) {
        *var = ScriptArg<std::decay_t<F>>::Get(c, 3);
        return 0;
      };
    m_c.staticProperties[name] = std::move(p);
    return *this;
  }
  template <class R>
  ClassBuilder& StaticProperty(const std::string& name, R (*get)(), void (*set)(R) = nullptr) {
    ScriptProperty p;
    p.get = [get](ScriptCall& c) { return c.Push(ScriptResult<std::decay_t<R>>::Make(get())); };
    if (set)
      p.set = [set](ScriptCall& c) {
        set(ScriptArg<std::decay_t<R>>::Get(c, 3));
        return 0;
      };
    m_c.staticProperties[name] = std::move(p);
    return *this;
  }
  ClassBuilder& StaticProperty(const std::string& name, ScriptFn get, ScriptFn set = {}) {
    m_c.staticProperties[name] = ScriptProperty{std::move(get), std::move(set)};
    return *this;
  }
  ClassBuilder& Constant(const std::string& name, ScriptValue value) {
    m_c.constants[name] = std::move(value);
    return *this;
  }
  // `Class(args)` in scripts: the function returns the new object (use Owned to hand it over).
  ClassBuilder& Constructor(ScriptFn fn) {
    m_c.classMetamethods["__call"] = std::move(fn);
    if constexpr (!std::is_base_of_v<engine::Object, T> && std::is_destructible_v<T>)
      m_c.deleter = [](void* p) { delete static_cast<T*>(p); };
    return *this;
  }
  ClassBuilder& ClassMeta(const std::string& name, ScriptFn fn) {
    m_c.classMetamethods[name] = std::move(fn);
    return *this;
  }
  ClassBuilder& InstanceMeta(const std::string& name, ScriptFn fn) {
    m_c.instanceMetamethods[name] = std::move(fn);
    return *this;
  }
  ClassBuilder& IndexFallback(ScriptFn fn) {
    m_c.indexFallback = std::move(fn);
    return *this;
  }
  ClassBuilder& Base(const std::string& baseName) {
    m_c.baseName = baseName;
    return *this;
  }
  ClassBuilder& Module(const std::string& module) {
    m_c.module = module;
    return *this;
  }

 private:
  // A member function, const or not; the receiver is argument 1, its arguments follow.
  template <class R, class Fn, class... A>
  ClassBuilder& MemberMethod(const std::string& name, Fn fn) {
    m_c.methods[name] = [fn](ScriptCall& c) {
      T* self = c.Self<T>();
      auto f = [self, fn](A... a) -> R { return (self->*fn)(std::forward<A>(a)...); };
      return detail::CallBound<R, decltype(f), A...>(c, 2, f, std::index_sequence_for<A...>{});
    };
    return *this;
  }
  // A getter member (const or not) returning R, and a setter member or null.
  template <class R, class Get, class V>
  ClassBuilder& MemberProperty(const std::string& name, Get get, void (T::*set)(V)) {
    ScriptProperty p;
    p.get = [get](ScriptCall& c) { return c.Push(ScriptResult<std::decay_t<R>>::Make((c.Self<T>()->*get)())); };
    if (set)
      p.set = [set](ScriptCall& c) {
        T* self = c.Self<T>();
        (self->*set)(ScriptArg<std::decay_t<V>>::Get(c, 3));
        return 0;
      };
    m_c.properties[name] = std::move(p);
    return *this;
  }

  ScriptClass& m_c;
};

class ScriptClasses {
 public:
  // Registers a class; the builder runs when the classes are first needed.
  static void Add(std::string name, std::type_index type, bool engineObject, std::function<void(ScriptClass&)> build);
  static const ScriptClass* Find(const std::string& name);
  static const ScriptClass* Find(std::type_index type);
  // The bound class of an engine object: its own type if bound, else the nearest registered
  // component type, else GameObject / Transform / Component.
  static const ScriptClass* ForObject(const engine::Object* o);
  static std::vector<const ScriptClass*> All();
  // Creates every class table in the interpreter (globals, or members of their module tables).
  static void BindAll(lua_State* L);
  // Pushes a script-owned instance created by a constructor (deleted when the script drops it).
  static int PushOwned(ScriptCall& c, void* p, std::type_index type);
};

template <class T>
struct ScriptClassRegistrar {
  template <class F>
  ScriptClassRegistrar(const char* name, F body) {
    ScriptClasses::Add(name, std::type_index(typeid(T)), std::is_base_of_v<engine::Object, T>,
                       [body](ScriptClass& c) {
                         ClassBuilder<T> b(c);
                         body(b);
                       });
  }
};

}  // namespace engine

#define HS_SCRIPT_CONCAT2(a, b) a##b
#define HS_SCRIPT_CONCAT(a, b) HS_SCRIPT_CONCAT2(a, b)
// Exposes class T to scripts under `name`; the body uses `b` (a ClassBuilder<T>).
#define HS_SCRIPT_CLASS(T, name, ...)                                                              \
  static ::engine::ScriptClassRegistrar<T> HS_SCRIPT_CONCAT(s_scriptClass_, __LINE__){            \
      name, [](::engine::ClassBuilder<T>& b) { (void)b; __VA_ARGS__; }}
