/*
 * Pins down how the event bus orders, matches and drops handlers, and what it does when one
 * throws. Handlers push names into a log that the tests compare after a dispatch. The bus is one
 * shared instance, so its listeners are cleared after each test; otherwise handlers pointing at
 * local objects of a finished test would stay registered.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "game/shell/EventDispatcher.h"

using ::testing::ElementsAre;

namespace {
struct Listener {
  std::vector<std::string>* log;
  std::string name;
  void OnEvent(const engine::ValueList&) { log->push_back(name); }
  int failures = 1;  // fails this many times, then works
  void Fail(const engine::ValueList&) {
    log->push_back(name);
    // The name is logged before the throw, so a failing call still shows up. With failures at 1
    // the first call throws and the second doesn't.
    if (failures-- > 0) throw std::runtime_error("handler failed");
  }
};

class Dispatcher : public ::testing::Test {
 protected:
  void TearDown() override { bus.listeners.clear(); }
  EventDispatcher& bus = EventDispatcher::instance();
  std::vector<std::string> log;
};
}  // namespace

TEST_F(Dispatcher, NoListenersDoesNothing) {
  std::vector<std::string> lines;
  int id = engine::Log::AddListener([&](const engine::LogMessage& m) { lines.push_back(m.text); });
  bus.DispatchEvent("Nobody");
  // The listener captures a local vector, so it has to be removed before the test returns.
  engine::Log::RemoveListener(id);
  EXPECT_TRUE(lines.empty());
}

TEST_F(Dispatcher, EqualHandlersByOwnerAndOperation) {
  Listener a{&log, "a"}, b{&log, "b"};
  bus.Regist("E", MyEventHandler(&a, &Listener::OnEvent));
  // Registering an equal handler twice keeps both, and a later UnRegist takes away just one of
  // them.
  bus.Regist("E", MyEventHandler(&a, &Listener::OnEvent));
  bus.Regist("E", MyEventHandler(&b, &Listener::OnEvent));
  bus.DispatchEvent("E");
  EXPECT_THAT(log, ElementsAre("a", "a", "b"));
  log.clear();
  bus.UnRegist("E", MyEventHandler(&a, &Listener::OnEvent));  // a fresh, equal handler
  bus.DispatchEvent("E");
  EXPECT_THAT(log, ElementsAre("a", "b"));
  bus.UnRegist("E", MyEventHandler(&a, &Listener::Fail));  // same owner, other operation: no match
  bus.UnRegist("E", MyEventHandler(&a, &Listener::OnEvent));
  bus.UnRegist("E", MyEventHandler(&b, &Listener::OnEvent));
  // When its last handler goes, the event name itself leaves the map.
  EXPECT_EQ(bus.listeners.count("E"), 0u);
  bus.Regist("E", MyEventHandler());  // null is ignored
  EXPECT_EQ(bus.listeners.count("E"), 0u);
}

TEST_F(Dispatcher, ChangesDuringADispatchTakeEffectNextTime) {
  Listener late{&log, "late"};
  MyEventHandler self;
  // The lambda captures self by reference because self gets its value only after the lambda is
  // made; by the time of the dispatch it holds the handler to remove.
  self = MyEventHandler(&bus, 1, [&](const engine::ValueList&) {
    log.push_back("self");
    bus.UnRegist("E", self);
    bus.Regist("E", MyEventHandler(&late, &Listener::OnEvent));
  });
  bus.Regist("E", self);
  bus.DispatchEvent("E");
  EXPECT_THAT(log, ElementsAre("self"));
  bus.DispatchEvent("E");
  EXPECT_THAT(log, ElementsAre("self", "late"));
}

TEST_F(Dispatcher, AFailingHandlerStopsTheRestAndIsLoggedOnce) {
  Listener a{&log, "A"}, b{&log, "B"}, c{&log, "C"};
  bus.Regist("E", MyEventHandler(&a, &Listener::OnEvent));
  bus.Regist("E", MyEventHandler(&b, &Listener::Fail));
  bus.Regist("E", MyEventHandler(&c, &Listener::OnEvent));
  std::vector<std::string> errors;
  int id = engine::Log::AddListener([&](const engine::LogMessage& m) {
    if (m.type == engine::LogType::Error) errors.push_back(m.text);
  });
  bus.DispatchEvent("E", {engine::Value(1)});
  engine::Log::RemoveListener(id);
  EXPECT_THAT(log, ElementsAre("A", "B"));
  ASSERT_EQ(errors.size(), 1u);
  // Searching backwards from position 0 makes this a prefix test, so whatever follows the last
  // comma is left open.
  EXPECT_EQ(errors[0].rfind("DispatchEvent Error, Event:E, Error:handler failed, ", 0), 0u) << errors[0];
  log.clear();
  // B has used up its one failure, and the error unregistered nobody, so all three run.
  bus.DispatchEvent("E");
  EXPECT_THAT(log, ElementsAre("A", "B", "C"));
}

TEST_F(Dispatcher, ArgumentsReachEveryHandlerAndClearEventsRemovesTheName) {
  std::vector<int64_t> got;
  auto h = MyEventHandler(&got, 7, [&](const engine::ValueList& a) { got.push_back(a.at(0).AsInt()); });
  bus.Regist("E", h);
  bus.DispatchEvent("E", {engine::Value(42)});
  EXPECT_THAT(got, ElementsAre(42));
  bus.ClearEvents("E");
  bus.DispatchEvent("E", {engine::Value(1)});
  EXPECT_THAT(got, ElementsAre(42));
}
