#pragma once
// A developer tool: renders the named cameras, in order, into an image of the screen's size.
// Nothing in the game's own start-up calls it.
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/Texture.h"
#include "engine/core/Object.h"

namespace engine {
class Camera;
}

class ScreenCapture {
 public:
  static inline std::vector<std::string> s_camNameList{"Main Camera", "UICamera"};
  static inline std::vector<engine::Ref<engine::Camera>> s_camList;

  // Finds the camera of each named scene object; a missing one logs
  // "Camera does not exist, name: " and its name.  A repeated Init starts the list afresh.
  static void Init();
  // The screen as the listed cameras render it: a 24-bit RGB image (alpha 255), rows top first.
  // Null (with an error line) when no renderer is running.
  static std::shared_ptr<engine::Texture> StartScreenCapture();
};
