#pragma once
// Small helpers shared by the forms: controls by child path, showing and hiding, click
// handlers, and reading the reward fields of a backend reply.
#include <functional>
#include <string>
#include <string_view>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Json.h"
#include "engine/core/Transform.h"
#include "engine/ui/Selectable.h"

namespace forms {

// The scene object at `path` below `root` (an empty path is `root` itself); null when missing.
inline engine::GameObject* Child(const engine::Component* root, std::string_view path) {
  if (!root || !root->gameObject()) return nullptr;
  if (path.empty()) return root->gameObject();
  engine::Transform* t = root->transform().Find(path);
  return t ? t->gameObject() : nullptr;
}
inline engine::GameObject* Child(engine::GameObject* root, std::string_view path) {
  if (!root) return nullptr;
  if (path.empty()) return root;
  engine::Transform* t = root->transform().Find(path);
  return t ? t->gameObject() : nullptr;
}

void LogMissing(const engine::Component* root, std::string_view path);

// The component T on the object at `path`; null when the object or the component is missing.
// A missing control of a template is logged once here, so a broken template is easy to find.
template <class T>
T* Get(const engine::Component* root, std::string_view path) {
  engine::GameObject* go = Child(root, path);
  T* c = go ? go->GetComponent<T>() : nullptr;
  if (!c) LogMissing(root, path);
  return c;
}
template <class T>
T* Get(engine::GameObject* root, std::string_view path) {
  engine::GameObject* go = Child(root, path);
  return go ? go->GetComponent<T>() : nullptr;
}


inline void Show(engine::GameObject* go, bool on) {
  if (go) go->SetActive(on);
}
inline void Show(const engine::Component* c, bool on) {
  if (c && c->gameObject()) c->gameObject()->SetActive(on);
}

// Adds a click handler to the button at `path`; returns the button (null when missing).
engine::Button* OnClick(const engine::Component* root, std::string_view path, std::function<void()> fn);

// "btn.wav", the click sound of almost every button.
void ClickSound();

// Row `index` of a list: the content's existing child (shown), or a fresh copy of the row
// template at the content's origin.
engine::GameObject* ListRow(engine::Transform* content, engine::GameObject* rowTemplate, int index);

// The text of a JSON value: strings as they are, numbers in decimal, anything else empty
// ("item_num" arrives as a number from some endpoints and as text from others).
std::string Text(const nlohmann::json& v);
// `data` of a reply parsed as JSON; an empty object when the reply is not JSON or has no
// object `data` (the failure is logged under `what`).
nlohmann::json ReplyData(const std::string& reply, const char* what);
// The reply's "code", or -1 when the reply is not JSON or has none.
int ReplyCode(const std::string& reply);

// "m : s" without leading zeros (245 -> "4 : 5").
std::string MinutesSeconds(int seconds);

}  // namespace forms
