#pragma once
// The prize wheel as the backend sends it ("/Turntable/turntable_list").
#include <string>
#include <vector>

#include "engine/core/Json.h"

struct TurntableData {
  struct Data {
    struct Reward {
      std::string item_id;
      std::string item_name;
      std::string item_icon;
      std::string item_num;
    };
    int id = 0;
    std::string region;
    Reward reward;
    std::string weight;
  };
  int code = 0;
  std::string msg;
  int next_time = 0;  // seconds until the next draw; 0 or less: now
  std::vector<Data> data;

  static TurntableData FromJson(const nlohmann::json& j);
};
