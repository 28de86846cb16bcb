#pragma once
// The role page (template "RoleForm"); its content is the template's.
#include "game/screens/UiModel.h"

class RoleFrom : public UiModel {
 public:
  void OnCreate() override;
};
