// From the main screen into a match and out through the settlement, against the real backend:
// a won match raises and posts the level, a lost one with "btn_next" records 3000 and starts the
// next match, the doubled reward records 6000 and returns through the reward popup.
#include "engine/assets/Sprite.h"
#include "game/screens/forms/GetForm.h"
#include "game/screens/forms/SettleForm.h"
#include "tests/screens/FormFixture.h"

namespace {

class FormSettleTest : public FormFixture {
 protected:
  void SetUp() override {
    FormFixture::SetUp();
    engine::PlayerPrefs::SetInt("FirstGame", 1);
    StartGame();
  }
  // Starts a match from the main screen and ends it with `win` at once.
  void PlayMatch(bool win, int camp, const char* modeButton = "Image/btn_escape") {
    s_win = win;
    s_camp = camp;
    Tap("MainForm", modeButton);
    ASSERT_TRUE(FrameUntil([] { return engine::SceneManager::ActiveSceneIndex() == 1; }));
    ASSERT_TRUE(UiStack::Instance);
    UiStack::Instance->Push("SettleForm");  // as the HUD does at the end of a match
    Frame();
    ASSERT_NE(TopAs<SettleForm>(), nullptr);
  }
};

TEST_F(FormSettleTest, AWonMatchRaisesTheLevelToTwoAndPostsIt) {
  EXPECT_EQ(Game::level, 1);
  PlayMatch(true, 1);
  EXPECT_EQ(DbInt("SELECT COUNT(*) FROM tab_logs WHERE tab_log = 4"), 1);  // escape
  EXPECT_TRUE(Battle::Instance->IsEnd);
  EXPECT_EQ(Game::level, 2);
  auto* result = Get<engine::Image>("top", "bg/result");
  ASSERT_TRUE(result->sprite);
  EXPECT_EQ(result->sprite->name, "0shengli");
  EXPECT_EQ(TextOf("top", "btn_next/Text"), I18N::GetStr(4));
  EXPECT_EQ(TextOf("top", "bg/winCount/num"), "1/2");
  EXPECT_EQ(TextOf("top", "bg/shouyi"), I18N::GetStr(14) + ":");
  EXPECT_FALSE(Game::Is1Camp1());
  EXPECT_TRUE(Game::Is1Camp2());
  ASSERT_TRUE(FrameUntil([&] { return DbInt("SELECT section FROM users") == 2; }));

  // The win-count tip toggles; back to the main scene records the win.
  Tap("top", "bg/winCount");
  EXPECT_TRUE(Find("top", "bg/tips")->activeSelf());
  Tap("top", "bg/winCount");
  EXPECT_FALSE(Find("top", "bg/tips")->activeSelf());
  Tap("top", "btn_return");
  ASSERT_TRUE(FrameUntil([] { return engine::SceneManager::ActiveSceneIndex() == 0; }));
  EXPECT_EQ(DbInt("SELECT money FROM records"), 3000);
  EXPECT_EQ(DbInt("SELECT is_win FROM records"), 1);
  // Scene 0 again: no second login, no login form.
  Frame(3);
  EXPECT_EQ(Top(), nullptr);
  EXPECT_EQ(DbInt("SELECT COUNT(*) FROM tab_logs WHERE tab_log = 1"), 1);
}

TEST_F(FormSettleTest, ALostMatchWithNextRecords3000AndLoadsTheMatchAgain) {
  PlayMatch(false, 2, "Image/btn_butcher");
  EXPECT_EQ(Game::level, 1);
  EXPECT_EQ(Get<engine::Image>("top", "bg/result")->sprite->name, "0shibai");
  EXPECT_EQ(TextOf("top", "btn_next/Text"), I18N::GetStr(5));
  EXPECT_FALSE(Game::Is1Camp2());
  EXPECT_EQ(s_scene1Loads, 1);
  Tap("top", "btn_next");
  ASSERT_TRUE(FrameUntil([] { return s_scene1Loads == 2; }));
  EXPECT_EQ(engine::SceneManager::ActiveSceneIndex(), 1);
  EXPECT_EQ(Game::mode, Mode::butcher);
  EXPECT_EQ(DbInt("SELECT COUNT(*) FROM records"), 1);
  EXPECT_EQ(DbInt("SELECT money FROM records"), 3000);
  EXPECT_EQ(DbInt("SELECT is_win FROM records"), 0);
  EXPECT_EQ(DbInt("SELECT section FROM users"), 1);
}

TEST_F(FormSettleTest, TheDoubledRewardRecords6000AndReturnsThroughThePopup) {
  PlayMatch(true, 1);
  Tap("top", "btn_double");
  ASSERT_TRUE(FrameUntil([] { return TopAs<GetForm>() != nullptr; }));
  Frame();
  EXPECT_EQ(TextOf("top", "bg/GameObject/num"), "6000");
  EXPECT_EQ(DbInt("SELECT money FROM records"), 6000);
  EXPECT_EQ(engine::SceneManager::ActiveSceneIndex(), 1);  // until the popup closes
  Tap("top", "bg");
  ASSERT_TRUE(FrameUntil([] { return engine::SceneManager::ActiveSceneIndex() == 0; }));
  // The popup refreshed the balance from the server: 1000 + 6000.
  ASSERT_TRUE(FrameUntil([] { return TextOf("MenuForm", "zoom/money/num") == "7000"; }));
}

}  // namespace
