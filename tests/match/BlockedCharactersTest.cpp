// A blocked character stays blocked for its whole time, the local hider included: it is driven
// through the real movement controller with the stick held, on the real match scene.
#include <string>

#include "engine/input/Input.h"
#include "game/match/player/PlayerBase.h"
#include "game/match/player/ThirdPersonController.h"
#include "game/match/view/CameraFollow.h"
#include "tests/match/HudMatchFixture.h"

using namespace engine;

namespace {
float Flat(glm::vec3 a, glm::vec3 b) { return glm::length(glm::vec2(a.x - b.x, a.z - b.z)); }
}  // namespace

class BlockedCharacters : public HudMatch {
 protected:
  void TearDown() override {
    Input::SetAxis("Vertical", 0);
    HudMatch::TearDown();
  }
  bool HuntersOnStage() {
    for (int i = 0; i < 30 * 60; ++i) {
      if (!battle->Camp2PlayerList.empty() && battle->Camp2PlayerList.front()->Camp == 2 &&
          !battle->Camp2PlayerList.front()->IsPause && engine::Time::timeScale > 0)
        return true;
      Frames(1);
    }
    return false;
  }
  // Stops every computer hunter where it stands, so only the rule under test moves anyone.
  void HoldHunters() {
    for (auto& h : battle->PlayerList)
      if (h && h->Camp == 2 && h->IsAi) h->IsPause = true;
  }
};

TEST_F(BlockedCharacters, AChildHuntersCageHoldsTheLocalHiderForItsFiveSeconds) {
  ASSERT_TRUE(Load(Mode::escape));
  ASSERT_TRUE(HuntersOnStage());
  HoldHunters();
  PlayerBase* me = battle->mPlayer.Get();
  ASSERT_TRUE(me && me->Camp == 1 && ThirdPersonController::Instance);
  // Back from the hunter's eyes to the hider's own view, as the "change view" button does.
  ASSERT_TRUE(CameraFollow::Instance);
  CameraFollow::Instance->SetTarget(me, false, false);
  PlayerBase* hunter = battle->Camp2PlayerList.front().Get();
  hunter->camp2Type = Camp2Type::child;
  Input::SetAxis("Vertical", 1);
  me->OnStruckBy(hunter);
  ASSERT_EQ(me->playerState, PlayerState::immobilize);
  glm::vec3 start = me->transform().position();
  for (int i = 0; i < 30 * 5 - 3; ++i) {
    Frames(1);
    ASSERT_EQ(me->playerState, PlayerState::immobilize) << "frame " << i;
    ASSERT_LT(Flat(me->transform().position(), start), 1e-3f) << "frame " << i;
  }
  Frames(30);  // the cage is over: the held stick walks the hider away
  EXPECT_EQ(me->playerState, PlayerState::run);
  EXPECT_GT(Flat(me->transform().position(), start), 0.5f);
}

TEST_F(BlockedCharacters, TheSeekingStageHoldsEveryHiderUntilItEnds) {
  ASSERT_TRUE(Load(Mode::hide));
  for (int i = 0; i < 30 * 60 && battle->Stage != 2; ++i) Frames(1);
  ASSERT_EQ(battle->Stage, 2);
  HoldHunters();
  Input::SetAxis("Vertical", 1);
  std::vector<std::pair<PlayerBase*, glm::vec3>> hiders;
  for (auto& p : battle->PlayerList)
    if (p && p->Camp == 1) hiders.emplace_back(p.Get(), p->transform().position());
  ASSERT_EQ(hiders.size(), 4u);
  int frames = 0;
  for (; battle->Stage == 2 && frames < 30 * 70; ++frames) {
    Frames(1);
    if (battle->Stage != 2) break;
    for (auto& [p, at] : hiders) {
      std::string who = (p == battle->mPlayer.Get() ? "local hider " : "hider ") + std::to_string(p->Id);
      ASSERT_EQ(p->playerState, PlayerState::immobilize) << who << " at frame " << frames;
      ASSERT_LT(Flat(p->transform().position(), at), 1e-3f) << who << " at frame " << frames;
    }
  }
  EXPECT_GT(frames, 30 * 45);  // the whole stage was watched
}

TEST_F(BlockedCharacters, NobodyMovesWhileTheCampIsBeingDrawn) {
  ASSERT_TRUE(Load(Mode::random));
  Input::SetAxis("Vertical", 1);
  std::vector<glm::vec3> at;
  for (auto& p : battle->PlayerList) at.push_back(p->transform().position());
  int frames = 0;
  for (; !battle->IsStart && frames < 30 * 20; ++frames) {
    for (size_t i = 0; i < at.size(); ++i) {
      ASSERT_TRUE(battle->PlayerList[i]->IsPause) << "character " << i;
      ASSERT_LT(Flat(battle->PlayerList[i]->transform().position(), at[i]), 1e-3f) << "character " << i;
    }
    Frames(1);
  }
  EXPECT_TRUE(battle->IsStart);
  EXPECT_GT(frames, 10);  // the draw took its animation's time
}
