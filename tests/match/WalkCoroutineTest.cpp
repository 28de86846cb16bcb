/*
 * Checks how DoWalk spreads its calls over engine frames: the step sets how many calls run before
 * a pause, and the callback ends the walk by returning false. Each test resets the engine before
 * and after, because walks run on its frames.
 */
#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "game/match/WalkCoroutine.h"

TEST(WalkCoroutineTest, TenPerBatchThenRemovesItself) {
  engine::Engine::ResetForTests();
  std::vector<int> perFrame;
  int calls = 0;
  WalkCoroutine::DoWalk(0.03f, 10, [&](int i) {
    ++calls;
    return i < 25;
  });
  perFrame.push_back(calls);  // the first batch runs inside DoWalk
  for (int f = 0; f < 4; ++f) {
    // A frame of 1/30 s, about 0.033, outlasts the 0.03 s pause, so one batch runs per frame.
    engine::Engine::Frame(1.0f / 30);
    perFrame.push_back(calls);
  }
  // The call that returns false counts too: 10, 10, then i = 20 to 25, which makes 26.
  EXPECT_EQ(perFrame, (std::vector<int>{10, 20, 26, 26, 26}));
  EXPECT_EQ(engine::GameObject::Find("WalkCoroutine"), nullptr);
  engine::Engine::ResetForTests();
}

TEST(WalkCoroutineTest, StepZeroNeverPausesAndMinusOnePausesAfterEveryCall) {
  engine::Engine::ResetForTests();
  int a = 0, b = 0;
  WalkCoroutine::DoWalk(0.03f, 0, [&](int i) { ++a; return i < 40; });
  WalkCoroutine::DoWalk(0.03f, -1, [&](int i) { ++b; return i < 40; });
  EXPECT_EQ(a, 41);
  EXPECT_EQ(b, 1);
  engine::Engine::Frame(1.0f / 30);
  EXPECT_EQ(b, 2);
  engine::Engine::ResetForTests();
}
