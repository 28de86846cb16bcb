#pragma once
// The UI's part of the frame: after LateUpdate the canvases are laid out and turned into this
// frame's draw list, then every component's OnGUI runs and its immediate-mode items are added
// on top.  The renderer draws FrameDrawList() in its Render phase.
#include "engine/ui/DrawList.h"

namespace engine {

class UiSystem {
 public:
  // Builds the frame's draw list now (the frame hook calls this once per frame).
  static void BuildFrame();
  static const DrawList& FrameDrawList();
  // Headless runs that draw nothing may skip the canvas draw list (OnGUI still runs).
  static void SetCanvasDrawing(bool on);
};

}  // namespace engine
