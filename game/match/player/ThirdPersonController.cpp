/*
 * Moves a character each frame from the stored move input, relative to the camera's heading, and
 * keeps its animator, its idle or run state and the follow camera in step. Awake publishes the
 * instance and finds the collaborators; Init reads the animator and lifts the pause. Each unpaused
 * Update moves the body first and then works out the vertical speed, so gravity added in one frame
 * shows in the next frame's motion.
 */
#include "game/match/player/ThirdPersonController.h"

#include <cmath>

#include "engine/anim/Animator.h"
#include "engine/core/MathUtil.h"
#include "engine/core/Registry.h"
#include "engine/core/Time.h"
#include "engine/physics/CharacterController.h"
#include "game/match/battle/Battle.h"
#include "game/match/hud/BattleForm.h"
#include "game/match/player/PlayerBase.h"
#include "game/match/view/CameraFollow.h"

using namespace engine;

HS_REGISTER_COMPONENT(ThirdPersonController, b.Field("MoveSpeed", &ThirdPersonController::MoveSpeed)
                                                 .Field("JumpHeight", &ThirdPersonController::JumpHeight)
                                                 .Field("Gravity", &ThirdPersonController::Gravity)
                                                 .Method("Jump", &ThirdPersonController::Jump)
                                                 .Method("Init", &ThirdPersonController::Init));

namespace {
constexpr float kPi = 3.14159265358979f;

}  // namespace

void ThirdPersonController::Awake() {
  Instance = this;
  if (GameObject* cam = GameObject::FindWithTag("MainCamera")) mainCamera = &cam->transform();
  controller = GetComponent<CharacterController>();
  if (!controller) controller = gameObject()->AddComponent<CharacterController>();
  controller->center = {0, 1, 0};
  mPlayer = GetComponent<PlayerBase>();
}

void ThirdPersonController::Start() { Init(); }

void ThirdPersonController::OnDestroy() {
  // A newer controller may have taken over Instance in its own Awake; only the current holder
  // clears it.
  if (Instance.Raw() == this) Instance.Reset();
}

// The animator and its "Speed" check are cached here, so a body with a new animator needs another
// call. It also ends a pause.
void ThirdPersonController::Init() {
  m_animator = gameObject()->GetComponentInChildren<Animator>();
  hasSpeedParameter = m_animator && m_animator->FindParameter("Speed");
  IsPause = false;
}

void ThirdPersonController::Jump() {
  if (!Grounded) return;
  // Launch speed that just reaches JumpHeight, v = sqrt(2gh). Gravity must be negative: a height
  // of 1.2 with gravity -15 would give sqrt(36) = 6.
  m_vertical = std::sqrt(-2.0f * JumpHeight * Gravity);
  // Bodies whose controller has a jump clip play it.
  if (m_animator && m_animator->FindParameter("isJump")) m_animator->SetTrigger("isJump");
}

void ThirdPersonController::Update() {
  if (IsPause) return;
  Move();
  GravityAndJump();
  if (CameraFollow::Instance) CameraFollow::Instance->SetPos(transform().position());
}

void ThirdPersonController::Move() {
  PlayerBase* p = mPlayer.Get();
  float dt = Time::deltaTime;
  // Blocking only zeroes the input; easing to a stop and falling carry on.
  bool blocked = p && (p->playerState == PlayerState::immobilize || p->playerState == PlayerState::attack ||
                       p->playerState == PlayerState::laugh);
  if (CameraFollow::Instance && CameraFollow::Instance->IsLook) blocked = true;
  glm::vec3 input = blocked ? glm::vec3(0) : m_move;
  if (p) MoveSpeed = p->Speed();
  float target = MoveSpeed;
  bool noInput = glm::dot(input, input) < 1e-10f;
  if (noInput) {
    target = 0;
    if (p) p->speedUpTimer = 0;
  }
  // Ease the horizontal speed towards the target.
  float k = std::min(1.0f, dt * SpeedChangeRate);
  // k is capped at 1, so a long frame lands on the target instead of overshooting. With k = 0.2, a
  // start from 0 towards 5 gives 1, then 1.8.
  m_speed += (target - m_speed) * k;
  if (std::fabs(m_speed - target) < 0.01f) m_speed = target;

  if (!noInput) {
    // Only the direction of the input counts; a half-pushed stick still aims for full speed.
    glm::vec3 dir = glm::normalize(input);
    float camYaw = 0;
    if (mainCamera) camYaw = mainCamera->eulerAngles().y;
    else if (CameraFollow::Instance) camYaw = CameraFollow::Instance->transform().eulerAngles().y;
    // Yaw 0 faces +z, hence x before z: input (1, 0, 0) is 90 degrees, and a camera yaw of 30
    // makes it 120.
    m_targetYaw = std::atan2(dir.x, dir.z) * 180.0f / kPi + camYaw;
    float yaw = SmoothDampAngle(transform().eulerAngles().y, m_targetYaw, m_rotationVelocity, RotationSmoothTime, dt);
    // In first person the camera turns the body; the controller only moves it.
    if (!(CameraFollow::Instance && CameraFollow::Instance->Is1st)) transform().SetEulerAngles({0, yaw, 0});
  }
  // m_targetYaw outlives the input, so a character slowing down glides on in its last direction.
  glm::vec3 moveDir = EulerToQuat({0, m_targetYaw, 0}) * glm::vec3(0, 0, 1);
  glm::vec3 motion = moveDir * (m_speed * dt) + glm::vec3(0, m_vertical * dt, 0);
  if (controller && controller->isActiveAndEnabled())
    controller->Move(motion);
  else
    transform().SetPosition(transform().position() + motion);
  if (m_animator && hasSpeedParameter) m_animator->SetFloat("Speed", m_speed);

  // A blocked character keeps the state that blocks it: switching a frozen hider to idle here
  // would end its freeze on the next frame.
  Battle* b = Battle::Instance.Get();
  if (!blocked && p && p->Camp == 1 && b && b->WeaponCamp() != 1) {
    if (noInput) {
      p->SwitchState(PlayerState::idle);
    } else {
      p->SwitchState(PlayerState::run);
      if (BattleForm::Instance) BattleForm::Instance->AreaWaring(false);
    }
  }
}

void ThirdPersonController::GravityAndJump() {
  if (controller) Grounded = controller->isGrounded();
  // Stops fall speed piling up while standing, yet keeps a slight downward push. A fresh jump is
  // positive and passes untouched.
  if (Grounded && m_vertical < 0) m_vertical = -2;
  m_vertical += Gravity * Time::deltaTime;
}
