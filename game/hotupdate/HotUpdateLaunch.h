#pragma once
// The launch step before the game's start-up: when an update list address is configured, the
// version manager is initialised and the update panel is shown as panel 1; the start-up runs
// once the panel finishes.  Without an address the start-up runs at once.  Either way an install
// cut short by a crash is put back first.
#include <functional>

class HotUpdateLaunch {
 public:
  // Calls `startUp` exactly once: now, or when the update panel finishes.  Uses the scene's UI
  // roots when PanelMgr finds them, else a canvas of its own that goes away with the panel.
  static void Run(std::function<void()> startUp);
};
