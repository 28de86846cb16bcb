#pragma once
// The prop catalogue (template "PropForm"): one row per row of the prop table, shown by area
// through the area tabs, opened on the first.  The template's rows carry each prop's name and
// price, in the table's order.  The buy buttons only log.
#include <vector>

#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "game/screens/UiModel.h"

class PropFrom : public UiModel {
 public:
  struct ItemInfo {
    int area = 0;
    engine::Ref<engine::GameObject> obj;
    engine::Ref<engine::Image> icon;
    engine::Ref<engine::Button> btn_buy;
  };
  engine::Ref<engine::Transform> areaParent;
  engine::Ref<engine::Transform> itemParent;
  engine::Ref<engine::GameObject> item;
  std::vector<ItemInfo> itemInfos;

  void OnCreate() override;
  void OnOpen() override;
  // Shows exactly the rows of `area`.
  void RefreshProp(int area);
};
