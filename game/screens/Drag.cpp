/*
 * Sets the model's yaw from the whole pointer travel since the press, so rounding does not build
 * up over many drag events.
 */
#include "game/screens/Drag.h"

#include "engine/core/Registry.h"
#include "engine/core/Transform.h"

HS_REGISTER_COMPONENT(Drag, b.Field("model", &Drag::model));

void Drag::OnPointerDown(engine::PointerEventData& e) {
  downPoint = e.position;
  lastPos = e.position;
  if (engine::Transform* m = model.Get()) curYPos = m->localEulerAngles().y;
}

void Drag::OnDrag(engine::PointerEventData& e) {
  engine::Transform* m = model.Get();
  if (!m || e.position == lastPos) return;
  lastPos = e.position;
  // Pressed at x = 300 with yaw 90, a pointer at x = 340 gives 50.
  m->SetLocalEulerAngles({0, curYPos + (downPoint.x - e.position.x), 0});
}
