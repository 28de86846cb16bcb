/*
 * Exercises tweens and sequences by creating them through Tweens and advancing time with Frames(),
 * at 1/30 s a frame. The frame counts run a little past each deadline, so rounding cannot decide a
 * result. Covered are callback order, unscaled time, killing, rotation, easing and what happens
 * when a target or its scene goes away.
 */
#include <gtest/gtest.h>

#include "TestComponents.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Time.h"
#include "engine/tween/Tween.h"

using namespace engine;

class Tweening : public ::testing::Test, public EngineFixture {
 protected:
  // A derived destructor runs before its bases', so the tweens are gone before EngineFixture
  // resets the engine.
  ~Tweening() override { Tweens::KillAll(); }
};

TEST_F(Tweening, SequenceRunsIntervalsThenCallbacksInOrder) {
  std::vector<int> fired;
  auto s = Tweens::Sequence();
  s->AppendCallback([&] { fired.push_back(0); })->AppendInterval(0.5f)->AppendCallback([&] { fired.push_back(1); });
  s->AppendInterval(0.5f)->AppendCallback([&] { fired.push_back(2); });
  // A callback with no interval before it fires on the first frame. After 16 frames 0.53 s have
  // passed, beyond the first interval, and after 31 frames 1.03 s, beyond both.
  Frames(1);
  EXPECT_EQ(fired, std::vector<int>{0});
  Frames(15);
  EXPECT_EQ(fired, (std::vector<int>{0, 1}));
  Frames(15);
  EXPECT_EQ(fired, (std::vector<int>{0, 1, 2}));
  EXPECT_TRUE(s->IsComplete());
}

TEST_F(Tweening, UnscaledSequenceRunsWhileTimeIsFrozen) {
  int scaled = 0, unscaled = 0;
  Tweens::Sequence()->AppendInterval(0.2f)->AppendCallback([&] { ++scaled; });
  Tweens::Sequence()->AppendInterval(0.2f)->AppendCallback([&] { ++unscaled; })->SetUpdate(true);
  // Ten frames still carry 0.33 s of unscaled time, enough for the 0.2 s interval, while scaled
  // time stands still.
  Time::timeScale = 0;
  Frames(10);
  EXPECT_EQ(scaled, 0);
  EXPECT_EQ(unscaled, 1);
  Time::timeScale = 1;
  Frames(10);
  EXPECT_EQ(scaled, 1);
}

TEST_F(Tweening, KillStopsPendingCallbacks) {
  int n = 0;
  auto s = Tweens::Sequence();
  s->AppendInterval(0.1f)->AppendCallback([&] { ++n; });
  s->Kill();
  Frames(10);
  EXPECT_EQ(n, 0);
  EXPECT_FALSE(s->IsActive());
}

TEST_F(Tweening, RotationBeyond360TurnsThroughTheGivenAngles) {
  auto* go = GameObject::Create("wheel");
  std::vector<float> zs;
  auto t = Tweens::LocalRotate(&go->transform(), {0, 0, 720}, 1.0f, RotateMode::FastBeyond360);
  // A linear ease makes each frame turn 720 / 30 = 24 degrees.
  t->SetEase(Ease::Linear);
  for (int i = 0; i < 30; ++i) {
    Frames(1);
    zs.push_back(go->transform().localEulerAngles().z);
  }
  // Two whole turns: the angle wraps past 360 more than once on the way.
  int wraps = 0;
  // An ordinary step raises the angle by 24, while a wrap drops it by about 336, so a fall of more
  // than 180 marks a wrap. The second wrap lands on the last frame, where rounding may hide it, so
  // one is enough. A shortest-path turn to 720 would show none.
  for (size_t i = 1; i < zs.size(); ++i)
    if (zs[i] < zs[i - 1] - 180) ++wraps;
  EXPECT_GE(wraps, 1);
  EXPECT_NEAR(std::fmod(go->transform().localEulerAngles().z, 360.0f), 0.0f, 0.5f);
  EXPECT_TRUE(t->IsComplete());
}

TEST_F(Tweening, TweenOfADestroyedTransformStopsQuietly) {
  auto* go = GameObject::Create("x");
  auto t = Tweens::Move(&go->transform(), {10, 0, 0}, 1.0f);
  Frames(2);
  Destroy(go);
  Frames(40);
  EXPECT_FALSE(t->IsActive());
}

TEST_F(Tweening, DefaultEaseEndsExactlyAtTheTarget) {
  auto* go = GameObject::Create("x");
  Tweens::Move(&go->transform(), {3, 0, 0}, 0.5f);
  Frames(20);
  EXPECT_FLOAT_EQ(go->transform().position().x, 3.0f);
  // OutQuad is 1 - (1 - t)^2, so halfway gives 1 - 0.25 = 0.75.
  EXPECT_FLOAT_EQ(Evaluate(Ease::OutQuad, 0.5f), 0.75f);
}

TEST_F(Tweening, SceneLoadKillsTheOldScenesTweensButNotThoseOfKeptObjects) {
  SceneManager::RegisterScene(0, "Empty", [] {});
  GameObject* kept = GameObject::Create("Kept");
  DontDestroyOnLoad(kept);
  GameObject* local = GameObject::Create("Local");
  int called = 0;
  // This sequence is tied to no object, and the scene load must kill it too, although it runs on
  // unscaled time.
  Tweens::Sequence()->AppendInterval(0.2f)->AppendCallback([&] { ++called; })->SetUpdate(true);
  auto keptMove = Tweens::Move(&kept->transform(), {5, 0, 0}, 1);
  auto localMove = Tweens::Move(&local->transform(), {5, 0, 0}, 1);
  ASSERT_TRUE(SceneManager::LoadSceneNow(0));
  EXPECT_TRUE(keptMove->IsActive());
  EXPECT_FALSE(localMove->IsActive());
  EXPECT_EQ(Tweens::ActiveCount(), 1u);
  // 40 frames are 1.33 s, past both the 0.2 s callback and the 1 s move.
  Frames(40);
  EXPECT_EQ(called, 0);
  EXPECT_NEAR(kept->transform().position().x, 5, 1e-4);
}
