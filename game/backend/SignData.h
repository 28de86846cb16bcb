#pragma once
// The sign-in calendar as the backend sends it ("/Sign/sign_data").
#include <string>
#include <vector>

#include "engine/core/Json.h"

struct SignData {
  struct Data {
    struct Reward {
      std::string item_id;
      std::string item_name;
      std::string item_num;
      std::string item_icon;
    };
    int id = 0;
    int day = 0;
    Reward reward;
    int time = 0;
    int status = 0;
  };
  int code = 0;
  std::string msg;
  std::vector<Data> data;

  // Fills from a reply object by field name; a missing field keeps its default, a field of
  // another JSON type throws (the reader stops there).
  static SignData FromJson(const nlohmann::json& j);
};
