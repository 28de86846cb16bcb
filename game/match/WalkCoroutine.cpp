/*
 * Drives a callback from a coroutine on a throwaway object.
 */
#include "game/match/WalkCoroutine.h"

#include "engine/core/Registry.h"

HS_REGISTER_COMPONENT(WalkCoroutine);

WalkCoroutine* WalkCoroutine::DoWalk(float interval, int step, Callback cb) {
  auto* go = engine::GameObject::Create("WalkCoroutine");
  auto* walk = go->AddComponent<WalkCoroutine>();
  walk->Init(interval, step, std::move(cb));
  return walk;
}

void WalkCoroutine::Init(float interval, int step, Callback cb) { StartCoroutine(Walk(interval, step, std::move(cb))); }

engine::Routine WalkCoroutine::Walk(float interval, int step, Callback cb) {
  int calls = 0;
  for (int index = 0;; ++index) {
    bool goOn = cb && cb(index);
    ++calls;
    if (!goOn) break;
    // A step of -1 pauses after each call, 3 after indices 2, 5 and 8. A zero step or interval
    // doesn't pause at all. An empty callback ends the walk at once.
    bool pause = interval != 0 && (step == -1 || (step != 0 && calls % step == 0));
    if (pause) co_await engine::WaitForSeconds{interval};
  }
  engine::Destroy(gameObject());
}
