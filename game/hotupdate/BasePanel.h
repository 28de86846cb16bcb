#pragma once
// Base of the script-driven panel family shown and hidden by PanelMgr: a panel's behaviour may
// live in a script table whose "OnShow", "OnHide", "Update", "RegistEvent" and "UnRegistEvent"
// functions are called at the matching moments.
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/script/ScriptValue.h"

class BasePanel : public engine::Component {
 public:
  int m_state = 0;  // 0 hidden, 1 shown
  engine::LuaTable m_luaObj;
  engine::Ref<engine::GameObject> m_selfObj;
  engine::Ref<engine::Transform> m_selfTransform;
  engine::LuaFunction luaFuncOnShow;
  engine::LuaFunction luaFuncOnHide;
  engine::LuaFunction luaFuncUpdate;
  engine::LuaFunction luaFuncRegistEvent;
  engine::LuaFunction luaFuncUnRegistEvent;

  // Stores the table and looks up its five functions by name.
  void LuaBind(engine::LuaTable luaObj);

  void Awake() override;
  void Start() override {}
  void Update() override;
  virtual void Show();
  virtual void RegistEvent();
  virtual void OnShow(engine::Transform* parent);
  virtual void Hide();
  virtual void OnHide();
  virtual void UnRegistEvent();

 protected:
  void TakeSelf();
};
