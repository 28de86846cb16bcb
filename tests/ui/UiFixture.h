#pragma once
// A canvas on a 1920 x 1080 screen, helpers to build controls in code and to script pointers.
#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Screen.h"

class UiFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Engine::ResetForTests();
    engine::Input::Reset();
    engine::Screen::SetSize(1920, 1080);
    canvasGo = engine::GameObject::Create("Canvas");
    canvas = canvasGo->AddComponent<engine::Canvas>();
  }
  void TearDown() override {
    engine::Engine::ResetForTests();
    engine::Input::Reset();
    engine::Screen::ClearSize();
  }
  static void Frame(int n = 1) {
    for (int i = 0; i < n; ++i) engine::Engine::Frame(1.0f / 30);
  }
  // A rectangle of `size` centred at screen point `center` (under the canvas, or `parent`).
  engine::RectTransform* Rect(const std::string& name, glm::vec2 center, glm::vec2 size,
                              engine::GameObject* parent = nullptr) {
    engine::GameObject* p = parent ? parent : canvasGo;
    auto* go = engine::GameObject::Create(name, &p->transform());
    auto* rt = go->AddComponent<engine::RectTransform>();
    rt->sizeDelta = size;
    if (!parent) rt->SetAnchoredPosition(center - glm::vec2(960, 540));
    else rt->SetAnchoredPosition(center);
    return rt;
  }
  template <class T>
  T* Control(const std::string& name, glm::vec2 center, glm::vec2 size, engine::GameObject* parent = nullptr) {
    auto* rt = Rect(name, center, size, parent);
    if constexpr (std::is_base_of_v<engine::Graphic, T>) {
      return rt->gameObject()->AddComponent<T>();
    } else {
      rt->gameObject()->AddComponent<engine::Image>();  // the hit area
      return rt->gameObject()->AddComponent<T>();
    }
  }
  // Press and release at a point over two frames (the click lands in the second).
  static void Tap(glm::vec2 p, int finger = 0) {
    engine::Input::QueueTap(p, finger);
    Frame(2);
  }
  static void Script(std::vector<engine::PointerEvent> events) { engine::Input::QueueFrame(std::move(events)); }

  engine::GameObject* canvasGo = nullptr;
  engine::Canvas* canvas = nullptr;
};
