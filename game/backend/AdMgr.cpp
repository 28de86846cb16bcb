/*
 * Forwards ad and analytics calls from the scene to the platform host. Awake publishes the
 * instance and registers a receiver for the host's answer, and OnDestroy takes both back. Outgoing
 * calls test SkipsHost first and then go through CallHost, which logs a warning when the call
 * fails. A rewarded video's result reaches the stored Callback through RewardAdEnd, or directly
 * when the host is skipped.
 */
#include "game/backend/AdMgr.h"

#include "engine/core/Registry.h"
#include "game/shell/Game.h"
#include "game/shell/GameLogger.h"

HS_REGISTER_COMPONENT(AdMgr, b.Method("RewardAdEnd", &AdMgr::RewardAdEnd)
                                 .Method("InitSdk", &AdMgr::InitSdk)
                                 .Method("logEvent", &AdMgr::logEvent)
                                 .Method("ShowBannerAd", &AdMgr::ShowBannerAd)
                                 .Method("HideBannerAd", &AdMgr::HideBannerAd)
                                 .Method("ShowMessageAd", &AdMgr::ShowMessageAd)
                                 .Method("StartBattle", &AdMgr::StartBattle));

bool AdMgr::SkipsHost() {
  return Game::channel == "pc" || Game::channel == "tap" || !engine::HostBridge::Available();
}

void AdMgr::Awake() {
  Instance = this;
  // Returning here leaves m_receiver at 0, which OnDestroy reads as nothing to remove.
  if (SkipsHost()) return;
  jc = engine::HostBridge::PlayerClass();
  jo = engine::HostBridge::CurrentActivity();
  // The host's answer arrives as a message for the scene object "AdMgr".
  m_receiver = engine::HostBridge::AddReceiver("AdMgr", "RewardAdEnd", [this](const std::string& r) { RewardAdEnd(r); });
}

void AdMgr::OnDestroy() {
  // The receiver's lambda captures this, so it must be gone before the component is.
  if (m_receiver) engine::HostBridge::RemoveReceiver(m_receiver);
  m_receiver = 0;
  // If another AdMgr woke later, Instance points to that one and must survive this destruction.
  if (Instance == this) Instance = nullptr;
}

void AdMgr::CallHost(const std::string& method, const std::vector<std::string>& args) {
  if (!engine::HostBridge::Call(method, args)) GameLogger::LogWarning("AdMgr: no host for " + method);
}

void AdMgr::InitSdk() {
  if (SkipsHost()) return;
  CallHost("InitSdk");
}

void AdMgr::ShowRewardVideoAd(std::function<void(const std::string&)> callback) {
  // Stored before the branch, because the immediate grant and RewardAdEnd both read the member.
  Callback = std::move(callback);
  if (SkipsHost()) {
    if (Callback) Callback("1");
    return;
  }
  logEvent("af_ad_view");
  CallHost("showRewardVideo");
}

void AdMgr::RewardAdEnd(const std::string& result) {
  if (Callback) Callback(result);
}

void AdMgr::logEvent(const std::string& name) {
  if (SkipsHost()) return;
  CallHost("logEvent", {name});
}

void AdMgr::ShowBannerAd() {
  if (!SkipsHost()) CallHost("showBanner");
}
void AdMgr::HideBannerAd() {
  if (!SkipsHost()) CallHost("hideBanner");
}
void AdMgr::ShowMessageAd() {
  if (!SkipsHost()) CallHost("showMessage");
}
void AdMgr::StartBattle() {
  if (!SkipsHost()) CallHost("startBattle");
}
