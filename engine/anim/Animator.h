#pragma once
// Plays an animation controller on its object: named parameters, states with clips,
// transitions with conditions and exit times, state behaviours and clip events (methods
// called by name on the components of this object).  Runs in the frame loop's animation
// phase on scaled time, or on unscaled time (it then plays on while the time scale is 0).
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/anim/ClipSampler.h"
#include "engine/anim/StateMachineBehaviour.h"
#include "engine/assets/AnimationData.h"
#include "engine/core/Component.h"

namespace engine {

enum class AnimatorUpdateMode { Normal = 0, AnimatePhysics = 1, UnscaledTime = 2 };

struct AnimatorControllerParameter {
  std::string name;
  int nameHash = 0;
  AnimatorParameterType type = AnimatorParameterType::Float;
  float floatValue = 0;
  int intValue = 0;
  bool boolValue = false;  // bools and triggers
};

class Animator : public Component {
 public:
  Animator();
  ~Animator() override;

  std::shared_ptr<AnimatorController> runtimeAnimatorController;
  AnimatorUpdateMode updateMode = AnimatorUpdateMode::Normal;
  float speed = 1;
  bool keepAnimatorStateOnDisable = false;
  bool fireEvents = true;

  static int StringToHash(std::string_view name);

  void SetFloat(const std::string& name, float value);
  void SetFloat(int id, float value);
  float GetFloat(const std::string& name);
  float GetFloat(int id);
  void SetBool(const std::string& name, bool value);
  void SetBool(int id, bool value);
  bool GetBool(const std::string& name);
  bool GetBool(int id);
  void SetInteger(const std::string& name, int value);
  void SetInteger(int id, int value);
  int GetInteger(const std::string& name);
  int GetInteger(int id);
  void SetTrigger(const std::string& name);
  void SetTrigger(int id);
  void ResetTrigger(const std::string& name);
  void ResetTrigger(int id);
  // The parameter of that name, or null (no log) when the controller has none.
  const AnimatorControllerParameter* FindParameter(const std::string& name);
  const std::vector<AnimatorControllerParameter>& parameters();

  AnimatorStateInfo GetCurrentAnimatorStateInfo(int layerIndex = 0);
  AnimatorStateInfo GetNextAnimatorStateInfo(int layerIndex = 0);
  bool IsInTransition(int /*layerIndex*/ = 0) const { return m_next >= 0; }
  // Jumps to a state (enter and exit behaviours run at the next update).
  void Play(const std::string& stateName, int layer = -1, float normalizedTime = 0);
  void CrossFade(const std::string& stateName, float durationSeconds);
  // Advances by `deltaTime` seconds now (the frame loop calls this with its own time).
  void Update(float deltaTime);
  void Rebind();

  template <class T>
  T* GetBehaviour() const {
    for (auto& list : m_behaviours)
      for (auto& b : list)
        if (auto* t = dynamic_cast<T*>(b.get())) return t;
    return nullptr;
  }
  std::vector<StateMachineBehaviour*> GetBehaviours(const std::string& stateName) const;

  void OnEnable() override;
  void OnDisable() override;
  bool WantsFrameCalls() const override { return false; }

  // The frame loop's animation phase: advances every enabled animator.
  static void UpdateAll();

 private:
  struct StateRun {
    int index = -1;
    float time = 0;      // seconds since entering
    float prevTime = 0;  // for events and exit times
  };
  bool EnsureInit();
  void ResetState();
  AnimatorControllerParameter* Param(const std::string& name, AnimatorParameterType type);
  AnimatorControllerParameter* Param(int id, AnimatorParameterType type);
  AnimatorStateInfo Info(const StateRun& s) const;
  float StateSpeed(int state) const;
  float ClipLength(int state) const;
  bool ConditionsHold(const AnimatorTransition& t) const;
  bool ExitTimeReached(const StateRun& s, const AnimatorTransition& t) const;
  const AnimatorTransition* FindTransition() const;
  void BeginTransition(int to, float duration, const AnimatorTransition* t);
  bool CallBehaviours(int state, int which, const StateRun& run);
  bool FireEvents(const StateRun& s);
  void Sample();

  std::shared_ptr<AnimatorController> m_built;
  std::vector<AnimatorControllerParameter> m_params;
  std::vector<std::vector<std::unique_ptr<StateMachineBehaviour>>> m_behaviours;
  StateRun m_cur, m_nextRun;
  int m_next = -1;
  float m_transTime = 0, m_transDuration = 0;
  bool m_enterPending = false;
  bool m_pendingPlay = false;
  int m_pendingPlayState = -1;
  float m_pendingPlayTime = 0;
  bool m_wasEnabledBefore = false;
  ClipSampler m_sampler;
  std::vector<SampledValue> m_poseA, m_poseB;
  std::set<std::string> m_warned;
};

}  // namespace engine
