#pragma once
// The UI's part of the frame: after LateUpdate the canvases are laid out and every component's
// OnGUI runs; the frame's draw list (canvas items, the immediate-mode items on top) is made
// from that on the first FrameDrawList() call after it.  The renderer draws FrameDrawList()
// in its Render phase.
#include "engine/ui/DrawList.h"

namespace engine {

class UiSystem {
 public:
  // Lays out the canvases and runs OnGUI (the frame hook calls this once per frame).
  static void BuildFrame();
  static const DrawList& FrameDrawList();
  // Headless runs that draw nothing may skip the canvas draw list (OnGUI still runs).
  static void SetCanvasDrawing(bool on);
};

}  // namespace engine
