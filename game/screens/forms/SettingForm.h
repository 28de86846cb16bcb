#pragma once
// Music and sound volume: a slider and an on/off switch each, over AudioMgr's factors.
#include "engine/ui/Selectable.h"
#include "game/screens/UiModel.h"

class SettingForm : public UiModel {
 public:
  engine::Ref<engine::Slider> music_slider;
  engine::Ref<engine::Slider> sound_slider;
  engine::Ref<engine::Button> music_btn_off, music_btn_on;
  engine::Ref<engine::Button> sound_btn_off, sound_btn_on;
  engine::Ref<engine::Button> btn_return;

  void OnCreate() override;
  void OnOpen() override;

  void SwitchMusic(bool on);
  void SwitchSound(bool on);
};
