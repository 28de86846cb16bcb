/*
 * Runs the life of scene objects: owns them, calls their components' lifecycle methods, steps
 * coroutines and delayed calls, and destroys them in a fixed order. The World singleton keeps flat
 * lists of these, and much of GameObject and Component forwards to it. An object that becomes
 * active goes through Activate, which calls Awake and OnEnable and queues Start for RunStarts; the
 * frame phases then walk the active list. Entries leaving that list are nulled, not erased, so
 * indexes hold during a walk. Destroy only queues, and ProcessDestroys does the work.
 */
#include "engine/core/World.h"

#include <algorithm>
#include <exception>

#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Time.h"

namespace engine {

// One coroutine and what it waits for. Resume refreshes `kind`, `frame` and the field that goes
// with the kind after each step. The states are held by unique_ptr, so raw pointers such as
// `parent` survive growth of the routine list.
struct RoutineState {
  RoutineHandle id = 0;
  Routine::Handle handle;
  Component* owner = nullptr;
  // Shares the owner's life flag, so it can be tested before `owner` is dereferenced, even when
  // the owner has been freed.
  std::shared_ptr<bool> ownerAlive;
  RoutineState* parent = nullptr;
  // Set while a nested routine is unfinished; the child clears it in Resume when it runs to its
  // end.
  bool waitingChild = false;
  bool done = false;
  // True while the coroutine body is executing: RunRoutines must not resume it again and
  // ReapRoutines must not destroy its frame.
  bool running = false;
  WaitKind kind = WaitKind::None;
  double until = 0;
  long long frame = 0;
  std::function<bool()> condition;
};

namespace {

// Calls one lifecycle method, turning a failure into a log line instead of a crash.
template <class F>
void Guard(Component* c, const char* what, F&& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    Log::Exception(std::string(what) + " of " + c->TypeName() + " on \"" + c->name() + "\" failed: " + e.what());
  } catch (...) {
    Log::Exception(std::string(what) + " of " + c->TypeName() + " on \"" + c->name() + "\" failed");
  }
}

}  // namespace

void Routine::promise_type::unhandled_exception() {
  try {
    // Rethrows the exception in flight to catch it by type. It goes no further than the log, and
    // the coroutine then proceeds to its final suspend point.
    throw;
  } catch (const std::exception& e) {
    Log::Exception(std::string("routine failed: ") + e.what());
  } catch (...) {
    Log::Exception("routine failed");
  }
}

World& World::Get() {
  static World* w = new World();  // lives for the process; components may outlive static teardown
  return *w;
}

// ---------------------------------------------------------------- objects

GameObject* World::CreateObject(std::string name, Transform* parent) {
  auto go = std::unique_ptr<GameObject>(new GameObject(std::move(name)));
  GameObject* raw = go.get();
  raw->m_inWorld = true;
  raw->sceneHandle = SceneManager::ActiveSceneIndex();
  // The object's slot in m_objects, kept so that DestroyNow can remove it without a search.
  raw->worldIndex = m_objects.size();
  m_objects.push_back(std::move(go));
  if (parent) {
    parent->gameObject()->m_transform.m_children.push_back(&raw->m_transform);
    raw->m_transform.m_parent = parent;
    raw->m_transform.MarkDirty();
  } else {
    m_roots.push_back(raw);
  }
  return raw;
}

// Takes in a tree that was built outside the world. The first element must be the root, and the
// others must already be linked below it, because only the root is tied to `parent` here.
// Activation comes after the whole tree is registered, so an Awake can already find the other
// objects.
GameObject* World::Adopt(std::vector<std::unique_ptr<GameObject>> tree, Transform* parent) {
  if (tree.empty()) return nullptr;
  GameObject* root = tree.front().get();
  int scene = SceneManager::ActiveSceneIndex();
  for (auto& go : tree) {
    go->m_inWorld = true;
    go->sceneHandle = scene;
    go->worldIndex = m_objects.size();
    m_objects.push_back(std::move(go));
  }
  if (parent) {
    parent->m_children.push_back(&root->m_transform);
    root->m_transform.m_parent = parent;
    root->m_transform.MarkDirty();
  } else {
    m_roots.push_back(root);
  }
  if (root->activeInHierarchy()) Activate(root);
  return root;
}

// Keeps m_roots in step with reparenting: an object that lost its parent is appended last, one
// that gained a parent is taken out. The search also prevents a second entry for an object that
// was a root already.
void World::RootParentChanged(GameObject* go) {
  if (!go->m_inWorld) return;
  auto it = std::find(m_roots.begin(), m_roots.end(), go);
  bool isRoot = go->m_transform.parent() == nullptr;
  if (isRoot && it == m_roots.end()) m_roots.push_back(go);
  if (!isRoot && it != m_roots.end()) m_roots.erase(it);
}

// Wakes and enables an object's components, then does the same for its children, parents first.
// The caller must know that `go` is active in the hierarchy; below it only activeSelf is tested.
void World::Activate(GameObject* go) {
  // Components may add components during Awake: iterate by index.
  for (size_t i = 0; i < go->m_components.size(); ++i) {
    Component* c = go->m_components[i].get();
    if (!c->IsAlive()) continue;
    if (!c->m_awoken) {
      // Set before the call, so that an activation triggered from inside Awake does not run Awake
      // a second time.
      c->m_awoken = true;
      Guard(c, "Awake", [&] { c->Awake(); });
      if (!go->activeInHierarchy()) return;  // Awake deactivated its own object
    }
    if (c->m_enabled && !c->m_enabledCalled) EnableComponent(c);
  }
  // A copy, because the callbacks may add or reparent children while the loop runs.
  auto children = go->m_transform.children();
  for (Transform* t : children) {
    GameObject* ch = t->gameObject();
    if (ch->m_activeSelf && ch->IsAlive()) Activate(ch);
  }
}

// Undoes activation for an object and then its children. Routines stop here even for components
// that were already disabled, whereas disabling a single component leaves its routines running. A
// child with its own activeSelf off was inactive before and is skipped.
void World::Deactivate(GameObject* go) {
  for (size_t i = 0; i < go->m_components.size(); ++i) {
    Component* c = go->m_components[i].get();
    if (c->m_enabledCalled) DisableComponent(c);
    StopRoutinesOf(c);
  }
  auto children = go->m_transform.children();
  for (Transform* t : children) {
    GameObject* ch = t->gameObject();
    if (ch->m_activeSelf) Deactivate(ch);
  }
}

void World::ObjectActivationChanged(GameObject* go, bool nowActive) {
  if (nowActive)
    Activate(go);
  else
    Deactivate(go);
}

// ---------------------------------------------------------------- components

void World::ComponentAttached(Component* c) {
  GameObject* go = c->m_gameObject;
  // On an inactive or detached object Awake is put off until Activate first reaches the component.
  if (!go->m_inWorld || !go->activeInHierarchy()) return;
  c->m_awoken = true;
  Guard(c, "Awake", [&] { c->Awake(); });
  // Everything is tested again because Awake may have destroyed, disabled or already enabled the
  // component, or deactivated its object.
  if (c->IsAlive() && c->m_enabled && go->activeInHierarchy() && !c->m_enabledCalled) EnableComponent(c);
}

void World::SetComponentEnabled(Component* c, bool on) {
  GameObject* go = c->m_gameObject;
  // Before Awake, or while the object is inactive, only the m_enabled flag set by the caller
  // counts; Activate reads it later.
  if (!go || !go->m_inWorld || !c->m_awoken || !go->activeInHierarchy()) return;
  if (on && !c->m_enabledCalled) EnableComponent(c);
  if (!on && c->m_enabledCalled) DisableComponent(c);
}

void World::EnableComponent(Component* c) {
  // Set before OnEnable, so a component that switches itself off inside OnEnable is seen as
  // enabled and gets its OnDisable.
  c->m_enabledCalled = true;
  if (c->WantsFrameCalls()) {
    c->m_activeIndex = static_cast<int>(m_active.size());
    m_active.push_back(c);
  }
  // A component disabled and enabled again before its first frame still has its pending entry, so
  // it is not queued twice.
  if (!c->m_started && c->m_pendingIndex < 0) {
    c->m_pendingIndex = static_cast<int>(m_pendingStart.size());
    m_pendingStart.push_back(c);
  }
  Guard(c, "OnEnable", [&] { c->OnEnable(); });
}

void World::DisableComponent(Component* c) {
  c->m_enabledCalled = false;
  RemoveFromActive(c);
  Guard(c, "OnDisable", [&] { c->OnDisable(); });
}

// Nulls the entry instead of erasing it, so the indexes held by other components stay right;
// RunStarts skips the nulls.
void World::ForgetPendingStart(Component* c) {
  if (c->m_pendingIndex >= 0 && c->m_pendingIndex < static_cast<int>(m_pendingStart.size()) &&
      m_pendingStart[c->m_pendingIndex] == c)
    m_pendingStart[c->m_pendingIndex] = nullptr;
  c->m_pendingIndex = -1;
}

// Leaves a hole, so a phase walking m_active by index neither skips nor repeats a component.
// ProcessDestroys closes the holes once m_activeHoles is large enough.
void World::RemoveFromActive(Component* c) {
  if (c->m_activeIndex >= 0) {
    m_active[c->m_activeIndex] = nullptr;
    c->m_activeIndex = -1;
    ++m_activeHoles;
  }
}

// ---------------------------------------------------------------- frame phases

void World::RunStarts() {
  if (m_pendingStart.empty()) return;
  std::vector<Component*> pending;
  // Components enabled by a Start land in the emptied member list and get their own Start on the
  // next call.
  pending.swap(m_pendingStart);
  for (Component* c : pending) {
    if (!c) continue;  // destroyed before its first frame
    // The index referred to the list just swapped out. Left set, it would keep EnableComponent
    // from queueing a component that was disabled before its Start.
    c->m_pendingIndex = -1;
    if (c->m_started) continue;
    if (!c->m_enabledCalled) continue;  // disabled again before its first frame: Start waits for the next enable
    c->m_started = true;
    Guard(c, "Start", [&] { c->Start(); });
  }
}

void World::RunFixedUpdate() {
  // The size is taken first, so components enabled during the pass wait for the next one. The walk
  // is by index because m_active may reallocate as it grows. RunUpdate and RunLateUpdate work the
  // same way.
  size_t n = m_active.size();
  for (size_t i = 0; i < n; ++i) {
    Component* c = m_active[i];
    if (c && c->m_started) Guard(c, "FixedUpdate", [&] { c->FixedUpdate(); });
  }
}

void World::RunUpdate() {
  size_t n = m_active.size();
  for (size_t i = 0; i < n; ++i) {
    Component* c = m_active[i];
    if (c && c->m_started) Guard(c, "Update", [&] { c->Update(); });
  }
}

void World::RunLateUpdate() {
  size_t n = m_active.size();
  for (size_t i = 0; i < n; ++i) {
    Component* c = m_active[i];
    if (c && c->m_started) Guard(c, "LateUpdate", [&] { c->LateUpdate(); });
  }
}

void World::ForEachActive(const std::function<void(Component*)>& fn) {
  size_t n = m_active.size();
  for (size_t i = 0; i < n; ++i)
    if (Component* c = m_active[i]) fn(c);
}

// Reaches disabled and inactive components too, provided their Awake has run.
void World::RunApplicationQuit() {
  for (auto& go : m_objects)
    for (auto& c : go->m_components)
      if (c->m_awoken && c->IsAlive()) Guard(c.get(), "OnApplicationQuit", [&] { c->OnApplicationQuit(); });
}

// ---------------------------------------------------------------- routines

RoutineHandle World::StartRoutine(Component* owner, Routine routine) {
  // 0 means no routine; ids handed out are stored as handles, and StopCoroutine ignores 0.
  if (!routine.valid()) return 0;
  // Only the object must be active: a disabled component may still start a routine. A null owner
  // is allowed too, and such a routine is not tied to the life of a component.
  if (owner && (!owner->m_gameObject || !owner->m_gameObject->activeInHierarchy())) {
    Log::Error("Coroutine couldn't be started because the game object '" + owner->name() + "' is inactive!");
    return 0;
  }
  auto st = std::make_unique<RoutineState>();
  st->id = m_nextRoutine++;
  st->handle = routine.Release();
  st->owner = owner;
  if (owner) st->ownerAlive = owner->AliveFlag();
  RoutineState* raw = st.get();
  m_routines.push_back(std::move(st));
  Resume(raw);  // runs to its first wait, like a direct call
  // The routine may have ended already; stopping it by this id then does nothing.
  return raw->id;
}

// Runs a routine to its next suspension and records the wait it asked for in its promise. Returns
// false when the routine has ended or was stopped while it ran, in which case no new wait is set
// up.
bool World::Resume(RoutineState* r) {
  r->running = true;
  r->handle.resume();
  r->running = false;
  if (r->done) return false;  // stopped from inside
  if (r->handle.done()) {
    r->done = true;
    // A child sits behind its parent in m_routines, so a child that ends during a RunRoutines pass
    // lets the parent go on in the next pass.
    if (r->parent) r->parent->waitingChild = false;
    return false;
  }
  auto& p = r->handle.promise();
  r->kind = p.kind;
  r->frame = Time::frameCount;
  switch (p.kind) {
    // A wait of 2 seconds asked for at time 10 sets `until` to 12.
    case WaitKind::Scaled: r->until = Time::time + p.amount; break;
    case WaitKind::Realtime: r->until = Time::unscaledTime + p.amount; break;
    case WaitKind::Until: r->condition = std::move(p.until); break;
    case WaitKind::Child: {
      auto child = std::make_unique<RoutineState>();
      child->id = m_nextRoutine++;
      child->handle = p.child;
      // The new state now holds the child's handle, which ReapRoutines destroys; the promise keeps
      // none.
      p.child = {};
      child->owner = r->owner;
      child->ownerAlive = r->ownerAlive;
      child->parent = r;
      // Must come before Resume(c): a child that ends on its first run clears the flag at once,
      // and setting it afterwards would leave the parent waiting forever.
      r->waitingChild = true;
      RoutineState* c = child.get();
      m_routines.push_back(std::move(child));
      Resume(c);
      break;
    }
    default: break;
  }
  return true;
}

// Marks the routine and, by recursion, the chain of children it waits on. The frames are freed
// later by ReapRoutines, so this can be called from inside a running routine.
void World::StopRoutine(RoutineHandle id) {
  for (auto& r : m_routines) {
    if (r->id != id || r->done) continue;
    r->done = true;
    for (auto& c : m_routines)  // a stopped routine takes the routine it waits on with it
      if (c->parent == r.get() && !c->done) StopRoutine(c->id);
  }
}

// Needs no recursion, since a nested routine is given the same owner as its parent.
void World::StopRoutinesOf(Component* owner) {
  for (auto& r : m_routines)
    if (r->owner == owner) r->done = true;
}

void World::RunRoutines() {
  size_t n = m_routines.size();
  for (size_t i = 0; i < n; ++i) {
    RoutineState* r = m_routines[i].get();
    if (r->done || r->running) continue;
    // The flag is read first because `owner` may be gone when it is false. A routine whose object
    // is inactive is ended, not paused.
    if (r->ownerAlive && (!*r->ownerAlive || !r->owner->m_gameObject->activeInHierarchy())) {
      r->done = true;
      continue;
    }
    bool ready = false;
    switch (r->kind) {
      // The frame test makes even a wait of 0 seconds asked for in frame 7 last until frame 8. The
      // 1e-9 slack absorbs rounding: with `until` 12, a clock at 11.9999999999 is ready.
      case WaitKind::Scaled: ready = r->frame < Time::frameCount && Time::time >= r->until - 1e-9; break;
      case WaitKind::Realtime: ready = r->frame < Time::frameCount && Time::unscaledTime >= r->until - 1e-9; break;
      case WaitKind::NextFrame:
      case WaitKind::None: ready = r->frame < Time::frameCount; break;
      // Has no frame test, so a condition that already holds can resume the routine within the
      // same frame.
      case WaitKind::Until: ready = !r->condition || r->condition(); break;
      case WaitKind::Child: ready = !r->waitingChild; break;
      // Left to RunEndOfFrameRoutines.
      case WaitKind::EndOfFrame: ready = false; break;
    }
    if (ready) Resume(r);
  }

  // Delayed method calls by name.
  size_t m = m_invokes.size();
  for (size_t i = 0; i < m; ++i) {
    auto& e = m_invokes[i];
    if (e.cancelled) continue;
    Component* c = e.owner.Get();
    if (!c) {
      e.cancelled = true;
      continue;
    }
    if (Time::time + 1e-9 < e.due) continue;
    // Copied because the called method may add invokes, which can reallocate m_invokes and leave
    // `e` dangling.
    std::string method = e.method;
    // Rescheduled before the call, as `e` must not be used after it, and so that a CancelInvoke
    // made by the method holds. Adding the rate to the old due time avoids drift: due 5.0 with
    // rate 0.5, run at 5.3, is next due at 5.5. A late entry catches up by one call per pass.
    if (e.rate > 0)
      e.due += e.rate;
    else
      e.cancelled = true;
    if (!c->CallMethod(method)) Log::Warning("Trying to Invoke method: " + c->TypeName() + "." + method + " couldn't be called.");
  }
  // Cancelling only marks entries, which keeps the indexes above valid; they are dropped here.
  std::erase_if(m_invokes, [](const InvokeEntry& e) { return e.cancelled; });
}

// Resumes each waiting routine at most once per call, so one that waits for the end of frame in a
// loop goes round once a frame if this is called once a frame.
void World::RunEndOfFrameRoutines() {
  size_t n = m_routines.size();
  for (size_t i = 0; i < n; ++i) {
    RoutineState* r = m_routines[i].get();
    if (r->done || r->kind != WaitKind::EndOfFrame) continue;
    if (r->ownerAlive && !*r->ownerAlive) {
      r->done = true;
      continue;
    }
    Resume(r);
  }
  ReapRoutines();
}

void World::ReapRoutines() {
  auto it = std::remove_if(m_routines.begin(), m_routines.end(), [](const std::unique_ptr<RoutineState>& r) {
    // A routine that stopped itself is still executing; its frame is kept for a later call.
    if (!r->done || r->running) return false;
    if (r->handle) r->handle.destroy();
    return true;
  });
  if (it == m_routines.end()) return;
  // Children point at parents: clear links to states that go away.
  for (auto p = it; p != m_routines.end(); ++p)
    for (auto q = m_routines.begin(); q != it; ++q)
      if ((*q)->parent == p->get()) (*q)->parent = nullptr;
  m_routines.erase(it, m_routines.end());
}

// ---------------------------------------------------------------- invokes

void World::AddInvoke(Component* owner, std::string method, float delay, float rate) {
  // A rate of 0 makes a single call: RunRoutines cancels the entry when it comes due.
  m_invokes.push_back({Ref<Component>(owner), std::move(method), Time::time + delay, rate});
}

// An empty method name cancels all of the owner's entries. They are only marked, so a method
// called from RunRoutines may do this.
void World::CancelInvoke(Component* owner, const std::string& method) {
  for (auto& e : m_invokes)
    if (e.owner.Raw() == owner && (method.empty() || e.method == method)) e.cancelled = true;
}

bool World::IsInvoking(const Component* owner, const std::string& method) const {
  for (auto& e : m_invokes)
    if (!e.cancelled && e.owner.Raw() == owner && (method.empty() || e.method == method)) return true;
  return false;
}

// ---------------------------------------------------------------- destroy

void World::Destroy(Object* obj, float delay) {
  if (!obj || !obj->IsAlive()) return;
  if (delay > 0) {
    // Due on the scaled clock; ProcessDestroys passes it back to Destroy with no delay.
    m_destroyLater.push_back({Ref<Object>(obj), Time::time + delay});
    return;
  }
  if (auto* go = dynamic_cast<GameObject*>(obj)) {
    // Keeps an object from being queued twice. Once the flag is set, SetActive no longer triggers
    // callbacks either.
    if (go->m_destroying) return;
    go->m_destroying = true;
  }
  m_destroyQueue.push_back(Ref<Object>(obj));
}

void World::DestroyImmediate(Object* obj) {
  if (!obj || !obj->IsAlive()) return;
  if (auto* go = dynamic_cast<GameObject*>(obj))
    DestroyNow(go);
  else if (auto* c = dynamic_cast<Component*>(obj))
    DestroyComponentNow(c);
}

void World::ProcessDestroys() {
  for (auto& e : m_destroyLater)
    if (e.obj && Time::time + 1e-9 >= e.due) {
      // With a delay of 0 this appends to m_destroyQueue, not to m_destroyLater, so the loop's
      // iterators stay valid.
      Destroy(e.obj.Get(), 0);
      e.obj.Reset();
    }
  std::erase_if(m_destroyLater, [](const DestroyEntry& e) { return !e.obj; });
  // OnDestroy may destroy more: loop until the queue is drained.
  while (!m_destroyQueue.empty()) {
    std::vector<Ref<Object>> queue;
    queue.swap(m_destroyQueue);
    for (auto& ref : queue) {
      Object* o = ref.Get();
      if (!o) continue;
      if (auto* go = dynamic_cast<GameObject*>(o))
        DestroyNow(go);
      else if (auto* c = dynamic_cast<Component*>(o))
        DestroyComponentNow(c);
    }
  }
  ReapRoutines();
  // Compacts when holes exceed a quarter of the list plus 16: with 100 entries the limit is 41, so
  // it happens from 42 holes on. It moves entries and rewrites their indexes, so it must not run
  // during a walk of m_active.
  if (m_activeHoles > m_active.size() / 4 + 16) {
    std::erase(m_active, nullptr);
    for (size_t i = 0; i < m_active.size(); ++i) m_active[i]->m_activeIndex = static_cast<int>(i);
    m_activeHoles = 0;
  }
}

// Takes the component out in order: OnDisable, routines and invokes stopped, then OnDestroy, and
// only afterwards is it marked dead, so OnDestroy still runs on a living component. OnDestroy is
// skipped if Awake never ran.
void World::DestroyComponentNow(Component* c) {
  if (!c->IsAlive()) return;
  if (c->m_enabledCalled) DisableComponent(c);
  StopRoutinesOf(c);
  CancelInvoke(c, {});
  if (c->m_awoken) Guard(c, "OnDestroy", [&] { c->OnDestroy(); });
  c->MarkDead();
  ForgetPendingStart(c);
  GameObject* go = c->m_gameObject;
  auto& list = go->m_components;
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->get() == c) {
      // Keep the memory until no routine can touch it.
      std::unique_ptr<Component> dead = std::move(*it);
      list.erase(it);
      ReapRoutines();
      return;
    }
  }
}

// Destroys an object with its whole subtree in stages: callbacks for all of it, then marking it
// dead, then unlinking, then freeing. Since nothing in the subtree is marked or freed here before
// the callbacks are through, an OnDestroy can still reach its parents and children.
void World::DestroyNow(GameObject* go) {
  if (!go->IsAlive()) return;
  go->m_destroying = true;
  if (go->m_inWorld && go->activeInHierarchy()) Deactivate(go);
  // Collect the subtree, root first.
  std::vector<GameObject*> subtree{go};
  // `subtree` grows while it is walked, which gathers the tree level by level.
  for (size_t i = 0; i < subtree.size(); ++i)
    for (Transform* t : subtree[i]->m_transform.children()) subtree.push_back(t->gameObject());
  for (GameObject* o : subtree) {
    o->m_destroying = true;
    for (size_t i = 0; i < o->m_components.size(); ++i) {
      Component* c = o->m_components[i].get();
      // Deactivate has normally done this already; the test catches a component that a callback
      // enabled again.
      if (c->m_enabledCalled) DisableComponent(c);
      StopRoutinesOf(c);
      CancelInvoke(c, {});
      if (c->m_awoken && c->IsAlive()) Guard(c, "OnDestroy", [&] { c->OnDestroy(); });
    }
  }
  for (GameObject* o : subtree) {
    for (auto& c : o->m_components) {
      c->MarkDead();
      ForgetPendingStart(c.get());
    }
    o->MarkDestroyed();
  }
  go->m_transform.DetachFromParent();
  std::erase(m_roots, go);
  ReapRoutines();
  // Free the objects (children before parents is not required: links are plain pointers).
  for (GameObject* o : subtree) {
    if (!o->m_inWorld) continue;
    size_t idx = o->worldIndex;
    if (idx < m_objects.size() && m_objects[idx].get() == o) {
      std::unique_ptr<GameObject> dead = std::move(m_objects[idx]);
      // Removal by swapping with the last entry: with 5 objects and idx 1, the object from slot 4
      // moves to slot 1 and its worldIndex becomes 1. `dead` is freed at the end of the block,
      // when the list is consistent again.
      if (idx + 1 != m_objects.size()) {
        m_objects[idx] = std::move(m_objects.back());
        m_objects[idx]->worldIndex = idx;
      }
      m_objects.pop_back();
    }
  }
}

void World::DestroySceneObjects() {
  // A copy, since DestroyNow erases from m_roots.
  auto roots = m_roots;
  // -1 is the handle DontDestroyOnLoad gives a root that must outlive its scene.
  for (GameObject* r : roots)
    if (r->sceneHandle != -1) DestroyNow(r);
}

void World::Clear() {
  auto roots = m_roots;
  for (GameObject* r : roots) DestroyNow(r);
  // Ends the routines without an owner too, which no object's destruction stops.
  for (auto& r : m_routines) r->done = true;
  ReapRoutines();
  m_invokes.clear();
  m_destroyLater.clear();
  m_destroyQueue.clear();
  m_pendingStart.clear();
  m_active.clear();
  m_activeHoles = 0;
}

// ================================================================ GameObject

GameObject* GameObject::Create(std::string name, Transform* parent) {
  return World::Get().CreateObject(std::move(name), parent);
}

std::unique_ptr<GameObject> GameObject::CreateDetached(std::string name) {
  return std::unique_ptr<GameObject>(new GameObject(std::move(name)));
}

GameObject::~GameObject() {
  MarkDestroyed();
  // Components go first: their destructors may still look at the object.
  m_components.clear();
}

void GameObject::MarkDestroyed() {
  MarkDead();
  m_transform.MarkDeadPublic();
}

bool GameObject::activeInHierarchy() const {
  for (const Transform* t = &m_transform; t; t = t->parent())
    if (!t->gameObject()->m_activeSelf) return false;
  return true;
}

// Callbacks follow the state in the hierarchy, not the flag: switching on a child of an inactive
// parent stores the flag and calls nothing. A detached object also just stores it, and Adopt
// activates it later.
void GameObject::SetActive(bool active) {
  if (active == m_activeSelf) return;
  bool before = activeInHierarchy();
  m_activeSelf = active;
  if (!m_inWorld || m_destroying) return;
  bool after = activeInHierarchy();
  if (before != after) World::Get().ObjectActivationChanged(this, after);
}

// `wasActive` must be read before the parent link changes. Moving an active object under an
// inactive parent then gives true against false, and its components are disabled.
void GameObject::OnParentChanged(bool wasActive) {
  if (!m_inWorld) return;
  World::Get().RootParentChanged(this);
  bool now = activeInHierarchy();
  if (now != wasActive) World::Get().ObjectActivationChanged(this, now);
}

int GameObject::RootSiblingIndex() const {
  auto& roots = World::Get().roots();
  auto it = std::find(roots.begin(), roots.end(), this);
  return it == roots.end() ? 0 : static_cast<int>(it - roots.begin());
}

void GameObject::Attach(std::unique_ptr<Component> c, const TypeInfo* info) {
  Component* raw = c.get();
  // Owner and type must be set before ComponentAttached, because it may run Awake at once, and
  // Awake may use both.
  raw->m_gameObject = this;
  raw->m_typeInfo = info;
  m_components.push_back(std::move(c));
  if (m_inWorld) World::Get().ComponentAttached(raw);
}

Component* GameObject::AddComponent(const std::string& typeName) {
  const TypeInfo* info = Registry::Find(typeName);
  if (!info || !info->create) {
    Log::Error("AddComponent: unknown component type \"" + typeName + "\"");
    return nullptr;
  }
  auto c = info->create();
  Component* raw = c.get();
  Attach(std::move(c), info);
  return raw;
}

Component* GameObject::GetComponent(const std::string& typeName) const {
  const TypeInfo* want = Registry::Find(typeName);
  if (!want) return nullptr;
  for (auto& c : m_components)
    if (c->IsAlive() && Registry::IsA(c->m_typeInfo, want)) return c.get();
  return nullptr;
}

namespace {
// Searches depth first, an object before its children. An inactive object hides its whole subtree.
GameObject* FindIn(GameObject* go, std::string_view name, bool byTag) {
  if (!go->activeSelf() || !go->IsAlive()) return nullptr;
  if (byTag ? go->tag == name : go->name == name) return go;
  for (Transform* t : go->transform().children())
    if (auto* f = FindIn(t->gameObject(), name, byTag)) return f;
  return nullptr;
}
void CollectTag(GameObject* go, std::string_view tag, std::vector<GameObject*>& out) {
  if (!go->activeSelf() || !go->IsAlive()) return;
  if (go->tag == tag) out.push_back(go);
  for (Transform* t : go->transform().children()) CollectTag(t->gameObject(), tag, out);
}
}  // namespace

GameObject* GameObject::Find(std::string_view name) {
  // A path ("Canvas/Panel") finds the first step among roots, the rest below it.
  auto slash = name.find('/');
  // A leading slash is not treated as a path; the text is then looked up whole as a name.
  if (slash != std::string_view::npos && slash > 0) {
    GameObject* first = nullptr;
    for (GameObject* r : World::Get().roots())
      if (r->name == name.substr(0, slash) && r->activeSelf() && r->IsAlive()) first = first ? first : r;
    if (!first) return nullptr;
    Transform* t = first->transform().Find(name.substr(slash + 1));
    return t && t->gameObject()->activeInHierarchy() ? t->gameObject() : nullptr;
  }
  for (GameObject* r : World::Get().roots())
    if (auto* f = FindIn(r, name, false)) return f;
  return nullptr;
}

GameObject* GameObject::FindWithTag(std::string_view tag) {
  for (GameObject* r : World::Get().roots())
    if (auto* f = FindIn(r, tag, true)) return f;
  return nullptr;
}

std::vector<GameObject*> GameObject::FindGameObjectsWithTag(std::string_view tag) {
  std::vector<GameObject*> out;
  for (GameObject* r : World::Get().roots()) CollectTag(r, tag, out);
  return out;
}

const TypeInfo* FindTypeInfo(std::type_index type) { return Registry::Find(type); }

// ================================================================ Component

Component::~Component() = default;

Transform& Component::transform() const { return m_gameObject->transform(); }

const std::string& Component::name() const {
  // Gives a reference that stays valid when there is no object to take the name from.
  static const std::string none;
  return m_gameObject ? m_gameObject->name : none;
}

std::string Component::TypeName() const {
  if (m_typeInfo) return m_typeInfo->name;
  return typeid(*this).name();
}

void Component::SetEnabled(bool on) {
  if (on == m_enabled) return;
  m_enabled = on;
  World::Get().SetComponentEnabled(this, on);
}

bool Component::isActiveAndEnabled() const {
  return m_enabled && m_gameObject && m_gameObject->activeInHierarchy() && IsAlive();
}

RoutineHandle Component::StartCoroutine(Routine routine) { return World::Get().StartRoutine(this, std::move(routine)); }
void Component::StopCoroutine(RoutineHandle h) {
  if (h) World::Get().StopRoutine(h);
}
void Component::StopAllCoroutines() { World::Get().StopRoutinesOf(this); }

void Component::Invoke(const std::string& method, float delay) { World::Get().AddInvoke(this, method, delay, 0); }
void Component::InvokeRepeating(const std::string& method, float delay, float rate) {
  World::Get().AddInvoke(this, method, delay, rate);
}
void Component::CancelInvoke(const std::string& method) { World::Get().CancelInvoke(this, method); }
bool Component::IsInvoking(const std::string& method) const { return World::Get().IsInvoking(this, method); }

// True means the method was found, even if it threw; the failure is logged here. RunRoutines warns
// only on false, so a throwing method is not reported as missing.
bool Component::CallMethod(const std::string& method, const ValueList& args) {
  if (!m_typeInfo) return false;
  const MethodInfo* m = m_typeInfo->FindMethod(method);
  if (!m) return false;
  try {
    m->call(*this, args);
  } catch (const std::exception& e) {
    Log::Exception(TypeName() + "." + method + " failed: " + e.what());
  }
  return true;
}

void Component::SendMessage(const std::string& method, const ValueList& args) const {
  if (!m_gameObject) return;
  // A copy, so a method that adds components cannot upset the loop; the added ones do not get this
  // message.
  std::vector<Component*> comps;
  for (auto& c : m_gameObject->components()) comps.push_back(c.get());
  for (Component* c : comps)
    if (c->IsAlive()) c->CallMethod(method, args);
}

void Destroy(Object* obj, float delay) { World::Get().Destroy(obj, delay); }
void DestroyImmediate(Object* obj) { World::Get().DestroyImmediate(obj); }

void DontDestroyOnLoad(GameObject* obj) {
  if (!obj) return;
  // The root is marked because DestroySceneObjects looks at roots only, so the whole tree around
  // `obj` is kept.
  GameObject* root = obj->transform().root()->gameObject();
  root->sceneHandle = -1;
}

}  // namespace engine
