#pragma once
// A scene object: name, active flag, layer, tag, transform and components.
// Objects created through Create() live in the running world and get lifecycle calls; objects
// loaded from a template live outside it (inert) until Instantiate copies them in.
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Transform.h"

namespace engine {

class Component;
struct TypeInfo;

class GameObject : public Object {
 public:
  // A new object in the running world (active, at the root unless a parent is given).
  static GameObject* Create(std::string name = "GameObject", Transform* parent = nullptr);
  // An inert object outside the world: template contents.  Owned by the caller.
  static std::unique_ptr<GameObject> CreateDetached(std::string name);
  ~GameObject() override;

  std::string name;
  int layer = 0;
  std::string tag = "Untagged";

  Transform& transform() { return m_transform; }
  const Transform& transform() const { return m_transform; }
  bool activeSelf() const { return m_activeSelf; }
  bool activeInHierarchy() const;
  void SetActive(bool active);
  bool CompareTag(std::string_view t) const { return tag == t; }
  bool inWorld() const { return m_inWorld; }

  template <class T>
  T* AddComponent() {
    auto c = std::make_unique<T>();
    T* raw = c.get();
    Attach(std::move(c), TypeOf<T>());
    return raw;
  }
  // By registered type name; null (and an error line) when the type is unknown.
  Component* AddComponent(const std::string& typeName);
  template <class T>
  T* GetComponent() const;
  Component* GetComponent(const std::string& typeName) const;
  template <class T>
  std::vector<T*> GetComponents() const;
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
  template <class T>
  T* GetComponentInParent() const {
    for (const Transform* t = &m_transform; t; t = t->parent())
      if (auto* c = t->gameObject()->GetComponent<T>()) return c;
    return nullptr;
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return m_components; }

  // First active object of the world with this name (searches roots and descendants).
  static GameObject* Find(std::string_view name);
  static GameObject* FindWithTag(std::string_view tag);
  static std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag);

  // Internal: the world calls these.
  void OnParentChanged(bool wasActiveInHierarchy);
  int RootSiblingIndex() const;
  void MarkDestroyed();
  // Adds a component without lifecycle calls (template building; the object is outside the world).
  void AttachDetached(std::unique_ptr<Component> c, const TypeInfo* info) { Attach(std::move(c), info); }
  bool destroying() const { return m_destroying; }
  int sceneHandle = 0;         // the scene that owns it; -1 survives scene loads
  size_t worldIndex = 0;

 private:
  friend class World;
  friend class Component;
  explicit GameObject(std::string n) : name(std::move(n)), m_transform(this, AliveFlag()) {}
  template <class T>
  static const TypeInfo* TypeOf();
  void Attach(std::unique_ptr<Component> c, const TypeInfo* info);
  void ActivationChanged(bool nowActive);
  void CollectInChildren(std::vector<Component*>& out, bool includeInactive, bool (*match)(Component*)) const;

  Transform m_transform;
  bool m_activeSelf = true;
  bool m_inWorld = false;
  bool m_destroying = false;
  std::vector<std::unique_ptr<Component>> m_components;
};

const TypeInfo* FindTypeInfo(std::type_index type);

template <class T>
const TypeInfo* GameObject::TypeOf() {
  return FindTypeInfo(std::type_index(typeid(T)));
}

}  // namespace engine

#include "engine/core/Component.h"

namespace engine {

template <class T>
T* GameObject::GetComponent() const {
  for (auto& c : m_components)
    if (auto* t = dynamic_cast<T*>(c.get()); t && c->IsAlive()) return t;
  return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponents() const {
  std::vector<T*> out;
  for (auto& c : m_components)
    if (auto* t = dynamic_cast<T*>(c.get()); t && c->IsAlive()) out.push_back(t);
  return out;
}

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
  if (!includeInactive && !activeInHierarchy()) return nullptr;
  if (auto* c = GetComponent<T>()) return c;
  for (Transform* ch : m_transform.children())
    if (auto* c = ch->gameObject()->GetComponentInChildren<T>(includeInactive)) return c;
  return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
  std::vector<T*> out;
  if (!includeInactive && !activeInHierarchy()) return out;
  for (T* c : GetComponents<T>()) out.push_back(c);
  for (Transform* ch : m_transform.children()) {
    auto sub = ch->gameObject()->GetComponentsInChildren<T>(includeInactive);
    out.insert(out.end(), sub.begin(), sub.end());
  }
  return out;
}

}  // namespace engine
