/*
 * Checks the rules of a match without loading a level. Time text and random draws are static
 * functions called directly. For the rest, the fixture resets the engine and the game's shared
 * state, creates one Battle, and lets a test place characters that are entered in its PlayerList.
 * A test then calls a single rule, such as FindPlayerTarget or OnStruckBy, reads the fields it
 * changed, and often alters one condition and calls it again. The order in which characters are
 * added matters, because target searches go through them in turn.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Random.h"
#include "game/match/battle/Battle.h"
#include "game/match/player/PlayerBase.h"
#include "game/match/props/Prop.h"
#include "game/shell/Game.h"

using namespace engine;

TEST(BattleRules, FormatTime) {
  struct Case {
    float seconds;
    const char* text;
  };
  // 185 seconds are 3 minutes and 5 seconds, giving "3:05"; below a minute only two digits of
  // seconds are shown. 59.6 is rounded to 60 before the form is chosen, so it reads "1:00" and not
  // "60". An hour gives an empty text.
  const Case cases[] = {{185, "3:05"}, {60, "1:00"}, {9, "09"}, {0, "00"}, {59.6f, "1:00"}, {3600, ""}, {600, "10:00"}};
  for (auto& c : cases) EXPECT_EQ(Battle::FormatTime(c.seconds), c.text) << c.seconds;
}

TEST(BattleRules, RandomSequenceDrawsDistinctValues) {
  // A fixed seed makes the draws the same on each run.
  Random::InitState(7);
  for (int len : {1, 2, 3, 5, 9}) {
    // Runs up to and including `len`, where the sequence has to use each value exactly once, and
    // starts at 0, where it has to be empty.
    for (int count = 0; count <= len; ++count) {
      auto seq = Battle::GetRandomSequence(len, count);
      ASSERT_EQ(static_cast<int>(seq.size()), count);
      std::set<int> seen(seq.begin(), seq.end());
      // A set drops duplicates, so equal sizes mean the values are distinct.
      EXPECT_EQ(static_cast<int>(seen.size()), count);
      for (int v : seq) EXPECT_TRUE(v >= 0 && v < len);
    }
  }
}

// Characters on a bare stage: a controller without a level row (nothing is laid out) and the
// characters the test places by hand.
class Targeting : public ::testing::Test {
 protected:
  // Resets first, so it can also be called again within a test, as the last test here does for
  // each of its cases.
  void SetUp() override {
    Engine::ResetForTests();
    Game::ResetForTests();
    battle = GameObject::Create("Battle")->AddComponent<Battle>();
  }
  void TearDown() override { Engine::ResetForTests(); }
  // Adds a character at the end of PlayerList. The tests pass ids in the order they add characters
  // when they later look one up by index.
  PlayerBase* Character(int id, int camp, glm::vec3 pos, PlayerState state) {
    auto* p = GameObject::Create("c" + std::to_string(id))->AddComponent<PlayerBase>();
    p->Id = id;
    p->Camp = camp;
    p->playerState = state;
    p->transform().SetPosition(pos);
    battle->PlayerList.emplace_back(p);
    return p;
  }
  Battle* battle = nullptr;
};

TEST_F(Targeting, SightIsBelowEightyDegrees) {
  PlayerBase* hunter = Character(0, 2, {0, 0, 0}, PlayerState::run);
  const float kRad = 3.14159265f / 180;
  // Places the hider 5 units away, 79 degrees off the z axis: sine gives x, cosine gives z. The
  // second position, at 80.01 degrees, is just past the limit at the same distance.
  PlayerBase* at79 = Character(1, 1, {std::sin(79 * kRad) * 5, 0, std::cos(79 * kRad) * 5}, PlayerState::run);
  hunter->FindPlayerTarget();
  EXPECT_EQ(hunter->Target.Get(), at79);

  // Cleared so the next call has to find a target afresh and cannot simply keep the one it had.
  hunter->Target.Reset();
  at79->transform().SetPosition({std::sin(80.01f * kRad) * 5, 0, std::cos(80.01f * kRad) * 5});
  hunter->FindPlayerTarget();
  EXPECT_EQ(hunter->Target.Get(), nullptr);
  // A hider that stands still is not seen at any angle.
  at79->transform().SetPosition({0, 0, 3});
  at79->playerState = PlayerState::idle;
  hunter->FindPlayerTarget();
  EXPECT_EQ(hunter->Target.Get(), nullptr);
}

TEST_F(Targeting, AnIdleTargetIsDroppedPastThreeUnits) {
  PlayerBase* hunter = Character(0, 2, {0, 0, 0}, PlayerState::run);
  PlayerBase* hider = Character(1, 1, {0, 0, 3.0f}, PlayerState::idle);
  // Set by hand, because a search does not pick a hider that stands still. What is tested is how
  // long an existing target is kept.
  hunter->Target = hider;
  hunter->FindPlayerTarget();
  EXPECT_EQ(hunter->Target.Get(), hider);
  // Exactly 3 units is still kept; 3.01 is already too far.
  hider->transform().SetPosition({0, 0, 3.01f});
  hunter->FindPlayerTarget();
  EXPECT_EQ(hunter->Target.Get(), nullptr);
}

TEST_F(Targeting, AHiddenCharacterEndsTheScan) {
  PlayerBase* hunter = Character(0, 2, {0, 0, 0}, PlayerState::run);
  PlayerBase* hidden = Character(1, 1, {0, 0, 2}, PlayerState::run);
  // This one runs in plain sight 4 units ahead and would be a valid target. It is listed after the
  // hidden one, so finding no target shows that the search stops there instead of skipping on.
  Character(2, 1, {0, 0, 4}, PlayerState::run);
  hidden->IsHide = true;
  hunter->FindPlayerTarget();
  EXPECT_EQ(hunter->Target.Get(), nullptr);
}

TEST_F(Targeting, MotherHuntersGoForFrozenHiders) {
  PlayerBase* hunter = Character(0, 2, {0, 0, 0}, PlayerState::run);
  // At 9 units behind, this hider is outside the sight angle, so being frozen is what makes it a
  // target.
  PlayerBase* frozen = Character(1, 1, {0, 0, -9}, PlayerState::immobilize);  // behind the hunter
  hunter->FindPlayerTarget();
  EXPECT_EQ(hunter->Target.Get(), frozen);
  Game::mode = Mode::hide;  // not in hide mode
  hunter->Target.Reset();
  hunter->FindPlayerTarget();
  EXPECT_EQ(hunter->Target.Get(), nullptr);
}

TEST_F(Targeting, StrikesFromTheOwnCampOrOnInvulnerableCharactersAreIgnored) {
  PlayerBase* hunter = Character(0, 2, {0, 0, 0}, PlayerState::run);
  PlayerBase* other = Character(1, 2, {0, 0, 1}, PlayerState::run);
  PlayerBase* hider = Character(2, 1, {0, 0, 1}, PlayerState::run);
  // A known starting count: of the three strikes below just the last one lands, so it must drop by
  // exactly one, to 24.
  battle->SetPropNum(25);
  other->OnStruckBy(hunter);
  EXPECT_EQ(other->hp, 1);
  // The same strike is made twice with only this flag changed, so the flag alone explains why the
  // first does nothing.
  hider->IsSuper = true;
  hider->OnStruckBy(hunter);
  EXPECT_EQ(hider->hp, 1);
  hider->IsSuper = false;
  hider->OnStruckBy(hunter);
  EXPECT_EQ(hider->hp, 0);
  EXPECT_EQ(battle->PropNum(), 24);
  EXPECT_EQ(hider->playerState, PlayerState::death);
}

TEST_F(Targeting, AChildHunterCagesWithoutWounding) {
  PlayerBase* child = Character(0, 2, {0, 0, 0}, PlayerState::run);
  child->camp2Type = Camp2Type::child;
  PlayerBase* hider = Character(1, 1, {0, 0, 1}, PlayerState::run);
  hider->OnStruckBy(child);
  // The strike freezes the hider for a time instead of taking its one hit point, so it is still
  // alive and can move again later.
  EXPECT_EQ(hider->hp, 1);
  EXPECT_EQ(hider->playerState, PlayerState::immobilize);
  EXPECT_EQ(hider->immobilizeTime, 5);
}

TEST_F(Targeting, AttackChanceIsAPercentage) {
  PlayerBase* hunter = Character(0, 2, {0, 0, 0}, PlayerState::run);
  hunter->IsAi = true;
  auto* prop = GameObject::Create("p")->AddComponent<Prop>();
  // Given directly, so the result does not depend on which prop a search would have chosen.
  hunter->Target_Prop = prop;
  hunter->Attack(0);  // never strikes: the prop is marked examined and forgotten
  EXPECT_TRUE(prop->IsLooked);
  EXPECT_EQ(hunter->Target_Prop.Get(), nullptr);
}

TEST_F(Targeting, SpeedUpsStackAndEachRemovesItsOwnShare) {
  PlayerBase* hider = Character(1, 1, {0, 0, 0}, PlayerState::run);
  hider->speed = 4;
  // Two boosts with the same duration. Each adds 2 to the base speed of 4, which gives 8; the
  // second does not replace the first.
  hider->skill.SpeedUp(10);
  hider->skill.SpeedUp(10);
  EXPECT_FLOAT_EQ(hider->Speed(), 8);
  // 330 frames of 1/30 second are 11 seconds, past the 10 the boosts last. Getting exactly 4 back
  // shows that each took away just what it had added.
  for (int i = 0; i < 30 * 11; ++i) Engine::Frame(1.0f / 30);
  EXPECT_FLOAT_EQ(hider->Speed(), 4);
  PlayerBase* hunter = Character(0, 2, {0, 0, 0}, PlayerState::run);
  hunter->skill.SpeedUp(10);  // skills are for hiders only
  EXPECT_FLOAT_EQ(hunter->skill.speed(), 0);
}

// Who searches near the local hider first: every hunter, except in singleton where it is the
// character with Id 1 -- or the first hunter when Id 1 is the hider itself.
TEST_F(Targeting, HuntersThatSearchNearTheLocalHiderFirst) {
  struct Case {
    Mode mode;
    std::vector<int> camps;  // by Id
    int searcher;
    bool prefersNear;
  };
  const Case cases[] = {
      {Mode::escape, {2, 1}, 0, true},
      {Mode::singleton, {2, 1}, 0, true},      // one hunter, Id 1 is the hider
      {Mode::singleton, {2, 2, 1}, 1, true},   // Id 1 is a hunter: it alone prefers
      {Mode::singleton, {2, 2, 1}, 0, false},
  };
  for (const Case& c : cases) {
    // Gives each case an empty stage. It also resets the game state, so the mode has to be set
    // after it.
    SetUp();
    Game::mode = c.mode;
    for (size_t id = 0; id < c.camps.size(); ++id)
      Character(static_cast<int>(id), c.camps[id], {0, 0, 0}, PlayerState::run);
    // The last camp in each case is 1, so the character added last is the hider, and it becomes
    // the local player.
    PlayerBase* local = battle->PlayerList.back().Get();
    battle->mPlayer = local;
    local->transform().SetPosition({50, 0, 0});
    auto addProp = [&](glm::vec3 at, bool inArea) {
      auto* prop = GameObject::Create("prop")->AddComponent<Prop>();
      prop->transform().SetPosition(at);
      prop->IsArea = inArea;
      battle->PropList.emplace_back(prop);
      return prop;
    };
    // This prop stands 2 units from the local hider at x = 50 but is not marked IsArea. The twenty
    // others lie at x = -20 to -39, far from the hider, and are marked.
    Prop* near = addProp({52, 0, 0}, false);
    for (int i = 0; i < 20; ++i) addProp({-20.0f - i, 0, 0}, true);
    PlayerBase* hunter = battle->PlayerList[c.searcher].Get();
    int nearPicks = 0;
    for (int draw = 0; draw < 20; ++draw) {
      // Forgets the previous choice, so each of the 20 draws is a new search.
      hunter->Target_Prop.Reset();
      hunter->FindPropTarget();
      // Adds 1 when the prop near the hider was chosen. A searcher that prefers it must reach 20
      // of 20; one that does not must miss it at least once.
      nearPicks += hunter->Target_Prop.Get() == near;
    }
    std::string name = std::string(ModeName(c.mode)) + " searcher " + std::to_string(c.searcher);
    if (c.prefersNear)
      EXPECT_EQ(nearPicks, 20) << name;
    else
      EXPECT_LT(nearPicks, 20) << name;
    TearDown();
  }
}
