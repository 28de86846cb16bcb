#pragma once
// The prop list layout of "/Prop/prop_data" (no operation of the game fills it).
#include <string>
#include <vector>

#include "engine/core/Json.h"

struct PropData {
  struct Data {
    int prop_id = 0;
    std::string prop;
    int price = 0;
    int channel = 0;
    int type = 0;
    int ascripyion = 0;
    std::string effect;
    std::string speed;
    int status = 0;
  };
  int code = 0;
  std::string msg;
  std::vector<Data> data;

  static PropData FromJson(const nlohmann::json& j);
};
