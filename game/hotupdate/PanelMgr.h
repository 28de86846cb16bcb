#pragma once
// Shows and hides the script-driven panels by panel id, creating each panel's scene object on
// first use, stretched over its parent.
#include <map>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Registry.h"
#include "engine/script/ScriptValue.h"
#include "engine/ui/RectTransform.h"
#include "game/hotupdate/BasePanel.h"

class PanelMgr {
 public:
  static PanelMgr& instance();

  // Finds "Canvas", "TopPanel", "WindowPanel", "GamePanel" and "BgPanel" and stores them in
  // GlobalObjs.  A missing object is logged as an error; false when any was missing.
  bool Init();

  BasePanel* GetPanelById(int panelId) const;
  // A panel driven by a script table (named by its member "panelName").
  BasePanel* ShowPanel(int panelId, const engine::LuaTable& luaObj, engine::Transform* parent);
  // A panel of class T (named after the class), no script table.
  template <class T>
  T* ShowPanel(int panelId, engine::Transform* parent);
  void HidePanel(int panelId);
  void HideAllPanels();

  std::map<int, engine::Ref<BasePanel>> m_panelMap;

  static void ResetForTests();

 private:
  PanelMgr() = default;
  // The panel's scene object under `parent`, stretched over it.
  static engine::GameObject* CreatePanelObject(const std::string& name, engine::Transform* parent);
};

template <class T>
T* PanelMgr::ShowPanel(int panelId, engine::Transform* parent) {
  BasePanel* panel = GetPanelById(panelId);
  if (!panel) {
    const engine::TypeInfo* info = engine::FindTypeInfo(std::type_index(typeid(T)));
    engine::GameObject* go = CreatePanelObject(info ? info->name : "Panel", parent);
    panel = go->AddComponent<T>();
    m_panelMap[panelId] = panel;
  }
  panel->Show();
  return dynamic_cast<T*>(panel);
}
