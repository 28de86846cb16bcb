/*
 * Holds the player at a consent prompt on first launch, then shows a loading bar until login has
 * succeeded. OnCreate either opens the prompt or, when consent is already stored, starts the SDK
 * and the bar at once; accepting the prompt leads to the same two steps. The bar and the login
 * event progress independently, and OnUpdate closes the form once both are done.
 */
#include "game/screens/forms/LoginForm.h"

#include "engine/core/Application.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/core/Registry.h"
#include "engine/core/Time.h"
#include "game/backend/AdMgr.h"
#include "game/content/LanguageMgr.h"
#include "game/screens/forms/FormUtil.h"
#include "game/shell/EventNameDef.h"
#include "game/shell/Game.h"

HS_REGISTER_COMPONENT(LoginForm, b.Base<UiModel>());

namespace {
void InitSdk() {
  if (AdMgr::Instance) AdMgr::Instance->InitSdk();
}
}  // namespace

void LoginForm::OnCreate() {
  UiModel::OnCreate();
  slider = forms::Get<engine::Slider>(this, "Slider");
  txt_progress = forms::Get<engine::Text>(this, "Slider/Text");
  obj_prompt = forms::Child(this, "Panel");
  m_xieyi = forms::Child(this, "xieyi");
  m_yinsi = forms::Child(this, "yinsi");
  m_age = forms::Child(this, "age");
  forms::Show(slider.Get(), false);
  forms::Show(txt_progress.Get(), false);
  forms::Show(obj_prompt.Get(), false);
  forms::Show(m_xieyi.Get(), false);
  forms::Show(m_yinsi.Get(), false);
  forms::Show(m_age.Get(), false);

  m_toggle = forms::Get<engine::Toggle>(this, "Toggle");
  if (m_toggle) {
    bool on = engine::PlayerPrefs::HasKey("Privacy") && engine::PlayerPrefs::GetInt("Privacy") == 1;
    // The stored choice is applied before the listener is attached and without notifying, so
    // restoring it does not write the preference again.
    m_toggle->SetIsOnWithoutNotify(on);
    m_toggle->onValueChanged.AddListener([](bool v) { engine::PlayerPrefs::SetInt("Privacy", v ? 1 : 0); });
  }
  // Builds click handlers that show or hide one panel. The panel is captured as a weak reference
  // by value, so the handler does not depend on this function's locals.
  auto show = [](engine::Ref<engine::GameObject> go, bool on) { return [go, on] { forms::Show(go.Get(), on); }; };
  forms::OnClick(this, "Toggle/btn_agreement", show(m_xieyi, true));
  forms::OnClick(this, "Toggle/btn_privacy", show(m_yinsi, true));
  forms::OnClick(this, "Panel/btn1", show(m_xieyi, true));
  forms::OnClick(this, "Panel/btn2", show(m_yinsi, true));
  forms::OnClick(this, "xieyi/Button", show(m_xieyi, false));
  forms::OnClick(this, "yinsi/Button", show(m_yinsi, false));
  forms::OnClick(this, "btn_age", show(m_age, true));
  forms::OnClick(this, "age/close", show(m_age, false));
  // Declining stores nothing, so the prompt appears again at the next start.
  forms::OnClick(this, "Panel/btn_no", [this] {
    forms::Show(obj_prompt.Get(), false);
    engine::Application::Quit();
  });
  forms::OnClick(this, "Panel/btn_yes", [this] {
    forms::Show(obj_prompt.Get(), false);
    // Changing the toggle may already store "Privacy" through its listener, but an unchanged or
    // missing toggle would not, hence the explicit write that follows.
    if (m_toggle) m_toggle->SetIsOn(true);
    engine::PlayerPrefs::SetInt("Privacy", 1);  // also when the toggle was already on
    engine::PlayerPrefs::SetInt("FirstGame", 1);
    InitSdk();
    StartLoading();
  });

  // The prompt is skipped for this channel, or when FirstGame was stored as 1 by an earlier
  // acceptance.
  if (Game::channel == "haiwai" ||
      (engine::PlayerPrefs::HasKey("FirstGame") && engine::PlayerPrefs::GetInt("FirstGame") == 1)) {
    InitSdk();
    StartLoading();
  } else {
    forms::Show(obj_prompt.Get(), true);
  }

  if (LanguageMgr::instance().languageIndex() == 2) {
    forms::Show(forms::Child(this, "btn_age"), false);
    forms::Show(forms::Child(this, "Text (1)"), false);
    forms::Show(forms::Child(this, "Text"), false);
  }
  EventDispatcher::instance().Regist(EventNameDef::Login_Success, MyEventHandler(this, &LoginForm::LoginSuccess));
}

void LoginForm::StartLoading() {
  forms::Show(slider.Get(), true);
  // Until this is set OnUpdate returns at once, so the bar stands still while the prompt is open.
  isLoading = true;
}

void LoginForm::OnUpdate() {
  if (!isLoading || !slider) return;
  // Adds half a unit per second, so going from 0 to 1 takes about two seconds. A value of 0.456 is
  // shown as "45%", because the cast drops the fraction.
  slider->SetValue(slider->value + engine::Time::deltaTime * 0.5f);
  if (txt_progress) txt_progress->SetText(std::to_string(static_cast<int>(slider->value * 100)) + "%");
  if (slider->value >= 1 && isLoginSuccess) {
    // Cleared so that frames before the object is destroyed neither move the bar nor close the
    // form again.
    isLoading = false;
    Close();
  }
}

// Just records the event, since login may succeed before the bar is full; OnUpdate does the
// closing.
void LoginForm::LoginSuccess(const MyEventHandler::Args&) { isLoginSuccess = true; }

void LoginForm::OnRelease() {
  EventDispatcher::instance().UnRegist(EventNameDef::Login_Success, MyEventHandler(this, &LoginForm::LoginSuccess));
}
