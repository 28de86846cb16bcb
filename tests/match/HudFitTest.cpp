// The match HUD on phone-shaped screens: every button and label the player sees lies inside the
// screen, from 16:9 to the 20:9 most phones have (and 4:3 tablets), hider and hunter controls alike.
#include <string>

#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Screen.h"
#include "engine/ui/Selectable.h"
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
