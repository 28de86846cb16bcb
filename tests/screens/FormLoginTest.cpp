// The login form in a real start-up: the first run asks for consent, later runs skip it, the
// form closes once the bar is full and the login has come back; a backend that is down still
// leads to the main screen, whose forms stay usable.
#include "engine/assets/Sprite.h"
#include "game/screens/forms/LoginForm.h"
#include "game/screens/forms/MainForm.h"
#include "game/screens/forms/SignInForm.h"
#include "tests/screens/FormFixture.h"

namespace {

class FormLoginTest : public FormFixture {};

std::string SpriteName(engine::Image* img) { return img && img->sprite ? img->sprite->name : std::string(); }

TEST_F(FormLoginTest, FirstRunAsksForConsentThenLoadsAndShowsTheMainScreen) {
  engine::SceneManager::LoadSceneNow(0);
  Frame();
  auto* login = TopAs<LoginForm>();
  ASSERT_NE(login, nullptr);
  EXPECT_TRUE(Find("top", "Panel")->activeSelf());
  EXPECT_FALSE(Find("top", "Slider")->activeSelf());
  EXPECT_FALSE(Find("top", "xieyi")->activeSelf());
  EXPECT_FALSE(login->isLoading);

  // The agreement and privacy panels open and close over the prompt.
  Tap("top", "Panel/btn1");
  EXPECT_TRUE(Find("top", "xieyi")->activeSelf());
  EXPECT_FALSE(I18N::GetStr(101).empty());
  Tap("top", "xieyi/Button");
  EXPECT_FALSE(Find("top", "xieyi")->activeSelf());
  Frame(90);  // the login reply may arrive meanwhile: the bar is not filling yet
  EXPECT_EQ(TopAs<LoginForm>(), login);
  EXPECT_FALSE(engine::PlayerPrefs::HasKey("FirstGame"));

  Tap("top", "Panel/btn_yes");
  EXPECT_FALSE(Find("top", "Panel")->activeSelf());
  EXPECT_TRUE(Find("top", "Slider")->activeSelf());
  EXPECT_EQ(engine::PlayerPrefs::GetInt("FirstGame"), 1);
  EXPECT_EQ(engine::PlayerPrefs::GetInt("Privacy"), 1);
  int frames = 0;
  while (Top() && frames < 600) {
    Frame();
    ++frames;
  }
  EXPECT_EQ(Top(), nullptr);
  EXPECT_GE(frames, 55);  // the bar takes 2 seconds
  EXPECT_LE(frames, 120);

  // The main screen: localised mode pictures, the menu bar with the account.
  EXPECT_EQ(SpriteName(Get<engine::Image>("MainForm", "Image/btn_random")), "0bianyiMode");
  EXPECT_EQ(SpriteName(Get<engine::Image>("MainForm", "Image/btn_hide")), "0duocang");
  EXPECT_EQ(TextOf("MainForm", "GameObject/btn_award/Text"), I18N::GetStr(9));
  EXPECT_EQ(TextOf("MenuForm", "zoom/name"), Game::nickname);
  ASSERT_TRUE(FrameUntil([] { return TextOf("MenuForm", "zoom/money/num") == "1000"; }));
  EXPECT_FALSE(Find("MenuForm", "mask")->activeSelf());
  int lit = 0;
  for (int i = 0; i < 5; ++i) lit += Find("MenuForm", "zoom/xing/xing" + std::to_string(i) + "/lit")->activeSelf();
  EXPECT_EQ(lit, 2);
}

TEST_F(FormLoginTest, LaterRunsSkipThePromptAndTheToggleStoresItsState) {
  engine::PlayerPrefs::SetInt("FirstGame", 1);
  engine::PlayerPrefs::SetInt("Privacy", 1);
  engine::SceneManager::LoadSceneNow(0);
  Frame();
  ASSERT_NE(TopAs<LoginForm>(), nullptr);
  EXPECT_FALSE(Find("top", "Panel")->activeSelf());
  EXPECT_TRUE(Find("top", "Slider")->activeSelf());
  auto* toggle = Get<engine::Toggle>("top", "Toggle");
  ASSERT_NE(toggle, nullptr);
  EXPECT_TRUE(toggle->isOn);
  toggle->SetIsOn(false);
  EXPECT_EQ(engine::PlayerPrefs::GetInt("Privacy"), 0);
  toggle->SetIsOn(true);
  EXPECT_EQ(engine::PlayerPrefs::GetInt("Privacy"), 1);
  ASSERT_TRUE(FrameUntil([] { return Top() == nullptr; }, 200));
  EXPECT_FALSE(Game::UserId.empty());
}

TEST_F(FormLoginTest, DecliningQuitsAndStoresNothing) {
  engine::SceneManager::LoadSceneNow(0);
  Frame();
  Tap("top", "Panel/btn_no");
  EXPECT_TRUE(engine::Application::quitRequested());
  EXPECT_FALSE(engine::PlayerPrefs::HasKey("FirstGame"));
}

TEST_F(FormLoginTest, EnglishHidesTheAgeButtonAndTheNotices) {
  engine::PlayerPrefs::SetInt("FirstGame", 1);
  engine::SceneManager::LoadSceneNow(0);
  Frame();
  LanguageMgr::instance().ChangeLanguageType(2);
  ASSERT_TRUE(UiStack::Instance);
  UiStack::Instance->Push("LoginForm");  // a second login form, created in English
  Frame();
  EXPECT_FALSE(Find("top", "btn_age")->activeSelf());
  EXPECT_FALSE(Find("top", "Text")->activeSelf());
  EXPECT_FALSE(Find("top", "Text (1)")->activeSelf());
  EXPECT_EQ(I18N::GetStr(110), "Age rating");
  EXPECT_EQ(I18N::GetStr(101).substr(0, 7), "Welcome");
}

class FormNoBackendTest : public FormFixture {
 protected:
  void SetUp() override { Boot(false); }
};

TEST_F(FormNoBackendTest, ABackendThatIsDownStillLeadsToUsableScreens) {
  FormLog log;
  engine::PlayerPrefs::SetInt("FirstGame", 1);
  engine::SceneManager::LoadSceneNow(0);
  // The failed login is still announced: the form closes, the state keeps its values.
  ASSERT_TRUE(FrameUntil([] { return Top() == nullptr; }, 200));
  EXPECT_TRUE(Game::UserId.empty());
  // No online-reward reply: the reward shows as unavailable.
  EXPECT_FALSE(Get<engine::Button>("MainForm", "GameObject/btn_award")->IsInteractable());
  EXPECT_EQ(TextOf("MainForm", "GameObject/btn_award/Text1"), I18N::GetStr(11));

  // The calendar has no entries: every slot hidden, a clear line, and the form can be left.
  Tap("MainForm", "GameObject/btn_sign");
  ASSERT_NE(TopAs<SignInForm>(), nullptr);
  for (int d = 1; d <= 7; ++d) EXPECT_FALSE(Find("top", "bg/list/day" + std::to_string(d))->activeSelf());
  EXPECT_TRUE(log.Has("SignInForm: the calendar has 0 days for 7 slots"));
  Tap("top", "bg/btn_close");
  EXPECT_EQ(Top(), nullptr);

  // The wheel offers no spin; free gold fails quietly; both screens stay leavable.
  Tap("MainForm", "GameObject/btn_choujiang");
  ASSERT_NE(Top(), nullptr);
  EXPECT_FALSE(Get<engine::Button>("top", "img_bg/btn_choujiang")->IsInteractable());
  Tap("top", "img_bg/btn_return");
  EXPECT_EQ(Top(), nullptr);
  Tap("MainForm", "GameObject/btn_gold");
  EXPECT_TRUE(FrameUntil([] { return engine::WebClient::InFlight() == 0; }));
  Frame(3);
  EXPECT_EQ(Top(), nullptr);
}

}  // namespace
