#pragma once
// Six rank-reward rows whose claim buttons only change the row's look; each row's rank, range
// of wins and reward are the template's.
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
  static constexpr int kClaimedText = 161;  // text key of a claimed row's status
  engine::Ref<engine::Transform> itemParent;
  engine::Ref<engine::GameObject> item;
  std::vector<ItemInfo> itemInfoList;

  void OnCreate() override;
  void OnOpen() override;
};
