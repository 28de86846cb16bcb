// Matches in which a character once stood still for good -- the bot up on the dining table or
// boxed in by props, computer characters jostled against furniture or sent for what they could
// not reach -- played again through the real program with a trace: nobody keeps to one spot for
// 20 s of hunting unless frozen or standing by rule.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#ifndef HS_RUN_PREFIX
#define HS_RUN_PREFIX ""
#endif

namespace {
struct Sample {
  int t = 0;
  bool moving = false;  // hunting, not frozen, not standing by rule
  double x = 0, z = 0;
  long long aim = -1;  // target character and prop together
};

struct Stall {
  int id = -1;
  int seconds = 0;
  int from = 0;
};

// The longest stretch of hunting seconds in which one character, free to move, stays within a
// metre of where the stretch began without taking up a new target.
Stall Longest(const std::map<int, std::vector<Sample>>& byId) {
  Stall worst;
  for (const auto& [id, rows] : byId) {
    const Sample* start = nullptr;
    const Sample* last = nullptr;
    long long lastAim = -2;
    for (const Sample& s : rows) {
      bool newAim = s.aim != -1 && s.aim != lastAim;
      lastAim = s.aim;
      if (last && s.t - last->t > 2) start = nullptr;  // off the stage in between
      last = &s;
      if (s.moving && start && !newAim && std::hypot(s.x - start->x, s.z - start->z) <= 1.0) {
        if (s.t - start->t > worst.seconds) worst = {id, s.t - start->t, start->t};
        continue;
      }
      start = s.moving ? &s : nullptr;
    }
  }
  return worst;
}

struct Played {
  bool result = false;
  std::map<int, std::vector<Sample>> byId;
};

Played PlayTraced(const std::string& mode, int seed) {
  const auto dir = std::filesystem::temp_directory_path() / ("hs_stall_" + std::to_string(getpid()) + "_" + mode +
                                                              "_" + std::to_string(seed));
  std::filesystem::create_directories(dir);
  const std::string trace = (dir / "trace.jsonl").string();
  std::string cmd = std::string(HS_RUN_PREFIX) + HS_BIN_DIR + "/hideseek --headless --autoplay --mode " + mode +
                    " --seed " + std::to_string(seed) + " --data-dir " + (dir / "data").string() + " --trace " + trace +
                    " >/dev/null 2>&1";
  Played p;
  if (std::system(cmd.c_str()) != 0) return p;
  std::ifstream in(trace);
  std::string line;
  while (std::getline(in, line)) {
    auto row = nlohmann::json::parse(line, nullptr, false);
    if (row.is_discarded()) continue;
    if (row.contains("result")) p.result = true;
    if (!row.contains("id")) continue;
    std::string state = row["state"];
    Sample s;
    s.t = row["t"];
    s.moving = row["phase"] == "hunting" && !row["frozen"].get<bool>() && state != "idle" && state != "immobilize" &&
               state != "death";
    s.x = row["pos"][0];
    s.z = row["pos"][2];
    long long target = row["target"], prop = row["prop"];
    s.aim = target == -1 && prop == -1 ? -1 : target * 1000003LL + prop;
    p.byId[row["id"].get<int>()].push_back(s);
  }
  std::filesystem::remove_all(dir);
  return p;
}
}  // namespace

TEST(StallFreeMatch, MatchesThatOnceHeldACharacterStillNowKeepEveryoneGoing) {
  struct Case {
    const char* mode;
    int seed;
    const char* once;
  };
  const Case cases[] = {
      {"butcher", 19, "the hunter bot stood on the dining chairs, the prop it wanted below it"},
      {"random", 120, "the hunter bot, the same table"},
      {"multiplay", 19, "the hunter bot, the same table, with two computer hunters about"},
      {"butcher", 709, "the hunter bot boxed in between the garden's tree, bush and fence, props it had pushed"},
      {"butcher", 111, "a computer hider jostled to and fro against the garden's corner"},
      {"butcher", 170, "a computer hider held up in the kitchen on its way"},
      {"escape", 162, "a computer hunter swinging again and again at a hider its path could not reach"},
      {"singleton", 17, "the hider bot running into the kitchen wall, away from a hunter"},
      {"hide", 116, "hide mode's stages: a hunter off the stage between seeking stages is not standing"},
  };
  for (const Case& c : cases) {
    Played p = PlayTraced(c.mode, c.seed);
    ASSERT_TRUE(p.result) << c.mode << " " << c.seed << ": no result in the trace";
    Stall s = Longest(p.byId);
    EXPECT_LT(s.seconds, 20) << "--mode " << c.mode << " --seed " << c.seed << ": character " << s.id << " kept to one spot "
                             << s.seconds << " s from t=" << s.from << " (once: " << c.once << ")";
  }
}
