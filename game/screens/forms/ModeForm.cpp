/*
 * Binds the return button and six mode buttons, which start a match through MainForm::StartMatch
 * without a usage counter.
 */
#include "game/screens/forms/ModeForm.h"

#include "engine/core/Registry.h"
#include "game/screens/forms/FormUtil.h"
#include "game/screens/forms/MainForm.h"

HS_REGISTER_COMPONENT(ModeForm, b.Base<UiModel>());

void ModeForm::OnCreate() {
  UiModel::OnCreate();
  forms::OnClick(this, "btn_return", [this] { Close(); });  // no sound
  const char* paths[] = {"btn_random", "btn_escape", "btn_butcher", "btn_multiplay", "btn_singleton", "btn_hide"};
  for (int i = 0; i < 6; ++i) {
    // The paths must follow the order of Mode: index 1, btn_escape, starts the mode with value 1.
    Mode mode = static_cast<Mode>(i);
    forms::OnClick(this, paths[i], [mode] { MainForm::StartMatch(mode, -1); });
  }
}
