/*
 * Connects the volume controls to AudioMgr and the language tabs to LanguageMgr. OnCreate looks up
 * the controls and attaches their handlers, OnOpen brings sliders and buttons in line with the
 * stored factors, and OnRelease takes back the event registration. A slider or button press ends
 * in AudioMgr, by way of SwitchMusic and SwitchSound when the volume is fully on or off.
 * RefreshLanguage runs once at creation and again on each LANGUAGE_TYPE_CHANGED event.
 */
#include "game/screens/forms/SettingForm.h"

#include "engine/core/Registry.h"
#include "game/content/AudioMgr.h"
#include "game/content/I18N.h"
#include "game/content/LanguageMgr.h"
#include "game/content/SpriteManager.h"
#include "game/screens/UiStack.h"
#include "game/screens/forms/FormUtil.h"
#include "game/shell/EventNameDef.h"

HS_REGISTER_COMPONENT(SettingForm, b.Base<UiModel>());

void SettingForm::OnCreate() {
  UiModel::OnCreate();
  music_slider = forms::Get<engine::Slider>(this, "bg/img_yinyue/Slider");
  sound_slider = forms::Get<engine::Slider>(this, "bg/img_sound/Slider");
  music_btn_off = forms::Get<engine::Button>(this, "bg/img_yinyue/btn_off");
  music_btn_on = forms::Get<engine::Button>(this, "bg/img_yinyue/btn_on");
  sound_btn_off = forms::Get<engine::Button>(this, "bg/img_sound/btn_off");
  sound_btn_on = forms::Get<engine::Button>(this, "bg/img_sound/btn_on");
  btn_return = forms::OnClick(this, "btn_return", [] {
    forms::ClickSound();
    if (UiStack* s = UiStack::Instance.Get()) s->Clear();
  });
  if (auto* list = forms::Child(this, "bg/img_language")) {
    for (engine::Transform* t : list->transform().children()) {
      auto* tab = t->gameObject()->GetComponent<engine::Toggle>();
      if (!tab) continue;
      // The index counts only children that carry a Toggle: with children tab, picture, tab, the
      // two tabs get languages 0 and 1.
      const int language = static_cast<int>(language_tabs.size());
      language_tabs.emplace_back(tab);
      tab->onValueChanged.RemoveAllListeners();
      tab->onValueChanged.AddListener([language](bool on) {
        // The handler also runs for a tab going off, and for the language already in use; neither
        // may start a change.
        if (!on || LanguageMgr::instance().languageIndex() == language) return;
        forms::ClickSound();
        LanguageMgr::instance().ChangeLanguageType(language);
      });
    }
  }
  RefreshLanguage({});
  EventDispatcher::instance().Regist(EventNameDef::LANGUAGE_TYPE_CHANGED, MyEventHandler(this, &SettingForm::RefreshLanguage));

  if (music_slider)
    music_slider->onValueChanged.AddListener([this](float v) {
      AudioMgr::instance().UpdateMusicVolume(v);
      // Only the two ends flip the buttons: 0.4 just sets the volume, while 0 runs
      // SwitchMusic(false) and 1 runs SwitchMusic(true).
      if (v == 0) SwitchMusic(false);
      if (v == 1) SwitchMusic(true);
    });
  if (sound_slider)
    sound_slider->onValueChanged.AddListener([this](float v) {
      AudioMgr::instance().UpdateSoundVolume(v);
      if (v == 0) SwitchSound(false);
      if (v == 1) SwitchSound(true);
    });
  auto button = [this](engine::Ref<engine::Button>& b, bool music, bool on) {
    if (!b) return;
    b->onClick.AddListener([this, music, on] {
      forms::ClickSound();
      if (music) {
        SwitchMusic(on);
        // Moving the slider can run its handler, which repeats the same switch with the same
        // result. SwitchMusic does not touch the slider, so the chain ends there.
        if (music_slider) music_slider->SetValue(on ? 1.0f : 0.0f);
      } else {
        SwitchSound(on);
        if (sound_slider) sound_slider->SetValue(on ? 1.0f : 0.0f);
      }
    });
  };
  button(music_btn_off, true, false);
  button(music_btn_on, true, true);
  button(sound_btn_off, false, false);
  button(sound_btn_on, false, true);
}

void SettingForm::OnOpen() {
  // Setting a slider runs its change handler (a value equal to the slider's own does not fire,
  // so the switch buttons are set from the factor as well).
  float music = AudioMgr::instance().m_musicVolumeFactor;
  float sound = AudioMgr::instance().m_soundVolumeFactor;
  if (music_slider) music_slider->SetValue(music);
  if (sound_slider) sound_slider->SetValue(sound);
  if (music == 0 || music == 1) SwitchMusic(music == 1);
  if (sound == 0 || sound == 1) SwitchSound(sound == 1);
}

void SettingForm::OnRelease() {
  // Names the same event, object and method as the registration in OnCreate; the dispatcher must
  // not keep a handler to a released form.
  EventDispatcher::instance().UnRegist(EventNameDef::LANGUAGE_TYPE_CHANGED,
                                       MyEventHandler(this, &SettingForm::RefreshLanguage));
}

void SettingForm::RefreshLanguage(const MyEventHandler::Args&) {
  if (auto* img = forms::Get<engine::Image>(this, "bg/img_tou")) SpriteManager::instance().SetSprite(img, I18N::GetImg("shezhi"));
  const int current = LanguageMgr::instance().languageIndex();
  // Set without notifying, so that lighting a tab does not run its listener and ask for another
  // language change.
  for (size_t i = 0; i < language_tabs.size(); ++i)
    if (language_tabs[i]) language_tabs[i]->SetIsOnWithoutNotify(static_cast<int>(i) == current);
}

void SettingForm::SwitchMusic(bool on) {
  // The visible button is the action on offer: while music is on, only the off button shows.
  forms::Show(music_btn_off.Get(), on);
  forms::Show(music_btn_on.Get(), !on);
  AudioMgr::instance().UpdateMusicVolume(on ? 1.0f : 0.0f);
}

void SettingForm::SwitchSound(bool on) {
  forms::Show(sound_btn_off.Get(), on);
  forms::Show(sound_btn_on.Get(), !on);
  AudioMgr::instance().UpdateSoundVolume(on ? 1.0f : 0.0f);
}
