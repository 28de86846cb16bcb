// The screens' autoplay through a whole session: consent, login, the sign-in, online-reward,
// wheel and settings screens, three matches (each ended by a stand-in for the match), "btn_next"
// between them and "btn_return" after the last, and the session line with the backend's balance.
#include "engine/core/Registry.h"
#include "game/screens/forms/ScreenBot.h"
#include "game/screens/forms/SettleForm.h"
#include "tests/screens/FormFixture.h"

namespace {

// Ends the stand-in match a moment after it starts, as the match HUD does.
struct StubMatchEnd : engine::Component {
  int frames = 0;
  void Update() override {
    if (++frames == 15 && UiStack::Instance) UiStack::Instance->Push("SettleForm");
  }
};
HS_REGISTER_COMPONENT(StubMatchEnd);

class FormAutoplayTest : public FormFixture {
 protected:
  void SetUp() override {
    FormFixture::SetUp();
    // Scene 1 as the fixture builds it, plus the stand-in's end of the match.
    engine::SceneManager::RegisterScene(1, "Battle", [] {
      ++s_scene1Loads;
      auto* canvas = engine::GameObject::Create("Canvas");
      canvas->AddComponent<engine::RectTransform>();
      canvas->AddComponent<engine::Canvas>()->scaleWithScreenSize = true;
      canvas->AddComponent<UiStack>();
      engine::GameObject::Create("EventSystem")->AddComponent<engine::EventSystem>();
      auto* go = engine::GameObject::Create("Battle");
      go->SetActive(false);
      Battle* b = go->AddComponent<Battle>();
      b->WinOrFail = s_scene1Loads % 2 == 1;  // win, loss, win
      b->PlayerCamp = 1;
      Battle::Instance = b;
      engine::GameObject::Create("End")->AddComponent<StubMatchEnd>();
    });
  }
};

TEST_F(FormAutoplayTest, ASessionOfThreeMatchesWithTheScreens) {
  std::vector<std::string> lines;
  ScreenBotOptions o;
  o.mode = Mode::hide;
  o.matches = 3;
  o.screens = true;
  o.matchBot = false;  // the stand-in match has no HUD to play
  o.print = [&](const std::string& l) { lines.push_back(l); };
  engine::SceneManager::LoadSceneNow(0);
  ScreenBot* bot = ScreenBot::Install(o);
  ASSERT_TRUE(FrameUntil([&] { return engine::Application::quitRequested(); }, 3000));
  EXPECT_TRUE(bot->finished());
  EXPECT_EQ(ScreenBot::exitCode(), 0);
  std::string all;
  for (auto& l : lines) all += l + "\n";
  auto has = [&](const std::string& s) { return all.find(s) != std::string::npos; };
  EXPECT_TRUE(has("consent: accepted")) << all;
  EXPECT_TRUE(has("screens: signed in")) << all;
  EXPECT_TRUE(has("screens: online reward claimed")) << all;
  EXPECT_TRUE(has("screens: wheel spun")) << all;
  EXPECT_TRUE(has("screens: settings used")) << all;
  EXPECT_TRUE(has("match 1/3 mode=hide camp=1 result=win")) << all;
  EXPECT_TRUE(has("match 2/3 mode=hide camp=1 result=loss")) << all;
  EXPECT_TRUE(has("match 3/3 mode=hide camp=1 result=win")) << all;
  // Each match line reports the money the settlement actually recorded.
  int recorded = 0;
  for (auto& l : lines) recorded += l.rfind("match ", 0) == 0 && l.ends_with(" record=3000");
  EXPECT_EQ(recorded, 3) << all;
  EXPECT_EQ(s_scene1Loads, 3);
  EXPECT_EQ(engine::SceneManager::ActiveSceneIndex(), 0);

  // The backend's record: three results of 3000, the two wins raised the level to 3, and the
  // session line reports the balance the backend holds.
  EXPECT_EQ(DbInt("SELECT COUNT(*) FROM records WHERE money = 3000"), 3);
  EXPECT_EQ(DbInt("SELECT SUM(is_win) FROM records"), 2);
  EXPECT_EQ(DbInt("SELECT section FROM users"), 3);
  long long balance = DbInt("SELECT balance FROM users");
  EXPECT_GE(balance, 1000 + 9000);
  EXPECT_EQ(lines.back(), "session balance=" + std::to_string(balance) + " level=3");
  EXPECT_EQ(DbInt("SELECT COUNT(*) FROM sign_claims"), 1);
  EXPECT_EQ(DbInt("SELECT COUNT(*) FROM tab_logs WHERE tab_log = 8"), 1);  // hide, chosen once
}

TEST_F(FormAutoplayTest, AStepThatNeverComesFailsTheSessionInsteadOfHanging) {
  std::vector<std::string> lines;
  ScreenBotOptions o;
  o.matches = 1;
  o.stepTimeout = 0.3f;
  o.matchBot = false;
  o.print = [&](const std::string& l) { lines.push_back(l); };
  // No scene at all: the login form never shows.  A step's time must pass in real time too, so
  // the frames are paced.
  ScreenBot* bot = ScreenBot::Install(o);
  ASSERT_TRUE(FrameUntil([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return engine::Application::quitRequested();
  }, 400));
  EXPECT_TRUE(bot->finished());
  EXPECT_EQ(ScreenBot::exitCode(), 1);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "autoplay failed: timed out waiting for the login form");
}

}  // namespace
