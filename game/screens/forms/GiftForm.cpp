/*
 * Runs a prize wheel whose result comes from the backend. A click plays a rewarded video, its
 * success posts the draw, and the reply's win_id sets the target angle and starts the spin.
 * OnUpdate turns the pointer until its countdown ends, then a tween lands it and a sequence opens
 * the reward popup. Separately, wheel data drives a once-a-second cool-down routine that shares
 * coolingTime with Refresh and decides when the button is clickable.
 */
#include "game/screens/forms/GiftForm.h"

#include "engine/core/Registry.h"
#include "engine/core/Time.h"
#include "engine/tween/Tween.h"
#include "game/backend/AdMgr.h"
#include "game/backend/GameData.h"
#include "game/backend/HttpRequest.h"
#include "game/content/SpriteManager.h"
#include "game/screens/UiStack.h"
#include "game/screens/forms/FormUtil.h"
#include "game/screens/forms/GetForm.h"
#include "game/shell/EventNameDef.h"
#include "game/shell/GameLogger.h"

HS_REGISTER_COMPONENT(GiftForm, b.Base<UiModel>()
                                    .Field("coolingTime", &GiftForm::coolingTime)
                                    .Field("zhuanSpeed", &GiftForm::zhuanSpeed)
                                    .Field("zhuanTime", &GiftForm::zhuanTime));

void GiftForm::OnCreate() {
  UiModel::OnCreate();
  if (auto* bg = forms::Child(this, "img_bg")) ScaleAdapter(&bg->transform());
  forms::OnClick(this, "img_bg/btn_return", [this] {
    forms::ClickSound();
    Close();
  });
  txt_time = forms::Get<engine::Text>(this, "img_bg/txt_time");
  btn_chou = forms::OnClick(this, "img_bg/btn_choujiang", [this] { OnSpinClick(); });
  if (auto* p = forms::Child(this, "img_bg/img_zhizhen")) zhuan = &p->transform();

  const auto& wheel = GameData::Instance().turntableData;
  size_t sectors = wheel ? wheel->data.size() : 0;
  if (auto* list = forms::Child(this, "img_bg/list")) {
    parent = &list->transform();
    int slots = list->transform().childCount();
    if (sectors < static_cast<size_t>(slots))
      GameLogger::LogWarning("GiftForm: the wheel has " + std::to_string(sectors) + " sectors for " +
                             std::to_string(slots) + " slots; the rest are hidden");
    // Slots are matched to sectors by position, so the template's child order must follow the
    // order of the wheel data.
    for (int i = 0; i < slots; ++i) {
      engine::GameObject* go = list->transform().GetChild(i)->gameObject();
      if (static_cast<size_t>(i) >= sectors) {
        go->SetActive(false);
        continue;
      }
      const auto& reward = wheel->data[i].reward;
      if (auto* img = forms::Get<engine::Image>(go, "icon")) {
        SpriteManager::instance().SetSprite(img, reward.item_id);
        img->SetNativeSize();
      }
      if (auto* t = forms::Get<engine::Text>(go, "num")) t->SetText("x" + reward.item_num);
    }
  }
  // Sets the first state directly; later changes arrive through the event registered next.
  Refresh({});
  EventDispatcher::instance().Regist(EventNameDef::Turntable_Change, MyEventHandler(this, &GiftForm::Refresh));
}

void GiftForm::OnRelease() {
  // Rebuilds the handler from the same object and method as in OnCreate, so the dispatcher does
  // not keep calling a destroyed form.
  EventDispatcher::instance().UnRegist(EventNameDef::Turntable_Change, MyEventHandler(this, &GiftForm::Refresh));
}

void GiftForm::Refresh(const MyEventHandler::Args&) {
  const auto& wheel = GameData::Instance().turntableData;
  // Without wheel data there is no draw to offer: treated as cooling down (not clickable).
  int next = wheel ? wheel->next_time : 1;
  // With no data this is 0 while `next` is 1, which leaves the text blank and the button disabled.
  coolingTime = wheel ? wheel->next_time : 0;
  if (zhuan) zhuan->SetLocalRotation(glm::quat(1, 0, 0, 0));
  if (coolingTime <= 0) {
    if (txt_time) txt_time->SetText("");
  } else {
    StartCooling();
  }
  if (btn_chou) btn_chou->SetInteractable(next <= 0);
}

void GiftForm::StartCooling() {
  // Two routines running at once would each decrement coolingTime, and the display would run at
  // double speed.
  if (m_coolingRunning) StopCoroutine(m_cooling);
  m_coolingRunning = true;
  m_cooling = StartCoroutine(Cooling());
}

// Counts coolingTime down to -1. Starting from 2 it shows "0 : 2", "0 : 1" and "0 : 0" for a
// second each, then enables the button. The time is read afresh on each pass, so a value set by
// Refresh takes effect here.
engine::Routine GiftForm::Cooling() {
  for (;;) {
    if (txt_time) txt_time->SetText(forms::MinutesSeconds(coolingTime));
    co_await engine::WaitForSeconds{1};
    --coolingTime;
    if (coolingTime < 0) {
      if (btn_chou) btn_chou->SetInteractable(true);
      m_coolingRunning = false;
      co_return;
    }
  }
}

void GiftForm::OnlineBoxOnClick() { StartCooling(); }

void GiftForm::OnSpinClick() {
  if (!AdMgr::Instance) return;
  // The video and the request can both finish after the form has closed, so the callbacks hold a
  // weak reference and test it before touching the form.
  engine::Ref<GiftForm> self(this);
  AdMgr::Instance->ShowRewardVideoAd([self](const std::string& result) {
    if (result != "1" || !self) return;
    // Disabled before the request goes out, so a second click cannot start another draw while this
    // one is pending.
    if (self->btn_chou) self->btn_chou->SetInteractable(false);
    HttpRequest::ExtractPost([self](const std::string& reply) {
      GameLogger::Log("抽奖：" + reply);
      if (forms::ReplyCode(reply) != 1 || !self) return;
      self->chou_data = forms::ReplyData(reply, "抽奖");
      auto win = self->chou_data.find("win_id");
      if (win == self->chou_data.end() || !win->is_number_integer()) {
        GameLogger::LogError("抽奖: the reply has no win_id");
        self->GiftForm::Refresh({});  // give the button back rather than leave it dead
        return;
      }
      self->ZhuanStart(win->get<int>());
    });
  });
}

void GiftForm::ZhuanStart(int angle) {
  // Sector 3 gives 3 * -360 / 10 + 18 = -90 degrees, and sector 0 gives 18.
  zhuanAngle = static_cast<float>(AngleFor(angle));
  isZhuan = true;
}

void GiftForm::OnUpdate() {
  if (!isZhuan) return;
  float dt = engine::Time::deltaTime;
  // zhuanTime is itself the countdown of the free spin, which is why it is refilled below for the
  // next one.
  zhuanTime -= dt;
  if (zhuanTime > 0) {
    // Scaled by frame time to keep the speed independent of the frame rate: at 2000 and a frame of
    // 0.02 s the step is -40.
    if (zhuan) zhuan->Rotate({0, 0, -zhuanSpeed * dt});
    return;
  }
  // Subtracting 360 keeps the final direction but adds a turn, so a target of -90 is tweened to
  // -450. The FastBeyond360 mode is needed for an angle past a full circle.
  if (zhuan) engine::Tweens::Rotate(zhuan.Get(), {0, 0, zhuanAngle - 360}, 1.5f, engine::RotateMode::FastBeyond360);
  isZhuan = false;
  zhuanTime = 2;
  engine::Ref<GiftForm> self(this);
  // The interval equals the tween's 1.5 seconds, so the popup opens as the pointer comes to rest.
  // Change the two together.
  engine::Tweens::Sequence()->AppendInterval(1.5f)->AppendCallback([self] {
    if (self) self->EndStep();  // a closed form drops the end step
  });
}

// chou_data must be a JSON object by now, because value() throws on other types; ReplyData returns
// an object even on failure. An absent field becomes null and so an empty text in the popup.
void GiftForm::EndStep() {
  GameData::Instance().TurntableDataPost();
  UiStack* stack = UiStack::Instance.Get();
  if (auto* get = stack ? stack->Push<GetForm>("GetForm") : nullptr)
    get->Init(forms::Text(chou_data.value("item_id", nlohmann::json())),
              forms::Text(chou_data.value("item_num", nlohmann::json())));
}
