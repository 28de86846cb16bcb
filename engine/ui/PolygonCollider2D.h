#pragma once
// A flat polygon in its object's local x/y plane, for shaped hit areas of UI images.
#include <glm/glm.hpp>
#include <vector>

#include "engine/core/Component.h"

namespace engine {

class PolygonCollider2D : public Component {
 public:
  std::vector<glm::vec2> points;  // local space, in order around the outline
  glm::vec2 offset{0};
  bool WantsFrameCalls() const override { return false; }
  // Whether a world point (its x and y; z ignored after projecting onto the plane) lies inside.
  bool OverlapPoint(glm::vec3 worldPoint) const;
  bool ContainsLocal(glm::vec2 local) const;
};

}  // namespace engine
