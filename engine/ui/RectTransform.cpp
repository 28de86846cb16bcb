/*
 * Computes a UI rectangle from its parent and keeps it in step with the transform's local
 * position. Sizes are not cached: size() climbs through the parent rectangles each time.
 * ApplyLayout compares the local position with m_lastLocal, the one it last saw, to decide whether
 * the transform or the anchored position is the newer and must win. The setters therefore first
 * settle a pending direct move through GetAnchoredPosition, then change their field, then call
 * ApplyNow.
 */
#include "engine/ui/RectTransform.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Registry.h"
#include "engine/core/Transform.h"

namespace engine {

HS_REGISTER_COMPONENT(RectTransform, b.Field("anchorMin", &RectTransform::anchorMin)
                                         .Field("anchorMax", &RectTransform::anchorMax)
                                         .Field("pivot", &RectTransform::pivot)
                                         .Field("sizeDelta", &RectTransform::sizeDelta)
                                         .Field("anchoredPosition", &RectTransform::anchoredPosition));

void RectTransform::Awake() {
  glm::vec3 p = transform().localPosition();
  // Recording the starting position keeps the first layout from mistaking it for a direct move, so
  // the anchored position decides where the element goes.
  m_lastLocal = {p.x, p.y};
  UiGeneration::Touch();
}

RectTransform* RectTransform::parentRect() const {
  // An ancestor without a layout rectangle passes its parent's through (as the canvas walk does).
  for (Transform* p = transform().parent(); p; p = p->parent())
    if (auto* rt = p->gameObject()->GetComponent<RectTransform>()) return rt;
  return nullptr;
}

glm::vec2 RectTransform::size() const {
  RectTransform* p = parentRect();
  glm::vec2 ps = p ? p->size() : glm::vec2(0);
  // Anchors that coincide cancel the parent's share and leave sizeDelta as the size. At the top of
  // a tree the parent size is zero, with the same effect.
  return (anchorMax - anchorMin) * ps + sizeDelta;
}

Rect RectTransform::rect() const {
  glm::vec2 s = size();
  // Local origin is the pivot, so the lower left corner lies at minus pivot times size.
  return {-pivot.x * s.x, -pivot.y * s.y, s.x, s.y};
}

void RectTransform::GetLocalCorners(glm::vec3 out[4]) const {
  Rect r = rect();
  out[0] = {r.x, r.y, 0};
  out[1] = {r.x, r.y + r.height, 0};
  out[2] = {r.x + r.width, r.y + r.height, 0};
  out[3] = {r.x + r.width, r.y, 0};
}

void RectTransform::GetWorldCorners(glm::vec3 out[4]) const {
  GetLocalCorners(out);
  const glm::mat4& m = transform().localToWorldMatrix();
  for (int i = 0; i < 4; ++i) out[i] = glm::vec3(m * glm::vec4(out[i], 1));
}

void RectTransform::ApplyLayout(glm::vec2 parentSize, glm::vec2 parentPivot) {
  glm::vec2 parentMin = -parentPivot * parentSize;
  // The reference point is where the pivot sits at anchored position zero. In a 200 x 100 parent
  // with a centred pivot, both anchors at (0, 1) give (-100, -50) + (0, 100) = (-100, 50).
  glm::vec2 ref = parentMin + parentSize * (anchorMin + (anchorMax - anchorMin) * pivot);
  Transform& t = transform();
  glm::vec3 local = t.localPosition();
  glm::vec2 cur{local.x, local.y};
  if (cur != m_lastLocal) {
    anchoredPosition = cur - ref;  // someone moved the transform itself: adopt it
  } else {
    glm::vec2 want = ref + anchoredPosition;
    if (want != cur) {
      t.SetLocalPosition({want.x, want.y, local.z});
      cur = want;
    }
  }
  // Must hold exactly what is now in the transform; otherwise the next layout would take this
  // method's own write for a direct move.
  m_lastLocal = cur;
}

void RectTransform::ApplyNow() {
  RectTransform* p = parentRect();
  if (p) {
    ApplyLayout(p->size(), p->pivot);
  } else {
    // With no parent the reference point is zero, so the anchored position equals the local
    // position.
    ApplyLayout(glm::vec2(0), glm::vec2(0.5f));
  }
  UiGeneration::Touch();
}

// Uses the same reference point as ApplyLayout, and the two must stay in agreement. It may update
// the anchored position but does not move the transform.
glm::vec2 RectTransform::GetAnchoredPosition() {
  RectTransform* p = parentRect();
  glm::vec2 ps = p ? p->size() : glm::vec2(0);
  glm::vec2 pp = p ? p->pivot : glm::vec2(0.5f);
  glm::vec2 ref = -pp * ps + ps * (anchorMin + (anchorMax - anchorMin) * pivot);
  glm::vec3 local = transform().localPosition();
  glm::vec2 cur{local.x, local.y};
  if (cur != m_lastLocal) {
    anchoredPosition = cur - ref;
    m_lastLocal = cur;
  }
  return anchoredPosition;
}

void RectTransform::SetAnchorMin(glm::vec2 v) {
  // Settles a direct move against the old anchors. Left pending, it would make ApplyNow adopt the
  // current position instead of moving the element to suit the new anchor.
  GetAnchoredPosition();
  anchorMin = v;
  ApplyNow();
}
void RectTransform::SetAnchorMax(glm::vec2 v) {
  GetAnchoredPosition();
  anchorMax = v;
  ApplyNow();
}
void RectTransform::SetPivot(glm::vec2 v) {
  GetAnchoredPosition();
  pivot = v;
  ApplyNow();
}
void RectTransform::SetSizeDelta(glm::vec2 v) {
  GetAnchoredPosition();
  sizeDelta = v;
  ApplyNow();
}
void RectTransform::SetAnchoredPosition(glm::vec2 v) {
  GetAnchoredPosition();  // settle a pending direct move first, so it does not override this
  anchoredPosition = v;
  ApplyNow();
}

void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float s) {
  int i = static_cast<int>(axis);
  RectTransform* p = parentRect();
  float ps = p ? p->size()[i] : 0;
  glm::vec2 d = sizeDelta;
  // For a size of 300 in a parent of 400 with anchors 0 to 1, the delta becomes -100. The other
  // axis keeps its delta.
  d[i] = s - ps * (anchorMax[i] - anchorMin[i]);
  SetSizeDelta(d);
}

void RectTransform::Stretch() {
  GetAnchoredPosition();
  anchorMin = glm::vec2(0);
  anchorMax = glm::vec2(1);
  sizeDelta = glm::vec2(0);
  anchoredPosition = glm::vec2(0);
  ApplyNow();
}

bool RectTransformUtility::ScreenPointToLocalPointInRectangle(const RectTransform& rect, glm::vec2 screenPoint,
                                                              glm::vec2& local) {
  // Cast a ray along +z from the screen point onto the rect's plane.
  const glm::mat4& m = rect.transform().localToWorldMatrix();
  glm::vec3 origin = glm::vec3(m[3]);
  glm::vec3 ax = glm::vec3(m[0]), ay = glm::vec3(m[1]);
  glm::vec3 n = glm::cross(ax, ay);
  // The normal's z is zero when the plane is seen edge-on and no single local point matches.
  // `local` is then left unwritten.
  if (std::fabs(n.z) < 1e-9f) return false;
  // Solve origin + u*ax + v*ay = (sx, sy, z) for u, v (z free).
  float det = ax.x * ay.y - ax.y * ay.x;
  if (std::fabs(det) < 1e-12f) return false;
  glm::vec2 d = screenPoint - glm::vec2(origin);
  // Cramer's rule on the two screen axes. With scale 2, origin (100, 50) and screen point (120,
  // 60), d is (20, 10), det is 4 and the result is (10, 5).
  local.x = (d.x * ay.y - d.y * ay.x) / det;
  local.y = (ax.x * d.y - ax.y * d.x) / det;
  return true;
}

bool RectTransformUtility::RectangleContainsScreenPoint(const RectTransform& rect, glm::vec2 screenPoint) {
  glm::vec2 l;
  if (!ScreenPointToLocalPointInRectangle(rect, screenPoint, l)) return false;
  Rect r = rect.rect();
  // Comparing in local space takes rotation and scale into account. Points on the edges count as
  // inside.
  return l.x >= r.x && l.x <= r.x + r.width && l.y >= r.y && l.y <= r.y + r.height;
}

}  // namespace engine
