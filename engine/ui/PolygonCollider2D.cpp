/*
 * Tests whether a point lies inside a polygon, bringing world points into the object's local space
 * first and dropping z.
 */
#include "engine/ui/PolygonCollider2D.h"

#include "engine/core/Registry.h"
#include "engine/core/Transform.h"

namespace engine {

HS_REGISTER_COMPONENT(PolygonCollider2D, b.Field("points", &PolygonCollider2D::points).Field("offset", &PolygonCollider2D::offset));

bool PolygonCollider2D::ContainsLocal(glm::vec2 p) const {
  // Even-odd rule.
  bool in = false;
  size_t n = points.size();
  if (n < 3) return false;
  // j trails i by one and starts at the last point, which closes the outline.
  for (size_t i = 0, j = n - 1; i < n; j = i++) {
    glm::vec2 a = points[i] + offset, b = points[j] + offset;
    // Counting one end of an edge but not the other skips horizontal edges, so the division never
    // sees zero.
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) in = !in;
  }
  return in;
}

bool PolygonCollider2D::OverlapPoint(glm::vec3 world) const {
  glm::vec3 l = transform().InverseTransformPoint(world);
  return ContainsLocal({l.x, l.y});
}

}  // namespace engine
