/*
 * Tests how an ad request gets its answer on different channels, with and without a host. Each
 * test sets Game::channel, and a recording host where it needs one, before it builds the
 * component, because both must be in place when the component starts. It then compares the calls
 * the host received with what the reward callback was given. A host's answer is posted through
 * HostBridge and comes out when the PreUpdate frame hooks run.
 */
#include "game/backend/AdMgr.h"

#include "engine/core/GameObject.h"
#include "tests/backend/BackendEnv.h"

namespace {

// Flattens a call into one string, the method name and its arguments joined by colons, so a whole
// sequence can be compared as one vector.
struct RecordingHost : engine::Host {
  std::vector<std::string> calls;
  void Call(const std::string& method, const std::vector<std::string>& args) override {
    std::string c = method;
    for (auto& a : args) c += ":" + a;
    calls.push_back(c);
  }
};

class AdMgrTest : public BackendTest {
 protected:
  void TearDown() override {
    // The host is set for the whole process and would otherwise still be there for the next test.
    engine::HostBridge::SetHost(nullptr);
    if (go) engine::DestroyImmediate(go);
    BackendTest::TearDown();
  }
  AdMgr* Make() {
    go = engine::GameObject::Create("AdMgr");
    return go->AddComponent<AdMgr>();
  }
  engine::GameObject* go = nullptr;
};

TEST_F(AdMgrTest, ChannelsWithoutHostGrantAtOnce) {
  auto host = std::make_shared<RecordingHost>();
  engine::HostBridge::SetHost(host);
  for (const char* channel : {"tap", "pc"}) {
    SCOPED_TRACE(channel);
    Game::channel = channel;
    AdMgr* ad = Make();
    EXPECT_EQ(AdMgr::Instance, ad);
    EXPECT_TRUE(ad->jo.IsNull());
    std::string result;
    ad->ShowRewardVideoAd([&](const std::string& r) { result = r; });
    EXPECT_EQ(result, "1");  // before returning
    ad->InitSdk();
    ad->logEvent("x");
    ad->ShowBannerAd();
    // Make overwrites `go`, and TearDown destroys only what `go` points to, so each round removes
    // its own object. The null keeps TearDown from destroying the last one twice.
    engine::DestroyImmediate(go);
    go = nullptr;
  }
  EXPECT_TRUE(host->calls.empty());
}

TEST_F(AdMgrTest, DesktopWithoutHostSkipsEveryChannel) {
  Game::channel = "googleplay";
  AdMgr* ad = Make();
  std::string result;
  ad->ShowRewardVideoAd([&](const std::string& r) { result = r; });
  EXPECT_EQ(result, "1");
}

TEST_F(AdMgrTest, HostChannelAsksTheHostAndTheAnswerReachesTheLatestCallback) {
  auto host = std::make_shared<RecordingHost>();
  engine::HostBridge::SetHost(host);
  Game::channel = "googleplay";
  AdMgr* ad = Make();
  EXPECT_FALSE(ad->jo.IsNull());
  ad->RewardAdEnd("1");  // no request yet: nothing happens

  std::string first = "none", second = "none";
  ad->ShowRewardVideoAd([&](const std::string& r) { first = r; });
  ad->ShowRewardVideoAd([&](const std::string& r) { second = r; });
  EXPECT_EQ(host->calls,
            (std::vector<std::string>{"logEvent:af_ad_view", "showRewardVideo", "logEvent:af_ad_view", "showRewardVideo"}));
  EXPECT_EQ(second, "none");  // waits for the host
  // The host answers through the scene object "AdMgr", delivered in the frame loop.
  engine::HostBridge::PostMessage("AdMgr", "RewardAdEnd", "1");
  engine::FrameHooks::Run(engine::FramePhase::PreUpdate);
  // The second request replaced the first one's callback, so a single answer reaches `second`
  // alone.
  EXPECT_EQ(first, "none");
  EXPECT_EQ(second, "1");
  ad->RewardAdEnd("0");  // the callback is kept: a repeated answer reaches it again
  EXPECT_EQ(second, "0");
  // The engine's by-name message delivery reaches it too.
  ad->SendMessage("RewardAdEnd", {engine::Value("1")});
  EXPECT_EQ(second, "1");

  host->calls.clear();
  ad->InitSdk();
  ad->logEvent("level_up");
  ad->ShowBannerAd();
  ad->HideBannerAd();
  ad->ShowMessageAd();
  ad->StartBattle();
  EXPECT_EQ(host->calls, (std::vector<std::string>{"InitSdk", "logEvent:level_up", "showBanner", "hideBanner",
                                                   "showMessage", "startBattle"}));
}

}  // namespace
