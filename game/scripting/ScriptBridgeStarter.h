#pragma once
// Brings the scripts up and keeps them running: placed in scene 0, it starts the facade once
// (after the game's own start-up), pumps the script updates after every frame's work and every
// physics step, and closes the facade when the application quits.
#include <functional>

#include "engine/core/Component.h"

class ScriptBridgeStarter : public engine::Component {
 public:
  bool startScripts = true;  // a scene may carry the component switched off

  void Start() override;
  bool WantsFrameCalls() const override { return true; }

  // Starts the facade and installs the frame hooks once per process; `okCb` when the scripts
  // have loaded.  Later calls do nothing.
  static void StartScripts(std::function<void()> okCb = {});
  static bool started() { return s_started; }
  // Removes the hooks (tests).
  static void ResetForTests();

 private:
  static inline bool s_started = false;
  static inline int s_hooks[4] = {0, 0, 0, 0};
};
