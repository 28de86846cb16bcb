#pragma once
// A scene object whose behaviour is written in script: the script table named by `scriptName`
// (empty: the scene object's name) hears the object's lifecycle through the functions it
// defines, each called with the scene object: Awake, OnEnable, Start, OnDisable, OnDestroy.
// Missing functions are simply not called.  Scripts hang click handlers on the object's
// buttons through it; they go away with the behaviour.
#include <map>
#include <string>

#include "engine/core/Object.h"
#include "engine/script/ScriptValue.h"
#include "game/scripting/Base.h"

namespace engine {
class Button;
class GameObject;
}  // namespace engine

class LuaBehaviour : public Base {
 public:
  std::string scriptName;

  void Awake() override { CallScript("Awake"); }
  void OnEnable() override { CallScript("OnEnable"); }
  void Start() override { CallScript("Start"); }
  void OnDisable() override { CallScript("OnDisable"); }
  void OnDestroy() override;

  // The script table this behaviour speaks for.
  std::string ScriptTable() const;
  // `fn(button)` runs on every click of the Button on `button`, replacing an earlier handler
  // of this behaviour for it; false when the object has no Button.
  bool AddClick(engine::GameObject* button, engine::LuaFunction fn);
  void RemoveClick(engine::GameObject* button);
  void ClearClick();
  int clickCount() const { return static_cast<int>(m_clicks.size()); }

 private:
  void CallScript(const char* function);
  struct Click {
    engine::Ref<engine::Button> button;
    int listener = 0;
  };
  std::map<engine::GameObject*, Click> m_clicks;
};
