#pragma once
// Every game rule of the reference backend in one place: starting account, sign-in calendar,
// prize wheel, online-reward chain, free gold, match records and the prop catalogue.
// Reward item ids are sprite names the game ships: "gold" (coins, credited to the balance),
// "diamond" and "chest".
#include <array>
#include <cstdint>

namespace server::rules {

struct Reward {
  const char* itemId;
  const char* itemName;
  int itemNum;
};

// New guests.
inline constexpr int kStartBalance = 1000;
inline constexpr int kStartSection = 1;
inline constexpr const char* kNicknamePrefix = "游客";

// Seven-day sign-in calendar.  Day k of a cycle is the k-th calendar day (UTC) after the cycle
// began; a new cycle starts once all seven days are behind.  Missed days may be made up.
inline constexpr int kSignDays = 7;
inline constexpr std::array<Reward, kSignDays> kSignRewards{{
    {"gold", "金币", 100},
    {"gold", "金币", 200},
    {"diamond", "钻石", 5},
    {"gold", "金币", 300},
    {"chest", "宝箱", 1},
    {"gold", "金币", 500},
    {"diamond", "钻石", 20},
}};
// Calendar status values as the sign-in form reads them.
inline constexpr int kSignToday = 0;     // can be signed today
inline constexpr int kSignDone = 1;      // signed
inline constexpr int kSignMakeUp = 2;    // missed, can be made up
inline constexpr int kSignNotYet = 3;    // a later day

// Prize wheel: ten sectors, one weighted draw per cool-down.
inline constexpr int kWheelSectors = 10;
inline constexpr int kWheelCooldownSeconds = 900;
struct Sector {
  Reward reward;
  int weight;
};
inline constexpr std::array<Sector, kWheelSectors> kWheel{{
    {{"gold", "金币", 100}, 25},
    {{"diamond", "钻石", 2}, 10},
    {{"gold", "金币", 200}, 18},
    {{"chest", "宝箱", 1}, 5},
    {{"gold", "金币", 300}, 12},
    {{"diamond", "钻石", 5}, 6},
    {{"gold", "金币", 500}, 8},
    {{"chest", "宝箱", 2}, 2},
    {{"gold", "金币", 1000}, 4},
    {{"diamond", "钻石", 10}, 10},
}};

// Online rewards: a chain per UTC day.  Each one becomes claimable `waitSeconds` after the
// previous claim (the first one: after the day's first login); none is left once the chain is
// done for the day.
struct OnlineStep {
  Reward reward;
  int waitSeconds;
};
inline constexpr std::array<OnlineStep, 5> kOnlineChain{{
    {{"gold", "金币", 100}, 0},
    {{"gold", "金币", 200}, 300},
    {{"diamond", "钻石", 3}, 600},
    {{"gold", "金币", 500}, 1200},
    {{"chest", "宝箱", 1}, 1800},
}};

// Free gold for a watched rewarded video.
inline constexpr int kFreeGold = 200;
inline constexpr int kFreeGoldPerDay = 20;

// Match records: the settlement credits 3000, or 6000 for a doubled reward; nothing else.
inline constexpr int kRecordMoney = 3000;
inline constexpr int kDoubledRecordMoney = 6000;

// The prop catalogue (prop_data / buy_prop).
struct Prop {
  int propId;
  const char* name;
  int price;
  int channel;
  int type;
  int ascripyion;
  const char* effect;
  const char* speed;
};
inline constexpr std::array<Prop, 6> kProps{{
    {1, "加速鞋", 500, 0, 1, 1, "speed", "1.2"},
    {2, "隐身斗篷", 1200, 0, 1, 1, "stealth", "1.0"},
    {3, "大锤", 800, 0, 2, 2, "hammer", "0.9"},
    {4, "探测器", 1500, 0, 2, 2, "radar", "1.0"},
    {5, "烟雾弹", 300, 0, 3, 1, "smoke", "1.0"},
    {6, "冰冻枪", 2000, 0, 3, 2, "freeze", "0.8"},
}};

// Request checks.
inline constexpr std::int64_t kTimeWindowSeconds = 300;
inline constexpr std::size_t kMaxBodyBytes = 64 * 1024;
inline constexpr std::size_t kMaxTextParam = 64;

}  // namespace server::rules
