// Backend replies as the network hands them over: any text to each reply handler that fills
// the player's shared records (user data, sign-in calendar, wheel, online reward).  A bad reply
// is logged and changes nothing; nothing may crash.
#include <cstdint>
#include <string>

#include "engine/core/Log.h"
#include "game/backend/GameData.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  engine::Log::SetConsole(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string reply(reinterpret_cast<const char*>(data + 1), size - 1);
  GameData& gd = GameData::Instance();
  int calls = 0;
  GameData::Callback done = [&calls] { ++calls; };
  switch (data[0] % 4) {
    case 0: gd.OnUserData(reply); break;
    case 1: gd.OnSignData(reply, done); break;
    case 2: gd.OnTurntableData(reply, done); break;
    default: gd.OnOnlineReward(reply, done); break;
  }
  // What a reply left in the records must be readable in full.
  if (gd.signData)
    for (const auto& d : gd.signData->data) (void)d.status;
  if (gd.turntableData)
    for (const auto& t : gd.turntableData->data) (void)t.reward.item_id.size();
  gd.ResetForTests();
  return 0;
}
