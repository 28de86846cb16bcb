#pragma once
// Visual effects by catalogue id: created under "ParticleRoot", destroyed after their duration
// or, when cached, hidden and reused by the next request of the same id.
#include "engine/core/GameObject.h"
#include "game/match/fx/ParticleCache.h"

class ParticleManager {
 public:
  static ParticleManager& instance();

  // The effect's scene object, or null when the id cannot be instantiated.
  engine::GameObject* PlayParticle(int resId, float duration, bool cache);
  // Destroys the root with every effect under it, and every cached effect.
  void ClearCache();

  ParticleCache m_particleCache;
  engine::Ref<engine::Transform> m_particleRoot;

  static void ResetForTests();

 private:
  ParticleManager() = default;
  engine::Transform* Root();
  static inline ParticleManager* s_instance = nullptr;
};
