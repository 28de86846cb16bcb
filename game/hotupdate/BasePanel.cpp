/*
 * Drives a panel whose behaviour lives in a Lua table: LuaBind looks up the handlers, and Show,
 * Hide and Update call those that exist, passing the table as the first argument. m_state is 1
 * while the panel is shown, which makes a repeated Show or Hide do nothing.
 */
#include "game/hotupdate/BasePanel.h"

#include "engine/core/Registry.h"

HS_REGISTER_COMPONENT(BasePanel, b.Field("m_state", &BasePanel::m_state)
                                     .Method("Show", &BasePanel::Show)
                                     .Method("Hide", &BasePanel::Hide));

namespace {
engine::LuaFunction FunctionOf(const engine::LuaTable& t, const char* name) {
  if (!t) return {};
  auto v = t.Get(name);
  return v.IsFunction() ? v.AsFunction() : engine::LuaFunction{};
}
}  // namespace

// Fills only what is still unset, so Show and Hide can call it again in case Awake has not run.
void BasePanel::TakeSelf() {
  if (!m_selfObj) m_selfObj = gameObject();
  if (!m_selfTransform && gameObject()) m_selfTransform = &gameObject()->transform();
}

void BasePanel::Awake() { TakeSelf(); }

// Handlers are fetched once; a function replaced in the table later is not seen until the next
// LuaBind.
void BasePanel::LuaBind(engine::LuaTable luaObj) {
  m_luaObj = std::move(luaObj);
  luaFuncOnShow = FunctionOf(m_luaObj, "OnShow");
  luaFuncOnHide = FunctionOf(m_luaObj, "OnHide");
  luaFuncUpdate = FunctionOf(m_luaObj, "Update");
  luaFuncRegistEvent = FunctionOf(m_luaObj, "RegistEvent");
  luaFuncUnRegistEvent = FunctionOf(m_luaObj, "UnRegistEvent");
}

void BasePanel::Update() {
  if (luaFuncUpdate) luaFuncUpdate.Call({m_luaObj});
}

void BasePanel::Show() {
  if (m_state == 1) return;
  TakeSelf();
  // Set before the handlers run, so a Show called from one of them returns at once.
  m_state = 1;
  if (m_selfObj) m_selfObj->SetActive(true);
  OnShow(m_selfTransform.Get());
  RegistEvent();
}

void BasePanel::OnShow(engine::Transform* parent) {
  if (luaFuncOnShow) luaFuncOnShow.Call({m_luaObj, engine::ScriptValue(static_cast<engine::Object*>(parent))});
}

void BasePanel::RegistEvent() {
  if (luaFuncRegistEvent) luaFuncRegistEvent.Call({m_luaObj});
}

void BasePanel::Hide() {
  if (m_state != 1) return;
  // The handlers run before the object is deactivated and while m_state is still 1.
  OnHide();
  UnRegistEvent();
  TakeSelf();
  if (m_selfObj) m_selfObj->SetActive(false);
  m_state = 0;
}

void BasePanel::OnHide() {
  if (luaFuncOnHide) luaFuncOnHide.Call({m_luaObj});
}

void BasePanel::UnRegistEvent() {
  if (luaFuncUnRegistEvent) luaFuncUnRegistEvent.Call({m_luaObj});
}
