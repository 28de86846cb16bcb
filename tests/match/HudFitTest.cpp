// The match HUD on phone-shaped screens: every button and label the player sees lies inside the
// screen, from 16:9 to the 20:9 most phones have (and 4:3 tablets), hider and hunter controls alike.
#include <string>
#include <utility>
#include <vector>

#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Screen.h"
#include "engine/ui/Selectable.h"
#include "game/content/I18N.h"
#include "game/content/SpriteManager.h"
#include "game/match/player/PlayerBase.h"
#include "tests/match/HudMatchFixture.h"

using namespace engine;

namespace {
// The path of `t` below the HUD, for messages.
std::string PathOf(const Transform* t, const Transform* root) {
  std::string p;
  for (; t && t != root; t = t->parent()) p = "/" + t->gameObject()->name + p;
  return p;
}

bool IsControl(const Graphic* g) {
  const GameObject* go = g->gameObject();
  return go->GetComponent<Selectable>() || dynamic_cast<const Text*>(g);
}
}  // namespace

class HudFit : public HudMatch {
 protected:
  void TearDown() override {
    Screen::ClearSize();
    HudMatch::TearDown();
  }
  // Every visible control drawn by the HUD's canvas, outside the screen.
  std::string Outside(int w, int h) {
    std::string out;
    for (Canvas* c : Canvas::RootCanvases()) {
      for (const UiElement& e : c->elements()) {
        const Graphic* g = e.graphic;
        if (!g || !g->isActiveAndEnabled() || e.alpha <= 0.01f || !IsControl(g)) continue;
        if (!g->transform().IsChildOf(&form->transform())) continue;
        const float slack = 1;
        if (e.aabbMin.x < -slack || e.aabbMin.y < -slack || e.aabbMax.x > w + slack || e.aabbMax.y > h + slack)
          out += " " + PathOf(&g->transform(), &form->transform()) + " [" + std::to_string(int(e.aabbMin.x)) + "," +
                 std::to_string(int(e.aabbMin.y)) + " - " + std::to_string(int(e.aabbMax.x)) + "," +
                 std::to_string(int(e.aabbMax.y)) + "]";
      }
    }
    return out;
  }
};

TEST_F(HudFit, EveryControlIsOnScreenAtEveryAspect) {
  struct Size {
    int w, h;
  };
  const Size sizes[] = {{1280, 720}, {1600, 720}, {2400, 1080}, {1440, 1080}, {2520, 1080}};
  for (Mode mode : {Mode::escape, Mode::butcher}) {
    ASSERT_TRUE(Load(mode));
    for (int i = 0; i < 30 * 30 && !(battle->mPlayer && battle->Camp2PlayerList.front()->Camp == 2); ++i) Frames(1);
    Frames(30 * 4);
    for (Size s : sizes) {
      Screen::SetSize(s.w, s.h);
      Frames(2);
      EXPECT_EQ(Outside(s.w, s.h), "") << ModeName(mode) << " at " << s.w << "x" << s.h;
    }
    Screen::ClearSize();
    TearDown();
  }
}

// The goal lines under the clock and the row of character dots: neither covers the other, nor
// the clock, on 16:9 and 20:9 screens (the rects the canvas lays out, for hider and hunter lines).
TEST_F(HudFit, GoalLinesLeaveTheCharacterDotsClear) {
  struct Size {
    int w, h;
  };
  const Size sizes[] = {{1280, 720}, {1600, 720}, {2400, 1080}};
  struct Line {
    Mode mode;
    const char* goal;   // img_prompt3
    const char* below;  // img_prompt4
  };
  const Line lines[] = {{Mode::escape, "Goal_ Avoid", "The hunter"},
                        {Mode::butcher, "Goal_ Capture all props！", "Please"},
                        {Mode::hide, "prop", "The hunter"}};
  for (const Line& l : lines) {
    ASSERT_TRUE(Load(l.mode));
    Frames(30 * 4);
    ASSERT_TRUE(form->listParent && form->img_prompt3 && form->img_prompt4 && form->txt_countdown);
    form->listParent->gameObject()->SetActive(true);
    for (Transform* item : form->listParent->children())
      if (Transform* icon = item->Find("Image/icon")) icon->gameObject()->SetActive(true);
    // As the HUD sets them: the localised image at its native size.
    for (auto [img, name] : {std::pair{form->img_prompt3.Get(), l.goal}, std::pair{form->img_prompt4.Get(), l.below}}) {
      SpriteManager::instance().SetSprite(img, I18N::GetImg(name));
      img->SetNativeSize();
    }
    form->img_prompt3->gameObject()->SetActive(true);
    form->img_prompt4->gameObject()->SetActive(true);
    for (Size s : sizes) {
      Screen::SetSize(s.w, s.h);
      Frames(1);
      // Screen rects of what each graphic draws.
      std::vector<std::pair<std::string, UiElement>> dots, labels;
      for (Canvas* c : Canvas::RootCanvases())
        for (const UiElement& e : c->elements()) {
          if (!e.graphic || !e.graphic->isActiveAndEnabled()) continue;
          const Transform& t = e.graphic->transform();
          std::string path = PathOf(&t, &form->transform());
          if (t.IsChildOf(form->listParent.Get()) && &t != form->listParent.Get()) dots.push_back({path, e});
          if (&t == &form->img_prompt3->transform() || &t == &form->img_prompt4->transform() ||
              &t == &form->txt_countdown->transform())
            labels.push_back({path, e});
        }
      ASSERT_FALSE(dots.empty());
      ASSERT_EQ(labels.size(), 3u);
      auto overlap = [](const UiElement& a, const UiElement& b) {
        return a.aabbMin.x < b.aabbMax.x && b.aabbMin.x < a.aabbMax.x && a.aabbMin.y < b.aabbMax.y &&
               b.aabbMin.y < a.aabbMax.y;
      };
      for (auto& [lp, le] : labels) {
        for (auto& [dp, de] : dots)
          EXPECT_FALSE(overlap(le, de)) << ModeName(l.mode) << " " << s.w << "x" << s.h << ": " << lp << " covers " << dp;
        for (auto& [op, oe] : labels)
          if (op < lp) EXPECT_FALSE(overlap(le, oe)) << ModeName(l.mode) << " " << s.w << "x" << s.h << ": " << lp << " / " << op;
      }
    }
    Screen::ClearSize();
    TearDown();
  }
}

// The danger tint covers the whole screen at every aspect (not a 16:9 band of a 20:9 phone), and a
// cooling skill's dark overlay keeps its button's round plate.
TEST_F(HudFit, DangerTintFillsTheScreenAndCoolingSkillsStayRound) {
  const std::pair<int, int> sizes[] = {{1280, 720}, {2400, 1080}, {2520, 1080}, {1440, 1080}};
  ASSERT_TRUE(Load(Mode::escape));
  Frames(30 * 4);
  ASSERT_TRUE(form->pingshan);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(form->img_skill[i] && form->btn_skill[i]);
    form->img_skill[i]->gameObject()->SetActive(true);
  }
  for (auto [w, h] : sizes) {
    Screen::SetSize(w, h);
    Frames(1);
    form->pingshan->SetActive(true);  // as a hunter close by shows it (the match hides it again next frame)
    bool tint = false;
    for (Canvas* c : Canvas::RootCanvases())
      for (const UiElement& e : c->elements()) {
        if (!e.graphic || e.graphic->gameObject() != form->pingshan.Get()) continue;
        tint = true;
        EXPECT_LE(e.aabbMin.x, 0.5f) << w << "x" << h;
        EXPECT_LE(e.aabbMin.y, 0.5f) << w << "x" << h;
        EXPECT_GE(e.aabbMax.x, w - 0.5f) << w << "x" << h;
        EXPECT_GE(e.aabbMax.y, h - 0.5f) << w << "x" << h;
      }
    EXPECT_TRUE(tint) << w << "x" << h;
  }
  for (int i = 0; i < 3; ++i) {
    auto* plate = form->btn_skill[i]->gameObject()->GetComponent<Image>();
    ASSERT_TRUE(plate && plate->sprite);
    EXPECT_EQ(form->img_skill[i]->sprite, plate->sprite) << "skill " << i + 1;
  }
}
