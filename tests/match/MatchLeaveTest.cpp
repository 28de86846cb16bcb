// Leaving the match scene at any moment: no timed step of the old match may run afterwards
// (under AddressSanitizer a step on the freed controller is a heap-use-after-free).
#include <functional>
#include <string>

#include "engine/tween/Tween.h"
#include "game/match/player/PlayerBase.h"
#include "tests/match/HudMatchFixture.h"

using namespace engine;

namespace {
bool HuntersOnStage(Battle* b) {
  return b && !b->Camp2PlayerList.empty() && b->Camp2PlayerList.front() && b->Camp2PlayerList.front()->Camp == 2 &&
         Time::timeScale == 1;
}
}  // namespace

TEST_F(HudMatch, LeavingTheMatchAtAnyMomentRunsNoStepOfIt) {
  struct Case {
    const char* moment;
    Mode mode;
    // Plays on until the moment to leave; false while not there yet.
    std::function<bool(Battle*)> reached;
  };
  const Case cases[] = {
      {"before the camp choice", Mode::escape, [](Battle*) { return true; }},
      {"waiting for the hunters", Mode::escape,
       [](Battle* b) { return b->IsStart && Time::timeScale == 1 && !HuntersOnStage(b); }},
      {"hunters entering (time frozen)", Mode::random, [](Battle* b) { return b->IsStart && Time::timeScale == 0; }},
      {"hunting", Mode::butcher, [](Battle* b) { return HuntersOnStage(b); }},
      {"hunters entering again in a later round", Mode::hide,
       [](Battle* b) {
         // Ends each stage at once until the second round's hunters come back.
         if (b->Round >= 2 && b->Stage == 2) return Time::timeScale == 0;
         if (HuntersOnStage(b) || (b->IsStart && b->Stage == 2)) b->Countdown = 0;
         return false;
       }},
      {"after the result", Mode::escape,
       [](Battle* b) {
         if (HuntersOnStage(b)) b->Countdown = 0;
         return b->Decided();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.moment);
    SceneManager::RegisterScene(0, "Main", [] {});
    ASSERT_TRUE(Load(c.mode));
    bool there = false;
    for (int f = 0; f < 30 * 120 && !there; ++f) {
      there = c.reached(battle);
      if (!there) Frames(1);
    }
    ASSERT_TRUE(there);
    ASSERT_TRUE(SceneManager::LoadSceneNow(0));
    EXPECT_FALSE(Battle::Instance);
    EXPECT_EQ(Tweens::ActiveCount(), 0u) << "a sequence of the old match outlived its scene";
    Time::timeScale = 1;
    Frames(30 * 12);  // longer than any timed step of the match
    EXPECT_FALSE(Battle::Instance);
  }
}
