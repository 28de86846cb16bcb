/*
 * Holds the movement state between the joystick code, which writes a direction, and the code that
 * moves the character or reads its speed. The joystick reaches the controller through the static
 * Instance and tests it first, since it can be empty.
 */
#pragma once
// Moves the local player's character with the engine's character controller, relative to the
// camera, from the joystick input; gravity and jumping included.
#include <glm/glm.hpp>

#include "engine/core/Component.h"

namespace engine {
class CharacterController;
class Animator;
class Transform;
}  // namespace engine
class PlayerBase;

class ThirdPersonController : public engine::Component {
 public:
  static inline engine::Ref<ThirdPersonController> Instance;

  float MoveSpeed = 5;
  float RotationSmoothTime = 0.12f;
  float JumpHeight = 1.2f;
  float Gravity = -15;
  bool Grounded = true;
  bool IsPause = true;
  float SpeedChangeRate = 10;

  engine::Ref<engine::Transform> mainCamera;
  engine::Ref<engine::CharacterController> controller;
  engine::Ref<PlayerBase> mPlayer;
  engine::Ref<engine::Animator> m_animator;
  bool hasSpeedParameter = false;

  void Init();
  // The stick's y becomes world z, so a stick at (0.6, 0.8) is stored as (0.6, 0, 0.8). Each call
  // replaces the former direction; to stop, the caller sends (0, 0).
  void SetMovePos(float x, float y) { m_move = {x, 0, y}; }
  glm::vec3 movePos() const { return m_move; }
  void Jump();
  float currentSpeed() const { return m_speed; }
  float verticalVelocity() const { return m_vertical; }

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  void Move();
  void GravityAndJump();
  glm::vec3 m_move{0};
  float m_speed = 0;
  float m_vertical = 0;
  float m_rotationVelocity = 0;
  float m_targetYaw = 0;
};
