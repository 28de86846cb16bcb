#pragma once
// The first form of every run: the first-run consent prompt (agreement and privacy policy),
// the age notice, and a loading bar that fills in 2 seconds.  Closes itself once the bar is
// full and the login has succeeded.  None of its buttons plays a click sound.
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "game/screens/UiModel.h"
#include "game/shell/EventDispatcher.h"

class LoginForm : public UiModel {
 public:
  engine::Ref<engine::Slider> slider;
  engine::Ref<engine::Text> txt_progress;
  bool isLoading = false;
  bool isLoginSuccess = false;
  engine::Ref<engine::GameObject> obj_prompt;

  void OnCreate() override;
  void OnUpdate() override;
  void OnRelease() override;

  void LoginSuccess(const MyEventHandler::Args& args);
  void LoadEnd() { Close(); }
  void Login() {}

 private:
  void StartLoading();
  engine::Ref<engine::Toggle> m_toggle;
  engine::Ref<engine::GameObject> m_xieyi, m_yinsi, m_age;
};
