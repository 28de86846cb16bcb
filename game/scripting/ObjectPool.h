#pragma once
// A stack of released elements with optional callbacks on get and on release.  `countAll` is
// kept by the pool's user (who creates the elements); the pool only counts what it holds.
#include <functional>
#include <stdexcept>
#include <vector>

#include "game/shell/GameLogger.h"

template <class T>
class ObjectPool {
 public:
  using Action = std::function<void(T&)>;

  ObjectPool(Action actionOnGet = {}, Action actionOnRelease = {})
      : m_ActionOnGet(std::move(actionOnGet)), m_ActionOnRelease(std::move(actionOnRelease)) {}

  int countAll = 0;
  int countInactive() const { return int(m_Stack.size()); }
  int countActive() const { return countAll - countInactive(); }

  // Takes the top element; the pool must not be empty.
  T Get() {
    if (m_Stack.empty()) throw std::logic_error("ObjectPool.Get: the pool is empty");
    T element = std::move(m_Stack.back());
    m_Stack.pop_back();
    if (m_ActionOnGet) m_ActionOnGet(element);
    return element;
  }

  void Release(T element) {
    if (!m_Stack.empty() && m_Stack.back() == element)
      GameLogger::LogError("Internal error. Trying to destroy object that is already released to pool.");
    if (m_ActionOnRelease) m_ActionOnRelease(element);
    m_Stack.push_back(std::move(element));
  }

 private:
  std::vector<T> m_Stack;
  Action m_ActionOnGet;
  Action m_ActionOnRelease;
};
