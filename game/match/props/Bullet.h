#pragma once
// A short-lived projectile fired by an animation event; strikes what its trigger touches.
#include "engine/core/Component.h"

class PlayerBase;

class Bullet : public engine::Component {
 public:
  float speed = 8;
  engine::Ref<PlayerBase> m_player;

  void Start() override;
  void Update() override;
  void OnTriggerEnter(engine::Component* other) override;
};
