#pragma once
// Code attached to a state of an animation controller.  Every animator gets its own instances
// (created from the controller's behaviour entries by registered type name, fields set from
// the entry), so per-strike state such as hit lists stays per character.
#include "engine/core/Component.h"

namespace engine {

class Animator;

struct AnimatorStateInfo {
  std::string name;
  std::string tag;
  int shortNameHash = 0;
  int tagHash = 0;
  float normalizedTime = 0;  // whole part counts completed loops
  float length = 0;          // seconds of the state's clip
  float speed = 1;
  bool loop = false;
  bool IsName(std::string_view n) const { return name == n; }
  bool IsTag(std::string_view t) const { return tag == t; }
};

class StateMachineBehaviour : public Component {
 public:
  virtual void OnStateEnter(Animator* /*animator*/, const AnimatorStateInfo& /*stateInfo*/, int /*layerIndex*/) {}
  virtual void OnStateUpdate(Animator* /*animator*/, const AnimatorStateInfo& /*stateInfo*/, int /*layerIndex*/) {}
  virtual void OnStateExit(Animator* /*animator*/, const AnimatorStateInfo& /*stateInfo*/, int /*layerIndex*/) {}
  bool WantsFrameCalls() const override { return false; }
};

}  // namespace engine
