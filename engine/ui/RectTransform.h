#pragma once
// Layout rectangle of a UI element: anchors in the parent's rectangle, a pivot, a size delta and
// an anchored position.  Rotation and local scale are the object's transform; the rectangle's
// pivot sits at the transform's local position, which the layout keeps in step with the
// anchored position.  World space of a canvas is screen pixels, origin bottom left, y up.
//
// Setting the transform's local position directly (as some game code does) is honoured: the
// next layout adopts it and recomputes the anchored position from it.
#include <glm/glm.hpp>

#include "engine/assets/Sprite.h"  // engine::Rect
#include "engine/core/Component.h"

namespace engine {

// Bumped by every change that may alter what the UI draws or hits, so cached draw lists know
// when to rebuild within a frame.
struct UiGeneration {
  static inline unsigned long long value = 1;
  static void Touch() { ++value; }
};

class RectTransform : public Component {
 public:
  enum class Axis { Horizontal = 0, Vertical = 1 };

  // Plain settings, read by every layout.  Prefer the setters, which re-apply at once.
  glm::vec2 anchorMin{0.5f, 0.5f};
  glm::vec2 anchorMax{0.5f, 0.5f};
  glm::vec2 pivot{0.5f, 0.5f};
  glm::vec2 sizeDelta{100, 100};
  glm::vec2 anchoredPosition{0, 0};

  void Awake() override;
  void OnEnable() override { UiGeneration::Touch(); }
  void OnDisable() override { UiGeneration::Touch(); }
  bool WantsFrameCalls() const override { return false; }

  void SetAnchorMin(glm::vec2 v);
  void SetAnchorMax(glm::vec2 v);
  void SetPivot(glm::vec2 v);
  void SetSizeDelta(glm::vec2 v);
  void SetAnchoredPosition(glm::vec2 v);
  // The anchored position as the transform has it now (adopts a direct local-position change).
  glm::vec2 GetAnchoredPosition();
  // Sets the size along one axis keeping the anchors (sizeDelta adjusts for stretched anchors).
  void SetSizeWithCurrentAnchors(Axis axis, float size);
  // Stretches over the whole parent (anchors 0..1, size delta 0, anchored position 0).
  void Stretch();

  // The nearest ancestor's layout rectangle, or null at the top of a layout tree.
  RectTransform* parentRect() const;
  // Current size and rectangle in this element's own local space (x, y is the lower left).
  glm::vec2 size() const;
  Rect rect() const;
  // Bottom-left, top-left, top-right, bottom-right, in world space.
  void GetWorldCorners(glm::vec3 out[4]) const;
  void GetLocalCorners(glm::vec3 out[4]) const;

  // Layout step for this element given its parent's size and pivot; writes the transform's
  // local position when it must move.  Called by the canvas layout and by the setters.
  void ApplyLayout(glm::vec2 parentSize, glm::vec2 parentPivot);
  // Re-applies this element against its parent now.
  void ApplyNow();

 private:
  glm::vec2 m_lastLocal{0};
};

// Screen and local-space conversions (overlay canvases: world space is screen pixels).
struct RectTransformUtility {
  // The point of `screenPoint` in `rect`'s local space; false when the rect's plane is edge-on.
  static bool ScreenPointToLocalPointInRectangle(const RectTransform& rect, glm::vec2 screenPoint, glm::vec2& local);
  static bool RectangleContainsScreenPoint(const RectTransform& rect, glm::vec2 screenPoint);
  static glm::vec2 WorldToScreenPoint(glm::vec3 world) { return {world.x, world.y}; }
};

}  // namespace engine
