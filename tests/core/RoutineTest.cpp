/*
 * Runs coroutines owned by a component and reads from a text log how far each one has come.
 * StartCoroutine runs a routine up to its first co_await, and later frames resume it when its wait
 * is over. The tests cover scaled and real time, end of frame, nesting, conditions, failures and
 * the ways a routine is stopped.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "TestComponents.h"
#include "engine/core/Time.h"

using namespace engine;

namespace {
// Each routine writes to log right after a wait, so the entries show which waits have ended. The
// routines use the component's members, so they depend on it staying alive.
class Runner : public Component {
 public:
  std::vector<std::string> log;
  bool flag = false;
  Routine Waits(float scaled, float real) {
    log.push_back("start");
    co_await WaitForSeconds{scaled};
    log.push_back("scaled");
    co_await WaitForSecondsRealtime{real};
    log.push_back("real");
  }
  Routine Frames() {
    co_await NextFrame{};
    log.push_back("f1");
    co_await NextFrame{};
    log.push_back("f2");
    co_await WaitForEndOfFrame{};
    log.push_back("eof");
  }
  Routine Child() {
    co_await NextFrame{};
    log.push_back("child");
  }
  Routine Parent() {
    log.push_back("parent-start");
    // Awaiting another routine suspends this one until the inner one has finished, including its
    // own waits.
    co_await Child();
    log.push_back("parent-end");
  }
  Routine Until() {
    // The condition is asked again on later frames, so setting flag from outside is enough to wake
    // the routine.
    co_await WaitUntil{[this] { return flag; }};
    log.push_back("until");
  }
  Routine Forever() {
    // Never ends by itself; only a stop, a deactivation or the owner's destruction ends it.
    for (;;) {
      co_await NextFrame{};
      log.push_back("tick");
    }
  }
  Routine Throws() {
    co_await NextFrame{};
    throw std::runtime_error("routine boom");
  }
};
}  // namespace

HS_REGISTER_COMPONENT(Runner);

class Routines : public ::testing::Test, public EngineFixture {
 protected:
  Runner* MakeRunner() { return GameObject::Create("runner")->AddComponent<Runner>(); }
};

TEST_F(Routines, RunToFirstWaitImmediately) {
  auto* r = MakeRunner();
  r->StartCoroutine(r->Waits(0.1f, 0.1f));
  EXPECT_THAT(r->log, ::testing::ElementsAre("start"));
}

// The real-time wait begins only after the scaled one is over. Four frames of about 1/30 s cover
// 0.1 s once but not twice, so each group of four moves the log on by one entry.
TEST_F(Routines, ScaledWaitsFreezeAtTimeScaleZeroButRealtimeWaitsDoNot) {
  auto* r = MakeRunner();
  Time::timeScale = 0;
  r->StartCoroutine(r->Waits(0.1f, 0.1f));
  Frames(30);
  EXPECT_THAT(r->log, ::testing::ElementsAre("start"));
  Time::timeScale = 1;
  Frames(4);
  EXPECT_THAT(r->log, ::testing::ElementsAre("start", "scaled"));
  Time::timeScale = 0;
  Frames(4);
  EXPECT_THAT(r->log, ::testing::ElementsAre("start", "scaled", "real"));
}

// Even a wait of zero gives up the current run. One frame ends the first wait, and the second
// needs a further frame, hence two entries and not three.
TEST_F(Routines, ZeroWaitResumesOnALaterFrame) {
  auto* r = MakeRunner();
  r->StartCoroutine(r->Waits(0, 0));
  EXPECT_EQ(r->log.size(), 1u);
  Frames(1);
  EXPECT_EQ(r->log.size(), 2u);
}

TEST_F(Routines, FrameAndEndOfFrameWaits) {
  auto* r = MakeRunner();
  r->StartCoroutine(r->Frames());
  Frames(1);
  EXPECT_THAT(r->log, ::testing::ElementsAre("f1"));
  Frames(1);
  EXPECT_THAT(r->log, ::testing::ElementsAre("f1", "f2", "eof"));  // end of the same frame
}

TEST_F(Routines, NestedRoutineRunsToCompletionFirst) {
  auto* r = MakeRunner();
  r->StartCoroutine(r->Parent());
  Frames(3);
  EXPECT_THAT(r->log, ::testing::ElementsAre("parent-start", "child", "parent-end"));
}

TEST_F(Routines, StopAndOwnerDeathEndRoutines) {
  auto* r = MakeRunner();
  auto h = r->StartCoroutine(r->Forever());
  Frames(2);
  // Two frames have logged two ticks by now; the count must still be two after two more frames.
  r->StopCoroutine(h);
  Frames(2);
  EXPECT_EQ(r->log.size(), 2u);

  r->log.clear();
  r->StartCoroutine(r->Forever());
  r->gameObject()->SetActive(false);  // deactivation stops routines
  Frames(2);
  // Activating the object again does not bring its routines back; they would have to be started
  // anew.
  r->gameObject()->SetActive(true);
  Frames(2);
  EXPECT_TRUE(r->log.empty());

  r->StartCoroutine(r->Forever());
  Destroy(r->gameObject());
  Frames(3);
  // Checks the world's own count, since the runner and its log no longer exist.
  EXPECT_EQ(World::Get().routineCount(), 0u);
}

// One routine throws while the other waits. The failure must neither reach the test nor keep the
// waiting routine from resuming.
TEST_F(Routines, WaitUntilAndFailures) {
  auto* r = MakeRunner();
  r->StartCoroutine(r->Until());
  r->StartCoroutine(r->Throws());
  Frames(3);
  EXPECT_TRUE(r->log.empty());
  r->flag = true;
  Frames(1);
  EXPECT_THAT(r->log, ::testing::ElementsAre("until"));
}

TEST_F(Routines, InactiveObjectCannotStartOne) {
  auto* r = MakeRunner();
  r->gameObject()->SetActive(false);
  // Zero is the handle that means no routine was started.
  EXPECT_EQ(r->StartCoroutine(r->Forever()), 0);
}
