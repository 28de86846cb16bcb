#pragma once
// Turns a 3D model about its vertical axis while the pointer drags over this element: one
// degree per pixel, dragging right turns it the negative way.
#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/ui/EventSystem.h"

class Drag : public engine::Component,
             public engine::IPointerDownHandler,
             public engine::IPointerUpHandler,
             public engine::IDragHandler {
 public:
  engine::Ref<engine::Transform> model;
  glm::vec2 downPoint{0};
  float curYPos = 0;
  glm::vec2 lastPos{0};

  bool WantsFrameCalls() const override { return false; }
  void OnPointerDown(engine::PointerEventData& e) override;
  void OnPointerUp(engine::PointerEventData&) override {}
  void OnDrag(engine::PointerEventData& e) override;
};
