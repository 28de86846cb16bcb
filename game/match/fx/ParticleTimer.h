#pragma once
// The lifetime of a cached effect: counts its showing, reports the end once and hides it.
#include <functional>
#include <vector>

#include "engine/core/Component.h"
#include "engine/fx/ParticleSystem.h"

class ParticleTimer : public engine::Component {
 public:
  using OnFinished = std::function<void(int id, ParticleTimer* timer)>;

  OnFinished onFinishedCallBack;
  float m_time = 0;     // lifetime, seconds
  float m_runTime = 0;  // time run since shown
  int m_id = 0;         // catalogue id of the effect
  bool isAlreadyCall = false;
  // The particle systems of the effect and its children (inactive ones too), found when the
  // timer is created; stepped by hand while the timer ignores the time scale.
  std::vector<engine::Ref<engine::ParticleSystem>> allPS;
  bool IgnoreTimeScale = false;

  float LimitTime() const { return m_time; }
  void SetLimitTime(float t) { m_time = t; }
  int id() const { return m_id; }
  void Simulate(bool ignoreTimeScale) { IgnoreTimeScale = ignoreTimeScale; }

  void Awake() override;
  void OnEnable() override;
  void Update() override;
  void OnDisable() override;

  // Starts a new showing: run time 0, end not yet reported.
  void ResetShowing();
  // Reports the end once (callback, then forgets it) and hides the effect.
  void EndShowing();

 private:
  void CollectParticleSystems();
};
