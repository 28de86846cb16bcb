/*
 * Scales the page background and wires its return button, which plays the click sound and clears
 * the whole UiStack.
 */
#include "game/screens/forms/popupForm.h"

#include "engine/core/Registry.h"
#include "game/screens/UiStack.h"
#include "game/screens/forms/FormUtil.h"

HS_REGISTER_COMPONENT(popupForm, b.Base<UiModel>());

void popupForm::OnCreate() {
  UiModel::OnCreate();
  if (auto* bg = forms::Child(this, "bg")) ScaleAdapter(&bg->transform());
  forms::OnClick(this, "bg/btn_return", [] {
    forms::ClickSound();
    if (UiStack* s = UiStack::Instance.Get()) s->Clear();
  });
}
