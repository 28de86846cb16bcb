// The main screen and the forms it opens, driven by taps against the real backend: the online
// reward and its countdown, free gold, signing a made-up day, a wheel spin, the settings.
#include <glm/gtc/quaternion.hpp>

#include "engine/assets/Sprite.h"
#include "engine/core/Time.h"
#include "game/screens/forms/FormUtil.h"
#include "game/screens/forms/GetForm.h"
#include "game/screens/forms/GiftForm.h"
#include "game/screens/forms/MainForm.h"
#include "game/screens/forms/PropFrom.h"
#include "game/screens/forms/SettingForm.h"
#include "game/screens/forms/SignInForm.h"
#include "game/screens/RolePreview.h"
#include "game/shell/EventDispatcher.h"
#include "game/shell/EventNameDef.h"
#include "tests/screens/FormFixture.h"

namespace {

class FormMainTest : public FormFixture {
 protected:
  void SetUp() override {
    FormFixture::SetUp();
    engine::PlayerPrefs::SetInt("FirstGame", 1);
    StartGame();
  }
  MainForm* Main() { return engine::GameObject::Find("MainForm")->GetComponent<MainForm>(); }
  void CloseReward() {
    ASSERT_NE(TopAs<GetForm>(), nullptr);
    Tap("top", "bg");
    ASSERT_EQ(TopAs<GetForm>(), nullptr);
  }
};

TEST_F(FormMainTest, OnlineRewardClaimThenOneCountdown) {
  auto* award = Get<engine::Button>("MainForm", "GameObject/btn_award");
  ASSERT_TRUE(FrameUntil([&] { return award->IsInteractable(); }));
  EXPECT_EQ(TextOf("MainForm", "GameObject/btn_award/Text1"), I18N::GetStr(10));

  Tap("MainForm", "GameObject/btn_award");
  EXPECT_FALSE(award->IsInteractable());
  ASSERT_TRUE(FrameUntil([] { return TopAs<GetForm>() != nullptr; }));
  Frame();
  EXPECT_EQ(TextOf("top", "bg/GameObject/num"), "100");
  auto* icon = Get<engine::Image>("top", "bg/GameObject/icon");
  ASSERT_TRUE(icon->sprite);
  EXPECT_EQ(icon->sprite->name, "gold");
  CloseReward();

  // The next reward counts down from the backend's value, once per second.
  ASSERT_TRUE(FrameUntil([&] { return Main()->countingDown(); }));
  int start = Main()->coolingTime;
  EXPECT_GT(start, 200);
  EXPECT_EQ(TextOf("MainForm", "GameObject/btn_award/Text1"), forms::MinutesSeconds(start));
  Frame(30);
  EXPECT_EQ(Main()->coolingTime, start - 1);
  EXPECT_EQ(TextOf("MainForm", "GameObject/btn_award/Text1"), forms::MinutesSeconds(start - 1));
  EXPECT_FALSE(award->IsInteractable());

  // A second announcement restarts it from the new value: still one countdown.
  GameData::Instance().OnlineTime = 65;
  GameData::Instance().OnlineFetchedAt = engine::Time::unscaledTime;  // as a reply arriving now
  EventDispatcher::instance().DispatchEvent(EventNameDef::Online_Change);
  EXPECT_EQ(TextOf("MainForm", "GameObject/btn_award/Text1"), "1 : 5");
  Frame(31);
  EXPECT_EQ(TextOf("MainForm", "GameObject/btn_award/Text1"), "1 : 4");
  EXPECT_EQ(Main()->coolingTime, 64);

  // None left.
  GameData::Instance().OnlineTime = -1;
  EventDispatcher::instance().DispatchEvent(EventNameDef::Online_Change);
  EXPECT_EQ(TextOf("MainForm", "GameObject/btn_award/Text1"), I18N::GetStr(11));
  EXPECT_FALSE(award->IsInteractable());
}

TEST_F(FormMainTest, FreeGoldRaisesTheBalanceShown) {
  ASSERT_TRUE(FrameUntil([] { return TextOf("MenuForm", "zoom/money/num") == "1000"; }));
  Tap("MainForm", "GameObject/btn_gold");
  ASSERT_TRUE(FrameUntil([] { return TopAs<GetForm>() != nullptr; }));
  EXPECT_EQ(TextOf("top", "bg/GameObject/num"), "200");
  EXPECT_EQ(TextOf("MenuForm", "zoom/money/num"), "1200");
  // The popup's refresh brings the server's balance, which agrees.
  ASSERT_TRUE(FrameUntil([] { return engine::WebClient::InFlight() == 0; }));
  Frame(2);
  EXPECT_EQ(TextOf("MenuForm", "zoom/money/num"), "1200");
  EXPECT_EQ(DbInt("SELECT balance FROM users"), 1200);
  CloseReward();
}

TEST_F(FormMainTest, SigningAMadeUpDaySignsThatDay) {
  // The calendar began two days ago: days 1 and 2 can be made up, day 3 is today.
  // Changed while the backend is stopped, then served again from the same database.
  ASSERT_TRUE(FrameUntil([] { return engine::WebClient::InFlight() == 0; }));
  engine::WebClient::Shutdown(0);  // drops the kept-alive connections the server would wait for
  srv.reset();
  ASSERT_TRUE(DbExec("UPDATE users SET sign_cycle = sign_cycle - 2"));
  srv = std::make_unique<ServerProcess>(std::vector<std::string>{"--api", "--db", dataDir + "/api.db"});
  Game::urlPrefix = srv->Url();
  GameData::Instance().SignDataPost();
  ASSERT_TRUE(FrameUntil([] {
    auto& sd = GameData::Instance().signData;
    return sd && !sd->data.empty() && sd->data[0].status == 2;
  }));

  Tap("MainForm", "GameObject/btn_sign");
  ASSERT_NE(TopAs<SignInForm>(), nullptr);
  EXPECT_EQ(TextOf("top", "bg/list/day1/Text"), "可补卡");
  EXPECT_EQ(TextOf("top", "bg/list/day2/Text"), "可补卡");
  EXPECT_EQ(TextOf("top", "bg/list/day3/Text"), "可打卡");
  EXPECT_EQ(TextOf("top", "bg/list/day4/Text"), "未打卡");
  EXPECT_EQ(TextOf("top", "bg/list/day2/di/num"), "200");
  EXPECT_FALSE(Get<engine::Button>("top", "bg/list/day4")->IsInteractable());

  Tap("top", "bg/list/day2");
  ASSERT_TRUE(FrameUntil([] { return TopAs<GetForm>() != nullptr; }));
  EXPECT_EQ(TextOf("top", "bg/GameObject/num"), "200");
  EXPECT_EQ(DbInt("SELECT COUNT(*) FROM sign_claims WHERE day = 2"), 1);
  EXPECT_EQ(DbInt("SELECT COUNT(*) FROM sign_claims"), 1);
  CloseReward();

  // The refetched calendar shows day 2 signed, not clickable; a tap there sends nothing.
  ASSERT_TRUE(FrameUntil([] { return TextOf("top", "bg/list/day2/Text") == "已打卡"; }));
  EXPECT_TRUE(Find("top", "bg/list/day2/mark")->activeSelf());
  EXPECT_EQ(TextOf("top", "bg/list/day1/Text"), "可补卡");
  Tap("top", "bg/list/day2");
  Frame(10);
  EXPECT_EQ(TopAs<GetForm>(), nullptr);
  EXPECT_EQ(DbInt("SELECT COUNT(*) FROM sign_claims"), 1);

  Tap("top", "bg/btn_close");
  EXPECT_EQ(Top(), nullptr);
}

TEST_F(FormMainTest, FewerCalendarEntriesThanSlotsHidesTheRest) {
  FormLog log;
  GameData::Instance().signData->data.resize(3);
  Tap("MainForm", "GameObject/btn_sign");
  ASSERT_NE(TopAs<SignInForm>(), nullptr);
  EXPECT_TRUE(Find("top", "bg/list/day3")->activeSelf());
  EXPECT_FALSE(Find("top", "bg/list/day4")->activeSelf());
  EXPECT_FALSE(Find("top", "bg/list/day7")->activeSelf());
  EXPECT_TRUE(log.Has("SignInForm: the calendar has 3 days for 7 slots"));
}

TEST_F(FormMainTest, AWheelSpinEndsAtTheWonSectorThenCoolsDown) {
  Tap("MainForm", "GameObject/btn_choujiang");
  auto* gift = TopAs<GiftForm>();
  ASSERT_NE(gift, nullptr);
  EXPECT_EQ(TextOf("top", "img_bg/list/item0/num"), "x100");
  auto* spin = Get<engine::Button>("top", "img_bg/btn_choujiang");
  ASSERT_TRUE(spin->IsInteractable());
  EXPECT_EQ(TextOf("top", "img_bg/txt_time"), "");

  Tap("top", "img_bg/btn_choujiang");
  EXPECT_FALSE(spin->IsInteractable());
  ASSERT_TRUE(FrameUntil([&] { return gift->isZhuan; }));
  int win = gift->chou_data.at("win_id").get<int>();
  EXPECT_EQ(gift->zhuanAngle, static_cast<float>(win * (-360) / 10 + 18));
  // Plain frames (no extra pumping): the wheel's refetch, sent at the end step, cannot come back
  // before the frame after it, so the pointer is seen where the tween left it.
  for (int i = 0; i < 300 && !TopAs<GetForm>(); ++i) engine::Engine::Frame(1.0f / 30);
  ASSERT_NE(TopAs<GetForm>(), nullptr);
  glm::quat want = glm::angleAxis(glm::radians(gift->zhuanAngle - 360), glm::vec3(0, 0, 1));
  EXPECT_GT(std::abs(glm::dot(gift->zhuan->rotation(), want)), 0.9999f) << "win_id " << win;
  Frame();
  EXPECT_EQ(TextOf("top", "bg/GameObject/num"), forms::Text(gift->chou_data.at("item_num")));
  CloseReward();

  // The refreshed wheel: cooling down, not clickable, and the pointer reset.
  ASSERT_TRUE(FrameUntil([] { return TextOf("top", "img_bg/txt_time") != ""; }));
  EXPECT_GT(gift->coolingTime, 800);
  EXPECT_EQ(TextOf("top", "img_bg/txt_time"), forms::MinutesSeconds(gift->coolingTime));
  EXPECT_FALSE(spin->IsInteractable());
  Tap("top", "img_bg/btn_return");
  EXPECT_EQ(Top(), nullptr);
}

TEST_F(FormMainTest, SettingsSlidersAndSwitches) {
  Tap("MenuForm", "zoom/btn_shezhi");
  ASSERT_NE(TopAs<SettingForm>(), nullptr);
  Frame();
  auto& audio = AudioMgr::instance();
  auto* music = Get<engine::Slider>("top", "bg/img_yinyue/Slider");
  EXPECT_FLOAT_EQ(music->value, 1);
  EXPECT_TRUE(Find("top", "bg/img_yinyue/btn_off")->activeSelf());
  EXPECT_FALSE(Find("top", "bg/img_yinyue/btn_on")->activeSelf());

  // Half way: the volume follows, the switch stays.
  PressSlider("top", "bg/img_yinyue/Slider", 0.5f);
  EXPECT_NEAR(audio.m_musicVolumeFactor, 0.5f, 0.05f);
  EXPECT_NEAR(engine::PlayerPrefs::GetFloat("MUSIC_VOLUME_FACTOR"), audio.m_musicVolumeFactor, 1e-6);
  EXPECT_TRUE(Find("top", "bg/img_yinyue/btn_off")->activeSelf());

  // The off switch: slider and volume to 0, the on switch offered.
  Tap("top", "bg/img_yinyue/btn_off");
  EXPECT_FLOAT_EQ(music->value, 0);
  EXPECT_FLOAT_EQ(audio.m_musicVolumeFactor, 0);
  EXPECT_FALSE(Find("top", "bg/img_yinyue/btn_off")->activeSelf());
  EXPECT_TRUE(Find("top", "bg/img_yinyue/btn_on")->activeSelf());
  Tap("top", "bg/img_yinyue/btn_on");
  EXPECT_FLOAT_EQ(music->value, 1);
  EXPECT_FLOAT_EQ(audio.m_musicVolumeFactor, 1);

  // Sound dragged to the start switches it off.
  PressSlider("top", "bg/img_sound/Slider", 0.0f);
  EXPECT_FLOAT_EQ(audio.m_soundVolumeFactor, 0);
  EXPECT_TRUE(Find("top", "bg/img_sound/btn_on")->activeSelf());
  EXPECT_FALSE(Find("top", "bg/img_sound/btn_off")->activeSelf());

  // Reopened, the form shows the stored factors.
  Tap("top", "btn_return");
  EXPECT_EQ(Top(), nullptr);
  Tap("MenuForm", "zoom/btn_shezhi");
  Frame();
  EXPECT_FLOAT_EQ(Get<engine::Slider>("top", "bg/img_sound/Slider")->value, 0);
  EXPECT_TRUE(Find("top", "bg/img_sound/btn_on")->activeSelf());
}

TEST_F(FormMainTest, OtherFormsOpenAndCloseFromTheirButtons) {
  struct Case {
    const char* root;
    const char* opener;
    const char* form;
    const char* closer;
  };
  const Case cases[] = {
      {"MainForm", "GameObject/btn_task", "TaskForm", "img_bg/btn_return"},
      {"MainForm", "GameObject/btn_duanwei", "DanForm", "img_bg/btn_return"},
      {"MainForm", "GameObject/btn_prop", "PropForm", "btn_return"},
      {"MainForm", "btn_role", "RoleForm", "bg/btn_return"},
      {"MenuForm", "zoom/head/icon", "MessageForm", "img_bg/btn_return"},
      {"MenuForm", "zoom/btn_yiwen", "PopupForm", "bg/btn_return"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    Tap(c.root, c.opener);
    ASSERT_NE(Top(), nullptr);
    EXPECT_EQ(Top()->gameObject()->name, c.form);
    Frame();
    if (std::string(c.form) == "TaskForm") {
      EXPECT_EQ(Find("top", "img_bg/img_bg/list/Viewport/Content")->transform().childCount(), 5);
    }
    if (std::string(c.form) == "DanForm") {
      EXPECT_EQ(Find("top", "img_bg/list/Viewport/Content")->transform().childCount(), 6);
    }
    if (std::string(c.form) == "PropForm") {
      auto* shop = TopAs<PropFrom>();
      EXPECT_EQ(shop->itemInfos.size(), PropCfgMgr::Instance().TypeAllList.size());
      for (auto& row : shop->itemInfos) EXPECT_EQ(row.obj->activeSelf(), row.area == 0);
      Tap("top", "area/tab1");
      for (auto& row : shop->itemInfos) EXPECT_EQ(row.obj->activeSelf(), row.area == 1);
    }
    if (std::string(c.form) == "MessageForm") {
      Tap("top", "img_bg/ID_Name/Image/btn_rename");
      EXPECT_TRUE(Find("top", "img_bg/Image")->activeSelf());
      Tap("top", "img_bg/Image/btn_queding");
      EXPECT_FALSE(Find("top", "img_bg/Image")->activeSelf());
    }
    Tap("top", c.closer);
    EXPECT_EQ(Top(), nullptr);
  }
}

}  // namespace

TEST_F(FormMainTest, WithoutARendererTheCharacterStaysADrawnPicture) {
  engine::GameObject* model = engine::GameObject::Find("model");
  ASSERT_TRUE(model);
  auto* preview = model->GetComponent<RolePreview>();
  ASSERT_TRUE(preview);
  Frame();
  EXPECT_EQ(preview->model(), nullptr) << "no model is made where nothing draws it";
  EXPECT_EQ(engine::GameObject::Find("RolePreviewStage"), nullptr);
  auto* picture = model->GetComponent<engine::Image>();
  ASSERT_TRUE(picture && picture->sprite);
  EXPECT_EQ(picture->sprite->name, "role_preview");
  EXPECT_GT(picture->color.a, 0.9f);
}
