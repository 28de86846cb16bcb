/*
 * Builds one list row for each entry of PropCfgMgr's table and filters the rows by area. OnCreate
 * hooks the area tabs and fills itemInfos, reusing the rows the template has and cloning its first
 * for the rest. The tabs then call RefreshProp, which walks itemInfos. OnOpen starts from area 0
 * and then switches on the first tab.
 */
#include "game/screens/forms/PropFrom.h"

#include "engine/core/Registry.h"
#include "engine/core/Template.h"
#include "game/content/SpriteManager.h"
#include "game/match/config/PropCfgMgr.h"
#include "game/screens/forms/FormUtil.h"
#include "game/shell/GameLogger.h"

HS_REGISTER_COMPONENT(PropFrom, b.Base<UiModel>().Method("RefreshProp", &PropFrom::RefreshProp));

void PropFrom::OnCreate() {
  UiModel::OnCreate();
  forms::OnClick(this, "btn_return", [this] {
    forms::ClickSound();
    Close();
  });
  if (auto* area = forms::Child(this, "area")) {
    areaParent = &area->transform();
    for (int i = 0; i < area->transform().childCount(); ++i) {
      auto* tab = area->transform().GetChild(i)->gameObject()->GetComponent<engine::Toggle>();
      if (!tab) continue;
      // Areas count from 1 and children from 0, so the first tab shows area 1. A child without a
      // Toggle still uses up its number.
      int which = i + 1;
      tab->onValueChanged.RemoveAllListeners();
      tab->onValueChanged.AddListener([this, which](bool on) {
        // A toggle also reports being switched off; acting on that would show the area just left.
        if (on) RefreshProp(which);
      });
    }
  }
  auto* content = forms::Child(this, "list/Viewport/Content");
  if (!content || content->transform().childCount() == 0) {
    GameLogger::LogError("PropFrom: the template has no prop row");
    return;
  }
  itemParent = &content->transform();
  item = content->transform().GetChild(0)->gameObject();
  const auto& rows = PropCfgMgr::Instance().TypeAllList;
  for (size_t i = 0; i < rows.size(); ++i) {
    engine::GameObject* row;
    // With 3 rows in the template and 5 props, rows 0 to 2 are reused, while 3 and 4 are clones of
    // row 0.
    if (static_cast<int>(i) < content->transform().childCount())
      row = content->transform().GetChild(static_cast<int>(i))->gameObject();
    else
      row = engine::Instantiate(item.Get(), &content->transform());
    ItemInfo info;
    info.area = rows[i]->area;
    info.obj = row;
    info.icon = forms::Get<engine::Image>(row, "icon");
    info.btn_buy = forms::Get<engine::Button>(row, "btn_buy");
    if (info.icon) SpriteManager::instance().SetSprite(info.icon.Get(), rows[i]->name);
    if (info.btn_buy) info.btn_buy->onClick.AddListener([] { GameLogger::Log("222"); });
    itemInfos.push_back(info);
  }
}

void PropFrom::OnOpen() {
  RefreshProp(0);
  // Every prop of the table stands in an area from 1 up, so area 0 alone is an empty shop: the
  // shop opens on its first area's tab (whose handler shows that area's rows).
  if (!areaParent || areaParent->childCount() == 0) return;
  if (auto* first = areaParent->GetChild(0)->gameObject()->GetComponent<engine::Toggle>()) first->SetIsOn(true);
}

void PropFrom::RefreshProp(int area) {
  for (auto& info : itemInfos) forms::Show(info.obj.Get(), info.area == area);
}
