#pragma once
// A mode chooser with the six modes and a return button.  Nothing pushes it; it shows only
// where a scene places it.
#include "game/screens/UiModel.h"

class ModeForm : public UiModel {
 public:
  void OnCreate() override;
};
