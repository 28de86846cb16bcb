#pragma once
// Six rank-reward rows whose claim buttons only change the row's look.
#include <vector>

#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "game/screens/UiModel.h"

class DanForm : public UiModel {
 public:
  struct ItemInfo {
    engine::Ref<engine::Button> btn_lingqu;
    engine::Ref<engine::Text> txt_zhuangtai;
    engine::Ref<engine::GameObject> img_zhezhao;
  };
  static constexpr int kRows = 6;
  engine::Ref<engine::Transform> itemParent;
  engine::Ref<engine::GameObject> item;
  std::vector<ItemInfo> itemInfoList;

  void OnCreate() override;
  void OnOpen() override;
};
