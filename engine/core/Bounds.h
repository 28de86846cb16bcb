#pragma once
// An axis-aligned box in world space (collider and renderer bounds).
#include <glm/glm.hpp>

namespace engine {

struct Bounds {
  glm::vec3 min{0}, max{0};
  glm::vec3 center() const { return (min + max) * 0.5f; }
  glm::vec3 size() const { return max - min; }
  glm::vec3 extents() const { return (max - min) * 0.5f; }
  bool Contains(glm::vec3 p) const {
    return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y && p.z >= min.z && p.z <= max.z;
  }
};

}  // namespace engine
