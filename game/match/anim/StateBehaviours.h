/*
 * State behaviours that report to the character through a cached AnimatorMono. The attack state
 * also carries the data of the current swing, which it resets on entry.
 */
#pragma once
// Animation state behaviours that tell the character where its animations stand.
#include <string>
#include <vector>

#include "engine/anim/StateMachineBehaviour.h"

class AnimatorMono;

class MatchStateBehaviour : public engine::StateMachineBehaviour {
 protected:
  // The body's AnimatorMono, looked up on first use.
  AnimatorMono* Anis(engine::Animator* animator);
  // A reference that reads as null once the body is destroyed, which makes Anis search again.
  engine::Ref<AnimatorMono> m_anis;
};

class AttackBeforeState : public MatchStateBehaviour {
 public:
  void OnStateEnter(engine::Animator* a, const engine::AnimatorStateInfo& s, int layer) override;
};

// Counts the time spent in the state in the animator's own parameter, so the behaviour holds no
// state of its own.
class ChargeState : public MatchStateBehaviour {
 public:
  void OnStateEnter(engine::Animator* a, const engine::AnimatorStateInfo& s, int layer) override;
  void OnStateUpdate(engine::Animator* a, const engine::AnimatorStateInfo& s, int layer) override;
};

class AttackState : public MatchStateBehaviour {
 public:
  // Layer bits the swing can hit, rebuilt on each entry.
  int mask = 0;
  // Picks the point list: 1 for attack_points1, 2 for attack_points2; other values detect no hits.
  int count = 1;
  // Instance ids already struck in this swing.
  std::vector<int> hitList;
  engine::Ref<engine::GameObject> particle;  // effect template (an object of the body)
  // Effect id for hits on the map; 0 plays none.
  int effect_hit = 0;
  // Copy of `particle`, made on first use and kept between swings.
  engine::Ref<engine::GameObject> clone;
  std::string sound;

  void OnStateEnter(engine::Animator* a, const engine::AnimatorStateInfo& s, int layer) override;
  void OnStateUpdate(engine::Animator* a, const engine::AnimatorStateInfo& s, int layer) override;
  void OnStateExit(engine::Animator* a, const engine::AnimatorStateInfo& s, int layer) override;
};

// Adds nothing to its base; it exists so that the state can be registered by name.
class IdleState : public MatchStateBehaviour {};

class LaughState : public MatchStateBehaviour {
 public:
  std::string sound;
  void OnStateEnter(engine::Animator* a, const engine::AnimatorStateInfo& s, int layer) override;
  void OnStateExit(engine::Animator* a, const engine::AnimatorStateInfo& s, int layer) override;
};

class LookState : public MatchStateBehaviour {
 public:
  void OnStateExit(engine::Animator* a, const engine::AnimatorStateInfo& s, int layer) override;
};
