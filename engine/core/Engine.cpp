/*
 * Advances the clocks, then passes control to the world, the hooks, scene loading and preferences
 * in a fixed order. The scaled delta feeds an accumulator that decides how many fixed steps a
 * frame runs. What is left over carries into the next frame unless a restart or reset clears it.
 */
#include "engine/core/Engine.h"

#include <algorithm>

#include "engine/core/FrameHooks.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"

namespace engine {
namespace {
double g_fixedAccumulator = 0;
constexpr int kMaxFixedStepsPerFrame = 8;
}  // namespace

void Engine::Frame(float unscaledDelta) {
  World& w = World::Get();
  // A negative delta counts as 0 and a long stall is cut to the maximum; every clock below
  // advances from this clamped value.
  float dt = std::clamp(unscaledDelta, 0.0f, Time::maximumDeltaTime);
  Time::frameCount++;
  Time::unscaledDeltaTime = dt;
  Time::deltaTime = dt * std::max(0.0f, Time::timeScale);
  Time::unscaledTime += dt;
  Time::realtimeSinceStartup += dt;
  Time::time += Time::deltaTime;

  FrameHooks::Run(FramePhase::Input);
  w.RunStarts();

  g_fixedAccumulator += Time::deltaTime;
  int steps = 0;
  // With a fixed delta of 0.02 and a scaled delta of 0.05, two steps run and about 0.01 stays. The
  // tiny tolerance keeps rounding error from delaying a step that is due.
  while (g_fixedAccumulator + 1e-9 >= Time::fixedDeltaTime && steps < kMaxFixedStepsPerFrame) {
    g_fixedAccumulator -= Time::fixedDeltaTime;
    Time::fixedTime += Time::fixedDeltaTime;
    Time::inFixedStep = true;
    w.RunFixedUpdate();
    FrameHooks::Run(FramePhase::FixedStep);
    Time::inFixedStep = false;
    ++steps;
  }
  if (steps == kMaxFixedStepsPerFrame) g_fixedAccumulator = 0;  // spiral of death: drop the backlog

  FrameHooks::Run(FramePhase::PreUpdate);
  w.RunUpdate();
  w.RunRoutines();
  FrameHooks::Run(FramePhase::AfterRoutines);
  FrameHooks::Run(FramePhase::Animation);
  w.RunLateUpdate();
  FrameHooks::Run(FramePhase::PostLateUpdate);
  FrameHooks::Run(FramePhase::Render);
  w.RunEndOfFrameRoutines();
  w.ProcessDestroys();
  SceneManager::ProcessPendingLoad();
  FrameHooks::Run(FramePhase::EndOfFrame);
  PlayerPrefs::SaveIfDue();
}

void Engine::Shutdown() {
  World::Get().RunApplicationQuit();
  FrameHooks::Run(FramePhase::Quit);
  // Saved last, so preferences written by the quit calls and hooks are included.
  PlayerPrefs::Save();
}

void Engine::RestartFixedSteps() { g_fixedAccumulator = 0; }

void Engine::ResetForTests() {
  World::Get().Clear();
  SceneManager::Reset();
  Time::Reset();
  g_fixedAccumulator = 0;
}

}  // namespace engine
