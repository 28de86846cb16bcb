#pragma once
// Calls a script function named on the scene object, once, on its first frame: with the scene
// object, and with the parameter list when there is one.
#include <string>
#include <vector>

#include "engine/core/Component.h"

class CallLuaBehaviour : public engine::Component {
 public:
  std::string luaFunName;
  std::vector<std::string> pamamList;

  void Start() override;
};
