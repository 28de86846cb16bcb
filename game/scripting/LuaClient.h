#pragma once
// A marker component for the scene object that hosts scripts; no behaviour of its own.
#include "engine/core/Component.h"

class LuaClient : public engine::Component {
 public:
  bool WantsFrameCalls() const override { return false; }
};
