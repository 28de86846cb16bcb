#pragma once
// The virtual camera rig.  A VirtualCamera follows a scene object; the stages on the same object
// shape the pose: ThirdPersonFollow places the camera behind the followed object (distance 0
// looks from its eyes) with damping, PerlinNoise shakes it.  Every frame, after LateUpdate, the
// live rig (highest priority, latest enabled on ties) drives the main camera (the object tagged
// "MainCamera") and its field of view.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/Component.h"

namespace engine {

class ThirdPersonFollow;
class PerlinNoise;

class VirtualCamera : public Component {
 public:
  Ref<Transform> follow;
  int priority = 10;
  float fieldOfView = 60;
  // Whether the previous pose is a valid start for damping (false snaps on the next update).
  bool previousStateIsValid = false;

  ThirdPersonFollow* thirdPersonFollow() const;
  PerlinNoise* noise() const;
  template <class T>
  T* GetStage() const {
    return GetComponent<T>();
  }

  // Computes the pose for this frame (`deltaTime` < 0 snaps).
  void UpdateState(float deltaTime);
  glm::vec3 statePosition() const { return m_position; }
  glm::quat stateRotation() const { return m_rotation; }

  void OnEnable() override;
  void OnDisable() override;
  bool WantsFrameCalls() const override { return false; }

  long long m_enableOrder = 0;

 private:
  glm::vec3 m_position{0};
  glm::quat m_rotation{1, 0, 0, 0};
};

// Camera distance, shoulder offset and damping behind the followed object.
class ThirdPersonFollow : public Component {
 public:
  glm::vec3 damping{0.1f, 0.5f, 0.3f};  // seconds, per axis of the followed object's frame
  glm::vec3 shoulderOffset{0, 0, 0};
  float verticalArmLength = 0;
  float cameraSide = 0.5f;              // 0 left shoulder, 1 right
  float cameraDistance = 2;             // 0: first person; negative: in front of the object
  int cameraCollisionFilter = 0;        // layers that pull the camera in (0: none)
  float cameraRadius = 0.2f;
  bool WantsFrameCalls() const override { return false; }

  // Internal: the damped point being followed.
  glm::vec3 m_tracked{0};
};

// Shake from smooth noise: position offsets (units) and rotation offsets (degrees) per axis,
// scaled by the gains.
class PerlinNoise : public Component {
 public:
  float amplitudeGain = 1;
  float frequencyGain = 1;
  glm::vec3 positionAmplitude{0};
  glm::vec3 positionFrequency{1};
  glm::vec3 rotationAmplitude{1, 1, 0.5f};
  glm::vec3 rotationFrequency{0.5f, 0.6f, 0.4f};
  bool WantsFrameCalls() const override { return false; }

  // Advances the noise clock (scaled by frequencyGain) and returns this moment's offsets.
  void Advance(float deltaTime);
  glm::vec3 PositionOffset() const;
  glm::vec3 RotationOffset() const;  // degrees
  float m_time = 0;
};

// The rig's per-frame step and its settings.
class CameraRig {
 public:
  // The rig runs on real time by default, so staged scenes at a time scale of 0 still move it.
  static inline bool ignoreTimeScale = true;
  static VirtualCamera* Live();
  static void Update(float deltaTime);
  // Smooth 1D gradient noise in [-1, 1].
  static float Perlin(float x, int seed);
};

}  // namespace engine
