#pragma once
// Game code attached to a scene object, with the lifecycle calls of the frame loop.
#include <string>
#include <string_view>

#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/core/Value.h"

namespace engine {

class GameObject;
class Transform;
struct TypeInfo;

class Component : public Object {
 public:
  Component() = default;
  ~Component() override;

  GameObject* gameObject() const { return m_gameObject; }
  Transform& transform() const;
  const std::string& name() const;
  const TypeInfo* typeInfo() const { return m_typeInfo; }
  std::string TypeName() const;

  bool enabled() const { return m_enabled; }
  void SetEnabled(bool on);
  bool isActiveAndEnabled() const;

  // Lifecycle.  Awake once when the object is first active; OnEnable/OnDisable with the active
  // and enabled state; Start before the first Update; OnDestroy once (if awoken).
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void FixedUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnApplicationQuit() {}
  // Filled by the physics module: a contact of a trigger with another collider began.
  virtual void OnTriggerEnter(Component* /*otherCollider*/) {}
  virtual void OnTriggerExit(Component* /*otherCollider*/) {}
  virtual void OnCollisionEnter(Component* /*otherCollider*/) {}
  // Immediate-mode drawing (debug overlays); called by the UI module when it draws.
  virtual void OnGUI() {}
  // Whether this component wants per-frame calls at all (colliders and data holders say no).
  virtual bool WantsFrameCalls() const { return true; }

  // Stepwise routines run by the frame loop; they die with this component (or when its object
  // is deactivated).
  RoutineHandle StartCoroutine(Routine routine);
  void StopCoroutine(RoutineHandle handle);
  void StopAllCoroutines();

  // Calls a registered method by name after a delay (scaled time), optionally repeating.
  void Invoke(const std::string& method, float delay);
  void InvokeRepeating(const std::string& method, float delay, float rate);
  void CancelInvoke(const std::string& method = {});
  bool IsInvoking(const std::string& method = {}) const;
  // Calls a registered method by name on every component of this object that has it.
  void SendMessage(const std::string& method, const ValueList& args = {}) const;
  // Calls a registered method by name on this component; false when it has none.
  bool CallMethod(const std::string& method, const ValueList& args = {});

  template <class T>
  T* GetComponent() const;

  // Internal state used by the world.
  bool m_awoken = false;
  bool m_started = false;
  bool m_enabledCalled = false;
  int m_activeIndex = -1;
  int m_pendingIndex = -1;  // slot in the world's list of components waiting for Start

 private:
  friend class GameObject;
  friend class World;
  GameObject* m_gameObject = nullptr;
  const TypeInfo* m_typeInfo = nullptr;
  bool m_enabled = true;
};

// Destroy at the end of this frame, or after a delay in scaled seconds.
void Destroy(Object* obj, float delay = 0);
void DestroyImmediate(Object* obj);
// Marks a root object (and its subtree) to survive scene loads.
void DontDestroyOnLoad(GameObject* obj);

}  // namespace engine

#include "engine/core/GameObject.h"

namespace engine {
template <class T>
T* Component::GetComponent() const {
  return m_gameObject ? m_gameObject->GetComponent<T>() : nullptr;
}
}  // namespace engine
