/*
 * Keeps the open forms in a list whose back is the top form, and drives their hooks as forms cover
 * and uncover each other. A push checks the template, pauses the current top, instantiates the
 * copy, then lists and binds it. A pop unlists and unbinds first, then runs the closing hooks and
 * schedules the object's destruction. The list holds weak references, so an entry can outlive its
 * form and is tested before use.
 */
#include "game/screens/UiStack.h"

#include <exception>

#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "game/content/ResourceMgr.h"
#include "game/screens/UiModel.h"

HS_REGISTER_COMPONENT(UiStack, (void)0);

namespace {

// A function-local static is built on first use, so a loader can be set during static
// initialisation too.
UiStack::TemplateLoader& Loader() {
  static UiStack::TemplateLoader loader;
  return loader;
}

// Runs one form hook; a failing hook is logged and the stack carries on.
template <class F>
bool Hook(UiModel* form, const char* what, F&& fn) {
  try {
    fn();
    return true;
  } catch (const std::exception& e) {
    engine::Log::Error(std::string(what) + " of form \"" + form->name() + "\" failed: " + e.what());
  } catch (...) {
    engine::Log::Error(std::string(what) + " of form \"" + form->name() + "\" failed");
  }
  return false;
}

}  // namespace

void UiStack::SetTemplateLoader(TemplateLoader loader) { Loader() = std::move(loader); }

void UiStack::Awake() {
  Instance = this;
  _rectTransform = &transform();
  m_canvas = gameObject()->GetComponent<engine::Canvas>();
}

void UiStack::OnDestroy() { Clear(); }

UiModel* UiStack::top() const {
  // Skips entries whose form is already gone; Push, Pause and Resume look at the back entry alone.
  for (auto it = _uiStack.rbegin(); it != _uiStack.rend(); ++it)
    if (UiModel* f = it->Get()) return f;
  return nullptr;
}

UiModel* UiStack::Push(const std::string& name) {
  std::string path = "UIForms/" + name;
  std::shared_ptr<engine::ObjectTemplate> t;
  if (Loader())
    t = Loader()(path);
  else
    t = ResourceMgr::Instance().LoadRes<engine::ObjectTemplate>(path);
  // The local shared pointer keeps the template alive until the copy has been made.
  return Push(t.get());
}

UiModel* UiStack::Push(const engine::ObjectTemplate* prefab) { return Push(prefab ? prefab->root() : nullptr); }

UiModel* UiStack::Push(const engine::GameObject* root) {
  if (!root) {
    engine::Log::Error("The prefab is null!");
    return nullptr;
  }
  // Tested on the template itself, so a wrong prefab is refused before the current form is paused
  // or anything is instantiated.
  if (!root->GetComponent<UiModel>()) {
    engine::Log::Error("It's not a UiModel object!");
    return nullptr;
  }
  if (m_pushing) {
    // A push from inside another push (the covered form's OnPause or the new form's OnCreate)
    // would leave the list and the drawing order disagreeing about the top form.
    engine::Log::Error("UiStack.Push of \"" + root->name + "\" refused: another form is being pushed");
    return nullptr;
  }
  m_pushing = true;
  if (!_uiStack.empty())
    if (UiModel* cur = _uiStack.back().Get()) Hook(cur, "OnPause", [&] { cur->OnPause(); });
  engine::Transform* parent = _rectTransform.Get() ? _rectTransform.Get() : &transform();
  // The new form is not bound yet while its OnCreate runs, so PushUI and Close called on it from
  // there find no stack.
  engine::GameObject* go = engine::Instantiate(root, parent);  // OnCreate runs here
  m_pushing = false;
  if (!go || !go->IsAlive()) return nullptr;
  go->name = root->name;
  go->transform().SetLocalScale({1, 1, 1});
  go->transform().SetLocalPosition({0, 0, 0});
  UiModel* form = go->GetComponent<UiModel>();
  if (!form) return nullptr;
  _uiStack.emplace_back(form);
  form->_BindUiStack(this);
  engine::UiGeneration::Touch();
  return form;
}

void UiStack::Pop() {
  if (_uiStack.empty()) return;
  engine::Ref<UiModel> ref = _uiStack.back();
  _uiStack.pop_back();
  UiModel* form = ref.Get();
  if (!form) return;  // destroyed by other means: no hooks, nothing resumed
  // Unbound before the hooks run: a Close() from inside one of them would otherwise pop the form
  // below as well.
  form->_uiStack = nullptr;
  float delay = 0;
  Hook(form, "OnCloseAction", [&] { delay = form->OnCloseAction(); });
  // Written as a negation so that NaN, like a negative delay, becomes 0.
  if (!(delay > 0)) delay = 0;
  if (!_uiStack.empty())
    if (UiModel* below = _uiStack.back().Get()) Hook(below, "OnResume", [&] { below->OnResume(); });
  // The reference is tested again before each use because the hooks that ran before may have
  // destroyed the form.
  if (ref) Hook(form, "OnClose", [&] { form->OnClose(); });
  if (ref) engine::Destroy(form->gameObject(), delay);
}

// Closes from the top down through Pop, so a covered form is resumed just before its own turn.
// With A below B the order is B's OnCloseAction, A's OnResume, B's OnClose, then A's closing
// hooks.
void UiStack::Clear() {
  // Hooks may push forms while closing; a bound keeps a pathological loop finite.
  for (int guard = 0; !_uiStack.empty(); ++guard) {
    if (guard > 100000) {
      engine::Log::Error("UiStack.Clear gave up: forms keep being pushed while closing");
      break;
    }
    Pop();
  }
}

void UiStack::Pause() {
  if (UiModel* f = _uiStack.empty() ? nullptr : _uiStack.back().Get()) Hook(f, "OnPause", [&] { f->OnPause(); });
}

void UiStack::Resume() {
  if (UiModel* f = _uiStack.empty() ? nullptr : _uiStack.back().Get()) Hook(f, "OnResume", [&] { f->OnResume(); });
}
