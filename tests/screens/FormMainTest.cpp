// The main screen and the forms it opens, driven by taps against the real backend: the online
// reward and its countdown, free gold, signing a made-up day, a wheel spin, the settings.
#include <glm/gtc/quaternion.hpp>
#include <set>
#include <vector>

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
      // The shop opens on its first area; each tab shows its own area's rows.
      auto* shop = TopAs<PropFrom>();
      EXPECT_EQ(shop->itemInfos.size(), PropCfgMgr::Instance().TypeAllList.size());
      EXPECT_TRUE(Get<engine::Toggle>("top", "area/tab1")->isOn);
      for (auto& row : shop->itemInfos) EXPECT_EQ(row.obj->activeSelf(), row.area == 1);
      Tap("top", "area/tab3");
      for (auto& row : shop->itemInfos) EXPECT_EQ(row.obj->activeSelf(), row.area == 3);
      EXPECT_FALSE(Get<engine::Toggle>("top", "area/tab1")->isOn);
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

// What a list row shows: its visible texts, pictures and progress, in child order.
std::string RowLooks(engine::GameObject* row) {
  std::string looks;
  for (auto* t : row->GetComponentsInChildren<engine::Text>())
    if (t->gameObject()->activeInHierarchy()) looks += t->text + "|";
  for (auto* img : row->GetComponentsInChildren<engine::Image>())
    if (img->gameObject()->activeInHierarchy() && img->sprite) looks += img->sprite->name + "|";
  for (auto* s : row->GetComponentsInChildren<engine::Slider>()) looks += std::to_string(s->value) + "|";
  return looks;
}

bool HasChinese(const std::string& s) {
  // Code points from U+3000 up (CJK punctuation, ideographs, full-width forms) are 3-byte
  // sequences starting at 0xE3 or above.
  for (unsigned char c : s)
    if (c >= 0xE3 && c < 0xF0) return true;
  return false;
}

// Visible texts below `root` that are still in Chinese, as "path: text" lines.
void ChineseTexts(engine::GameObject* root, const std::set<std::string>& exempt, std::vector<std::string>& out) {
  for (auto* t : root->GetComponentsInChildren<engine::Text>()) {
    if (!t->gameObject()->activeInHierarchy() || !HasChinese(t->text)) continue;
    std::string path = t->gameObject()->name;
    for (engine::Transform* p = t->transform().parent(); p && p != &root->transform(); p = p->parent())
      path = p->gameObject()->name + "/" + path;
    if (!exempt.count(path)) out.push_back(root->name + "/" + path + ": " + t->text);
  }
}

}  // namespace

// Each row of the task, rank and shop lists shows its own data: no two rows look alike.
TEST_F(FormMainTest, ListFormsShowEachRowsOwnData) {
  struct Case {
    const char* opener;
    const char* form;
    const char* content;
    size_t rows;  // 0: one per prop of the table
  };
  const Case cases[] = {
      {"GameObject/btn_task", "TaskForm", "img_bg/img_bg/list/Viewport/Content", 5},
      {"GameObject/btn_duanwei", "DanForm", "img_bg/list/Viewport/Content", 6},
      {"GameObject/btn_prop", "PropForm", "list/Viewport/Content", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    Tap("MainForm", c.opener);
    ASSERT_NE(Top(), nullptr);
    ASSERT_EQ(Top()->gameObject()->name, c.form);
    Frame();
    engine::Transform& content = Find("top", c.content)->transform();
    const size_t want = c.rows ? c.rows : PropCfgMgr::Instance().TypeAllList.size();
    ASSERT_EQ(size_t(content.childCount()), want);
    std::set<std::string> seen;
    for (engine::Transform* row : content.children()) {
      row->gameObject()->SetActive(true);  // the shop shows one area at a time
      const std::string looks = RowLooks(row->gameObject());
      EXPECT_TRUE(seen.insert(looks).second) << row->gameObject()->name << " looks like another row: " << looks;
    }
    if (std::string(c.form) == "PropForm") {
      // Each row: the icon of its prop, a name and a price.
      const auto& props = PropCfgMgr::Instance().TypeAllList;
      for (size_t i = 0; i < props.size(); ++i) {
        engine::GameObject* row = content.GetChild(int(i))->gameObject();
        auto* icon = forms::Get<engine::Image>(row, "icon");
        ASSERT_TRUE(icon && icon->sprite) << props[i]->name;
        EXPECT_EQ(icon->sprite->name, props[i]->name);
        EXPECT_FALSE(forms::Get<engine::Text>(row, "name")->text.empty()) << props[i]->name;
        EXPECT_GT(std::atoi(forms::Get<engine::Text>(row, "price/Text")->text.c_str()), 0) << props[i]->name;
      }
    }
    Tap("top", c.form == std::string("PropForm") ? "btn_return" : "img_bg/btn_return");
    EXPECT_EQ(Top(), nullptr);
  }
}

// The settings' language choice: stored for the next start, and every text on the screens
// follows at once (the localised pictures too).
TEST_F(FormMainTest, TheLanguageChoiceRelabelsTheScreensAndIsKept) {
  Tap("MenuForm", "zoom/btn_shezhi");
  ASSERT_NE(TopAs<SettingForm>(), nullptr);
  Frame();
  EXPECT_TRUE(Get<engine::Toggle>("top", "bg/img_language/lang0")->isOn);
  EXPECT_EQ(TextOf("top", "bg/img_yinyue/label"), "音乐");

  struct Case {
    const char* tab;
    const char* stored;
    const char* musicLabel;
    const char* awardCaption;
    const char* modePicture;
  };
  const Case cases[] = {
      {"bg/img_language/lang2", "2", "Music", "Online reward", "2bianyiMode"},
      {"bg/img_language/lang1", "1", "音樂", "在線獎勵", "1bianyiMode"},
      {"bg/img_language/lang0", "0", "音乐", "在线奖励", "0bianyiMode"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tab);
    Tap("top", c.tab);
    EXPECT_EQ(engine::PlayerPrefs::GetString("LANGUAGE_TYPE"), c.stored);
    EXPECT_TRUE(Get<engine::Toggle>("top", c.tab)->isOn);
    EXPECT_EQ(TextOf("top", "bg/img_yinyue/label"), c.musicLabel);
    EXPECT_EQ(TextOf("MainForm", "GameObject/btn_award/Text"), c.awardCaption);
    auto* mode = Get<engine::Image>("MainForm", "Image/btn_random");
    ASSERT_TRUE(mode && mode->sprite);
    EXPECT_EQ(mode->sprite->name, c.modePicture);
    auto* title = Get<engine::Image>("top", "bg/img_tou");
    ASSERT_TRUE(title && title->sprite);
    EXPECT_EQ(title->sprite->name, std::string(c.stored) + "shezhi");
  }
  Tap("top", "btn_return");
  EXPECT_EQ(Top(), nullptr);
}

// In English no text of the main screen, the menu bar or any form opened over them is left in
// Chinese (the language tabs name each language in its own script; the player's name is the
// backend's).
TEST_F(FormMainTest, EnglishLeavesNoChineseOnTheScreens) {
  Tap("MenuForm", "zoom/btn_shezhi");
  Tap("top", "bg/img_language/lang2");
  Tap("top", "btn_return");
  ASSERT_EQ(Top(), nullptr);
  std::vector<std::string> left;
  ChineseTexts(engine::GameObject::Find("MainForm"), {}, left);
  ChineseTexts(engine::GameObject::Find("MenuForm"), {"zoom/name"}, left);
  const char* forms[] = {"TaskForm", "SignInForm", "PropForm",  "DanForm",     "RoleForm",
                         "GiftForm", "GetForm",    "PopupForm", "MessageForm", "SettingForm"};
  for (const char* name : forms) {
    SCOPED_TRACE(name);
    UiModel* form = UiStack::Instance->Push(name);
    ASSERT_NE(form, nullptr);
    if (auto* get = dynamic_cast<GetForm*>(form)) get->Init("gold", "100");
    Frame(2);
    ChineseTexts(form->gameObject(), {"bg/img_language/lang0/Text", "bg/img_language/lang1/Text"}, left);
    UiStack::Instance->Clear();
    Frame();
  }
  EXPECT_EQ(left, std::vector<std::string>{});
}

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
