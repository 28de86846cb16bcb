#pragma once
// The daily sign-in calendar: one slot per day of the backend's calendar; a day can be signed
// today or made up, which grants its reward.
#include <vector>

#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "game/screens/UiModel.h"
#include "game/shell/EventDispatcher.h"

class SignInForm : public UiModel {
 public:
  struct ItemInfo {
    engine::Ref<engine::Button> btn;
    engine::Ref<engine::Image> icon;
    engine::Ref<engine::Text> num;
    engine::Ref<engine::Text> status;
    engine::Ref<engine::GameObject> mask;
  };
  engine::Ref<engine::Transform> itemParent;
  std::vector<ItemInfo> itemInfos;
  // Text keys of the day states 0 to 3 ("i18nAppStrings").
  static constexpr int kSignableText = 157, kSignedText = 158, kMakeUpText = 159, kMissedText = 160;

  void OnCreate() override;
  void OnRelease() override;
  void Refresh(const MyEventHandler::Args& args);
  // Signs `day` at the backend; on success refetches the calendar and shows the reward.
  static void Sign(int day);
};
