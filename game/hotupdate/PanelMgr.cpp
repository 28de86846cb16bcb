/*
 * Keeps one panel per id in m_panelMap. ShowPanel looks the id up, builds and binds the panel when
 * the entry is absent or destroyed, then shows it. Hiding leaves the entry in the map, so the next
 * ShowPanel reuses the same panel. Init fills the scene roots in GlobalObjs.
 */
#include "game/hotupdate/PanelMgr.h"

#include "game/shell/Game.h"
#include "game/shell/GameLogger.h"

PanelMgr& PanelMgr::instance() {
  static PanelMgr s_instance;
  return s_instance;
}

void PanelMgr::ResetForTests() {
  instance().m_panelMap.clear();
  GlobalObjs::s_canvas = nullptr;
  GlobalObjs::s_topPanel = nullptr;
  GlobalObjs::s_windowPanel = nullptr;
  GlobalObjs::s_gamePanel = nullptr;
  GlobalObjs::s_bgPanel = nullptr;
}

bool PanelMgr::Init() {
  bool ok = true;
  // Clears ok by reference instead of returning early, so one run logs all the missing objects.
  auto find = [&](const char* name) -> engine::GameObject* {
    engine::GameObject* go = engine::GameObject::Find(name);
    if (!go) {
      GameLogger::LogError(std::string("PanelMgr.Init: no scene object \"") + name + "\"");
      ok = false;
    }
    return go;
  };
  GlobalObjs::s_canvas = find("Canvas");
  GlobalObjs::s_topPanel = find("TopPanel");
  GlobalObjs::s_windowPanel = find("WindowPanel");
  GlobalObjs::s_gamePanel = find("GamePanel");
  GlobalObjs::s_bgPanel = find("BgPanel");
  return ok;
}

BasePanel* PanelMgr::GetPanelById(int panelId) const {
  auto it = m_panelMap.find(panelId);
  return it == m_panelMap.end() ? nullptr : it->second.Get();  // null once destroyed
}

engine::GameObject* PanelMgr::CreatePanelObject(const std::string& name, engine::Transform* parent) {
  engine::GameObject* go = engine::GameObject::Create(name);
  if (parent) go->transform().SetParent(parent, false);
  auto* rect = go->GetComponent<engine::RectTransform>();
  if (!rect) rect = go->AddComponent<engine::RectTransform>();
  rect->Stretch();
  return go;
}

// luaObj and parent count only when the panel is built; a later call with the same id just shows
// the existing one.
BasePanel* PanelMgr::ShowPanel(int panelId, const engine::LuaTable& luaObj, engine::Transform* parent) {
  BasePanel* panel = GetPanelById(panelId);
  if (!panel) {
    std::string name = luaObj ? luaObj.Get("panelName").AsString() : std::string();
    engine::GameObject* go = CreatePanelObject(name.empty() ? "BasePanel" : name, parent);
    panel = go->AddComponent<BasePanel>();
    panel->LuaBind(luaObj);
    // Assignment, not insertion, because a destroyed panel leaves its old entry behind.
    m_panelMap[panelId] = panel;
  }
  panel->Show();
  return panel;
}

void PanelMgr::HidePanel(int panelId) {
  if (BasePanel* p = GetPanelById(panelId)) p->Hide();
}

// Destroyed panels are skipped. Hide must not erase its own map entry, which would break this
// loop.
void PanelMgr::HideAllPanels() {
  for (auto& [id, p] : m_panelMap)
    if (p) p->Hide();
}
