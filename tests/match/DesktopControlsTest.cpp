// The desktop controls of a match on the real match scene: keys press the HUD's own buttons (so
// only a button the player could tap answers), and Escape asks before it leaves the match, with
// the match paused and the HUD under the question dimmed and out of reach.
#include <map>
#include <string>

#include "engine/core/SceneManager.h"
#include "engine/input/Input.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Selectable.h"
#include "game/match/player/PlayerBase.h"
#include "game/screens/ConfirmDialog.h"
#include "game/match/view/CameraFollow.h"
#include "tests/match/HudMatchFixture.h"

using namespace engine;

class DesktopControls : public HudMatch {
 protected:
  void SetUp() override { ConfirmDialog::TakeBackKey(); }
  void TearDown() override {
    g_escapeQuits = true;
    HudMatch::TearDown();
  }
  void Tap(KeyCode key) {
    Input::PushKey(key, true);
    Frames(1);
    Input::PushKey(key, false);
    Frames(1);
  }
  bool OnStage() {
    for (int i = 0; i < 30 * 30; ++i) {
      if (battle->mPlayer && battle->mPlayer->Camp == 2 && !battle->mPlayer->IsPause && Time::timeScale > 0) return true;
      Frames(1);
    }
    return false;
  }
};

TEST_F(DesktopControls, KeysPressTheButtonsOnScreen) {
  for (Mode mode : {Mode::butcher, Mode::escape}) {
    ASSERT_TRUE(Load(mode));
    for (int i = 0; i < 30 * 30 && !(battle->Camp2PlayerList.front()->Camp == 2 && Time::timeScale > 0); ++i) Frames(1);
    Frames(30);
    if (battle->mPlayer->Camp == 1) CameraFollow::Instance->SetTarget(battle->mPlayer.Get(), false, false);
    const std::pair<KeyCode, Button*> rows[] = {
        {KeyCode::F, form->btn_attack.Get()},     {KeyCode::J, form->btn_attack.Get()},
        {KeyCode::Space, form->btn_change.Get()}, {KeyCode::C, form->btn_changeCam.Get()},
        {KeyCode::E, form->btn_emoji.Get()},      {KeyCode::Alpha1, form->btn_skill[0].Get()},
        {KeyCode::Alpha2, form->btn_skill[1].Get()}, {KeyCode::Alpha3, form->btn_skill[2].Get()}};
    int answered = 0;
    for (auto [key, button] : rows) {
      ASSERT_TRUE(button) << ModeName(mode) << " key " << int(key);
      bool shown = button->gameObject()->activeInHierarchy() && button->IsInteractable();
      int pressed = 0;
      int id = button->onClick.AddListener([&] { ++pressed; });
      Tap(key);
      button->onClick.RemoveListener(id);
      EXPECT_EQ(pressed, shown ? 1 : 0) << ModeName(mode) << " key " << int(key) << " (button shown: " << shown << ")";
      answered += pressed;
    }
    // A hunter strikes; a hider jumps, turns the camera and has skills.
    EXPECT_GE(answered, mode == Mode::butcher ? 3 : 5) << ModeName(mode);
    TearDown();
    ConfirmDialog::TakeBackKey();
  }
}

TEST_F(DesktopControls, EscapeAsksBeforeLeavingAndPausesUnderADimmedScreen) {
  ASSERT_TRUE(Load(Mode::butcher));
  SceneManager::RegisterScene(0, "Main", [] {});
  ASSERT_TRUE(OnStage());
  Tap(KeyCode::Escape);
  ConfirmDialog* dialog = ConfirmDialog::Current();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->txt_question->text, ConfirmDialog::LeaveMatchQuestion());
  EXPECT_EQ(Time::timeScale, 0);
  int countdown = battle->Countdown;
  Frames(60);
  EXPECT_EQ(battle->Countdown, countdown);  // the match stands still
  // A touch on the strike button reaches the question's dim, not the button.
  Transform& strike = form->btn_attack->transform();
  auto hits = Canvas::RaycastAll({strike.position().x, strike.position().y});
  ASSERT_FALSE(hits.empty());
  EXPECT_TRUE(hits.front().gameObject->transform().IsChildOf(&dialog->transform())) << hits.front().gameObject->name;
  int strikes = 0;
  form->btn_attack->onClick.AddListener([&] { ++strikes; });
  Tap(KeyCode::F);
  EXPECT_EQ(strikes, 0);  // keys wait for the answer too
  dialog->btn_no->Press();
  Frames(1);
  EXPECT_FALSE(ConfirmDialog::Current());
  EXPECT_EQ(Time::timeScale, 1);
  EXPECT_EQ(SceneManager::ActiveSceneIndex(), 1);
  Tap(KeyCode::Escape);
  ASSERT_TRUE(ConfirmDialog::Current());
  Tap(KeyCode::Escape);  // the back key again closes the question
  EXPECT_FALSE(ConfirmDialog::Current());
  Tap(KeyCode::Escape);
  ASSERT_TRUE(ConfirmDialog::Current());
  ConfirmDialog::Current()->btn_yes->Press();
  Frames(2);
  EXPECT_EQ(SceneManager::ActiveSceneIndex(), 0);
}
