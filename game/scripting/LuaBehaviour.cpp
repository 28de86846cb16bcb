/*
 * Forwards lifecycle events to functions in a script table and tracks the click listeners scripts
 * add. Functions are looked up by name at each event, and m_clicks keeps the listener id needed to
 * detach a handler later.
 */
#include "game/scripting/LuaBehaviour.h"

#include "engine/core/GameObject.h"
#include "engine/core/Registry.h"
#include "engine/ui/Selectable.h"
#include "game/scripting/LuaManager.h"

std::string LuaBehaviour::ScriptTable() const {
  if (!scriptName.empty()) return scriptName;
  return gameObject() ? gameObject()->name : std::string();
}

void LuaBehaviour::CallScript(const char* function) {
  // A scene without scripts running does not start the interpreter for its behaviours.
  if (!LuaManager::Exists() || !LuaManager::instance()->GetState()) return;
  std::string table = ScriptTable();
  if (table.empty()) return;
  engine::LuaFunction fn = LuaManager::instance()->GetFunction(table + "." + function, false);
  if (fn) fn.Call({engine::ScriptValue(static_cast<engine::Object*>(gameObject()))});
}

void LuaBehaviour::OnDestroy() {
  // Runs before ClearClick, so handlers added by the script's own OnDestroy are removed too.
  CallScript("OnDestroy");
  ClearClick();
}

bool LuaBehaviour::AddClick(engine::GameObject* button, engine::LuaFunction fn) {
  engine::Button* b = button ? button->GetComponent<engine::Button>() : nullptr;
  if (!b || !fn) return false;
  // Must come before the new entry is stored, or the old listener's id would be overwritten and
  // that listener would stay attached.
  RemoveClick(button);
  engine::Ref<engine::GameObject> target(button);
  int id = b->onClick.AddListener([fn, target] {
    if (fn.IsValid() && target) fn.Call({engine::ScriptValue(static_cast<engine::Object*>(target.Get()))});
  });
  m_clicks[button] = Click{engine::Ref<engine::Button>(b), id};
  return true;
}

void LuaBehaviour::RemoveClick(engine::GameObject* button) {
  auto it = m_clicks.find(button);
  if (it == m_clicks.end()) return;
  // The button may already be gone; the entry is erased either way, which also lets ClearClick's
  // loop end.
  if (engine::Button* b = it->second.button.Get()) b->onClick.RemoveListener(it->second.listener);
  m_clicks.erase(it);
}

void LuaBehaviour::ClearClick() {
  while (!m_clicks.empty()) RemoveClick(m_clicks.begin()->first);
}

HS_REGISTER_COMPONENT(LuaBehaviour, b.Field("scriptName", &LuaBehaviour::scriptName));
