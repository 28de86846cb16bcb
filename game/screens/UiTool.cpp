/*
 * Looks up controls by name in a binder and wires a caller's handler to the matching event. The
 * setters share one lookup that logs a miss under the setter's name, and they attach nothing when
 * it fails. Handlers are wrapped in a lambda that tests them first, because calling an empty
 * std::function throws.
 */
#include "game/screens/UiTool.h"

#include "game/shell/GameLogger.h"

namespace {
template <class T>
T* Fetch(const PrefabBinder* binder, const std::string& name, const char* setter) {
  // A null binder and an unknown name end in the same logged error.
  T* c = binder ? binder->GetObj<T>(name) : nullptr;
  if (!c) GameLogger::LogError(std::string(setter) + " Error, obj is null: " + name);
  return c;
}
}  // namespace

engine::Text* UiTool::SetText(const PrefabBinder* binder, const std::string& name, const std::string& textStr) {
  auto* t = Fetch<engine::Text>(binder, name, "SetText");
  if (t) t->SetText(textStr);
  return t;
}

engine::Button* UiTool::SetButton(const PrefabBinder* binder, const std::string& name,
                                    std::function<void(engine::GameObject*)> onClick) {
  auto* b = Fetch<engine::Button>(binder, name, "SetButton");
  if (!b) return nullptr;
  // The listener keeps a weak reference instead of the raw pointer, so the handler is given null
  // if the object is gone by then.
  engine::Ref<engine::GameObject> go(b->gameObject());
  // Calling this twice on one button leaves both handlers attached, and a click runs the two of
  // them.
  b->onClick.AddListener([onClick, go] {
    if (onClick) onClick(go.Get());
  });
  return b;
}

engine::InputField* UiTool::SetInputField(const PrefabBinder* binder, const std::string& name,
                                            std::function<void(std::string)> onEndEdit) {
  auto* f = Fetch<engine::InputField>(binder, name, "SetInputField");
  if (!f) return nullptr;
  f->onEndEdit.AddListener([onEndEdit](std::string s) {
    if (onEndEdit) onEndEdit(std::move(s));
  });
  return f;
}

engine::Dropdown* UiTool::SetDropDown(const PrefabBinder* binder, const std::string& name,
                                        std::function<void(int)> onValueChanged) {
  auto* d = Fetch<engine::Dropdown>(binder, name, "SetDropDown");
  if (!d) return nullptr;
  // Clearing first means a repeated call leaves one handler, but it also drops listeners that
  // other code attached to this drop-down.
  d->onValueChanged.RemoveAllListeners();
  d->onValueChanged.AddListener([onValueChanged](int v) {
    if (onValueChanged) onValueChanged(v);
  });
  return d;
}

engine::Toggle* UiTool::SetToggle(const PrefabBinder* binder, const std::string& name,
                                    std::function<void(bool)> onValueChanged) {
  auto* t = Fetch<engine::Toggle>(binder, name, "SetToggle");
  if (!t) return nullptr;
  // As with the drop-down, listeners added elsewhere are lost here, so attach extra ones after
  // this call.
  t->onValueChanged.RemoveAllListeners();
  t->onValueChanged.AddListener([onValueChanged](bool v) {
    if (onValueChanged) onValueChanged(v);
  });
  return t;
}

engine::Slider* UiTool::SetSlider(const PrefabBinder* binder, const std::string& name,
                                    std::function<void(float)> onValueChanged) {
  auto* s = Fetch<engine::Slider>(binder, name, "SetSlider");
  if (!s) return nullptr;
  // Same replacement rule as for the toggle.
  s->onValueChanged.RemoveAllListeners();
  s->onValueChanged.AddListener([onValueChanged](float v) {
    if (onValueChanged) onValueChanged(v);
  });
  return s;
}
