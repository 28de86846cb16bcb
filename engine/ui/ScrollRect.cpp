/*
 * Scrolls a content rectangle inside a viewport by dragging, by normalized position and by
 * leftover velocity. Bounds measures both rectangles in the viewport's local space, and
 * ClampOffset, SetAxis and normalizedPosition all work from it; every move goes through
 * MoveContent. Drag events place the content at once, while LateUpdate samples velocity during a
 * drag and afterwards runs the spring, the slowdown and the clamp. It ends by storing the position
 * for the next velocity sample and reporting a changed normalized position.
 */
#include "engine/ui/ScrollRect.h"

#include "engine/core/MathUtil.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Registry.h"
#include "engine/core/Time.h"

namespace engine {

HS_REGISTER_COMPONENT(ScrollRect, b.Field("content", &ScrollRect::content)
                                      .Field("viewport", &ScrollRect::viewport)
                                      .Field("horizontal", &ScrollRect::horizontal)
                                      .Field("vertical", &ScrollRect::vertical)
                                      .Field("movementType", &ScrollRect::movementType)
                                      .Field("elasticity", &ScrollRect::elasticity)
                                      .Field("inertia", &ScrollRect::inertia)
                                      .Field("decelerationRate", &ScrollRect::decelerationRate));

namespace {
// How far an over-drag of `over` shows: less and less the further it goes, never a whole view.
float RubberDelta(float over, float viewSize) {
  if (viewSize <= 0) return 0;
  // Keeps the sign of `over` and approaches viewSize without reaching it. An over-drag of 100 in a
  // view of 100 shows (1 - 1 / 1.55) * 100, about 35.5.
  return (1 - 1 / (std::fabs(over) * 0.55f / viewSize + 1)) * viewSize * (over < 0 ? -1.0f : 1.0f);
}

float Spring(float current, float target, float& velocity, float smoothTime, float dt) {
  return SmoothDamp(current, target, velocity, smoothTime, dt);
}
}  // namespace

void ScrollRect::Awake() {
  if (!gameObject()->GetComponent<RectTransform>()) gameObject()->AddComponent<RectTransform>();
}

RectTransform* ScrollRect::viewRect() {
  // Without an assigned viewport, the object's own rectangle serves as the view.
  if (RectTransform* v = viewport.Get()) return v;
  return gameObject()->GetComponent<RectTransform>();
}

bool ScrollRect::Bounds(glm::vec2& cMin, glm::vec2& cMax, glm::vec2& vMin, glm::vec2& vMax) {
  RectTransform* c = content.Get();
  RectTransform* v = viewRect();
  if (!c || !v) return false;
  Rect vr = v->rect();
  vMin = {vr.x, vr.y};
  vMax = {vr.x + vr.width, vr.y + vr.height};
  glm::vec3 corners[4];
  c->GetWorldCorners(corners);
  glm::mat4 inv = glm::inverse(v->transform().localToWorldMatrix());
  // Starts inverted so the first corner replaces both limits. Taking the extremes of all four
  // corners gives an enclosing box even when the content is rotated.
  cMin = glm::vec2(1e30f);
  cMax = glm::vec2(-1e30f);
  for (auto& w : corners) {
    glm::vec2 l = glm::vec2(inv * glm::vec4(w, 1));
    cMin = glm::min(cMin, l);
    cMax = glm::max(cMax, l);
  }
  for (int a = 0; a < 2; ++a) {
    float excess = (vMax[a] - vMin[a]) - (cMax[a] - cMin[a]);
    if (excess > 0) {
      // Content smaller than the view is treated as if it filled it, with the slack shared out by
      // its pivot. A height of 100 in a view of 300 with pivot.y 1 adds all 200 below, so the
      // content rests at the top.
      cMin[a] -= excess * c->pivot[a];
      cMax[a] += excess * (1 - c->pivot[a]);
    }
  }
  return true;
}

glm::vec2 ScrollRect::normalizedPosition() {
  glm::vec2 cMin, cMax, vMin, vMax;
  if (!Bounds(cMin, cMax, vMin, vMax)) return glm::vec2(0);
  glm::vec2 out;
  for (int a = 0; a < 2; ++a) {
    float hidden = (cMax[a] - cMin[a]) - (vMax[a] - vMin[a]);
    // With nothing hidden there is no range to divide by, so the result is just 0 or 1 according
    // to which side the content has moved to.
    if (hidden <= 1e-4f)
      out[a] = vMin[a] > cMin[a] + 1e-4f ? 1.0f : 0.0f;
    else
      out[a] = (vMin[a] - cMin[a]) / hidden;
  }
  return out;
}

float ScrollRect::horizontalNormalizedPosition() { return normalizedPosition().x; }
float ScrollRect::verticalNormalizedPosition() { return normalizedPosition().y; }

void ScrollRect::SetAxis(int axis, float n) {
  glm::vec2 cMin, cMax, vMin, vMax;
  if (!Bounds(cMin, cMax, vMin, vMax)) return;
  float hidden = (cMax[axis] - cMin[axis]) - (vMax[axis] - vMin[axis]);
  // The inverse of normalizedPosition: 0 lines up the lower edges and 1 the upper ones. With
  // content 500 in a view of 200, n = 0.5 puts the content's lower edge 150 below the view's. n is
  // not clamped here.
  float newMin = vMin[axis] - n * hidden;
  glm::vec2 d(0);
  d[axis] = newMin - cMin[axis];
  if (std::fabs(d[axis]) > 1e-5f) MoveContent(d);
}

void ScrollRect::SetNormalizedPosition(glm::vec2 p) {
  SetAxis(0, p.x);
  SetAxis(1, p.y);
}
void ScrollRect::SetHorizontalNormalizedPosition(float v) { SetAxis(0, v); }
void ScrollRect::SetVerticalNormalizedPosition(float v) { SetAxis(1, v); }

void ScrollRect::MoveContent(glm::vec2 delta) {
  RectTransform* c = content.Get();
  RectTransform* v = viewRect();
  if (!c || !v) return;
  // viewport units -> world -> the content parent's units
  glm::vec4 w = v->transform().localToWorldMatrix() * glm::vec4(delta, 0, 0);
  glm::vec2 local{w.x, w.y};
  // w has a zero fourth component, so the matrices turn and scale the delta but do not translate
  // it.
  if (Transform* p = c->transform().parent()) local = glm::vec2(glm::inverse(p->localToWorldMatrix()) * w);
  c->SetAnchoredPosition(c->GetAnchoredPosition() + local);
}

// Returns the move that would close a gap between the content and the view's edge, zero if there
// is none. Bounds has already widened small content to the view, so one axis cannot have a gap on
// both sides.
glm::vec2 ScrollRect::ClampOffset(glm::vec2) {
  glm::vec2 off(0);
  if (movementType == MovementType::Unrestricted) return off;
  glm::vec2 cMin, cMax, vMin, vMax;
  if (!Bounds(cMin, cMax, vMin, vMax)) return off;
  for (int a = 0; a < 2; ++a) {
    if (cMin[a] > vMin[a] + 1e-4f)
      off[a] = vMin[a] - cMin[a];
    else if (cMax[a] < vMax[a] - 1e-4f)
      off[a] = vMax[a] - cMax[a];
  }
  return off;
}

void ScrollRect::OnBeginDrag(PointerEventData& e) {
  RectTransform* v = viewRect();
  if (!isActiveAndEnabled() || !content || !v) return;
  if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(*v, e.position, m_pointerStart)) return;
  m_contentStart = content->GetAnchoredPosition();
  m_dragging = true;
  // Catching moving content stops its glide.
  velocity = glm::vec2(0);
}

void ScrollRect::OnDrag(PointerEventData& e) {
  RectTransform* v = viewRect();
  RectTransform* c = content.Get();
  if (!m_dragging || !c || !v || !isActiveAndEnabled()) return;
  glm::vec2 local;
  if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(*v, e.position, local)) return;
  glm::vec2 d = local - m_pointerStart;
  if (!horizontal) d.x = 0;
  if (!vertical) d.y = 0;
  // Measured from where the drag began rather than from the last event, so the rubber-band shift
  // applied below does not build up from event to event.
  glm::vec2 target = m_contentStart + d;
  glm::vec2 now = c->GetAnchoredPosition();
  MoveContent(target - now);
  glm::vec2 off = ClampOffset({});
  if (!horizontal) off.x = 0;
  if (!vertical) off.y = 0;
  if (off != glm::vec2(0)) {
    glm::vec2 give(0);
    if (movementType == MovementType::Elastic) {
      Rect vr = v->rect();
      // Gives back part of the correction. An offset of -100 in a view of 100 gives +35.5, a net
      // move of -64.5, so the content stays 35.5 past the edge. Clamped movement gives nothing
      // back.
      if (off.x != 0) give.x = -RubberDelta(off.x, vr.width);
      if (off.y != 0) give.y = -RubberDelta(off.y, vr.height);
    }
    MoveContent(off + give);
  }
}

void ScrollRect::OnEndDrag(PointerEventData&) { m_dragging = false; }

void ScrollRect::LateUpdate() {
  RectTransform* c = content.Get();
  if (!c) return;
  float dt = Time::unscaledDeltaTime;
  glm::vec2 pos = c->GetAnchoredPosition();
  if (m_dragging) {
    // Blends the newest speed into the running value, so one uneven frame hardly changes the
    // release speed. At dt 0.02 the new sample weighs 0.2.
    if (inertia && dt > 0) velocity = glm::mix(velocity, (pos - m_prevPosition) / dt, std::min(1.0f, dt * 10));
  } else if (dt > 0) {
    glm::vec2 off = ClampOffset({});
    glm::vec2 step(0);
    for (int a = 0; a < 2; ++a) {
      bool on = a == 0 ? horizontal : vertical;
      if (!on) {
        velocity[a] = 0;
        continue;
      }
      if (movementType == MovementType::Elastic && off[a] != 0) {
        // Takes a spring step from the current place towards the edge. The velocity carries over,
        // so a fling past the edge slows and returns smoothly.
        step[a] = Spring(0, off[a], velocity[a], elasticity, dt);
      } else if (inertia) {
        // decelerationRate is the share of velocity left after one second; raising it to dt makes
        // the slowdown independent of frame rate. Speeds below 1 are cut to zero so the glide
        // ends.
        velocity[a] *= std::pow(decelerationRate, dt);
        if (std::fabs(velocity[a]) < 1) velocity[a] = 0;
        step[a] = velocity[a] * dt;
      } else {
        velocity[a] = 0;
      }
    }
    if (step != glm::vec2(0)) MoveContent(step);
    if (movementType == MovementType::Clamped) {
      // Measured again because the step above may have carried the content past an edge. Velocity
      // is dropped on the corrected axis only.
      glm::vec2 back = ClampOffset({});
      if (!horizontal) back.x = 0;
      if (!vertical) back.y = 0;
      if (back != glm::vec2(0)) {
        MoveContent(back);
        for (int a = 0; a < 2; ++a)
          if (back[a] != 0) velocity[a] = 0;
      }
    }
  }
  m_prevPosition = c->GetAnchoredPosition();
  glm::vec2 n = normalizedPosition();
  if (n != m_lastNormalized) {
    // A stored (-1, -1) marks that nothing has been reported yet, so the first reading is recorded
    // without raising the event.
    bool first = m_lastNormalized == glm::vec2(-1);
    m_lastNormalized = n;
    if (!first) onValueChanged.Invoke(n);
  }
}

}  // namespace engine
