/*
 * Counts down one showing of an effect and ends it through EndShowing, reached either when the
 * time runs out or when the object is disabled. The flag isAlreadyCall makes both routes report a
 * single end, and enabling the object starts a new showing.
 */
#include "game/match/fx/ParticleTimer.h"

#include "engine/core/GameObject.h"
#include "engine/core/Registry.h"
#include "engine/core/Time.h"

void ParticleTimer::Awake() { CollectParticleSystems(); }

void ParticleTimer::CollectParticleSystems() {
  allPS.clear();
  for (auto* ps : gameObject()->GetComponentsInChildren<engine::ParticleSystem>(true)) allPS.emplace_back(ps);
}

void ParticleTimer::OnEnable() { ResetShowing(); }

void ParticleTimer::ResetShowing() {
  m_runTime = 0;
  isAlreadyCall = false;
}

void ParticleTimer::Update() {
  const float dt = IgnoreTimeScale ? engine::Time::unscaledDeltaTime : engine::Time::deltaTime;
  m_runTime += dt;
  if (m_runTime >= m_time) {
    m_runTime = -100000;  // cannot end again during this showing
    EndShowing();
    // Cleared so that a reused effect starts on normal game time again.
    IgnoreTimeScale = false;
    return;
  }
  if (IgnoreTimeScale)
    for (auto& p : allPS)
      if (p) p->Simulate(dt, false, false);  // each system once: allPS already holds the children
}

void ParticleTimer::OnDisable() {
  // Hidden by any means (its parent hidden, its scene unloaded): the showing ends here.
  EndShowing();
}

void ParticleTimer::EndShowing() {
  if (isAlreadyCall) return;
  // Set before the callback and the hiding, because SetActive(false) leads back here through
  // OnDisable.
  isAlreadyCall = true;
  OnFinished cb = std::move(onFinishedCallBack);
  onFinishedCallBack = nullptr;
  if (cb) cb(m_id, this);
  engine::GameObject* go = gameObject();
  // When a parent was hidden, this object is still active itself; switching it off keeps it from
  // reappearing with the parent.
  if (go && !go->destroying() && go->activeSelf()) go->SetActive(false);
}

HS_REGISTER_COMPONENT(ParticleTimer, b.Field("m_time", &ParticleTimer::m_time)
                                         .Field("m_runTime", &ParticleTimer::m_runTime)
                                         .Field("m_id", &ParticleTimer::m_id)
                                         .Field("isAlreadyCall", &ParticleTimer::isAlreadyCall)
                                         .Field("IgnoreTimeScale", &ParticleTimer::IgnoreTimeScale)
                                         .Method("Simulate", &ParticleTimer::Simulate));
