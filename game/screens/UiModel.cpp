/*
 * Routes the engine's component callbacks into the overridable form hooks and hands push and close
 * requests to the stack the form is bound to. Without that binding a push returns null.
 */
#include "game/screens/UiModel.h"

#include "engine/core/Registry.h"
#include "engine/core/Transform.h"
#include "engine/ui/Screen.h"

HS_REGISTER_COMPONENT(UiModel, (void)0);

void UiModel::Awake() { OnCreate(); }

void UiModel::Start() {
  OnOpen();
  OnOpenAction();
}

void UiModel::Update() { OnUpdate(); }

void UiModel::OnDestroy() { OnRelease(); }

UiModel* UiModel::PushUI(const std::string& name) {
  UiStack* s = _uiStack.Get();
  return s ? s->Push(name) : nullptr;
}

UiModel* UiModel::PushUI(const engine::ObjectTemplate* prefab) {
  UiStack* s = _uiStack.Get();
  return s ? s->Push(prefab) : nullptr;
}

void UiModel::Close() {
  if (UiStack* s = _uiStack.Get()) s->Pop();
}

float UiModel::ScaleFactor(int w, int h) {
  if (w <= 0 || h <= 0) return 1.0f;
  // 1920 x 1080 gives about 1, while a 4:3 screen of 1440 x 1080 gives 1.778 / 1.333, about 1.333.
  return 1.7777778f / (static_cast<float>(w) / static_cast<float>(h));
}

void UiModel::ScaleAdapter(engine::Transform* obj) {
  if (!obj) return;
  float f = ScaleFactor(engine::Screen::width(), engine::Screen::height());
  obj->SetLocalScale({f, f, 1});
}
