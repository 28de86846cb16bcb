#pragma once
// A scroll view: a content rectangle moved inside a viewport by dragging, kept inside the
// viewport's bounds (Clamped), pulled back into them after an over-drag that gives ever less
// (Elastic), or free (Unrestricted), with inertia.
// The normalised position runs 0..1 (horizontal: 0 = left edge shown; vertical: 0 = bottom).
#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UIEvent.h"

namespace engine {

class ScrollRect : public Component, public IBeginDragHandler, public IDragHandler, public IEndDragHandler {
 public:
  enum class MovementType { Unrestricted = 0, Elastic = 1, Clamped = 2 };

  Ref<RectTransform> content;
  Ref<RectTransform> viewport;  // null: the scroll view's own rectangle
  bool horizontal = true;
  bool vertical = true;
  MovementType movementType = MovementType::Elastic;
  float elasticity = 0.1f;  // seconds the elastic spring takes to settle, roughly
  bool inertia = true;
  float decelerationRate = 0.135f;
  glm::vec2 velocity{0};
  UIEvent<glm::vec2> onValueChanged;

  void Awake() override;
  void LateUpdate() override;

  RectTransform* viewRect();
  glm::vec2 normalizedPosition();
  void SetNormalizedPosition(glm::vec2 p);
  float horizontalNormalizedPosition();
  float verticalNormalizedPosition();
  void SetHorizontalNormalizedPosition(float v);
  void SetVerticalNormalizedPosition(float v);
  void StopMovement() { velocity = glm::vec2(0); }
  bool dragging() const { return m_dragging; }

  void OnBeginDrag(PointerEventData& e) override;
  void OnDrag(PointerEventData& e) override;
  void OnEndDrag(PointerEventData& e) override;

 private:
  // Content and view bounds in the viewport's local space (content at least as large as the view).
  bool Bounds(glm::vec2& cMin, glm::vec2& cMax, glm::vec2& vMin, glm::vec2& vMax);
  void SetAxis(int axis, float n);
  void MoveContent(glm::vec2 delta);  // in viewport units
  glm::vec2 ClampOffset(glm::vec2 delta);
  bool m_dragging = false;
  glm::vec2 m_pointerStart{0};
  glm::vec2 m_contentStart{0};
  glm::vec2 m_prevPosition{0};
  glm::vec2 m_lastNormalized{-1};
};

}  // namespace engine
