/*
 * Turns touches and axis input into the local player's movement, and holds small helpers that face
 * objects by the camera, count down on a label and fade obstacles. The joystick's Update sends the
 * axis values first; a tracked finger then overwrites them through SetMove, so the last call in a
 * frame decides. Accept starts a touch, MoveKnob follows it, and Release centres the stick and
 * stops the movement. Fade keeps the original materials of what it changes, and puts them back on
 * a later call once the object is no longer hit.
 */
#include <cmath>

#include "engine/core/Registry.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/render/MeshRenderer.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Screen.h"
#include "game/match/battle/Battle.h"
#include "game/match/hud/BattleForm.h"
#include "game/match/player/PlayerBase.h"
#include "game/match/player/ThirdPersonController.h"
#include "game/match/view/JoystickController.h"

using namespace engine;

HS_REGISTER_COMPONENT(JoystickController, b.Field("controlRadius", &JoystickController::controlRadius)
                                              .Field("pointer", &JoystickController::pointer)
                                              .Field("center", &JoystickController::center));
HS_REGISTER_COMPONENT(LookCamera);
HS_REGISTER_COMPONENT(Billboard);
HS_REGISTER_COMPONENT(ChangeTimer, b.Field("time", &ChangeTimer::time));
HS_REGISTER_COMPONENT(CampChoose, b.Method("ModeEnd", &CampChoose::ModeEnd));
HS_REGISTER_COMPONENT(Obstacle2Transparente, b.Field("alphaMaterial", &Obstacle2Transparente::alphaMaterial));

namespace {
bool MatchEnded() { return Battle::Instance && Battle::Instance->IsEnd; }
void SetMove(float x, float y) {
  if (ThirdPersonController::Instance) ThirdPersonController::Instance->SetMovePos(x, y);
}
// Searches by tag on each call and may return null. LookCamera repeats the search every frame,
// while Billboard keeps the result from Start.
Transform* MainCamera() {
  GameObject* cam = GameObject::FindWithTag("MainCamera");
  return cam ? &cam->transform() : nullptr;
}
}  // namespace

// ------------------------------------------------------------------ joystick

void JoystickController::Awake() {
  if (!pointer) pointer = transform().Find("pointer");
  if (!center) center = transform().Find("center");
  // Recorded before a touch can move the stick, because Release returns it to this world position.
  initialPosition = transform().position();
  if (pointer) pointer->gameObject()->SetActive(false);
}

bool JoystickController::Accept(glm::vec2 p) {
  if (CameraFollow::IsClickUIBtn(nullptr)) return false;
  // With the default area on a 1920x1080 screen, a touch at (400, 300) becomes about (0.21, 0.28)
  // and is accepted; one above y 756 is refused.
  glm::vec2 n(p.x / Screen::width(), p.y / Screen::height());
  isOnArea = touchArea.Contains(n);
  if (!isOnArea) return false;
  // MoveKnob measures the direction from this point, not from the place where the stick is drawn.
  touchOrigin = {p.x, p.y, 0};
  // Only at a width of 1920 are the touch pixels used as the local position; at other widths the
  // stick stays where it is drawn.
  if (Screen::width() == 1920) transform().SetLocalPosition({p.x, p.y, 0});
  if (pointer) {
    pointer->SetLocalRotation(glm::quat(1, 0, 0, 0));
    pointer->gameObject()->SetActive(true);
  }
  return true;
}

void JoystickController::MoveKnob(glm::vec2 p) {
  if (touchId == -1) return;
  // Only the direction of the drag counts, not its length. An offset of (30, 40) puts the knob at
  // (30, 40) for a radius of 50 and sends (0.6, 0.8); an offset of (3, 4) gives the same result.
  glm::vec2 d = p - glm::vec2(touchOrigin);
  if (glm::length(d) < 0.01f) return;
  float a = std::atan2(d.y, d.x);
  glm::vec3 knob(std::cos(a) * controlRadius, std::sin(a) * controlRadius, 0);
  if (center) center->SetLocalPosition(knob);
  if (pointer) {
    glm::vec3 up = transform().up();
    float angle = 0;
    if (glm::length(up) >= 1e-15f && glm::length(knob) >= 1e-15f)
      angle = std::acos(std::clamp(glm::dot(glm::normalize(up), glm::normalize(knob)), -1.0f, 1.0f)) * 180.0f / 3.14159265f;
    // The arc cosine gives an unsigned angle from 0 to 180, so the side must be added: with up at
    // (0, 1, 0), a knob to the right gives 90 and becomes -90.
    if (knob.x > 0) angle = -angle;
    pointer->SetLocalEulerAngles({0, 0, angle});
  }
  SetMove(std::cos(a), std::sin(a));
}

void JoystickController::Release() {
  // With no finger held this returns before SetMove(0, 0), which leaves the axis values sent
  // earlier in the frame in force.
  if (touchId == -1 && !isOnArea) return;
  isOnArea = false;
  touchOrigin = {0, 0, 0};
  touchId = -1;
  transform().SetPosition(initialPosition);
  if (center) center->SetLocalPosition({0, 0, 0});
  if (pointer) pointer->gameObject()->SetActive(false);
  SetMove(0, 0);
}

void JoystickController::Update() {
  if (MatchEnded()) return;
  SetMove(Input::GetAxis("Horizontal"), Input::GetAxis("Vertical"));
  if (Input::touchCount() == 0) {
    // Set on frames that had touches, so the stick is released once after the last finger is gone,
    // even if its end phase was not seen.
    if (isOriginal) {
      isOriginal = false;
      Release();
    }
    return;
  }
  if (touchId == -1) {
    for (const Touch& t : Input::touches()) {
      if (t.phase != TouchPhase::Began) continue;
      if (Accept(t.position)) {
        touchId = t.fingerId;
        break;
      }
    }
    if (touchId == -1) {
      isOriginal = true;
      return;
    }
  }
  for (const Touch& t : Input::touches()) {
    if (t.fingerId != touchId) continue;
    if (t.phase == TouchPhase::Moved) {
      isMove = true;
      MoveKnob(t.position);
    } else if (t.phase == TouchPhase::Stationary && isMove) {
      // A finger held still must send its direction again, because the axis values at the top of
      // Update have just replaced it.
      MoveKnob(t.position);
    } else if (t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled) {
      isMove = false;
      Release();
    }
    break;
  }
  isOriginal = true;
}

// ------------------------------------------------------------------ small view helpers

void LookCamera::Update() {
  if (Transform* cam = MainCamera()) {
    glm::vec3 f = cam->forward(), up = cam->up();
    // Looks along the camera's own forward direction instead of towards the camera, so the object
    // stays parallel to the view wherever it stands.
    transform().LookAt(transform().position() + f, up);
  }
}

void Billboard::Start() { m_cam = MainCamera(); }

void Billboard::LateUpdate() {
  if (!m_cam) return;
  glm::vec3 dir = transform().position() - m_cam->position();
  // Camera and object at the same point give no direction, so the old rotation is kept.
  if (glm::length(dir) > 1e-6f) transform().LookAt(transform().position() + dir);
}

// Each time the object is enabled, the countdown starts again from `time`.
void ChangeTimer::OnEnable() { timer = static_cast<float>(time); }

void ChangeTimer::Start() {
  for (auto& c : gameObject()->components())
    if (c->TypeName() == "Text") m_label = c.get();
}

void ChangeTimer::Update() {
  timer -= Time::deltaTime;
  // The text is set by field name through the type information. The cast drops the fraction, so a
  // `time` of 5 shows 4 from the first update on.
  if (Component* c = m_label.Get())
    if (auto* f = c->typeInfo() ? c->typeInfo()->FindField("text") : nullptr) f->set(*c, Value(std::to_string(static_cast<int>(timer))));
}

void CampChoose::ModeEnd() {
  if (BattleForm::Instance) BattleForm::Instance->ChooseCampEnd();
}

void Obstacle2Transparente::Fade() {
  CameraFollow* cf = CameraFollow::Instance.Get();
  if (!cf || !cf->target) return;
  glm::vec3 from = cf->transform().position();
  // Stops one unit short of the target's position: a target 6 units away gives a ray of 5. At one
  // unit or less nothing is hit, so everything still faded is restored below.
  float dist = glm::length(cf->target->transform().position() - from) - 1;
  std::vector<RaycastHit> hits = dist > 0 ? Physics::RaycastAll(from, cf->transform().forward(), dist) : std::vector<RaycastHit>{};
  std::vector<GameObject*> hitObjects;
  for (auto& h : hits) {
    if (!h.collider || h.collider->gameObject()->tag == "Player") continue;
    GameObject* go = h.collider->gameObject();
    hitObjects.push_back(go);
    bool known = false;
    // Objects already faded are skipped; saving them again would record the transparent material
    // as the original.
    for (auto& c : changed) known = known || c.obj.Get() == go;
    if (known) continue;
    auto renderers = go->GetComponentsInChildren<Renderer>(true);
    if (renderers.empty()) continue;
    Changed entry;
    entry.obj = go;
    for (Renderer* r : renderers) {
      entry.renderers.emplace_back(r);
      entry.materials.push_back(r->sharedMaterials);
      if (alphaMaterial)
        r->SetSharedMaterials(std::vector<std::shared_ptr<Material>>(std::max<size_t>(1, r->sharedMaterials.size()), alphaMaterial));
    }
    changed.push_back(std::move(entry));
  }
  // Entries that were not hit this time get their materials back and are dropped; those whose
  // object no longer exists are just dropped.
  std::erase_if(changed, [&](Changed& c) {
    if (std::find(hitObjects.begin(), hitObjects.end(), c.obj.Get()) != hitObjects.end()) return false;
    if (c.obj)
      for (size_t i = 0; i < c.renderers.size(); ++i)
        if (auto* r = dynamic_cast<Renderer*>(c.renderers[i].Get())) r->SetSharedMaterials(c.materials[i]);
    return true;
  });
}
