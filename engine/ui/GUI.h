#pragma once
// Immediate-mode drawing for debug overlays (the on-screen log viewer): boxes, labels, buttons
// and scroll views, called from components' OnGUI once per frame.  Coordinates are screen
// pixels with the origin at the top left, y down.  Layout and clicks work without a window:
// what was drawn is kept for inspection, and draw items go to the frame's draw list.
//
// A button reports a click when the primary pointer was pressed inside it and released inside
// it (returning true in the frame of the release).  A scroll view scrolls when dragged.
#include <glm/glm.hpp>
#include <string>
#include <vector>

#include "engine/assets/Sprite.h"  // engine::Rect
#include "engine/ui/DrawList.h"

namespace engine {

struct GUIStyle {
  int fontSize = 14;
  glm::vec4 textColor{1, 1, 1, 1};
  bool wordWrap = false;
  TextAnchor alignment = TextAnchor::UpperLeft;
  std::string font;
};

struct GUILayoutOption {
  enum Kind { Width, Height } kind;
  float value;
};

// What one GUI call drew this frame (for tests and tools).
struct GUIControl {
  enum Kind { Box, Label, Button, ScrollView } kind;
  Rect rect;        // screen rectangle, top-left origin
  std::string text;
  bool visible = true;  // false when clipped away entirely
};

class GUI {
 public:
  static void Box(Rect position, const std::string& text = {});
  static void Label(Rect position, const std::string& text, const GUIStyle& style = {});
  static bool Button(Rect position, const std::string& text);
  // Returns the scroll position to keep; `viewRect` is the size of the scrolled content.
  static glm::vec2 BeginScrollView(Rect position, glm::vec2 scrollPosition, Rect viewRect);
  static void EndScrollView();

  // Frame bookkeeping, run by the UI module around the OnGUI calls.
  static void BeginFrame();
  static void EndFrame(DrawList& out);
  static const std::vector<GUIControl>& controls();  // drawn in the last frame
  static bool inFrame();
};

class GUILayout {
 public:
  static GUILayoutOption Width(float w) { return {GUILayoutOption::Width, w}; }
  static GUILayoutOption Height(float h) { return {GUILayoutOption::Height, h}; }

  static void BeginArea(Rect screenRect);
  static void EndArea();
  // Fills the rest of the area unless a Height is given; content height comes from what is laid
  // out inside.
  static glm::vec2 BeginScrollView(glm::vec2 scrollPosition, std::initializer_list<GUILayoutOption> options = {});
  static void EndScrollView();
  static void Label(const std::string& text, const GUIStyle& style = {}, std::initializer_list<GUILayoutOption> options = {});
  static bool Button(const std::string& text, std::initializer_list<GUILayoutOption> options = {});
  static void Space(float pixels);
};

}  // namespace engine
