#pragma once
// Glue between a character body's animations and its character: named animation events,
// swing sample points, the dissolve-in effect and first/third-person body parts.
#include <glm/glm.hpp>
#include <map>
#include <memory>
#include <vector>

#include "engine/core/Component.h"

namespace engine {
class Material;
}
class PlayerBase;
class Bullet;

class AnimatorMono : public engine::Component {
 public:
  std::vector<engine::Ref<engine::GameObject>> attack_points1;
  std::vector<engine::Ref<engine::GameObject>> attack_points2;
  std::map<int, glm::vec3> dic_lastPoints1;
  std::map<int, glm::vec3> dic_lastPoints2;
  std::vector<engine::Ref<engine::GameObject>> mesh;
  std::vector<engine::Ref<engine::GameObject>> mesh_CutOut;
  std::vector<std::shared_ptr<engine::Material>> materials_mesh;
  std::vector<std::shared_ptr<engine::Material>> materials_skinMesh;
  bool IsMeshAni = false;
  engine::Ref<engine::GameObject> spine;
  engine::Ref<PlayerBase> player;
  engine::Ref<Bullet> _bullet;
  bool IsLook = false;

  // Animation events.
  void Noise() { AttackBullet(); }
  void AttackBullet();
  void Walk();
  void Walk2();
  void AttackEnd();
  void LookEnd();

  void ChangeCamera(bool is1st);
  void RefreshDisslveAmount() {}
  void Hit(engine::Transform* other);
  void RecordLastPoints();

  void Start() override;
  void OnEnable() override;
  void Update() override;
  void OnTriggerEnter(engine::Component* other) override;

 private:
  bool m_collected = false;
};

// Relays a string animation event to a callback.
class AnimationEventTrigger : public engine::Component {
 public:
  std::function<void(const std::string&)> aniEvent;
  void AniMsgStr(std::string msg) {
    if (aniEvent) aniEvent(msg);
  }
  bool WantsFrameCalls() const override { return false; }
};
