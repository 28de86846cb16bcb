/*
 * Stores managers of unrelated types in one map by erasing their type and sharing their ownership.
 */
#pragma once
// The framework's facade base: managers kept by name for the whole run.
#include <map>
#include <memory>
#include <string>

class Facade {
 public:
  virtual ~Facade() = default;
  template <class T>
  T* AddManager(const std::string& name, std::shared_ptr<T> manager) {
    T* raw = manager.get();
    // Adding under a name already in use replaces the earlier manager.
    m_managers[name] = std::move(manager);
    return raw;
  }
  template <class T>
  T* GetManager(const std::string& name) const {
    auto it = m_managers.find(name);
    // The cast is unchecked: T must match the type used in AddManager.
    return it == m_managers.end() ? nullptr : static_cast<T*>(it->second.get());
  }
  void RemoveManager(const std::string& name) { m_managers.erase(name); }

 private:
  std::map<std::string, std::shared_ptr<void>> m_managers;
};
