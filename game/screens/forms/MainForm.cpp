/*
 * Sets up the scene's main screen and keeps its award tile in step with GameData. Start binds the
 * buttons by path, subscribes to two events and calls both handlers itself for the first paint;
 * OnDestroy drops the same two subscriptions. The tile's state sits in coolingTime and
 * m_awardText, which RefreshOnline sets and Countdown runs down. Backend and advert replies arrive
 * in callbacks that capture nothing of the form, so they do not depend on it still existing.
 */
#include "game/screens/forms/MainForm.h"

#include "engine/core/Registry.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Time.h"
#include "game/backend/AdMgr.h"
#include "game/backend/GameData.h"
#include "game/backend/HttpRequest.h"
#include "game/content/AudioMgr.h"
#include "game/content/PlayableContent.h"
#include "game/content/I18N.h"
#include "game/content/SpriteManager.h"
#include "game/screens/UiModel.h"
#include "game/screens/UiStack.h"
#include "game/screens/forms/FormUtil.h"
#include "game/screens/forms/GetForm.h"
#include "game/shell/EventNameDef.h"
#include "game/shell/GameLogger.h"

// The registered value of coolingTime lasts until Start, where RefreshOnline overwrites it.
HS_REGISTER_COMPONENT(MainForm, b.Field("coolingTime", &MainForm::coolingTime));

namespace {
struct ModeButton {
  const char* path;
  Mode mode;
  const char* picture;
};
// Start and ShowLocalised both walk this table. Each row carries its own mode, so the order of the
// rows does not matter here.
constexpr ModeButton kModes[] = {
    {"Image/btn_random", Mode::random, "bianyiMode"},   {"Image/btn_escape", Mode::escape, "taosheng"},
    {"Image/btn_butcher", Mode::butcher, "tufu"},       {"Image/btn_multiplay", Mode::multiplay, "duoiren"},
    {"Image/btn_singleton", Mode::singleton, "dantiao"}, {"Image/btn_hide", Mode::hide, "duocang"},
};

void Push(const char* name) {
  forms::ClickSound();
  if (UiStack* s = UiStack::Instance.Get()) s->Push(name);
}
}  // namespace

void MainForm::ScaleAdapter(engine::Transform* obj) { UiModel::ScaleAdapter(obj); }

void MainForm::StartMatch(Mode mode, int tabLog) {
  forms::ClickSound();
  // A match that cannot be set up would still end and be recorded: refuse it (the start-up
  // logged which files are at fault).
  if (!PlayableContent::Playable()) {
    GameLogger::LogError("StartMatch: the installed content cannot be played: " + PlayableContent::Problems().front());
    return;
  }
  if (tabLog >= 0) GameData::Instance().SendTabLog(tabLog);
  Game::mode = mode;
  engine::SceneManager::LoadScene(1);
}

void MainForm::Start() {
  engine::Time::timeScale = 1;
  if (auto* raw = forms::Child(this, "RawImage")) ScaleAdapter(&raw->transform());
  AudioMgr::instance().PlayMusic("bg1.wav", true, false, true);

  if (auto* model = forms::Child(this, "RawImage/model")) roleParent = &model->transform();
  for (const ModeButton& m : kModes) {
    Mode mode = m.mode;
    // ModeForm casts 0 to 5 to the modes in its button order, random first and hide last, so these
    // counters run from 3 to 8.
    int tab = static_cast<int>(mode) + 3;
    forms::OnClick(this, m.path, [mode, tab] { StartMatch(mode, tab); });
  }
  btn_award = forms::OnClick(this, "GameObject/btn_award", [this] { OnAward(); });
  txt_award = forms::Get<engine::Text>(this, "GameObject/btn_award/Text1");
  btn_glod = forms::OnClick(this, "GameObject/btn_gold", [this] { OnGold(); });
  btn_task = forms::OnClick(this, "GameObject/btn_task", [] { Push("TaskForm"); });
  btn_sign = forms::OnClick(this, "GameObject/btn_sign", [] { Push("SignInForm"); });
  forms::OnClick(this, "GameObject/btn_prop", [] { Push("PropForm"); });
  forms::OnClick(this, "GameObject/btn_duanwei", [] { Push("DanForm"); });
  forms::OnClick(this, "btn_role", [] { Push("RoleForm"); });
  forms::OnClick(this, "GameObject/btn_choujiang", [] { Push("GiftForm"); });

  GameData::Instance().SendTabLog(2);
  EventDispatcher::instance().Regist(EventNameDef::Online_Change, MyEventHandler(this, &MainForm::RefreshOnline));

  ShowLocalised({});
  // The reward's state as last fetched: before any reply it shows as unavailable, and back from
  // a match it shows what it was (a countdown resumes from the stored value).
  RefreshOnline({});
  EventDispatcher::instance().Regist(EventNameDef::LANGUAGE_TYPE_CHANGED, MyEventHandler(this, &MainForm::ShowLocalised));
}

void MainForm::OnDestroy() {
  // These handlers are built anew from the same object and method as in Start, so both places must
  // change together; a subscription left behind would call into a destroyed component.
  EventDispatcher::instance().UnRegist(EventNameDef::Online_Change, MyEventHandler(this, &MainForm::RefreshOnline));
  EventDispatcher::instance().UnRegist(EventNameDef::LANGUAGE_TYPE_CHANGED, MyEventHandler(this, &MainForm::ShowLocalised));
}

void MainForm::ShowLocalised(const MyEventHandler::Args&) {
  for (const ModeButton& m : kModes)
    if (auto* b = forms::Get<engine::Button>(this, m.path)) SpriteManager::instance().SetSprite(b, I18N::GetImg(m.picture));
  if (auto* t = forms::Get<engine::Text>(this, "GameObject/btn_award/Text")) t->SetText(I18N::GetStr(9));
  if (auto* t = forms::Get<engine::Text>(this, "GameObject/btn_gold/Text")) t->SetText(I18N::GetStr(12));
  // A running countdown shows numbers only; the other states have their words.
  if (m_awardText >= 0) ShowAwardText(m_awardText);
}

void MainForm::ShowAwardText(int key) {
  m_awardText = key;
  if (txt_award) txt_award->SetText(I18N::GetStr(key));
}

void MainForm::RefreshOnline(const MyEventHandler::Args&) {
  coolingTime = GameData::Instance().OnlineTimeLeft();
  // Tested first because -1 would also pass the next test and show the reward as claimable.
  if (coolingTime == -1) {
    if (btn_award) btn_award->SetInteractable(false);
    ShowAwardText(11);
  } else if (coolingTime <= 0) {
    if (btn_award) btn_award->SetInteractable(true);
    ShowAwardText(10);
  } else {
    if (btn_award) btn_award->SetInteractable(false);
    m_awardText = -1;
    // A second routine would also decrement coolingTime and the clock would run at double speed,
    // so the old one is stopped before its handle is overwritten.
    if (m_counting) StopCoroutine(m_countdown);
    m_counting = true;
    m_countdown = StartCoroutine(Countdown());
  }
}

// Shows the value, waits, then decrements, so 0 stays on screen for a second as well: from 2 it
// shows 2, 1 and 0, and enables the button after three waits, at -1. That -1 just ends the loop;
// RefreshOnline decides the none-left case from a fresh value.
engine::Routine MainForm::Countdown() {
  for (;;) {
    if (txt_award) txt_award->SetText(forms::MinutesSeconds(coolingTime));
    co_await engine::WaitForSeconds{1};
    --coolingTime;
    if (coolingTime < 0) {
      if (btn_award) btn_award->SetInteractable(true);
      ShowAwardText(10);
      m_counting = false;
      co_return;
    }
  }
}

void MainForm::OnAward() {
  // Disabled before the request goes out so that a second tap cannot post the same claim again.
  // RefreshOnline or the end of a countdown enables it.
  if (btn_award) btn_award->SetInteractable(false);
  forms::ClickSound();
  HttpRequest::GetOnlineRewardPost(GameData::Instance().OnlineId, [](const std::string& reply) {
    GameLogger::Log("获取在线奖励：" + reply);
    auto data = forms::ReplyData(reply, "获取在线奖励");
    UiStack* stack = UiStack::Instance.Get();
    if (auto* get = stack ? stack->Push<GetForm>("GetForm") : nullptr)
      get->Init(forms::Text(data.value("item_id", nlohmann::json())), forms::Text(data.value("item_num", nlohmann::json())));
    GameData::Instance().OnlineRewardPost();
  });
}

// Two steps must succeed in turn: the advert reports "1", then the reply code is 1. Otherwise
// there is no popup and the balance stays.
void MainForm::OnGold() {
  forms::ClickSound();
  if (!AdMgr::Instance) return;
  AdMgr::Instance->ShowRewardVideoAd([](const std::string& result) {
    if (result != "1") return;
    HttpRequest::GetGoldPost([](const std::string& reply) {
      GameLogger::Log("获取金币：" + reply);
      if (forms::ReplyCode(reply) != 1) return;
      auto data = forms::ReplyData(reply, "获取金币");
      UiStack* stack = UiStack::Instance.Get();
      if (auto* get = stack ? stack->Push<GetForm>("GetForm") : nullptr)
        get->Init(forms::Text(data.value("item_id", nlohmann::json())), forms::Text(data.value("item_num", nlohmann::json())));
      // The number may come as an integer or as a string: with a balance of 100, both 50 and "50"
      // give 150. std::stoi throws on text without a leading number or beyond the int range; the
      // catch logs that and leaves the balance as it was.
      auto num = data.find("item_num");
      if (num != data.end() && num->is_number_integer()) Game::SetBalance(Game::balance() + num->get<int>());
      else if (num != data.end() && num->is_string()) {
        try {
          Game::SetBalance(Game::balance() + std::stoi(num->get<std::string>()));
        } catch (...) {
          GameLogger::LogError("获取金币: item_num is not a number");
        }
      }
    });
  });
}
