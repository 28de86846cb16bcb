#pragma once
// The running world: every live scene object, the per-frame component lists, routines, delayed
// method calls, pending destroys and scene loads.  The frame loop (Engine) drives it.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Routine.h"

namespace engine {

struct RoutineState;

class World {
 public:
  static World& Get();

  GameObject* CreateObject(std::string name, Transform* parent);
  // Moves a detached tree (root first, as produced by the template loader) into the world and
  // runs Awake/OnEnable.  Returns its root.
  GameObject* Adopt(std::vector<std::unique_ptr<GameObject>> tree, Transform* parent);
  const std::vector<GameObject*>& roots() const { return m_roots; }
  size_t objectCount() const { return m_objects.size(); }

  // Frame phases.
  void RunStarts();
  void RunFixedUpdate();
  void RunUpdate();
  void RunLateUpdate();
  void RunRoutines();  // routines and delayed calls, after Update
  void RunEndOfFrameRoutines();
  void ProcessDestroys();
  void RunApplicationQuit();
  void ForEachActive(const std::function<void(Component*)>& fn);

  // Lifecycle bookkeeping.
  void ComponentAttached(Component* c);
  void SetComponentEnabled(Component* c, bool on);
  void ObjectActivationChanged(GameObject* go, bool nowActive);
  void RootParentChanged(GameObject* go);

  RoutineHandle StartRoutine(Component* owner, Routine routine);
  void StopRoutine(RoutineHandle id);
  void StopRoutinesOf(Component* owner);
  size_t routineCount() const { return m_routines.size(); }

  void AddInvoke(Component* owner, std::string method, float delay, float rate);
  void CancelInvoke(Component* owner, const std::string& method);
  bool IsInvoking(const Component* owner, const std::string& method) const;

  void Destroy(Object* obj, float delay);
  void DestroyImmediate(Object* obj);
  // Destroys every root not marked to survive scene loads (scene switch).
  void DestroySceneObjects();
  // Destroys everything (tests, shutdown).
  void Clear();

 private:
  World() = default;
  void Activate(GameObject* go);
  void Deactivate(GameObject* go);
  void EnableComponent(Component* c);
  void DisableComponent(Component* c);
  void DestroyNow(GameObject* go);
  void DestroyComponentNow(Component* c);
  void RemoveFromActive(Component* c);
  void ForgetPendingStart(Component* c);
  bool Resume(RoutineState* r);
  void ReapRoutines();

  std::vector<std::unique_ptr<GameObject>> m_objects;
  std::vector<GameObject*> m_roots;
  std::vector<Component*> m_active;  // enabled components on active objects, in enable order
  size_t m_activeHoles = 0;
  std::vector<Component*> m_pendingStart;
  std::vector<std::unique_ptr<RoutineState>> m_routines;
  RoutineHandle m_nextRoutine = 1;
  struct InvokeEntry {
    Ref<Component> owner;
    std::string method;
    double due;
    float rate;
    bool cancelled = false;
  };
  std::vector<InvokeEntry> m_invokes;
  struct DestroyEntry {
    Ref<Object> obj;
    double due;
  };
  std::vector<DestroyEntry> m_destroyLater;
  std::vector<Ref<Object>> m_destroyQueue;
};

}  // namespace engine
