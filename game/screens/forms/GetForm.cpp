/*
 * Shows a won item and closes on a click anywhere on its background. Pushing the form runs
 * OnCreate, which fetches the controls; Init then fills them, and the stored action waits until
 * the object is destroyed.
 */
#include "game/screens/forms/GetForm.h"

#include "engine/core/Registry.h"
#include "game/backend/GameData.h"
#include "game/content/I18N.h"
#include "game/content/SpriteManager.h"
#include "game/screens/forms/FormUtil.h"

HS_REGISTER_COMPONENT(GetForm, b.Base<UiModel>());

void GetForm::OnCreate() {
  UiModel::OnCreate();
  if (auto* bg = forms::Child(this, "bg")) ScaleAdapter(&bg->transform());
  forms::OnClick(this, "bg", [this] {
    forms::ClickSound();
    Close();
  });
  icon = forms::Get<engine::Image>(this, "bg/GameObject/icon");
  txt_num = forms::Get<engine::Text>(this, "bg/GameObject/num");
  if (auto* zi = forms::Get<engine::Image>(this, "bg/img_zi")) {
    SpriteManager::instance().SetSprite(zi, I18N::GetImg("huode"));
    zi->SetNativeSize();
  }
}

// Must follow the push, because the controls it fills are fetched in OnCreate. A missing control
// is skipped, but the action is stored regardless.
void GetForm::Init(const std::string& spriteName, const std::string& num, std::function<void()> onClose) {
  if (icon) SpriteManager::instance().SetSprite(icon.Get(), spriteName);
  if (txt_num) txt_num->SetText(num);
  callback = std::move(onClose);
}

void GetForm::OnOpen() { GameData::Instance().GetUserData(); }

void GetForm::OnRelease() {
  // Moved out first: the action may load a scene, which must not find it again.
  auto fn = std::move(callback);
  // A moved-from std::function has an unspecified value, so it is emptied explicitly.
  callback = nullptr;
  if (fn) fn();
}
