#pragma once
// Base of every form.  The engine's lifecycle calls become the form hooks: OnCreate when the
// component is created, OnOpen and OnOpenAction on its first frame, OnUpdate every frame,
// OnRelease when its object is destroyed.  The stack adds OnPause, OnResume, OnCloseAction
// and OnClose.
#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Template.h"

class UiStack;

class UiModel : public engine::Component {
 public:
  // The stack holding this form; null before the stack has bound it and after it popped it.
  engine::Ref<UiStack> _uiStack;

  virtual void OnCreate() {}
  virtual void OnOpen() {}
  virtual void OnOpenAction() {}
  virtual void OnPause() {}
  virtual void OnResume() {}
  virtual void OnUpdate() {}
  // Seconds to wait before the popped form's object is destroyed.
  virtual float OnCloseAction() { return 0; }
  virtual void OnClose() {}
  virtual void OnRelease() {}

  UiModel* PushUI(const std::string& name);
  UiModel* PushUI(const engine::ObjectTemplate* prefab);
  template <class T>
  T* PushUI(const engine::ObjectTemplate* prefab);
  // Pops this form's stack; nothing when the form is not bound to one.
  void Close();
  void _BindUiStack(UiStack* uiStack) { _uiStack = uiStack; }
  // Scales `obj` so a 16:9 layout fits the screen's aspect ratio.
  static void ScaleAdapter(engine::Transform* obj);
  // The factor ScaleAdapter uses for a screen of w x h pixels.
  static float ScaleFactor(int w, int h);

  void Awake() final;
  void Start() final;
  void Update() final;
  void OnDestroy() final;
};

#include "game/screens/UiStack.h"

template <class T>
T* UiModel::PushUI(const engine::ObjectTemplate* prefab) {
  UiStack* s = _uiStack.Get();
  return s ? s->Push<T>(prefab) : nullptr;
}
