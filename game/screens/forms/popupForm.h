#pragma once
// The help page; its content is the template's.
#include "game/screens/UiModel.h"

class popupForm : public UiModel {
 public:
  void OnCreate() override;
};
