/*
 * Drives delayed callbacks with simulated frames and records the label of each one that ran. The
 * engine is reset before and after each test, because the manager, the scenes and the time scale
 * are shared state that would otherwise carry over.
 */
#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Time.h"
#include "game/shell/DelayCallMgr.h"

namespace {
class DelayCalls : public ::testing::Test {
 protected:
  void SetUp() override { engine::Engine::ResetForTests(); }
  void TearDown() override { engine::Engine::ResetForTests(); }
  // A frame advances 1/30 s, so a 0.1 s delay is due after about three; the tests that expect it
  // to fire run at least four.
  static void Frames(int n) {
    for (int i = 0; i < n; ++i) engine::Engine::Frame(1.0f / 30);
  }
  std::vector<std::string> ran;
  DelayCallMgr::Callback Mark(std::string s) {
    return [this, s] { ran.push_back(s); };
  }
};
}  // namespace

TEST_F(DelayCalls, ZeroDelayRunsOnALaterFrameNeverInsideCall) {
  DelayCallMgr::instance()->Call(0, Mark("now"));
  EXPECT_TRUE(ran.empty());
  Frames(1);
  EXPECT_EQ(ran, std::vector<std::string>{"now"});
}

TEST_F(DelayCalls, TimeScaleZeroHoldsThem) {
  DelayCallMgr::instance()->Call(0.1f, Mark("a"));
  engine::Time::timeScale = 0;
  // Thirty frames are a full unscaled second, ten times the delay, so only the time scale can be
  // holding the call back.
  Frames(30);
  EXPECT_TRUE(ran.empty());
  engine::Time::timeScale = 1;
  Frames(4);
  EXPECT_EQ(ran.size(), 1u);
}

TEST_F(DelayCalls, TagsReplaceCancelAndClear) {
  auto* mgr = DelayCallMgr::instance();
  mgr->Call("t", 0.1f, Mark("first"));
  // The same tag again drops the pending first call, so only the second one runs.
  mgr->Call("t", 0.1f, Mark("second"));
  Frames(5);
  EXPECT_EQ(ran, std::vector<std::string>{"second"});
  EXPECT_EQ(mgr->m_coFuncDic.count("t"), 1u);  // the entry stays after its call ran
  mgr->Cancel("t");
  EXPECT_EQ(mgr->m_coFuncDic.count("t"), 0u);

  mgr->Call("u", 0.1f, Mark("cancelled"));
  mgr->Cancel("u");
  mgr->Call("", 0.1f, Mark("untagged"));
  mgr->Cancel("");  // an empty tag is not a tag
  mgr->Call(0.1f, Mark("cleared"));
  // Clear also drops calls without a tag, which Cancel can't reach.
  mgr->Clear();
  mgr->Call(0.1f, nullptr);  // ignored
  Frames(10);
  EXPECT_EQ(ran, std::vector<std::string>{"second"});

  bool valid = false;
  // The last argument is asked whether the callback may still run; it answers false here, so the
  // count stays at one.
  mgr->Call("s", 0, Mark("script"), [&] { return valid; });
  Frames(2);
  EXPECT_EQ(ran.size(), 1u);  // a released script function is not called
}

TEST_F(DelayCalls, TheManagerDiesWithItsSceneAndIsMadeAfresh) {
  engine::SceneManager::RegisterScene(0, "a", nullptr);
  engine::SceneManager::RegisterScene(1, "b", nullptr);
  auto* first = DelayCallMgr::instance();
  first->Call("t", 0.1f, Mark("lost"));
  // The Ref reads as false once the manager is destroyed; the raw pointer couldn't tell.
  engine::Ref<DelayCallMgr> handle(first);
  engine::SceneManager::LoadScene(1);
  Frames(1);
  EXPECT_FALSE(handle);
  auto* second = DelayCallMgr::instance();
  EXPECT_TRUE(second->m_coFuncDic.empty());
  EXPECT_EQ(second->gameObject()->name, "DelayCallMgr");
  Frames(10);
  EXPECT_TRUE(ran.empty());
}
