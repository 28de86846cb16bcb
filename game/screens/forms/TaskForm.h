#pragma once
// Five task rows whose claim buttons only change the row's look; each row's text, progress and
// reward are the template's (it authors all five).
#include <vector>

#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "game/screens/UiModel.h"

class TaskForm : public UiModel {
 public:
  struct ItemInfo {
    engine::Ref<engine::GameObject> obj_zhuangtai;
    engine::Ref<engine::Text> tet;
    engine::Ref<engine::GameObject> obj_jindu;
    engine::Ref<engine::Text> text_wc_num;
    engine::Ref<engine::Text> reach_num;
    engine::Ref<engine::Text> reward_num;
    engine::Ref<engine::GameObject> txt_weiwancheng;
    engine::Ref<engine::GameObject> txt_yiwancheng;
    engine::Ref<engine::Slider> sld_jindu;
    engine::Ref<engine::Image> task_reward;
    engine::Ref<engine::Button> btn_lingqu;
  };
  static constexpr int kRows = 5;
  engine::Ref<engine::Transform> itemParent;
  engine::Ref<engine::GameObject> item;
  std::vector<ItemInfo> itemInfoList;

  void OnCreate() override;
  void OnOpen() override;
};
