#pragma once
// The frame loop.  Every frame: input -> Start of new components -> fixed steps (FixedUpdate,
// physics) -> PreUpdate hooks (web/socket completions) -> Update -> routines and delayed calls ->
// tweens -> animation -> LateUpdate -> camera rig -> render -> end-of-frame routines -> destroys
// -> scene load -> end-of-frame hooks (preferences are saved here).
namespace engine {

class Engine {
 public:
  // Runs one frame that took `unscaledDelta` seconds of real time.
  static void Frame(float unscaledDelta);
  // Application quit: OnApplicationQuit on every component, quit hooks, preferences saved.
  static void Shutdown();
  // Tears the world down and resets time (tests).
  static void ResetForTests();
  // A new scene starts its fixed steps afresh: what it plays does not depend on how many frames
  // the scenes before it ran.
  static void RestartFixedSteps();
};

}  // namespace engine
