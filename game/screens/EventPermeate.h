#pragma once
// Lets pointer events that land on this element (a full-screen mask) reach `target` when the
// pointer is also over the target: down, up and click are passed on to the target's handlers.
#include <functional>

#include "engine/core/Component.h"
#include "engine/ui/EventSystem.h"

class EventPermeate : public engine::Component,
                      public engine::IPointerDownHandler,
                      public engine::IPointerUpHandler,
                      public engine::IPointerClickHandler {
 public:
  engine::Ref<engine::GameObject> target;

  bool WantsFrameCalls() const override { return false; }
  void OnPointerDown(engine::PointerEventData& e) override;
  void OnPointerUp(engine::PointerEventData& e) override;
  void OnPointerClick(engine::PointerEventData& e) override;

  // Raycasts at the event's position and, for the first hit below this object that is the
  // target or inside it, runs `function` on that hit; false when nothing was passed.
  using EventFunction = std::function<bool(engine::GameObject* hit, engine::PointerEventData& data)>;
  bool PassEvent(engine::PointerEventData& data, const EventFunction& function);
};
