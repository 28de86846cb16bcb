/*
 * Fills the calendar slots from GameData's signData and posts a sign-in when a slot is pressed.
 * OnCreate collects the slots of the template once, and Refresh then maps slot i to calendar entry
 * i, at creation and on each Sign_Change event. Sign works without the form: it reaches the
 * backend, asks GameData for a new calendar and puts the reward popup on the UiStack.
 */
#include "game/screens/forms/SignInForm.h"

#include "engine/core/Registry.h"
#include "game/backend/GameData.h"
#include "game/backend/HttpRequest.h"
#include "game/content/I18N.h"
#include "game/content/SpriteManager.h"
#include "game/screens/UiStack.h"
#include "game/screens/forms/FormUtil.h"
#include "game/screens/forms/GetForm.h"
#include "game/shell/EventNameDef.h"
#include "game/shell/GameLogger.h"

HS_REGISTER_COMPONENT(SignInForm, b.Base<UiModel>());

void SignInForm::OnCreate() {
  UiModel::OnCreate();
  if (auto* bg = forms::Child(this, "bg")) ScaleAdapter(&bg->transform());
  forms::OnClick(this, "bg/btn_close", [] {
    forms::ClickSound();
    if (UiStack* s = UiStack::Instance.Get()) s->Clear();
  });
  if (auto* list = forms::Child(this, "bg/list")) {
    itemParent = &list->transform();
    for (engine::Transform* slot : list->transform().children()) {
      engine::GameObject* go = slot->gameObject();
      ItemInfo info;
      info.btn = go->GetComponent<engine::Button>();
      info.icon = forms::Get<engine::Image>(go, "di/icon");
      info.num = forms::Get<engine::Text>(go, "di/num");
      info.status = forms::Get<engine::Text>(go, "Text");
      info.mask = forms::Child(go, "mark");
      // Slots are stored in child order, which is what pairs them with the days in Refresh.
      itemInfos.push_back(info);
    }
  }
  Refresh({});
  EventDispatcher::instance().Regist(EventNameDef::Sign_Change, MyEventHandler(this, &SignInForm::Refresh));
}

void SignInForm::OnRelease() {
  EventDispatcher::instance().UnRegist(EventNameDef::Sign_Change, MyEventHandler(this, &SignInForm::Refresh));
}

void SignInForm::Refresh(const MyEventHandler::Args&) {
  const auto& data = GameData::Instance().signData;
  // No calendar yet counts as zero entries, so the slots are hidden until a later Refresh finds
  // data.
  size_t entries = data ? data->data.size() : 0;
  if (entries < itemInfos.size())
    GameLogger::LogWarning("SignInForm: the calendar has " + std::to_string(entries) + " days for " +
                           std::to_string(itemInfos.size()) + " slots; the rest are hidden");
  for (size_t i = 0; i < itemInfos.size(); ++i) {
    ItemInfo& slot = itemInfos[i];
    engine::GameObject* go = slot.btn ? slot.btn->gameObject() : nullptr;
    // With 7 slots and 5 entries, slots 5 and 6 are hidden; entries beyond the last slot are not
    // shown.
    if (i >= entries) {
      forms::Show(go, false);
      continue;
    }
    forms::Show(go, true);
    const SignData::Data& day = data->data[i];
    if (slot.icon) SpriteManager::instance().SetSprite(slot.icon.Get(), day.reward.item_id);
    if (slot.num) slot.num->SetText(day.reward.item_num);
    if (!slot.btn) continue;
    // Each pass starts from not clickable and unmasked, since the slot may still show its previous
    // state. A status outside 0 to 3 stays that way, with an empty caption.
    slot.btn->SetInteractable(false);
    forms::Show(slot.mask.Get(), false);
    // The state's caption by text key: in Chinese "可打卡", "已打卡", "可补卡", "未打卡".
    int key = -1;
    switch (day.status) {
      case 0: slot.btn->SetInteractable(true); key = kSignableText; break;
      case 1: forms::Show(slot.mask.Get(), true); key = kSignedText; break;
      case 2: slot.btn->SetInteractable(true); key = kMakeUpText; break;
      case 3: key = kMissedText; break;
      default: break;
    }
    if (slot.status) slot.status->SetText(key < 0 ? std::string() : I18N::GetStr(key));
    // Refresh runs repeatedly on the same buttons; without this, one press would post once for
    // every refresh so far.
    slot.btn->onClick.RemoveAllListeners();
    // Copied as a number, because the calendar entry may be replaced before the button is pressed.
    int dayNumber = day.day;
    slot.btn->onClick.AddListener([dayNumber] { Sign(dayNumber); });  // no click sound
  }
}

void SignInForm::Sign(int day) {
  HttpRequest::SignPost(day, [](const std::string& reply) {
    GameLogger::Log("签到：" + reply);
    // Only code 1 counts as success; any other reply leaves the calendar as it is and opens no
    // popup.
    if (forms::ReplyCode(reply) != 1) return;
    GameData::Instance().SignDataPost();
    auto data = forms::ReplyData(reply, "签到");
    UiStack* stack = UiStack::Instance.Get();
    if (auto* get = stack ? stack->Push<GetForm>("GetForm") : nullptr)
      get->Init(forms::Text(data.value("item_id", nlohmann::json())), forms::Text(data.value("item_num", nlohmann::json())));
  });
}
