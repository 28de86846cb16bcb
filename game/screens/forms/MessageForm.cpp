/*
 * Wires the player page: one button clears the form stack, the others show or hide the rename
 * panel through ShowRename.
 */
#include "game/screens/forms/MessageForm.h"

#include "engine/core/Registry.h"
#include "game/screens/UiStack.h"
#include "game/screens/forms/FormUtil.h"

HS_REGISTER_COMPONENT(MessageForm, b.Base<UiModel>());

void MessageForm::OnCreate() {
  UiModel::OnCreate();
  if (auto* bg = forms::Child(this, "img_bg")) ScaleAdapter(&bg->transform());
  btn_return = forms::OnClick(this, "img_bg/btn_return", [] {
    forms::ClickSound();
    if (UiStack* s = UiStack::Instance.Get()) s->Clear();
  });
  btn_gaiming = forms::OnClick(this, "img_bg/ID_Name/Image/btn_rename", [this] {
    forms::ClickSound();
    ShowRename(true);
  });
  forms::OnClick(this, "img_bg/Image/btn_queding", [this] {
    forms::ClickSound();
    ShowRename(false);
  });
  forms::OnClick(this, "img_bg/Image/btn_quxiao", [this] {
    forms::ClickSound();
    ShowRename(false);
  });
}

// The panel is looked up on first use and kept in img_gaiming; a lookup that found nothing is
// tried again on the next call.
void MessageForm::ShowRename(bool on) {
  if (!img_gaiming) img_gaiming = forms::Child(this, "img_bg/Image");
  forms::Show(img_gaiming.Get(), on);
}
