/*
 * Turns member pointers into closures over JSON and Value, so that code can load, copy, read or
 * call a component knowing only its TypeInfo. The macro creates a static TypeRegistrar, which
 * hands Registry a builder; at the first lookup TypeBuilder fills the TypeInfo, and FieldTraits,
 * picked by the member's type, does each conversion. Plain values load at once, but object
 * references queue closures in LoadContext::deferred, to be run when the whole tree exists. In the
 * same way CopyContext::remap must be complete before references are copied.
 */
#pragma once
// The field registry: every component type registers its name, fields and callable methods
// once.  Templates set fields by name, Instantiate copies through it, scripts read members and
// call methods through it, and animation events / SendMessage call methods by name.
//
//   HS_REGISTER_COMPONENT(Prop, b.Field("area", &Prop::area).Method("Walk", &Prop::Walk));
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/Asset.h"
#include "engine/core/GameObject.h"
#include "engine/core/Value.h"

namespace engine {

// Resolves object references while a template or scene is being built.
struct LoadContext {
  GameObject* root = nullptr;  // paths are relative to this object ("" is the root itself)
  std::vector<GameObject*> sceneRoots;  // paths starting with "/" search these
  std::vector<std::function<void()>> deferred;  // run once every object of the tree exists
  std::string source;  // for messages
  // The object a reference names; `component` receives its "component" member if any.
  GameObject* ResolveObject(const nlohmann::json& ref, std::string* component) const;
  // Finds the object and then the part of it that T asks for: the object itself, its transform, or
  // a component, by name if the reference gives one and by type otherwise. Failures are logged and
  // give null.
  template <class T>
  T* Resolve(const nlohmann::json& ref) const {
    std::string component;
    GameObject* go = ResolveObject(ref, &component);
    if (!go) return nullptr;
    if constexpr (std::is_same_v<T, GameObject> || std::is_same_v<T, Object>) {
      return go;
    } else if constexpr (std::is_same_v<T, Transform>) {
      return &go->transform();
    } else {
      T* found = nullptr;
      if (!component.empty())
        found = dynamic_cast<T*>(go->GetComponent(component));
      else
        found = go->template GetComponent<T>();
      if (!found) MissingComponent(ref, component);
      return found;
    }
  }
  void MissingComponent(const nlohmann::json& ref, const std::string& component) const;
};

// Maps objects and components of a copied tree to their copies.
struct CopyContext {
  // Each original must map to a copy of the same type, because Map casts back without a check.
  std::unordered_map<const Object*, Object*> remap;
  template <class T>
  T* Map(T* p) const {
    if (!p) return nullptr;
    auto it = remap.find(p);
    // A pointer to something outside the copied tree is kept, so the copy refers to the same
    // outside object as the original.
    return it == remap.end() ? p : static_cast<T*>(it->second);
  }
};

// One registered field as four closures. They cast the Component to the registered type unchecked,
// so pass only a component of that type or one derived from it. A false result from set means the
// value was not accepted.
struct FieldInfo {
  std::string name;
  std::function<void(Component&, const nlohmann::json&, LoadContext&)> load;
  std::function<void(Component&, const Component&, const CopyContext&)> copy;
  std::function<Value(const Component&)> get;
  std::function<bool(Component&, const Value&)> set;
};

struct MethodInfo {
  std::string name;
  // Information for callers; call does not enforce it and accepts shorter or longer lists.
  int arity = 0;
  std::function<Value(Component&, const ValueList&)> call;
};

struct TypeInfo {
  std::string name;
  std::type_index type = typeid(void);
  std::function<std::unique_ptr<Component>()> create;  // empty for abstract types
  std::vector<FieldInfo> fields;
  std::vector<MethodInfo> methods;
  // All registered ancestors, not just the direct base, so IsA needs no recursion.
  std::vector<const TypeInfo*> bases;
  const FieldInfo* FindField(std::string_view n) const;
  const MethodInfo* FindMethod(std::string_view n) const;
};

// ---- conversions for field types ----
template <class T, class = void>
struct FieldTraits;

namespace detail {
template <class T>
struct Plain {
  // get<T>() throws when the JSON value is of a kind that does not convert to T.
  static void Load(T& dst, const nlohmann::json& j, LoadContext&) { dst = j.get<T>(); }
  static void Copy(T& dst, const T& src, const CopyContext&) { dst = src; }
};
}  // namespace detail

template <>
struct FieldTraits<bool> : detail::Plain<bool> {
  static Value Get(const bool& v) { return Value(v); }
  static bool Set(bool& d, const Value& v) { d = v.AsBool(); return true; }
};
template <class T>
struct FieldTraits<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> : detail::Plain<T> {
  static Value Get(const T& v) { return Value(int64_t(v)); }
  static bool Set(T& d, const Value& v) {
    // Numbers and bools are accepted; for anything else the field keeps its value and the caller
    // gets false.
    if (!v.Is<int64_t>() && !v.Is<double>() && !v.Is<bool>()) return false;
    d = static_cast<T>(v.AsInt());
    return true;
  }
};
template <class T>
struct FieldTraits<T, std::enable_if_t<std::is_floating_point_v<T>>> : detail::Plain<T> {
  static Value Get(const T& v) { return Value(double(v)); }
  static bool Set(T& d, const Value& v) {
    // Unlike the integer version, this one refuses bools.
    if (!v.Is<int64_t>() && !v.Is<double>()) return false;
    d = static_cast<T>(v.AsNumber());
    return true;
  }
};
template <class T>
struct FieldTraits<T, std::enable_if_t<std::is_enum_v<T>>> {
  // An enum travels as its number, so renumbering the enumerators changes what existing templates
  // mean.
  static void Load(T& d, const nlohmann::json& j, LoadContext&) { d = static_cast<T>(j.get<int64_t>()); }
  static void Copy(T& d, const T& s, const CopyContext&) { d = s; }
  static Value Get(const T& v) { return Value(int64_t(v)); }
  static bool Set(T& d, const Value& v) { d = static_cast<T>(v.AsInt()); return true; }
};
template <>
struct FieldTraits<std::string> : detail::Plain<std::string> {
  static Value Get(const std::string& v) { return Value(v); }
  static bool Set(std::string& d, const Value& v) { d = v.AsString(); return true; }
};
template <int N>
struct FieldTraits<glm::vec<N, float, glm::defaultp>> {
  using V = glm::vec<N, float, glm::defaultp>;
  static void Load(V& d, const nlohmann::json& j, LoadContext&) {
    // A short array sets only the leading components: [1, 2] into a three-component vector leaves
    // the third as it was. Extra elements are ignored.
    for (int i = 0; i < N && i < int(j.size()); ++i) d[i] = j[i].get<float>();
  }
  static void Copy(V& d, const V& s, const CopyContext&) { d = s; }
  static Value Get(const V& v) { return Value(v); }
  static bool Set(V& d, const Value& v) {
    // The sizes must match: a two-component value is not widened for a three-component field.
    if (!v.Is<V>()) return false;
    d = std::get<V>(v.v);
    return true;
  }
};
// Rotations are written as Euler angles in templates.
template <>
struct FieldTraits<glm::quat> {
  static void Load(glm::quat& d, const nlohmann::json& j, LoadContext&);
  static void Copy(glm::quat& d, const glm::quat& s, const CopyContext&) { d = s; }
  static Value Get(const glm::quat& v) { return Value(v); }
  static bool Set(glm::quat& d, const Value& v) {
    if (!v.Is<glm::quat>()) return false;
    d = std::get<glm::quat>(v.v);
    return true;
  }
};
// References to objects and components: {"ref": "path/in/template", "component": "Type"}.
template <class T>
struct FieldTraits<Ref<T>> {
  // Only null is stored at once. Any other reference waits in ctx.deferred, because the object it
  // names may not have been created yet.
  static void Load(Ref<T>& d, const nlohmann::json& j, LoadContext& ctx) {
    if (j.is_null()) {
      d = nullptr;
      return;
    }
    // The closure writes through this address later, so the field must not move before the
    // deferred list has run.
    Ref<T>* slot = &d;
    nlohmann::json ref = j;
    // Relative paths start at the root of the object being built (a template, or one scene root).
    GameObject* root = ctx.root;
    // The JSON and the root are captured by value, but the context by reference, so it must
    // outlive the list. The captured root is swapped in for the lookup and then put back, as
    // ctx.root may have changed since this was queued.
    ctx.deferred.push_back([slot, ref, &ctx, root] {
      GameObject* saved = ctx.root;
      ctx.root = root;
      *slot = Ref<T>(ctx.template Resolve<T>(ref));
      ctx.root = saved;
    });
  }
  // Get() gives null for a destroyed target, so the copy starts out empty instead of holding a
  // dead handle.
  static void Copy(Ref<T>& d, const Ref<T>& s, const CopyContext& ctx) { d = Ref<T>(ctx.Map(s.Get())); }
  static Value Get(const Ref<T>& v) { return Value(static_cast<Object*>(v.Get())); }
  static bool Set(Ref<T>& d, const Value& v) {
    if (v.IsNil()) {
      d = nullptr;
      return true;
    }
    T* p = dynamic_cast<T*>(v.AsObject());
    // An object of another type is refused and the old reference stays.
    if (!p) return false;
    d = Ref<T>(p);
    return true;
  }
};
// Assets by uri: {"asset": "3D/Roles/1.prefab"} or a bare string.
template <class T>
struct FieldTraits<std::shared_ptr<T>, std::enable_if_t<std::is_base_of_v<Asset, T>>> {
  static void Load(std::shared_ptr<T>& d, const nlohmann::json& j, LoadContext&) {
    if (j.is_null()) {
      d.reset();
      return;
    }
    std::string uri = j.is_string() ? j.get<std::string>() : j.at("asset").get<std::string>();
    // An asset of another type than T fails the cast and leaves the field null.
    d = std::dynamic_pointer_cast<T>(AssetResolver::Resolve(uri, typeid(T)));
  }
  // Copies share the asset; only the pointer is duplicated.
  static void Copy(std::shared_ptr<T>& d, const std::shared_ptr<T>& s, const CopyContext&) { d = s; }
  // Reads as the asset's uri, the same form Set takes, so a value read here can be set on another
  // field.
  static Value Get(const std::shared_ptr<T>& v) { return v ? Value(v->uri) : Value(); }
  static bool Set(std::shared_ptr<T>& d, const Value& v) {
    if (v.IsNil()) {
      d.reset();
      return true;
    }
    d = std::dynamic_pointer_cast<T>(AssetResolver::Resolve(v.AsString(), typeid(T)));
    // The field is already replaced at this point: a failed lookup leaves it empty, unlike the
    // other setters that return false.
    return bool(d);
  }
};
template <class U>
struct FieldTraits<std::vector<U>> {
  static void Load(std::vector<U>& d, const nlohmann::json& j, LoadContext& ctx) {
    // Clearing first gives fresh elements; otherwise parts that an element's JSON omits would keep
    // old values.
    d.clear();
    d.resize(j.size());  // element addresses stay put: refs resolve later into them
    for (size_t i = 0; i < j.size(); ++i) FieldTraits<U>::Load(d[i], j[i], ctx);
  }
  static void Copy(std::vector<U>& d, const std::vector<U>& s, const CopyContext& ctx) {
    d.resize(s.size());
    for (size_t i = 0; i < s.size(); ++i) FieldTraits<U>::Copy(d[i], s[i], ctx);
  }
  static Value Get(const std::vector<U>& v) {
    ValueList out;
    out.reserve(v.size());
    for (auto& e : v) out.push_back(FieldTraits<U>::Get(e));
    return Value(std::move(out));
  }
  static bool Set(std::vector<U>& d, const Value& v) {
    const ValueList* l = v.AsList();
    if (!l) return false;
    // Converts into a temporary so that one bad element changes nothing: a list of 1 and "x" for a
    // vector of int returns false and the old contents stay.
    std::vector<U> tmp(l->size());
    for (size_t i = 0; i < l->size(); ++i)
      if (!FieldTraits<U>::Set(tmp[i], (*l)[i])) return false;
    d = std::move(tmp);
    return true;
  }
};

// ---- the registry ----
class Registry {
 public:
  // Builds the description on its first lookup and gives null for an unknown name. Entries are
  // never removed, so the pointer can be kept.
  static const TypeInfo* Find(std::string_view name);
  static const TypeInfo* Find(std::type_index type);
  template <class T>
  static const TypeInfo* Get() { return Find(std::type_index(typeid(T))); }
  static std::vector<const TypeInfo*> All();
  // Used by the registrar; builders run lazily so bases can be registered in any order.
  static void Add(std::string name, std::type_index type, std::function<void(TypeInfo&)> build);
  // Whether `info` is `base` or derives from it.
  static bool IsA(const TypeInfo* info, const TypeInfo* base);
};

// Fills one TypeInfo through chained calls. Base belongs before Field and Method: these two remove
// an earlier entry of the same name, which lets a derived type replace an inherited one, while
// Base only appends.
template <class T>
class TypeBuilder {
 public:
  explicit TypeBuilder(TypeInfo& info) : m_info(info) {}

  template <class F>
  TypeBuilder& Field(const char* name, F T::*member) {
    FieldInfo f;
    f.name = name;
    // The closures capture just the member pointer, not a component, so one set serves every
    // instance of T.
    f.load = [member](Component& c, const nlohmann::json& j, LoadContext& ctx) {
      FieldTraits<F>::Load(static_cast<T&>(c).*member, j, ctx);
    };
    f.copy = [member](Component& d, const Component& s, const CopyContext& ctx) {
      FieldTraits<F>::Copy(static_cast<T&>(d).*member, static_cast<const T&>(s).*member, ctx);
    };
    f.get = [member](const Component& c) { return FieldTraits<F>::Get(static_cast<const T&>(c).*member); };
    f.set = [member](Component& c, const Value& v) { return FieldTraits<F>::Set(static_cast<T&>(c).*member, v); };
    std::erase_if(m_info.fields, [&](const FieldInfo& e) { return e.name == f.name; });
    m_info.fields.push_back(std::move(f));
    return *this;
  }

  template <class R, class... A>
  TypeBuilder& Method(const char* name, R (T::*fn)(A...)) {
    MethodInfo m;
    m.name = name;
    m.arity = sizeof...(A);
    m.call = [fn](Component& c, const ValueList& args) -> Value {
      return Invoke(static_cast<T&>(c), fn, args, std::index_sequence_for<A...>{});
    };
    std::erase_if(m_info.methods, [&](const MethodInfo& e) { return e.name == m.name; });
    m_info.methods.push_back(std::move(m));
    return *this;
  }

  // Inherits the fields and methods registered for a base class.
  template <class B>
  TypeBuilder& Base() {
    // This lookup builds B now if that has not happened yet, so registration order does not
    // matter. An unregistered base adds nothing.
    if (const TypeInfo* b = Registry::Get<B>()) {
      m_info.bases.push_back(b);
      for (auto& bb : b->bases) m_info.bases.push_back(bb);
      // The inherited closures cast to B, which holds for a T because it derives from B.
      for (auto& f : b->fields) m_info.fields.push_back(f);
      for (auto& m : b->methods) m_info.methods.push_back(m);
    }
    return *this;
  }

 private:
  template <class R, class... A, size_t... I>
  static Value Invoke(T& self, R (T::*fn)(A...), const ValueList& args, std::index_sequence<I...>) {
    // Decayed types give a reference parameter such as const std::string& a real value that lives
    // through the call. Missing arguments, and those Set refuses, keep their zero or empty start
    // value: a method taking (int, float) called with just 3 gets 3 and 0. Extra arguments are
    // ignored.
    std::tuple<std::decay_t<A>...> values;
    ((I < args.size() ? (void)FieldTraits<std::decay_t<A>>::Set(std::get<I>(values), args[I]) : (void)0), ...);
    if constexpr (std::is_void_v<R>) {
      (self.*fn)(std::get<I>(values)...);
      // A method without a result hands back a default Value.
      return Value();
    } else {
      return FieldTraits<std::decay_t<R>>::Get((self.*fn)(std::get<I>(values)...));
    }
  }
  TypeInfo& m_info;
};

// Its constructor runs during static initialisation and only stores the builder; the body itself
// waits for the first lookup, when the other types are registered too.
template <class T>
struct TypeRegistrar {
  template <class F>
  TypeRegistrar(const char* name, F body) {
    Registry::Add(name, std::type_index(typeid(T)), [body](TypeInfo& info) {
      // For an abstract T, new T() would not compile, so the line is dropped and create stays
      // empty.
      if constexpr (!std::is_abstract_v<T>) info.create = [] { return std::unique_ptr<Component>(new T()); };
      TypeBuilder<T> b(info);
      body(b);
    });
  }
};

}  // namespace engine

#define HS_REG_CONCAT2(a, b) a##b
#define HS_REG_CONCAT(a, b) HS_REG_CONCAT2(a, b)
// Registers a component type under its class name; the body uses `b` (a TypeBuilder<T>).
#define HS_REGISTER_COMPONENT(T, ...)                                                             \
  static ::engine::TypeRegistrar<T> HS_REG_CONCAT(s_typeRegistrar_, __LINE__){                   \
      #T, [](::engine::TypeBuilder<T>& b) { (void)b; __VA_ARGS__; }}
