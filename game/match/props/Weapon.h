#pragma once
// The pick-up that arms every hider when one of them touches it.
#include "engine/core/Component.h"

class Weapon : public engine::Component {
 public:
  void OnTriggerEnter(engine::Component* other) override;
  bool WantsFrameCalls() const override { return false; }
};
