/*
 * Hands pointer events from a covering element to a chosen target beneath it. Each handler wraps
 * its own interface call in a function and gives it to PassEvent, which raycasts again at the
 * event's position to find the receiver.
 */
#include "game/screens/EventPermeate.h"

#include "engine/core/Registry.h"

HS_REGISTER_COMPONENT(EventPermeate, b.Field("target", &EventPermeate::target));

using engine::ExecuteEvents;
using engine::GameObject;
using engine::PointerEventData;

bool EventPermeate::PassEvent(PointerEventData& data, const EventFunction& function) {
  GameObject* t = target.Get();
  if (!t || !function) return false;
  for (const auto& hit : engine::Canvas::RaycastAll(data.position)) {
    GameObject* go = hit.gameObject;
    // Skipping this object keeps the event from coming straight back to this handler.
    if (!go || go == gameObject()) continue;
    // The first hit in the target's tree ends the search, even if the function returns false; hits
    // on unrelated objects are passed over.
    if (go == t || go->transform().IsChildOf(&t->transform())) return function(go, data);
  }
  return false;
}

void EventPermeate::OnPointerDown(PointerEventData& e) {
  PassEvent(e, [](GameObject* go, PointerEventData& d) {
    return ExecuteEvents::ExecuteHierarchy<engine::IPointerDownHandler>(
               go, [&](engine::IPointerDownHandler& h) { h.OnPointerDown(d); }) != nullptr;
  });
}

void EventPermeate::OnPointerUp(PointerEventData& e) {
  PassEvent(e, [](GameObject* go, PointerEventData& d) {
    return ExecuteEvents::ExecuteHierarchy<engine::IPointerUpHandler>(
               go, [&](engine::IPointerUpHandler& h) { h.OnPointerUp(d); }) != nullptr;
  });
}

void EventPermeate::OnPointerClick(PointerEventData& e) {
  PassEvent(e, [](GameObject* go, PointerEventData& d) {
    return ExecuteEvents::ExecuteHierarchy<engine::IPointerClickHandler>(
               go, [&](engine::IPointerClickHandler& h) { h.OnPointerClick(d); }) != nullptr;
  });
}
