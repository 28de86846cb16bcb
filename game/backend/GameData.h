#pragma once
// The player's backend-held records that several screens share.  Each fetch sends its request,
// stores the reply and announces the change on the event bus.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "game/backend/PropData.h"
#include "game/backend/SignData.h"
#include "game/backend/TurntableData.h"

class GameData {
 public:
  static GameData& Instance();

  std::optional<PropData> propData;            // no operation fills it
  std::optional<SignData> signData;            // none until a reply, none after an empty reply
  std::optional<TurntableData> turntableData;  // likewise
  std::string OnlineId;
  int32_t OnlineTime = -1;  // -1 none available, 0 claimable now, > 0 seconds to wait
  double OnlineFetchedAt = 0;  // unscaled clock when OnlineTime arrived
  // OnlineTime less the time passed since it arrived: the wait runs on through matches.
  int32_t OnlineTimeLeft() const;

  using Callback = std::function<void()>;

  void SendTabLog(int tab_log);
  void GetUserData(Callback callback = nullptr);
  void SignDataPost(Callback callback = nullptr);
  void TurntableDataPost(Callback callback = nullptr);
  void OnlineRewardPost(Callback callback = nullptr);

  // Reply handlers, public so they can be fed a reply directly.
  void OnUserData(const std::string& reply);
  void OnSignData(const std::string& reply, const Callback& callback);
  void OnTurntableData(const std::string& reply, const Callback& callback);
  void OnOnlineReward(const std::string& reply, const Callback& callback);

  // Back to the state of a new process (tests).
  void ResetForTests();

 private:
  GameData() = default;
};
