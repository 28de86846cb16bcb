#pragma once
// The menu bar over the main screen: the player's name, rank stars and coin balance, and the
// buttons for the player information, help and settings forms.  Placed in scene 0 (not on
// the stack).
#include "engine/ui/Graphic.h"
#include "game/screens/UiModel.h"
#include "game/shell/EventDispatcher.h"

class MenuForm : public UiModel {
 public:
  static inline engine::Ref<MenuForm> Instance;

  engine::Ref<engine::Text> txt_name;
  engine::Ref<engine::Image> img_dan;
  engine::Ref<engine::Image> img_danStage;
  engine::Ref<engine::Transform> xingParent;
  engine::Ref<engine::Text> txt_balance;
  engine::Ref<engine::GameObject> mask;

  void OnCreate() override;
  void OnOpen() override;
  void OnRelease() override;

  void LoginStart(const MyEventHandler::Args& args);
  void LoginSuccess(const MyEventHandler::Args& args);
  void Refresh(const MyEventHandler::Args& args);
  void RefreshDan();
};
