#pragma once
// A capsule moved by its owner with Move: it collides with non-trigger colliders and slides
// along them.  Gravity is the caller's business; isGrounded reports whether the last Move
// touched ground below.  It is a collider itself (casts hit it, triggers see it).
#include "engine/physics/Collider.h"

namespace engine {

struct CollisionFlags {
  static constexpr int None = 0;
  static constexpr int Sides = 1;
  static constexpr int Above = 2;
  static constexpr int Below = 4;
};

class CharacterController : public Collider {
 public:
  glm::vec3 center{0};
  float radius = 0.5f;
  float height = 2.0f;
  float slopeLimit = 45.0f;   // degrees: steeper surfaces are walls
  float stepOffset = 0.3f;    // ledges up to this height are stepped onto
  float skinWidth = 0.08f;
  float minMoveDistance = 0.001f;

  // Moves by `motion` (world units), returns what was touched.
  int Move(glm::vec3 motion);
  bool isGrounded() const { return m_grounded; }
  int collisionFlags() const { return m_flags; }
  glm::vec3 velocity() const { return m_velocity; }

  ColliderShape Shape() const override;

 private:
  bool m_grounded = false;
  int m_flags = CollisionFlags::None;
  glm::vec3 m_velocity{0};
};

}  // namespace engine
