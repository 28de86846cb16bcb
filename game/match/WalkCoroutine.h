#pragma once
// Runs a callback over successive indices across frames, pausing between batches, so long
// loading work (script files) never stalls one frame.
#include <functional>

#include "engine/core/Component.h"

class WalkCoroutine : public engine::Component {
 public:
  using Callback = std::function<bool(int)>;  // receives the index; false ends the walk

  // Makes a "WalkCoroutine" object that walks and removes itself when done.
  static WalkCoroutine* DoWalk(float interval, int step, Callback cb);
  void Init(float interval, int step, Callback cb);
  bool WantsFrameCalls() const override { return false; }

 private:
  engine::Routine Walk(float interval, int step, Callback cb);
};
