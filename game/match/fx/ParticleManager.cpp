#include "game/match/fx/ParticleManager.h"

#include "game/content/ResourceManager.h"

ParticleManager& ParticleManager::instance() {
  if (!s_instance) s_instance = new ParticleManager();
  return *s_instance;
}

void ParticleManager::ResetForTests() {
  delete s_instance;
  s_instance = nullptr;
}

engine::Transform* ParticleManager::Root() {
  if (!m_particleRoot) m_particleRoot = engine::Ref<engine::Transform>(&engine::GameObject::Create("ParticleRoot")->transform());
  return m_particleRoot.Get();
}

engine::GameObject* ParticleManager::PlayParticle(int resId, float duration, bool cache) {
  // A cached effect that vanished with its scene is dropped, with every other vanished one of
  // the id; a live one further down the list is still used.
  ParticleTimer* timer = nullptr;
  bool found = false;
  while ((timer = m_particleCache.Get(resId, &found)) == nullptr && found) m_particleCache.RemoveVanished(resId);

  engine::GameObject* effect = timer ? timer->gameObject() : nullptr;
  if (!effect) effect = ResourceManager::instance().InstantiateGameObject(resId);
  if (!effect) return nullptr;

  if (duration > 0 && cache) {
    if (!timer) timer = effect->GetComponent<ParticleTimer>();
    if (!timer) {
      timer = effect->AddComponent<ParticleTimer>();
      timer->m_id = resId;
    }
    // Through the single instance, not `this`: an effect may end while the process tears down.
    timer->onFinishedCallBack = [](int id, ParticleTimer* t) {
      if (s_instance) s_instance->m_particleCache.Add(id, t);
    };
    timer->m_time = duration;
    effect->SetActive(true);
    timer->ResetShowing();
  } else if (duration > 0) {
    engine::Destroy(effect, duration);
  }

  effect->transform().SetParent(Root(), false);
  return effect;
}

void ParticleManager::ClearCache() {
  if (m_particleRoot && m_particleRoot->gameObject()) engine::Destroy(m_particleRoot->gameObject());
  m_particleRoot = nullptr;
  m_particleCache.Clear();
}
