/*
 * Fills the menu bar and keeps it current through three events. OnCreate finds the widgets by
 * path, hides the mask and subscribes; OnOpen does the first paint; OnRelease removes the
 * subscriptions. Between the login-start and login-success events the mask is shown, and a balance
 * event repaints the texts through Refresh.
 */
#include "game/screens/forms/MenuForm.h"

#include "engine/core/Registry.h"
#include "game/screens/UiStack.h"
#include "game/screens/forms/FormUtil.h"
#include "game/shell/EventNameDef.h"
#include "game/shell/Game.h"

HS_REGISTER_COMPONENT(MenuForm, b.Base<UiModel>());

namespace {
void Push(const char* name) {
  forms::ClickSound();
  if (UiStack* s = UiStack::Instance.Get()) s->Push(name);
}
}  // namespace

void MenuForm::OnCreate() {
  UiModel::OnCreate();
  Instance = this;
  if (auto* zoom = forms::Child(this, "zoom")) ScaleAdapter(&zoom->transform());
  txt_name = forms::Get<engine::Text>(this, "zoom/name");
  img_dan = forms::Get<engine::Image>(this, "zoom/img_dan");
  img_danStage = forms::Get<engine::Image>(this, "zoom/img_dan/Image");
  if (auto* x = forms::Child(this, "zoom/xing")) xingParent = &x->transform();
  txt_balance = forms::Get<engine::Text>(this, "zoom/money/num");
  mask = forms::Child(this, "mask");
  forms::Show(mask.Get(), false);
  forms::OnClick(this, "zoom/head/icon", [] { Push("MessageForm"); });
  forms::OnClick(this, "zoom/btn_yiwen", [] { Push("PopupForm"); });
  forms::OnClick(this, "zoom/btn_shezhi", [] { Push("SettingForm"); });
  auto& ev = EventDispatcher::instance();
  ev.Regist(EventNameDef::Login_Start, MyEventHandler(this, &MenuForm::LoginStart));
  ev.Regist(EventNameDef::Login_Success, MyEventHandler(this, &MenuForm::LoginSuccess));
  ev.Regist(EventNameDef::Balance_Change, MyEventHandler(this, &MenuForm::Refresh));
}

void MenuForm::OnOpen() {
  Refresh({});
  RefreshDan();
}

void MenuForm::OnRelease() {
  // Each handler must name the same method as its registration in OnCreate; one left behind would
  // be called on a released form.
  auto& ev = EventDispatcher::instance();
  ev.UnRegist(EventNameDef::Login_Start, MyEventHandler(this, &MenuForm::LoginStart));
  ev.UnRegist(EventNameDef::Login_Success, MyEventHandler(this, &MenuForm::LoginSuccess));
  ev.UnRegist(EventNameDef::Balance_Change, MyEventHandler(this, &MenuForm::Refresh));
}

void MenuForm::LoginStart(const MyEventHandler::Args&) { forms::Show(mask.Get(), true); }
void MenuForm::LoginSuccess(const MyEventHandler::Args&) { forms::Show(mask.Get(), false); }

// OnOpen also calls this directly with empty arguments, so the values must come from Game and not
// from the event.
void MenuForm::Refresh(const MyEventHandler::Args&) {
  if (txt_name) txt_name->SetText(Game::nickname);
  if (txt_balance) txt_balance->SetText(std::to_string(Game::balance()));
}

void MenuForm::RefreshDan() {
  engine::Transform* row = xingParent.Get();
  if (!row) return;
  for (int i = 0; i < row->childCount(); ++i) {
    engine::Transform* slot = row->GetChild(i);
    slot->gameObject()->SetActive(i < 5);
    // GetChild(0) needs a child, so a slot without one is only switched on or off itself.
    if (slot->childCount() > 0) slot->GetChild(0)->gameObject()->SetActive(i < 2);
  }
}
