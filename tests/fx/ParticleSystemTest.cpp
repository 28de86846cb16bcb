#include "engine/fx/ParticleSystem.h"

#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Template.h"
#include "engine/core/Time.h"

using namespace engine;

class FxTest : public ::testing::Test {
 protected:
  void SetUp() override { Engine::ResetForTests(); }
  void TearDown() override {
    Time::timeScale = 1;
    Engine::ResetForTests();
  }
  ParticleSystem* System(const std::string& name, Transform* parent = nullptr) {
    auto* ps = GameObject::Create(name, parent)->AddComponent<ParticleSystem>();
    ps->loop = false;
    ps->duration = 1;
    ps->rateOverTime = 20;
    ps->startLifetime = 0.5f;
    return ps;
  }
  void Frames(int n, float dt = 0.1f) {
    for (int i = 0; i < n; ++i) Engine::Frame(dt);
  }
};

TEST_F(FxTest, PlaysOnAwakeEmitsAndStopsWhenItsParticlesDie) {
  auto* ps = System("fx");
  EXPECT_TRUE(ps->isPlaying());
  Frames(5);
  EXPECT_GT(ps->particleCount(), 5);
  EXPECT_LE(ps->particleCount(), 11);  // 20 a second, half a second of life
  for (auto& p : ps->particles()) EXPECT_GT(p.position.z, 0.0f);  // moving out along the cone
  Frames(6);
  EXPECT_FALSE(ps->isEmitting());
  Frames(6);
  EXPECT_EQ(ps->particleCount(), 0);
  EXPECT_FALSE(ps->isPlaying());
  EXPECT_TRUE(ps->isStopped());
  ps->Play();
  EXPECT_TRUE(ps->isPlaying());
}

TEST_F(FxTest, StopEndsEmissionAndClearRemovesParticles) {
  auto* ps = System("fx");
  ps->loop = true;
  Frames(3);
  ps->Stop();
  int n = ps->particleCount();
  EXPECT_GT(n, 0);
  EXPECT_TRUE(ps->isPlaying());  // its particles still live
  Frames(1);
  EXPECT_LE(ps->particleCount(), n);
  ps->Stop(true, ParticleStopBehavior::StopEmittingAndClear);
  EXPECT_EQ(ps->particleCount(), 0);
  EXPECT_FALSE(ps->isPlaying());
}

TEST_F(FxTest, SimulateStepsByHandWithChildrenWhileTimeIsStopped) {
  auto* parent = System("fx");
  auto* child = System("spark", &parent->gameObject()->transform());
  child->bursts = {{0.0f, 5}};
  child->rateOverTime = 0;
  child->Play();
  Time::timeScale = 0;
  Frames(5);
  EXPECT_EQ(parent->particleCount(), 0);  // the frame loop gives them no time
  // Stepping by hand without restarting: the effect plays on frame by frame.
  int before = 0;
  for (int i = 0; i < 4; ++i) {
    parent->Simulate(0.1f, true, false);
    EXPECT_GE(parent->particleCount(), before);
    before = parent->particleCount();
  }
  EXPECT_NEAR(parent->time(), 0.4f, 1e-4f);
  EXPECT_NEAR(child->time(), 0.4f, 1e-4f);
  EXPECT_EQ(child->particleCount(), 5);
  EXPECT_GT(parent->particleCount(), 4);
  EXPECT_TRUE(parent->isPaused());
  // A restart starts again from zero.
  parent->Simulate(0.05f, false, true);
  EXPECT_NEAR(parent->time(), 0.05f, 1e-4f);
  EXPECT_NEAR(child->time(), 0.4f, 1e-4f);
}

TEST_F(FxTest, WorldSpaceParticlesStayBehindAMovingEmitter) {
  auto* ps = System("trail");
  ps->simulationSpace = ParticleSimulationSpace::World;
  ps->startSpeed = 0;
  ps->shape = ParticleShape::Point;
  ps->startLifetime = 10;
  Frames(1);
  ASSERT_GT(ps->particleCount(), 0);
  glm::vec3 first = ps->WorldPosition(ps->particles().front());
  ps->gameObject()->transform().SetPosition({5, 0, 0});
  Frames(1);
  EXPECT_EQ(ps->WorldPosition(ps->particles().front()), first);
  EXPECT_NEAR(ps->WorldPosition(ps->particles().back()).x, 5.0f, 1e-4f);
}

TEST_F(FxTest, TemplatesSetUpBurstsAndHidingClearsTheEffect) {
  auto tpl = LoadTemplateText(R"({"name":"hit","components":[{"type":"ParticleSystem","loop":false,
      "rateOverTime":0,"duration":1,"startLifetime":2,"bursts":[{"time":0,"count":12}]}]})", "hit");
  ASSERT_TRUE(tpl);
  GameObject* go = Instantiate(*tpl);
  auto* ps = go->GetComponent<ParticleSystem>();
  ASSERT_TRUE(ps);
  Frames(1);
  EXPECT_EQ(ps->particleCount(), 12);
  go->SetActive(false);
  EXPECT_EQ(ps->particleCount(), 0);
  go->SetActive(true);  // shown again: plays from the start
  Frames(1);
  EXPECT_EQ(ps->particleCount(), 12);
}

// An effect stepped by hand through frozen time (the hunters' entrance) outlives its one-shot
// burst: once the burst's sparks have died, stepping on leaves it empty instead of firing it
// again every second.  Showing the effect again plays the burst once more.
TEST_F(FxTest, HandSteppedBurstFiresOnceUntilShownAgain) {
  auto* ps = System("sparks");
  ps->rateOverTime = 0;
  ps->bursts = {{0.0f, 8}};
  ps->startLifetime = 0.3f;
  Time::timeScale = 0;
  int fired = 0, before = 0;
  for (int i = 0; i < 60; ++i) {  // 3 s in steps of 1/20 s
    ps->Simulate(0.05f, true, false);
    if (ps->particleCount() > before) fired += ps->particleCount() - before;
    before = ps->particleCount();
  }
  EXPECT_EQ(fired, 8);
  EXPECT_EQ(ps->particleCount(), 0);
  EXPECT_TRUE(ps->isStopped());
  ps->gameObject()->SetActive(false);
  ps->gameObject()->SetActive(true);
  ps->Simulate(0.05f, true, false);
  EXPECT_EQ(ps->particleCount(), 8);
  // A restart plays it from zero whatever its state.
  for (int i = 0; i < 20; ++i) ps->Simulate(0.05f, true, false);
  EXPECT_EQ(ps->particleCount(), 0);
  ps->Simulate(0.05f, true, true);
  EXPECT_EQ(ps->particleCount(), 8);
}
