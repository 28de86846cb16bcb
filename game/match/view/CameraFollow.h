#pragma once
// The match view: which character the camera is on, first or third person, whether it copies
// that character's rotation or follows the player's drag, and short shakes.
#include <glm/glm.hpp>
#include <string>
#include <vector>

#include "engine/core/Component.h"

namespace engine {
class VirtualCamera;
class ThirdPersonFollow;
class PerlinNoise;
}  // namespace engine
class PlayerBase;

struct NormalizedRect {
  float x, y, width, height;
  bool Contains(glm::vec2 p) const { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }
};

class CameraFollow : public engine::Component {
 public:
  static inline engine::Ref<CameraFollow> Instance;

  engine::Ref<engine::VirtualCamera> virtualCamera;
  engine::Ref<engine::ThirdPersonFollow> tpf;
  engine::Ref<engine::PerlinNoise> noise;
  float noiseTimer = 0;
  engine::Ref<PlayerBase> target;
  bool Is1st = false;
  bool IsLook = true;
  NormalizedRect touchArea{0.5f, 0, 0.5f, 1};
  int touchId = -1;
  bool isOnArea = false;
  bool isMove = false;
  float SpeedX = 250, SpeedY = 250;
  float MinLimitY = -30, MaxLimitY = 50;
  float mX = 0, mY = 0;

  void SetTarget(PlayerBase* target, bool is1st, bool isLook);
  void SetTargetBefore(PlayerBase* target);
  void Rota(glm::vec2 deltaPosition);
  void SetRotation(glm::quat rotation);
  void SetPos(glm::vec3 pos);
  void Noise();
  void NoiseDefault();
  static bool IsClickUIBtn(const std::vector<std::string>* ignoreTags);
  // The bounding radius of the disguise `p` wears now, 0 without one; and the third-person
  // distance that keeps it in view (never nearer than the usual 3 m).
  static float DisguiseRadius(const PlayerBase* p);
  static float ThirdPersonDistance(const PlayerBase* p);

  void Awake() override;
  void Update() override;
  void LateUpdate() override;

 private:
  void HandleTouches();
  void SetDistance(float d);
};
