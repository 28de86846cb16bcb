#pragma once
// A simulated body.  Non-trigger colliders on its object and on children (that have no body of
// their own) form its shape.  Kinematic bodies follow their transform; others are moved by the
// simulation and written back to the transform after every physics step.
#include <glm/glm.hpp>
#include <memory>

#include "engine/core/Component.h"

namespace engine {

struct RigidbodyImpl;

// Bit values of the freeze flags, combinable (16 | 64 = 80 freezes rotation about X and Z).
struct RigidbodyConstraints {
  static constexpr int None = 0;
  static constexpr int FreezePositionX = 2;
  static constexpr int FreezePositionY = 4;
  static constexpr int FreezePositionZ = 8;
  static constexpr int FreezeRotationX = 16;
  static constexpr int FreezeRotationY = 32;
  static constexpr int FreezeRotationZ = 64;
  static constexpr int FreezePosition = 14;
  static constexpr int FreezeRotation = 112;
  static constexpr int FreezeAll = 126;
};

enum class ForceMode { Force = 0, Impulse = 1, VelocityChange = 2, Acceleration = 5 };

class Rigidbody : public Component {
 public:
  Rigidbody();
  ~Rigidbody() override;

  float mass = 1.0f;
  float drag = 0.0f;
  float angularDrag = 0.05f;
  bool useGravity = true;
  bool isKinematic = false;
  int constraints = RigidbodyConstraints::None;

  glm::vec3 velocity() const;
  void SetVelocity(glm::vec3 v);
  glm::vec3 angularVelocity() const;
  void SetAngularVelocity(glm::vec3 v);
  bool IsSleeping() const;
  void WakeUp();

  void AddForce(glm::vec3 force, ForceMode mode = ForceMode::Force);
  void AddForceAtPosition(glm::vec3 force, glm::vec3 position, ForceMode mode = ForceMode::Force);
  // A push away from `position` that falls off linearly to nothing at `radius`, measured to the
  // closest point of the body's bounds; `upwardsModifier` lifts the apparent centre downwards.
  void AddExplosionForce(float force, glm::vec3 position, float radius, float upwardsModifier = 0,
                         ForceMode mode = ForceMode::Force);

  bool WantsFrameCalls() const override { return false; }
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

  RigidbodyImpl* impl() const { return m_impl.get(); }

 private:
  std::unique_ptr<RigidbodyImpl> m_impl;
};

}  // namespace engine
