/*
 * Drives the mask's circle through two material parameters, _Center and _Silder. DoGuide measures
 * the target in canvas space and sets the centre, the final radius and a wide starting radius;
 * Update then eases the radius down. Awake must run before DoGuide, because it replaces the
 * material those parameters are written to.
 */
#include "game/screens/GuideMaskBhv.h"

#include "engine/core/MathUtil.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Registry.h"
#include "engine/core/Time.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "game/screens/EventPermeate.h"
#include "game/shell/Game.h"

HS_REGISTER_COMPONENT(GuideMaskBhv, b.Field("target", &GuideMaskBhv::target)
                                        .Field("material", &GuideMaskBhv::material)
                                        .Field("diameter", &GuideMaskBhv::diameter)
                                        .Field("current", &GuideMaskBhv::current));

float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt) {
  return engine::SmoothDamp(current, target, velocity, smoothTime, dt);
}

void GuideMaskBhv::Awake() {
  // Parameters are written per mask: take a copy so the shared material asset stays as loaded.
  auto* image = gameObject()->GetComponent<engine::Graphic>();
  // A material set on this component wins over the image's own; with neither, a blank one is made
  // so later writes have somewhere to go.
  std::shared_ptr<engine::Material> src = material ? material : (image ? image->material : nullptr);
  if (src) material = std::make_shared<engine::Material>(*src);
  else material = std::make_shared<engine::Material>();
  if (image) image->material = material;
}

void GuideMaskBhv::Start() {
  if (target) DoGuide(target.Get());
}

void GuideMaskBhv::DoGuide(engine::RectTransform* newTarget) {
  if (newTarget) target = newTarget;
  engine::RectTransform* t = target.Get();
  if (!t) return;
  // Done before the canvas check, so clicks go to the new target even when there is no canvas to
  // measure in.
  if (auto* permeate = gameObject()->GetComponent<EventPermeate>()) permeate->target = t->gameObject();
  // The global canvas, when the panel manager has set it; otherwise the mask's own canvas.
  engine::RectTransform* canvasRect = nullptr;
  if (engine::GameObject* c = GlobalObjs::s_canvas.Get()) canvasRect = c->GetComponent<engine::RectTransform>();
  if (!canvasRect)
    if (auto* c = gameObject()->GetComponentInParent<engine::Canvas>()) canvasRect = c->rectTransform();
  if (!canvasRect) return;
  glm::vec3 world[4];
  t->GetWorldCorners(world);
  for (int i = 0; i < 4; ++i) {
    glm::vec2 l(0);
    // World x and y serve as screen coordinates here, which holds for an overlay canvas.
    engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(*canvasRect, {world[i].x, world[i].y}, l);
    corners[i] = {l.x, l.y, 0};
  }
  // Half the diagonal, so this is a radius despite its name: a 60 x 80 control gives 50, a circle
  // through its corners.
  diameter = glm::distance(corners[0], corners[2]) / 2.0f;
  m_center = glm::vec2((corners[0] + corners[1] + corners[2] + corners[3]) / 4.0f);
  if (material) material->SetColor("_Center", {m_center.x, m_center.y, 0, 0});
  engine::Rect r = canvasRect->rect();
  glm::vec2 cc[4] = {{r.x, r.y}, {r.x, r.y + r.height}, {r.x + r.width, r.y + r.height}, {r.x + r.width, r.y}};
  // Starting from the farthest canvas corner makes the circle reach over the whole canvas first. A
  // larger value already in current is kept.
  for (auto& p : cc) current = std::max(current, glm::distance(m_center, p));
  if (material) material->SetFloat("_Silder", current);
}

void GuideMaskBhv::Update() {
  // yVelocity carries the damper's speed from frame to frame, so it must not be a local.
  float next = SmoothDamp(current, diameter, yVelocity, 0.3f, engine::Time::deltaTime);
  // Spares the material write once a frame moves the radius by 0.0001 or less.
  bool changed = std::fabs(next - current) > 1e-4f;
  current = next;
  if (changed && material) material->SetFloat("_Silder", current);
}
