#pragma once
// The player information page with a rename panel; nothing is sent anywhere.
#include "engine/ui/Selectable.h"
#include "game/screens/UiModel.h"

class MessageForm : public UiModel {
 public:
  engine::Ref<engine::Button> btn_return;
  engine::Ref<engine::Button> btn_gaiming;
  engine::Ref<engine::GameObject> img_gaiming;

  void OnCreate() override;

 private:
  void ShowRename(bool on);
};
