#pragma once
// The root of a UI tree drawn over the screen.  Its rectangle covers the screen (optionally
// scaled from a reference resolution); the elements below it are laid out, drawn in sibling
// order (later siblings above earlier ones, children above their parent) and hit by the
// pointer in the reverse order.
//
// The canvas keeps a flat list of its visible elements, rebuilt once per frame and whenever a
// UI element changes through the UI's own calls; direct transform moves show up next frame.
#include <glm/glm.hpp>
#include <vector>

#include "engine/core/Component.h"
#include "engine/ui/DrawList.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

namespace engine {

class Canvas;

struct RaycastResult {
  GameObject* gameObject = nullptr;
  Graphic* graphic = nullptr;
  Canvas* canvas = nullptr;
  int depth = 0;  // draw order within its canvas
  glm::vec2 screenPosition{0};
};

// One visible element in draw order.
struct UiElement {
  Graphic* graphic = nullptr;
  glm::vec2 quad[4];  // world corners (x, y)
  glm::vec2 aabbMin, aabbMax;
  bool axisAligned = true;
  bool clipped = false;
  glm::vec4 clip{0};
  float alpha = 1;
  bool blocksRaycasts = true;
};

class Canvas : public Component {
 public:
  int sortingOrder = 0;
  // Scale with the screen: the canvas keeps `referenceResolution` units across, blending between
  // matching the width (0) and the height (1).  Off: one unit per pixel.
  bool scaleWithScreenSize = false;
  glm::vec2 referenceResolution{1920, 1080};
  float matchWidthOrHeight = 0;

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  bool WantsFrameCalls() const override { return false; }

  float scaleFactor() const;
  RectTransform* rectTransform();
  // Visible elements in draw order (rebuilt when stale).
  const std::vector<UiElement>& elements();
  // Lays out the tree and rebuilds the element list now.
  void Rebuild();
  // Appends this canvas's draw items in back-to-front order.
  void BuildDrawList(DrawList& out);
  // Hits of this canvas at a screen point, topmost first, appended to `out`.
  void Raycast(glm::vec2 screenPoint, std::vector<RaycastResult>& out);

  // Top-level enabled canvases, lowest sorting order first (creation order among equals).
  static std::vector<Canvas*> RootCanvases();
  // Every hit at a screen point over all canvases, topmost first.
  static std::vector<RaycastResult> RaycastAll(glm::vec2 screenPoint);
  // Whole-screen draw list for this frame: canvases in order.
  static void BuildFrameDrawList(DrawList& out);

 private:
  void Flatten(GameObject* go, glm::vec2 parentSize, glm::vec2 parentPivot, float alpha, bool blocks, bool clipped,
               glm::vec4 clip, bool isRoot);
  std::vector<UiElement> m_elements;
  unsigned long long m_builtGeneration = 0;
  long long m_builtFrame = -1;
  Ref<RectTransform> m_rect;
  long long m_order = 0;
};

}  // namespace engine
