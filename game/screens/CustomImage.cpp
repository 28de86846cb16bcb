/*
 * Narrows an image's hit area to a polygon: the screen point is mapped onto the image's plane,
 * then tested against the collider in world space.
 */
#include "game/screens/CustomImage.h"

#include "engine/core/GameObject.h"
#include "engine/core/Registry.h"

HS_REGISTER_COMPONENT(CustomImage, b.Base<engine::Image>());

bool CustomImage::IsRaycastLocationValid(glm::vec2 screenPoint) const {
  // Kept after the first successful lookup; while no collider is found, each test looks again.
  if (!m_collider) m_collider = gameObject()->GetComponent<engine::PolygonCollider2D>();
  engine::PolygonCollider2D* c = m_collider.Get();
  if (!c) return true;
  // The screen point on the image's plane (overlay canvases: screen and world x/y agree).
  const engine::RectTransform* rt = rectTransform();
  glm::vec2 local;
  if (!rt || !engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(*rt, screenPoint, local)) return false;
  glm::vec3 world = rt->transform().TransformPoint({local.x, local.y, 0});
  return c->OverlapPoint(world);
}
