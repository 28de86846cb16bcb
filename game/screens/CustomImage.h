#pragma once
// An image whose clickable area is the polygon collider on the same object.
#include "engine/ui/Graphic.h"
#include "engine/ui/PolygonCollider2D.h"

class CustomImage : public engine::Image {
 public:
  // A hit counts only inside the polygon; without a collider the whole rectangle counts.
  bool IsRaycastLocationValid(glm::vec2 screenPoint) const override;

 private:
  mutable engine::Ref<engine::PolygonCollider2D> m_collider;
};
