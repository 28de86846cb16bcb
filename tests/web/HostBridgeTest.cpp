/*
 * Checks how calls leave the engine for an installed host and how host messages come back.
 * Outgoing calls reach the host object at once and return false while none is installed, whereas
 * incoming messages wait until the frame loop or an explicit pump hands them to receivers. Host,
 * receivers and URL handler are set through static calls and outlive a test body, so the tests
 * take out what they put in.
 */
#include "engine/host/HostBridge.h"

#include <gtest/gtest.h>

#include <thread>

#include "engine/core/FrameHooks.h"
#include "engine/web/UrlOpener.h"

namespace {

struct RecordingHost : engine::Host {
  std::vector<std::string> calls;
  void Call(const std::string& method, const std::vector<std::string>& args) override {
    // Flattens a call into one string, so "logEvent" with {"af_ad_view"} is stored as
    // "logEvent:af_ad_view".
    std::string c = method;
    for (auto& a : args) c += ":" + a;
    calls.push_back(c);
  }
};

TEST(HostBridgeTest, NoHostOnDesktopUntilOneIsInstalled) {
  EXPECT_FALSE(engine::HostBridge::Available());
  EXPECT_FALSE(engine::HostBridge::Call("InitSdk"));
  EXPECT_TRUE(engine::HostBridge::CurrentActivity().IsNull());
  auto host = std::make_shared<RecordingHost>();
  engine::HostBridge::SetHost(host);
  EXPECT_TRUE(engine::HostBridge::Call("logEvent", {"af_ad_view"}));
  EXPECT_FALSE(engine::HostBridge::CurrentActivity().IsNull());
  engine::HostBridge::SetHost(nullptr);
  EXPECT_EQ(host->calls, std::vector<std::string>{"logEvent:af_ad_view"});
}

TEST(HostBridgeTest, MessagesPostedOnAnyThreadArriveInTheFrameLoop) {
  std::vector<std::string> got;
  int id = engine::HostBridge::AddReceiver("AdMgr", "RewardAdEnd", [&](const std::string& a) { got.push_back(a); });
  // Joining first ensures the message is already posted when the test checks that nothing has been
  // delivered yet.
  std::thread([] { engine::HostBridge::PostMessage("AdMgr", "RewardAdEnd", "1"); }).join();
  engine::HostBridge::PostMessage("Other", "RewardAdEnd", "x");
  EXPECT_TRUE(got.empty());
  engine::FrameHooks::Run(engine::FramePhase::PreUpdate);
  EXPECT_EQ(got, std::vector<std::string>{"1"});
  engine::HostBridge::RemoveReceiver(id);
  engine::HostBridge::PostMessage("AdMgr", "RewardAdEnd", "2");
  engine::HostBridge::Pump();
  // Still 1: the message "2" was posted after the receiver was removed, so pumping drops it.
  EXPECT_EQ(got.size(), 1u);
}

TEST(UrlOpenerTest, OnlyWebAndStoreUrlsArePassedOn) {
  std::vector<std::string> opened;
  engine::UrlOpener::SetHandler([&](const std::string& u) {
    opened.push_back(u);
    return true;
  });
  EXPECT_TRUE(engine::UrlOpener::Open("https://example.com/app.apk"));
  EXPECT_FALSE(engine::UrlOpener::Open("file:///etc/passwd"));
  EXPECT_FALSE(engine::UrlOpener::Open("-n; rm -rf /"));
  engine::UrlOpener::SetHandler(nullptr);
  EXPECT_EQ(opened, std::vector<std::string>{"https://example.com/app.apk"});
}

}  // namespace
