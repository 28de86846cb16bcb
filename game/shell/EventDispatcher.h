#pragma once
// The game's event bus: event names mapped to ordered handler lists.  Handlers are equal when
// they name the same operation on the same owner, so a freshly built handler unregisters the
// one registered earlier.
#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <typeinfo>
#include <vector>

#include "engine/core/Value.h"

class MyEventHandler {
 public:
  using Args = engine::ValueList;
  using Fn = std::function<void(const Args&)>;

  MyEventHandler() = default;
  MyEventHandler(std::nullptr_t) {}
  // A method of an owner object.
  template <class C>
  MyEventHandler(C* owner, void (C::*op)(const Args&)) : m_owner(owner), m_type(&typeid(C)) {
    static_assert(sizeof(op) <= sizeof(m_op));
    std::memcpy(m_op.data(), &op, sizeof(op));
    m_fn = [owner, op](const Args& a) { (owner->*op)(a); };
  }
  // A free function.
  MyEventHandler(void (*fn)(const Args&)) : m_type(&typeid(void (*)(const Args&))) {
    std::memcpy(m_op.data(), &fn, sizeof(fn));
    m_fn = fn;
  }
  // Any callable with an explicit identity (script functions, lambdas owned by an object).
  MyEventHandler(const void* owner, uintptr_t operation, Fn fn) : m_owner(owner), m_type(&typeid(Fn)) {
    std::memcpy(m_op.data(), &operation, sizeof(operation));
    m_fn = std::move(fn);
  }

  explicit operator bool() const { return bool(m_fn); }
  void operator()(const Args& args) const { m_fn(args); }
  bool operator==(const MyEventHandler& o) const {
    if (!m_fn || !o.m_fn) return !m_fn && !o.m_fn;
    return m_owner == o.m_owner && *m_type == *o.m_type && m_op == o.m_op;
  }
  const void* owner() const { return m_owner; }

 private:
  const void* m_owner = nullptr;
  const std::type_info* m_type = nullptr;
  std::array<unsigned char, 16> m_op{};
  Fn m_fn;
};

class EventDispatcher {
 public:
  static EventDispatcher& instance();

  void Regist(const std::string& evt, const MyEventHandler& handler);
  void UnRegist(const std::string& evt, const MyEventHandler& handler);
  void DispatchEvent(const std::string& evt, const engine::ValueList& objs = {});
  void ClearEvents(const std::string& key);

  std::map<std::string, std::vector<MyEventHandler>> listeners;
  std::string szErrorMessage = "DispatchEvent Error, Event:{0}, Error:{1}, {2}";

 private:
  EventDispatcher() = default;
  static inline EventDispatcher* s_instance = nullptr;
};
