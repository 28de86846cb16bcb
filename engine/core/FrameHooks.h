#pragma once
// Modules outside the core (web completions, socket queues, audio) hook into the frame loop here
// instead of the core knowing about them.  Hooks run on the main thread, in registration order.
#include <functional>

namespace engine {

enum class FramePhase {
  Input,        // start of the frame, before fixed steps
  FixedStep,    // each fixed step, after the components' FixedUpdate (physics simulates here)
  PreUpdate,    // after fixed steps, before Update (web and socket completions are delivered here)
  AfterRoutines,  // after Update, routines and delayed calls (tweens run here)
  Animation,    // animation controllers, state behaviours and clip events
  PostLateUpdate,  // after LateUpdate, before render (camera rig)
  Render,
  EndOfFrame,   // after rendering and end-of-frame routines
  Quit,         // once, when the application quits
};

class FrameHooks {
 public:
  // Returns an id for Remove.  Safe to call from inside a hook (takes effect next frame).
  static int Add(FramePhase phase, std::function<void()> hook);
  static void Remove(int id);
  static void Run(FramePhase phase);
};

}  // namespace engine
