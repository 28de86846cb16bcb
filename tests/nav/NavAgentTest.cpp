/*
 * Sends agents across the map from BuildMap and checks where they end up. SetDestination accepts
 * or refuses a target at once, while the path is planned in a following frame; later frames then
 * move the object's transform, and remainingDistance shrinks with it. Each test therefore runs a
 * frame after creating its agents and more frames after an order before it measures progress.
 */
#include "NavFixture.h"
#include "engine/core/Time.h"

#include <algorithm>

using namespace engine;

TEST_F(NavTest, AnAgentReachesItsDestinationRoundTheWall) {
  BuildMap();
  auto* a = Agent("walker", {-5, 0, -5});
  Frames(1);
  ASSERT_TRUE(a->isOnNavMesh());
  ASSERT_TRUE(a->SetDestination({-5, 0, 5}));
  EXPECT_TRUE(a->pathPending());
  Frames(1);
  EXPECT_FALSE(a->pathPending());
  // Start and goal lie 10 units apart in a straight line, so a path longer than 20 must be a
  // detour.
  float start = a->remainingDistance();
  EXPECT_GT(start, 20.0f);  // round the gap, not straight through the wall
  int frames = 0;
  // A pending path keeps the loop going, as its distance says nothing about arrival yet. The cap
  // of 300 frames ends the test if the agent gets stuck, and the check below then fails.
  while (frames < 300 && (a->pathPending() || a->remainingDistance() >= 0.5f)) {
    Frames(1);
    ++frames;
  }
  EXPECT_LT(a->remainingDistance(), 0.5f);
  glm::vec3 p = a->gameObject()->transform().position();
  EXPECT_LT(glm::length(p - glm::vec3(-5, 0, 5)), 0.6f);
  // 3.5 units a second over ~24 units: about 7 s.
  EXPECT_GT(frames, 150);
  EXPECT_EQ(a->pathStatus(), NavMeshPathStatus::PathComplete);
}

TEST_F(NavTest, StoppingHoldsTheAgentAndResumingGoesOn) {
  BuildMap();
  auto* a = Agent("walker", {6, 0, -5});
  Frames(1);
  ASSERT_TRUE(a->SetDestination({8, 0, 6}));
  Frames(20);
  a->SetIsStopped(true);
  a->SetVelocity(glm::vec3(0));
  EXPECT_EQ(a->velocity(), glm::vec3(0));
  glm::vec3 held = a->gameObject()->transform().position();
  Frames(20);
  EXPECT_LT(glm::length(a->gameObject()->transform().position() - held), 0.05f);
  EXPECT_TRUE(a->isStopped());
  EXPECT_GT(a->remainingDistance(), 1.0f);  // the path is kept
  a->SetIsStopped(false);
  Frames(150);
  EXPECT_LT(a->remainingDistance(), 0.5f);
}

TEST_F(NavTest, OffMeshDestinationsAreRefusedAndTheOldPathKept) {
  BuildMap();
  auto* a = Agent("walker", {6, 0, -5});
  Frames(1);
  ASSERT_TRUE(a->SetDestination({8, 0, 6}));
  Frames(2);
  float before = a->remainingDistance();
  EXPECT_FALSE(a->SetDestination({50, 0, 50}));
  EXPECT_EQ(a->destination(), glm::vec3(8, 0, 6));
  // The agent goes on walking during this frame, so the distance may shrink a little; the
  // tolerance of 0.5 covers that step.
  Frames(1);
  EXPECT_NEAR(a->remainingDistance(), before, 0.5f);
  bool logged = false;
  for (auto& l : logs) logged = logged || l.find("off the navigation mesh") != std::string::npos;
  EXPECT_TRUE(logged);
}

TEST_F(NavTest, AgentsAvoidEachOther) {
  BuildMap();
  auto* a = Agent("a", {0, 0, -6});
  auto* b = Agent("b", {0.1f, 0, -2});
  Frames(1);
  // Each agent is sent to the other's starting point, so both walk the same line in opposite
  // directions and have to swerve.
  ASSERT_TRUE(a->SetDestination({0.1f, 0, -2}));
  ASSERT_TRUE(b->SetDestination({0, 0, -6}));
  float closest = 1e9f;
  for (int i = 0; i < 120; ++i) {
    Frames(1);
    closest = std::min(closest, glm::length(a->gameObject()->transform().position() - b->gameObject()->transform().position()));
  }
  EXPECT_GT(closest, 0.7f);  // two radii of 0.5 would be 1.0; a little overlap while passing is allowed
  EXPECT_LT(a->remainingDistance(), 0.5f);
  EXPECT_LT(b->remainingDistance(), 0.5f);
}

TEST_F(NavTest, WarpAndMovingTheObjectPlaceTheAgent) {
  BuildMap();
  auto* a = Agent("walker", {6, 0, -5});
  Frames(1);
  EXPECT_TRUE(a->Warp({-6, 0.3f, 6}));
  EXPECT_NEAR(a->gameObject()->transform().position().x, -6, 0.01f);
  EXPECT_NEAR(a->gameObject()->transform().position().y, 0, 0.2f);
  EXPECT_FALSE(a->Warp({60, 0, 60}));
  // Moving the object by hand moves the agent there too.
  a->gameObject()->transform().SetPosition({5, 0, 5});
  ASSERT_TRUE(a->SetDestination({5, 0, 8}));
  Frames(1);
  // From (5, 0, 5) the goal is 3 units away; a path still starting at the warped place near x = -6
  // would be at least 11 long.
  EXPECT_LT(a->remainingDistance(), 3.3f);
  // Disabled agents plan nothing.
  a->SetEnabled(false);
  // The same destination was accepted above, so this refusal comes from the agent being disabled.
  EXPECT_FALSE(a->SetDestination({5, 0, 8}));
  EXPECT_FALSE(a->pathPending());
}

TEST_F(NavTest, AgentsFreezeWhileTheTimeScaleIsZero) {
  BuildMap();
  auto* a = Agent("walker", {6, 0, -5});
  Frames(1);
  ASSERT_TRUE(a->SetDestination({8, 0, 6}));
  Frames(5);
  glm::vec3 held = a->gameObject()->transform().position();
  Time::timeScale = 0;
  Frames(10);
  // EXPECT lets the test go on after a mismatch, so the shared time scale is still set back to 1.
  EXPECT_EQ(a->gameObject()->transform().position(), held);
  Time::timeScale = 1;
  Frames(5);
  EXPECT_NE(a->gameObject()->transform().position(), held);
}

TEST_F(NavTest, AnAgentHaltsAtItsStoppingDistance) {
  BuildMap();
  auto* a = Agent("walker", {6, 0, -5});
  a->stoppingDistance = 2;
  Frames(1);
  ASSERT_TRUE(a->SetDestination({8, 0, 6}));
  Frames(150);
  // The distance is measured to the destination itself, not to the halting point, so an agent at
  // rest still reads about 2.
  EXPECT_LE(a->remainingDistance(), 2.05f);
  EXPECT_GT(a->remainingDistance(), 1.5f);
  EXPECT_LT(glm::length(a->velocity()), 0.05f);
}
