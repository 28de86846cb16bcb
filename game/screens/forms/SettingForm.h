#pragma once
// Music and sound volume: a slider and an on/off switch each, over AudioMgr's factors; and the
// language: one tab per language of the text table, which switches every text on screen at once
// and is kept for the next start.
#include <vector>

#include "engine/ui/Selectable.h"
#include "game/screens/UiModel.h"
#include "game/shell/EventDispatcher.h"

class SettingForm : public UiModel {
 public:
  engine::Ref<engine::Slider> music_slider;
  engine::Ref<engine::Slider> sound_slider;
  engine::Ref<engine::Button> music_btn_off, music_btn_on;
  engine::Ref<engine::Button> sound_btn_off, sound_btn_on;
  engine::Ref<engine::Button> btn_return;
  std::vector<engine::Ref<engine::Toggle>> language_tabs;  // tab i chooses language i

  void OnCreate() override;
  void OnOpen() override;
  void OnRelease() override;

  void SwitchMusic(bool on);
  void SwitchSound(bool on);
  // Lights the tab of the language in use; the localised pictures follow the language.
  void RefreshLanguage(const MyEventHandler::Args& args);
};
