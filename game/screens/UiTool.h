#pragma once
// Fetch a control from a PrefabBinder and attach a handler.  Each returns the control, or null
// after logging "<Setter> Error, obj is null: <name>".  Click and end-of-editing handlers are
// added to those already there; toggle, slider and drop-down handlers replace them.  A null
// handler is allowed (its wrapper then does nothing).
#include <functional>
#include <string>

#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "game/screens/PrefabBinder.h"

class UiTool {
 public:
  static engine::Text* SetText(const PrefabBinder* binder, const std::string& name, const std::string& textStr);
  static engine::Button* SetButton(const PrefabBinder* binder, const std::string& name,
                                   std::function<void(engine::GameObject*)> onClick);
  static engine::InputField* SetInputField(const PrefabBinder* binder, const std::string& name,
                                           std::function<void(std::string)> onEndEdit);
  static engine::Dropdown* SetDropDown(const PrefabBinder* binder, const std::string& name,
                                       std::function<void(int)> onValueChanged);
  static engine::Toggle* SetToggle(const PrefabBinder* binder, const std::string& name,
                                   std::function<void(bool)> onValueChanged);
  static engine::Slider* SetSlider(const PrefabBinder* binder, const std::string& name,
                                   std::function<void(float)> onValueChanged);
};
