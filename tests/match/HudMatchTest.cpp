// The match HUD on the real match scene: counters, the clock's tick sounds, the capture-count
// prompt, the area and danger warnings, skill cool-downs and the camp choice.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "game/content/I18N.h"
#include "game/match/player/PlayerBase.h"
#include "tests/match/HudMatchFixture.h"

using namespace engine;

namespace {
std::string SpriteName(const Image* img) { return img && img->sprite ? img->sprite->name : ""; }
}  // namespace

TEST_F(HudMatch, PropCounterCountsStruckHiders) {
  ASSERT_TRUE(Load(Mode::escape));
  battle->SetPropNum(25);
  ASSERT_TRUE(form->txt_prop);
  EXPECT_EQ(form->txt_prop->text, "29/29");
  // Hunters come on stage after the wait; strike one hider with the first of them.
  auto onStage = [&] { return !battle->Camp2PlayerList.empty() && battle->Camp2PlayerList.front()->Camp == 2; };
  for (int i = 0; i < 30 * 60 && !onStage(); ++i) Frames(1);
  ASSERT_TRUE(onStage());
  PlayerBase* hunter = battle->Camp2PlayerList.front().Get();
  PlayerBase* hider = nullptr;
  std::string seen;
  for (auto& p : battle->PlayerList) {
    if (p && p->Camp == 1 && p->hp > 0) hider = p.Get();
    if (p) seen += " camp " + std::to_string(p->Camp) + " hp " + std::to_string(p->hp);
  }
  ASSERT_TRUE(hider) << seen;
  hider->IsSuper = false;
  hider->OnStruckBy(hunter);
  EXPECT_EQ(battle->PropNum(), 24);
  EXPECT_EQ(form->txt_prop->text, "28/29");
}

TEST_F(HudMatch, StrikeCounterReadsEightOfEight) {
  ASSERT_TRUE(Load(Mode::butcher));
  ASSERT_TRUE(form->txt_attack);
  form->RefreshAttackCount();
  EXPECT_EQ(form->txt_attack->text, "8/8");
  Frames(30 * 30);  // the match never changes the count
  form->RefreshAttackCount();
  EXPECT_EQ(battle->HitCount(), 8);
  EXPECT_EQ(form->txt_attack->text, "8/8");
}

TEST_F(HudMatch, ButcherCampChoiceCompletesAtOnceAsAHunter) {
  ASSERT_TRUE(Load(Mode::butcher));
  int chosen = 0;
  form->ChooseCamp([&] { ++chosen; });
  EXPECT_EQ(chosen, 1);  // no animation to wait for
  EXPECT_EQ(battle->PlayerCamp, 2);
  ASSERT_TRUE(form->choose);
  EXPECT_FALSE(form->choose->activeSelf());
}

// The clock ticks each of the first five seconds after the start and each of the last ten.
TEST_F(HudMatch, TickSoundsOnTheFirstFiveAndLastTenSeconds) {
  ASSERT_TRUE(Load(Mode::random));
  for (int i = 0; i < 30 * 20 && !battle->IsStart; ++i) Frames(1);
  ASSERT_TRUE(battle->IsStart);
  EXPECT_EQ(battle->gameTime, 185);
  // Take everyone off the stage so nothing ends the match before its clock runs out.
  for (auto& p : battle->PlayerList)
    if (p) p->gameObject()->SetActive(false);
  for (int i = 0; i < 30 * 260 && battle->Countdown > 0; ++i) Frames(1);
  ASSERT_EQ(battle->Countdown, 0);
  std::vector<int> ticks;
  for (const auto& p : mixer->Of("countdown.wav")) ticks.push_back(p.countdown);
  std::vector<int> want{184, 183, 182, 181, 180, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
  EXPECT_EQ(ticks, want);
}

TEST_F(HudMatch, CaptureCountShowsTheImageOfTheCatchesBeyondTheStartingHunters) {
  struct Case {
    int playerCamp;
    int camp2RoleNum;
    const char* image;  // empty: no capture prompt
  };
  const Case cases[] = {
      {2, 1, ""},   // only the starting hunter
      {2, 2, "1"},  // the first capture
      {2, 3, "2"},  // the second
      {2, 6, "5"},
      {2, 8, "5"},  // the seventh: the count stops at five
      {1, 3, ""},   // hiders see no capture count
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Load(Mode::random));
    battle->PlayerCamp = c.playerCamp;
    battle->PlayerNum2 = 1;
    battle->PlayerNum = 9;  // room for every count without the match ending
    ASSERT_TRUE(form->img_prompt5);
    form->img_prompt5->sprite.reset();
    mixer->played.clear();
    battle->SetCamp2RoleNum(c.camp2RoleNum);
    std::string image = c.image;
    if (image.empty()) {
      EXPECT_EQ(SpriteName(form->img_prompt5.Get()), "") << c.camp2RoleNum;
      for (int k = 1; k <= 5; ++k) EXPECT_TRUE(mixer->Of(std::to_string(k) + ".wav").empty()) << c.camp2RoleNum;
    } else {
      EXPECT_EQ(SpriteName(form->img_prompt5.Get()), I18N::GetImg(image)) << c.camp2RoleNum;
      EXPECT_EQ(mixer->Of(image + ".wav").size(), 1u) << c.camp2RoleNum;
    }
    // The icon of the count is lit.
    if (c.camp2RoleNum <= static_cast<int>(form->roleList.size()) && form->roleList[c.camp2RoleNum - 1]) {
      EXPECT_TRUE(form->roleList[c.camp2RoleNum - 1]->activeSelf()) << c.camp2RoleNum;
    }
  }
}

TEST_F(HudMatch, AreaWarningShowsOnChangeAndResetsItsTimerWhenHidden) {
  ASSERT_TRUE(Load(Mode::escape));
  ASSERT_TRUE(form->areaPrompt);
  form->AreaWaring(false);
  EXPECT_FALSE(form->areaPrompt->activeSelf());
  form->AreaWaring(true);
  EXPECT_TRUE(form->areaPrompt->activeSelf());
  Frames(30);
  EXPECT_GT(form->areaPromptTimer, 0.9f);
  form->AreaWaring(true);  // already shown: the timer runs on
  EXPECT_GT(form->areaPromptTimer, 0.9f);
  form->AreaWaring(false);
  EXPECT_FALSE(form->areaPrompt->activeSelf());
  EXPECT_EQ(form->areaPromptTimer, 0);
  // After five seconds shown the timer starts over; a hider who has played before gets no hint.
  form->AreaWaring(true);
  Frames(30 * 5 + 3);
  EXPECT_LT(form->areaPromptTimer, 1.0f);
  ASSERT_TRUE(form->tips);
  EXPECT_FALSE(form->tips->activeSelf());
  EXPECT_EQ(Time::timeScale, 1);
}

TEST_F(HudMatch, AreaWarningGivesAFirstTimeHiderItsHint) {
  ASSERT_TRUE(Load(Mode::escape, /*firstTime=*/true));
  ASSERT_TRUE(form->areaPrompt && form->tips);
  Time::timeScale = 1;
  form->tips->SetActive(false);
  form->AreaWaring(true);
  for (int i = 0; i < 30 * 6 && !form->tips->activeSelf(); ++i) Frames(1);
  EXPECT_TRUE(form->tips->activeSelf());
  EXPECT_EQ(Time::timeScale, 0);  // the hint pauses the match until confirmed
  EXPECT_LT(form->areaPromptTimer, 0.1f);
}

TEST_F(HudMatch, SkillIsReadyAgainJustAfterItsCoolDown) {
  ASSERT_TRUE(Load(Mode::escape));
  Button* btn = form->btn_skill[0].Get();
  ASSERT_TRUE(btn && form->img_skill[0] && form->txt_skill[0]);
  Frames(2);
  ASSERT_TRUE(btn->interactable);
  btn->onClick.Invoke();
  EXPECT_FALSE(btn->interactable);
  EXPECT_TRUE(form->img_skill[0]->gameObject()->activeSelf());
  // The count-down takes the key label's place instead of being drawn over it.
  ASSERT_TRUE(form->lbl_skill[0]);
  EXPECT_FALSE(form->lbl_skill[0]->gameObject()->activeInHierarchy());
  std::vector<int> shown;
  // Game time, not frames: the hunters' entrance holds the clock for a while.
  double elapsed = 0;
  int frames = 0;
  while (!btn->interactable && frames < 30 * 90) {
    Frames(1);
    ++frames;
    elapsed += Time::deltaTime;
    int v = std::stoi(form->txt_skill[0]->text);
    if (shown.empty() || shown.back() != v) shown.push_back(v);
  }
  // Ready on the first frame past 60 s, not before.
  EXPECT_GE(elapsed, 60.0 - 1e-3);
  EXPECT_LE(elapsed, 60.0 + 2.0 * kDt) << "timer " << form->skillTimer[0];
  EXPECT_FALSE(form->img_skill[0]->gameObject()->activeSelf());
  EXPECT_TRUE(form->lbl_skill[0]->gameObject()->activeInHierarchy());
  std::vector<int> want;
  for (int s = 59; s >= 0; --s) want.push_back(s);
  // The last frame may write the just-negative timer, which truncates to 0 as well.
  EXPECT_EQ(shown, want);
}

TEST_F(HudMatch, DangerWarningBeatsFasterAndLouderNearer) {
  struct Case {
    float dis;
    float d;  // max(dis, 1) x 0.1
  };
  const Case cases[] = {{0.3f, 0.1f}, {1, 0.1f}, {5, 0.5f}, {2.5f, 0.25f}};
  for (const Case& c : cases) {
    ASSERT_TRUE(Load(Mode::escape));
    ASSERT_TRUE(form->pingshan);
    form->xintiaoTimer = 0;
    mixer->played.clear();
    std::vector<int> beats;
    for (int f = 1; f <= 30 * 4; ++f) {
      Frames(1);
      size_t before = mixer->Of("xintiao.wav").size();
      form->Warning(true, c.dis);
      if (mixer->Of("xintiao.wav").size() > before) beats.push_back(f);
    }
    EXPECT_TRUE(form->pingshan->activeSelf());
    auto played = mixer->Of("xintiao.wav");
    ASSERT_GE(played.size(), 2u) << c.dis;
    for (const auto& p : played) EXPECT_NEAR(p.volume, 1 - c.d, 1e-4) << c.dis;
    // Beats every xintiaoTime + d seconds (to the frame).
    float period = (beats[1] - beats[0]) / 30.0f;
    EXPECT_NEAR(period, form->xintiaoTime + c.d, 1.5f / 30) << c.dis;
    form->Warning(false, c.dis);
    EXPECT_FALSE(form->pingshan->activeSelf());
  }
}

// The wait counter goes when the hunters come and stays gone: a clock tick just after the end
// of the wait must not bring back its "1" (over the crosshair for the rest of the match).
TEST_F(HudMatch, TheWaitCounterStaysGoneOnceTheHuntersCome) {
  for (Mode mode : {Mode::escape, Mode::butcher, Mode::random, Mode::hide}) {
    for (unsigned long long seed : {1ULL, 7ULL}) {
      ASSERT_TRUE(Load(mode, false, seed));
      ASSERT_TRUE(form->txt_time);
      bool shown = false;
      int frames = 0;
      for (; frames < 30 * 40 && !(battle->IsStart && battle->Stage == 2) &&
             !(mode != Mode::hide && !battle->Camp2PlayerList.empty() && battle->Camp2PlayerList.front()->Camp == 2);
           ++frames) {
        Frames(1);
        shown = shown || form->txt_time->gameObject()->activeInHierarchy();
      }
      EXPECT_TRUE(shown) << ModeName(mode) << " seed " << seed;
      for (int i = 0; i < 30 * 5; ++i) {
        Frames(1);
        ASSERT_FALSE(form->txt_time->gameObject()->activeInHierarchy())
            << ModeName(mode) << " seed " << seed << ": \"" << form->txt_time->text << "\" back " << i << " frames on";
      }
      TearDown();
    }
  }
}

// A pop-up that pauses the match (the first hider's hint) dims everything under it: touches on
// the stick, the skills or the emoji button reach the pop-up, and its own OK button is on top
// of the area warning bar.
TEST_F(HudMatch, PausingPopUpsDimAndBlockTheControlsUnderThem) {
  ASSERT_TRUE(Load(Mode::escape, /*firstTime=*/true));
  ASSERT_TRUE(form->prompt6);
  for (int i = 0; i < 30 * 40 && !form->prompt6->activeInHierarchy(); ++i) Frames(1);
  ASSERT_TRUE(form->prompt6->activeInHierarchy());
  form->AreaWaring(true);  // the bar that used to cover the OK button
  Frames(1);
  auto topAt = [](const Transform& t) {
    auto hits = Canvas::RaycastAll({t.position().x, t.position().y});
    return hits.empty() ? nullptr : hits.front().gameObject;
  };
  for (const char* under : {"joy", "xia/btn_skill1", "btn_emoji", "btn_zhu"}) {
    Transform* t = form->transform().Find(under);
    ASSERT_TRUE(t) << under;
    GameObject* top = topAt(*t);
    ASSERT_TRUE(top) << under;
    EXPECT_TRUE(top->transform().IsChildOf(&form->prompt6->transform())) << under << " is reached: " << top->name;
  }
  Transform* ok = form->prompt6->transform().Find("btn_changeCam");
  ASSERT_TRUE(ok);
  GameObject* top = topAt(*ok);
  ASSERT_TRUE(top);
  EXPECT_TRUE(top->transform().IsChildOf(ok)) << "the OK button is under " << top->name;
}

// In `hide` the first-time hider's "hunter is coming" line goes with the hiding stage: gone while
// the hunters seek, back with the counter of the next hiding stage; "you are a prop" stays.
TEST_F(HudMatch, HideModeHunterComingLineFollowsTheStage) {
  ASSERT_TRUE(Load(Mode::hide, /*firstTime=*/true));
  ASSERT_TRUE(form->img_prompt3 && form->img_prompt4 && form->txt_time);
  auto shown = [](const Ref<Image>& i) { return i->gameObject()->activeSelf(); };
  for (int i = 0; i < 30 * 5 && !shown(form->img_prompt4); ++i) Frames(1);
  ASSERT_EQ(battle->Stage, 1);
  EXPECT_TRUE(shown(form->img_prompt4));
  EXPECT_TRUE(shown(form->img_prompt3));
  struct Step {
    int stage;
    bool coming;  // "the hunter is coming" shown
  };
  const Step steps[] = {{2, false}, {1, true}, {2, false}};
  for (const Step& s : steps) {
    Time::timeScale = 1;
    battle->NextStage();
    if (form->tips) form->tips->SetActive(false);
    Frames(45);  // a clock tick or more into the stage
    ASSERT_EQ(battle->Stage, s.stage);
    EXPECT_EQ(shown(form->img_prompt4), s.coming) << "stage " << s.stage << " round " << battle->Round;
    EXPECT_EQ(form->txt_time->gameObject()->activeSelf(), s.coming) << "stage " << s.stage;
    EXPECT_TRUE(shown(form->img_prompt3)) << "stage " << s.stage;
  }
}
