/*
 * Shows the outcome of the finished match, then records it and changes scene. OnOpen must run
 * before SetRecord, because it copies the result from Battle into m_win, which the request sends.
 * The three buttons differ only in the flags they set: isReturn and isDouble are read again when
 * the reply arrives, to choose the way out. Scene changes go through Leave, either directly or
 * from the GetForm callback.
 */
#include "game/screens/forms/SettleForm.h"

#include "engine/core/Registry.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Time.h"
#include "game/backend/AdMgr.h"
#include "game/backend/HttpRequest.h"
#include "game/content/AudioMgr.h"
#include "game/content/I18N.h"
#include "game/content/SpriteManager.h"
#include "game/match/battle/Battle.h"
#include "game/screens/forms/FormUtil.h"
#include "game/screens/forms/GetForm.h"
#include "game/shell/Game.h"
#include "game/shell/GameLogger.h"

HS_REGISTER_COMPONENT(SettleForm, b.Base<UiModel>()
                                      .Field("isDouble", &SettleForm::isDouble)
                                      .Field("isReturn", &SettleForm::isReturn)
                                      .Method("SetRecord", &SettleForm::SetRecord));

namespace {
void Leave(int scene) {
  // The time scale is global and outlasts the scene, so a slowed or stopped match would otherwise
  // carry over into the next one.
  engine::Time::timeScale = 1;
  AudioMgr::instance().StopAll();
  engine::SceneManager::LoadScene(scene);
}
}  // namespace

void SettleForm::OnCreate() {
  UiModel::OnCreate();
  if (auto* bg = forms::Child(this, "bg")) ScaleAdapter(&bg->transform());
  dan_txt_name = forms::Get<engine::Text>(this, "bg/name");
  img_result = forms::Get<engine::Image>(this, "bg/result");
  txt_next = forms::Get<engine::Text>(this, "btn_next/Text");

  if (auto* row = forms::Child(this, "bg/xing")) {
    for (int i = 0; i < row->transform().childCount(); ++i) {
      engine::Transform* slot = row->transform().GetChild(i);
      // At most five slots stay visible, and the first child is shown in slots 0 and 1 only,
      // whatever the result.
      slot->gameObject()->SetActive(i < 5);
      if (slot->childCount() > 0) slot->GetChild(0)->gameObject()->SetActive(i < 2);
    }
  }
  engine::Ref<engine::GameObject> tips = forms::Child(this, "bg/tips");
  forms::Show(tips.Get(), false);
  if (auto* t = forms::Get<engine::Text>(this, "bg/tips/Text")) t->SetText(I18N::GetStr(15));
  forms::OnClick(this, "bg/winCount", [tips] {
    if (tips) tips->SetActive(!tips->activeSelf());
  });
  if (auto* t = forms::Get<engine::Text>(this, "bg/winCount/num")) t->SetText("1/2");
  if (auto* t = forms::Get<engine::Text>(this, "bg/shouyi")) t->SetText(I18N::GetStr(14) + ":");
  if (auto* t = forms::Get<engine::Text>(this, "btn_return/Text")) t->SetText(I18N::GetStr(3));
  if (auto* t = forms::Get<engine::Text>(this, "btn_double/Text")) t->SetText(I18N::GetStr(13));

  forms::OnClick(this, "btn_return", [this] {
    isReturn = true;
    SetRecord();
  });
  forms::OnClick(this, "btn_next", [this] { SetRecord(); });
  forms::OnClick(this, "btn_double", [this] {
    isDouble = true;
    engine::Ref<SettleForm> self(this);
    if (AdMgr::Instance)
      AdMgr::Instance->ShowRewardVideoAd([self](const std::string& result) {
        // Only the result "1" records the match. The reference is tested because the form may be
        // destroyed while the video plays.
        if (result == "1" && self) self->SetRecord();
      });
  });
}

void SettleForm::OnOpen() {
  Battle* battle = Battle::Instance.Get();
  if (!battle) {
    // Without a battle m_win keeps its initial false, so the defeat branch below runs and a loss
    // is posted.
    GameLogger::LogError("SettleForm: no match is running; recorded as a loss");
  } else {
    battle->IsEnd = true;
    m_win = battle->WinOrFail;
  }
  if (m_win) {
    AudioMgr::instance().PlaySound("gamewin.wav");
    if (img_result) SpriteManager::instance().SetSprite(img_result.Get(), I18N::GetImg("shengli"));
    if (txt_next) txt_next->SetText(I18N::GetStr(4));
    // The level is raised before the post, which is given no level here.
    Game::SetLevel(Game::Level() + 1);
    HttpRequest::SetLevelPost([](const std::string& reply) { GameLogger::Log("记录关卡：" + reply); });
  } else {
    AudioMgr::instance().PlaySound("gamefail.wav");
    if (img_result) SpriteManager::instance().SetSprite(img_result.Get(), I18N::GetImg("shibai"));
    if (txt_next) txt_next->SetText(I18N::GetStr(5));
  }
  // Clears the flag of the camp just played; any camp other than 1, or no battle at all, clears
  // the second flag.
  if (battle && battle->PlayerCamp == 1)
    Game::SetIs1Camp1(false);
  else
    Game::SetIs1Camp2(false);
}

void SettleForm::SetRecord() {
  int money = isDouble ? 6000 : 3000;
  int win = m_win ? 1 : 0;
  // Stored when the request is sent, not when it is answered.
  s_lastMoney = money;
  s_lastWin = win;
  engine::Ref<SettleForm> self(this);
  HttpRequest::SetRecordPost(money, win, [self](const std::string& reply) {
    GameLogger::Log("结算：" + reply);
    // The balance is taken over before the form is tested, so it is kept even when the scene has
    // already changed.
    auto data = forms::ReplyData(reply, "结算");
    // The backend's balance after the reward, whichever screen shows it next.
    if (data.is_object())
      if (auto b = data.find("balance"); b != data.end() && b->is_number_integer()) Game::SetBalance(b->get<int>());
    SettleForm* form = self.Get();
    if (!form) return;  // the scene is gone already
    // Doubling wins over isReturn: the reward popup comes first, and its callback leads to scene
    // 0.
    if (form->isDouble) {
      UiStack* stack = UiStack::Instance.Get();
      GetForm* get = stack ? stack->Push<GetForm>("GetForm") : nullptr;
      if (get)
        get->Init(forms::Text(data.value("item_id", nlohmann::json())),
                  forms::Text(data.value("item_num", nlohmann::json())), [] { Leave(0); });
      else
        Leave(0);  // no popup to close: go back at once rather than leave the player stuck
      return;
    }
    // Scene 0 is the main scene, scene 1 the next match.
    Leave(form->isReturn ? 0 : 1);
  });
}
