/*
 * Picks one live camera among the enabled virtual cameras and moves the scene's main camera to it
 * in the PostLateUpdate phase. Enabling a camera puts it on a shared list and installs the frame
 * hook once. Each frame the hook selects the winner, computes its position and rotation from the
 * followed object, shoulder offsets, collision and noise, then copies the result to the camera's
 * own object and to the one tagged MainCamera. A camera's first update after being enabled snaps
 * to its goal instead of easing.
 */
#include "engine/camera/VirtualCamera.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <glm/gtc/noise.hpp>

#include "engine/core/FrameHooks.h"
#include "engine/core/GameObject.h"
#include "engine/core/Registry.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/physics/Physics.h"

namespace engine {
namespace {

std::vector<VirtualCamera*>& Cameras() {
  static std::vector<VirtualCamera*> list;
  return list;
}
long long g_enableCounter = 0;

// Exponential damping: the part of `delta` covered in `dt` when 99 % is covered in `time`.
float Damp(float delta, float time, float dt) {
  // A negative dt means "snap" and returns the whole delta. With a delta of 10 and a time of 0.5,
  // a step of 0.25 covers 9 and a second one 0.9 of the rest, the same 9.9 as a single step of
  // 0.5, so the frame rate does not change the motion.
  if (time <= 1e-4f || dt < 0) return delta;
  return delta * (1.0f - std::exp(-4.605170f / time * dt));
}

void EnsureHook() {
  static bool added = false;
  if (added) return;
  added = true;
  FrameHooks::Add(FramePhase::PostLateUpdate, [] {
    // The flag is read on each frame, so switching it takes effect without adding the hook again.
    CameraRig::Update(CameraRig::ignoreTimeScale ? Time::unscaledDeltaTime : Time::deltaTime);
  });
}

}  // namespace

float CameraRig::Perlin(float x, int seed) {
  // Each seed reads its own row of 2D gradient noise, between the lattice lines.
  return std::clamp(glm::perlin(glm::vec2(x, float(seed) * 1.618034f + 0.5f)), -1.0f, 1.0f);
}

ThirdPersonFollow* VirtualCamera::thirdPersonFollow() const { return GetComponent<ThirdPersonFollow>(); }
PerlinNoise* VirtualCamera::noise() const { return GetComponent<PerlinNoise>(); }

void VirtualCamera::OnEnable() {
  EnsureHook();
  // A growing stamp lets Live prefer the camera enabled last when priorities are equal.
  m_enableOrder = ++g_enableCounter;
  if (std::find(Cameras().begin(), Cameras().end(), this) == Cameras().end()) Cameras().push_back(this);
  previousStateIsValid = false;
}

void VirtualCamera::OnDisable() { std::erase(Cameras(), this); }

void VirtualCamera::UpdateState(float dt) {
  Transform& self = gameObject()->transform();
  Transform* target = follow.Get();
  // With no valid earlier state there is nothing to ease from, so dt becomes the snap marker.
  if (!previousStateIsValid) dt = -1;
  glm::vec3 pos = self.position();
  glm::quat rot = self.rotation();
  if (target) {
    rot = target->rotation();
    pos = target->position();
    if (ThirdPersonFollow* tpf = thirdPersonFollow(); tpf && tpf->enabled()) {
      glm::vec3 goal = target->position();
      if (dt < 0) {
        tpf->m_tracked = goal;
      } else {
        // Damped in the followed object's own axes: lag sideways, up and behind separately.
        glm::vec3 local = glm::inverse(rot) * (goal - tpf->m_tracked);
        local = {Damp(local.x, tpf->damping.x, dt), Damp(local.y, tpf->damping.y, dt), Damp(local.z, tpf->damping.z, dt)};
        // The damped step is turned back into world axes before it moves the tracked point.
        tpf->m_tracked += rot * local;
      }
      glm::vec3 shoulder = tpf->shoulderOffset;
      // Maps the side from 0..1 to -1..1: 0 mirrors the shoulder to the other side, 0.5 centres it
      // and 1 keeps the offset as given.
      shoulder.x *= std::clamp(tpf->cameraSide, 0.0f, 1.0f) * 2 - 1;
      glm::vec3 hand = tpf->m_tracked + rot * shoulder + rot * glm::vec3(0, tpf->verticalArmLength, 0);
      // The camera sits behind the hand along the target's forward axis; the hand is also where
      // the collision ray starts.
      pos = hand - rot * glm::vec3(0, 0, tpf->cameraDistance);
      // The length must be positive for the division below to give a unit direction, also when
      // cameraDistance is negative. The check on it avoids dividing by zero.
      float dist = std::fabs(tpf->cameraDistance);
      if (tpf->cameraCollisionFilter != 0 && dist > 1e-4f) {
        glm::vec3 dir = (pos - hand) / dist;
        RaycastHit hit;
        // The ray runs one radius past the camera so that a wall just behind it counts as well.
        // With distance 4 and radius 0.2, a hit at 4.1 pulls the camera in to 3.9 and a hit at 3
        // to 2.8. A hit closer than the radius leaves it at the hand.
        if (Physics::Raycast(hand, dir, hit, dist + tpf->cameraRadius, tpf->cameraCollisionFilter,
                             QueryTriggerInteraction::Ignore))
          pos = hand + dir * std::max(0.0f, hit.distance - tpf->cameraRadius);
      }
    }
  }
  if (PerlinNoise* n = noise(); n && n->enabled()) {
    // The snap marker of -1 must not run the noise backwards, so it counts as zero time.
    n->Advance(std::max(0.0f, dt));
    // The shake moves along the camera's axes as they were before the rotation noise is applied.
    pos += rot * n->PositionOffset();
    rot = rot * EulerToQuat(n->RotationOffset());
  }
  m_position = pos;
  m_rotation = rot;
  previousStateIsValid = true;
}

// The gain scales the step, not the total, so changing it alters the speed of the shake without a
// jump.
void PerlinNoise::Advance(float dt) { m_time += dt * frequencyGain; }

glm::vec3 PerlinNoise::PositionOffset() const {
  glm::vec3 o;
  for (int i = 0; i < 3; ++i) o[i] = CameraRig::Perlin(m_time * positionFrequency[i], i) * positionAmplitude[i];
  return o * amplitudeGain;
}

glm::vec3 PerlinNoise::RotationOffset() const {
  glm::vec3 o;
  // Seeds 10 to 12 keep rotation on other noise rows than position, which uses 0 to 2, so the axes
  // do not move in step.
  for (int i = 0; i < 3; ++i) o[i] = CameraRig::Perlin(m_time * rotationFrequency[i], 10 + i) * rotationAmplitude[i];
  return o * amplitudeGain;
}

VirtualCamera* CameraRig::Live() {
  VirtualCamera* best = nullptr;
  for (VirtualCamera* c : Cameras()) {
    if (!c->isActiveAndEnabled()) continue;
    // The highest priority wins; of two cameras at 10, the one enabled later does.
    if (!best || c->priority > best->priority || (c->priority == best->priority && c->m_enableOrder > best->m_enableOrder))
      best = c;
  }
  return best;
}

void CameraRig::Update(float dt) {
  VirtualCamera* live = Live();
  if (!live) return;
  // Only the live camera advances; the others keep their tracked point and noise time until they
  // are chosen.
  live->UpdateState(dt);
  // The rig's own object shows where the rig is, like the camera it drives.
  live->gameObject()->transform().SetPositionAndRotation(live->statePosition(), live->stateRotation());
  GameObject* cam = GameObject::FindWithTag("MainCamera");
  // When the rig's object carries the tag itself, it has already been placed above.
  if (!cam || cam == live->gameObject()) return;
  cam->transform().SetPositionAndRotation(live->statePosition(), live->stateRotation());
  // The camera component lives in the renderer; its field of view is set through the registry.
  if (Component* c = cam->GetComponent("Camera"); c && c->typeInfo())
    if (const FieldInfo* f = c->typeInfo()->FindField("fieldOfView")) f->set(*c, Value(double(live->fieldOfView)));
}

}  // namespace engine

using namespace engine;
HS_REGISTER_COMPONENT(VirtualCamera, b.Field("follow", &VirtualCamera::follow)
                                         .Field("priority", &VirtualCamera::priority)
                                         .Field("fieldOfView", &VirtualCamera::fieldOfView));
// Only settings are registered; running state such as the tracked point is left out.
HS_REGISTER_COMPONENT(ThirdPersonFollow, b.Field("damping", &ThirdPersonFollow::damping)
                                             .Field("shoulderOffset", &ThirdPersonFollow::shoulderOffset)
                                             .Field("verticalArmLength", &ThirdPersonFollow::verticalArmLength)
                                             .Field("cameraSide", &ThirdPersonFollow::cameraSide)
                                             .Field("cameraDistance", &ThirdPersonFollow::cameraDistance)
                                             .Field("cameraCollisionFilter", &ThirdPersonFollow::cameraCollisionFilter)
                                             .Field("cameraRadius", &ThirdPersonFollow::cameraRadius));
HS_REGISTER_COMPONENT(PerlinNoise, b.Field("amplitudeGain", &PerlinNoise::amplitudeGain)
                                       .Field("frequencyGain", &PerlinNoise::frequencyGain)
                                       .Field("positionAmplitude", &PerlinNoise::positionAmplitude)
                                       .Field("positionFrequency", &PerlinNoise::positionFrequency)
                                       .Field("rotationAmplitude", &PerlinNoise::rotationAmplitude)
                                       .Field("rotationFrequency", &PerlinNoise::rotationFrequency));
