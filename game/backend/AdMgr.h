#pragma once
// Rewarded videos and analytics events, forwarded to the platform host.  Channels without an
// advertising host ("pc", "tap") and desktop builds (no host at all) skip it and grant every
// rewarded video at once with "1".  The host answers through RewardAdEnd on the scene object
// "AdMgr".
#include <functional>
#include <string>

#include "engine/core/Component.h"
#include "engine/host/HostBridge.h"

class AdMgr : public engine::Component {
 public:
  static inline AdMgr* Instance = nullptr;

  engine::HostHandle jc;  // the player class on the host side
  engine::HostHandle jo;  // the current activity
  std::function<void(const std::string&)> Callback;  // the pending rewarded video's callback

  void Awake() override;
  void OnDestroy() override;
  bool WantsFrameCalls() const override { return false; }

  void InitSdk();
  void ShowRewardVideoAd(std::function<void(const std::string&)> callback);
  void RewardAdEnd(const std::string& result);
  void logEvent(const std::string& name);
  void ShowBannerAd();
  void HideBannerAd();
  void ShowMessageAd();
  void StartBattle();

  // True when the host is skipped: channel "pc" or "tap", or no host on this platform.
  static bool SkipsHost();

 private:
  void CallHost(const std::string& method, const std::vector<std::string>& args = {});
  int m_receiver = 0;
};
