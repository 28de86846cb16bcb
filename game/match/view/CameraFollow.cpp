/*
 * Moves and turns the object the match camera follows, and sets the camera's distance. SetTarget
 * chooses the character and the view; Update then copies the target's rotation or position,
 * refreshes the third-person distance, reads the dragging finger and runs down the shake timer. A
 * drag passes from HandleTouches through Rota to SetRotation, which drops it while IsLook is on.
 * In first person, LateUpdate turns the local player to match the camera. Both frame methods stop
 * once the battle has ended.
 */
#include "game/match/view/CameraFollow.h"

#include <algorithm>

#include "engine/camera/VirtualCamera.h"
#include "engine/core/Registry.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/render/MeshRenderer.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Screen.h"
#include "game/match/anim/AnimatorMono.h"
#include "game/match/battle/Battle.h"
#include "game/match/player/PlayerBase.h"

using namespace engine;

HS_REGISTER_COMPONENT(CameraFollow, b.Field("virtualCamera", &CameraFollow::virtualCamera)
                                        .Field("SpeedX", &CameraFollow::SpeedX)
                                        .Field("SpeedY", &CameraFollow::SpeedY)
                                        .Method("Noise", &CameraFollow::Noise)
                                        .Method("NoiseDefault", &CameraFollow::NoiseDefault));

namespace {
bool MatchEnded() { return Battle::Instance && Battle::Instance->IsEnd; }

// The third-person camera's usual distance, for a body the size of a character.
constexpr float kThirdPersonDistance = 3;
// Metres of distance per metre of a disguise's bounding radius: at the 60-degree view the prop
// then fills under half of the height, whatever its size.
constexpr float kDistancePerRadius = 3.5f;
}  // namespace

float CameraFollow::DisguiseRadius(const PlayerBase* p) {
  // A character's own body (club raised or not) keeps the usual distance; a disguise is measured.
  const GameObject* body = p && p->role_skin2 ? p->role_skin2.Get() : nullptr;
  // A second skin that is switched off counts as no disguise.
  if (!body || !body->activeInHierarchy()) return 0;
  bool any = false;
  Bounds all;
  for (MeshRenderer* r : body->GetComponentsInChildren<MeshRenderer>()) {
    if (!r->enabled()) continue;
    Bounds b = r->worldBounds();
    // The first box is copied rather than merged, to keep the default-constructed Bounds out of
    // the union.
    if (!any) {
      all = b;
      any = true;
    } else {
      all.min = glm::min(all.min, b.min);
      all.max = glm::max(all.max, b.max);
    }
  }
  return any ? glm::length(all.extents()) : 0;
}

float CameraFollow::ThirdPersonDistance(const PlayerBase* p) {
  // A radius of 2 gives a distance of 7; a radius of 0.5 would give 1.75 and is raised to 3, as is
  // the 0 of a player without a disguise.
  return std::max(kThirdPersonDistance, kDistancePerRadius * DisguiseRadius(p));
}

void CameraFollow::Awake() {
  Instance = this;
  if (!virtualCamera) virtualCamera = gameObject()->GetComponentInChildren<VirtualCamera>(true);
  if (virtualCamera) {
    tpf = virtualCamera->thirdPersonFollow();
    noise = virtualCamera->noise();
    // With this object as the follow point, SetPos and SetRotation steer the virtual camera; a
    // follow target that is already set is kept.
    if (!virtualCamera->follow) virtualCamera->follow = &transform();
  }
}

void CameraFollow::SetDistance(float d) {
  if (tpf) tpf->cameraDistance = d;
}

void CameraFollow::SetTarget(PlayerBase* t, bool is1st, bool isLook) {
  if (!t) return;
  // The former target leaves the first-person view before the new one enters it. When both are the
  // same character, the later call with true wins.
  if (target && target->animatorMono()) target->animatorMono()->ChangeCamera(false);
  target = t;
  // Set directly, because SetRotation would ignore it while IsLook is still on from the former
  // target.
  transform().SetRotation(t->transform().rotation());
  if (is1st) {
    Is1st = true;
    SetDistance(0);
    if (t->animatorMono()) t->animatorMono()->ChangeCamera(true);
  } else {
    Is1st = false;
    SetDistance(ThirdPersonDistance(t));
  }
  IsLook = isLook;
}

void CameraFollow::SetTargetBefore(PlayerBase* t) {
  target = t;
  IsLook = true;
  // A negative distance also fails the "above 0" test in Update, so the third-person distance
  // doesn't overwrite it.
  SetDistance(-1);
}

void CameraFollow::SetRotation(glm::quat rotation) {
  if (!IsLook) transform().SetRotation(rotation);
}

void CameraFollow::SetPos(glm::vec3 pos) {
  // The target's position takes precedence; `pos` is used only when there is no target.
  glm::vec3 base = target ? target->transform().position() : pos;
  transform().SetPosition(base + glm::vec3(0, 0.85f, 0));
}

void CameraFollow::Noise() {
  if (noise) {
    noise->amplitudeGain = 1;
    noise->frequencyGain = 2;
  }
  // A new shake restarts the 0.3 seconds rather than adding to them; Update calls NoiseDefault
  // when they run out.
  noiseTimer = 0.3f;
}

void CameraFollow::NoiseDefault() {
  if (noise) {
    noise->amplitudeGain = 0.5f;
    noise->frequencyGain = 0.3f;
  }
}

bool CameraFollow::IsClickUIBtn(const std::vector<std::string>* ignoreTags) {
  return EventSystem::IsOverButtonOrScrollView(Input::mousePosition(), ignoreTags);
}

void CameraFollow::Rota(glm::vec2 delta) {
  // With SpeedX 250, a drag of 10 pixels in a frame of 0.02 s turns the view by 0.02 * (10 * 250 /
  // 50) = 1 degree. The angles keep adding up while IsLook is on, although SetRotation doesn't
  // apply them.
  mX += Time::deltaTime * (delta.x * SpeedX / 50);
  mY -= Time::deltaTime * (delta.y * SpeedY / 50);
  if (mY < -360) mY += 360;
  if (mY > 360) mY -= 360;
  mY = std::clamp(mY, MinLimitY, MaxLimitY);
  SetRotation(EulerToQuat({mY, mX, 0}));
}

void CameraFollow::HandleTouches() {
  if (Input::touchCount() == 0) {
    if (isOnArea || touchId != -1) {
      isOnArea = false;
      touchId = -1;
    }
    return;
  }
  // One finger is tracked by its id from its first touch, so a second finger, such as the one on
  // the joystick, doesn't turn the view.
  if (touchId == -1) {
    glm::vec2 screen(static_cast<float>(Screen::width()), static_cast<float>(Screen::height()));
    for (const Touch& t : Input::touches()) {
      if (t.phase != TouchPhase::Began) continue;
      // Touches are compared as fractions of the screen: on a width of 1920, x 1200 is 0.625 and
      // falls in the default right half, while x 600 is 0.3125 and doesn't.
      glm::vec2 n = t.position / screen;
      if (!EventSystem::IsOverButtonOrScrollView(t.position, nullptr) && touchArea.Contains(n)) {
        touchId = t.fingerId;
        isOnArea = true;
        break;
      }
    }
    if (touchId == -1) return;
  }
  for (const Touch& t : Input::touches()) {
    if (t.fingerId != touchId) continue;
    if (t.phase == TouchPhase::Moved) {
      isMove = true;
      Rota(t.deltaPosition);
    } else if (t.phase == TouchPhase::Stationary && isMove) {
      Rota(t.deltaPosition);
    } else if (t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled) {
      isMove = false;
      touchId = -1;
      isOnArea = false;
    }
    break;
  }
}

void CameraFollow::Update() {
  if (MatchEnded()) return;
  if (IsLook && target) transform().SetRotation(target->transform().rotation());
  // The local player's controller moves the camera object; any other target is followed here.
  PlayerBase* local = Battle::Instance ? Battle::Instance->mPlayer.Get() : nullptr;
  // In the IsLook case the local player is followed here too.
  if (target && (IsLook || target.Get() != local)) SetPos(target->transform().position());
  // A disguise may be far larger than a character (a tree): step back to keep it in view.
  if (!Is1st && target && tpf && tpf->cameraDistance > 0) SetDistance(ThirdPersonDistance(target.Get()));
  HandleTouches();
  if (noiseTimer > 0) {
    noiseTimer -= Time::deltaTime;
    if (noiseTimer <= 0) NoiseDefault();
  }
}

void CameraFollow::LateUpdate() {
  if (MatchEnded() || !Is1st || !Battle::Instance || !Battle::Instance->mPlayer) return;
  PlayerBase* p = Battle::Instance->mPlayer.Get();
  glm::vec3 e = transform().localEulerAngles();
  // Only the yaw goes to the body, which stays upright; the pitch goes to the spine with its sign
  // reversed. This runs after Update so that it uses the rotation set in the same frame.
  p->transform().SetEulerAngles({0, e.y, 0});
  if (AnimatorMono* m = p->animatorMono(); m && m->spine) m->spine->transform().SetLocalEulerAngles({0, 0, -e.x});
}
