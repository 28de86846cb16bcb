/*
 * Flattens the objects under a canvas into a list of screen quads in drawing order, and uses that
 * list for both drawing and pointer hits. elements() rebuilds it when the frame or the UI
 * generation has changed: Rebuild fits a top-level canvas to the screen, then Flatten walks the
 * tree, passing size, alpha, raycast blocking and clip rectangle down to the children.
 * BuildDrawList reads the list forwards and Raycast backwards, so what is drawn last is hit first.
 * The static entry points do the same across canvases, in the order RootCanvases gives.
 */
#include "engine/ui/Canvas.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/core/GameObject.h"
#include "engine/core/Registry.h"
#include "engine/core/Time.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/Screen.h"

namespace engine {

HS_REGISTER_COMPONENT(Canvas, b.Field("sortingOrder", &Canvas::sortingOrder)
                                  .Field("scaleWithScreenSize", &Canvas::scaleWithScreenSize)
                                  .Field("referenceResolution", &Canvas::referenceResolution)
                                  .Field("matchWidthOrHeight", &Canvas::matchWidthOrHeight));

namespace {
std::vector<Canvas*>& Registered() {
  static std::vector<Canvas*> v;
  return v;
}
// Goes up with each Awake. Among canvases of equal sortingOrder, the one that woke later is drawn
// on top.
long long g_nextOrder = 0;

// What a component is to the layout walk, decided once per registered type (dynamic_cast on
// every component of every element each frame costs more than the rest of the walk).
enum class Kind : unsigned char { Other, Rect, Graphic, Group, Mask, Layout };

// The first match wins, and a derived class counts as its base's kind.
Kind Classify(Component* c) {
  if (dynamic_cast<RectTransform*>(c)) return Kind::Rect;
  if (dynamic_cast<Graphic*>(c)) return Kind::Graphic;
  if (dynamic_cast<CanvasGroup*>(c)) return Kind::Group;
  if (dynamic_cast<RectMask2D*>(c)) return Kind::Mask;
  if (dynamic_cast<LayoutGroup*>(c)) return Kind::Layout;
  return Kind::Other;
}

Kind KindOf(Component* c) {
  static std::unordered_map<const TypeInfo*, Kind> cache;
  const TypeInfo* info = c->typeInfo();
  if (!info) return Classify(c);  // unregistered type: no cache key
  auto it = cache.find(info);
  if (it != cache.end()) return it->second;
  Kind k = Classify(c);
  cache.emplace(info, k);
  return k;
}

bool PointInQuad(const glm::vec2 q[4], glm::vec2 p) {
  // Convex quad: the point is on the same side of every edge.
  float sign = 0;
  for (int i = 0; i < 4; ++i) {
    glm::vec2 a = q[i], b = q[(i + 1) % 4];
    // The sign of this cross product tells the side of the edge, so either winding works. For the
    // square (0,0) (0,1) (1,1) (1,0), the point (2,0.5) gives -2 on the first edge and +1 on the
    // third, so it is outside. Values near zero lie on the edge's line and decide nothing.
    float c = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
    if (std::fabs(c) < 1e-6f) continue;
    if (sign == 0)
      sign = c;
    else if ((c > 0) != (sign > 0))
      return false;
  }
  return true;
}
}  // namespace

void Canvas::Awake() {
  RectTransform* rt = gameObject()->GetComponent<RectTransform>();
  if (!rt) rt = gameObject()->AddComponent<RectTransform>();
  m_rect = rt;
  m_order = g_nextOrder++;
  EventSystem::Ensure();  // a canvas without pointer events is never what a scene wants
}

void Canvas::OnEnable() {
  auto& r = Registered();
  if (std::find(r.begin(), r.end(), this) == r.end()) r.push_back(this);
  UiGeneration::Touch();
}

void Canvas::OnDisable() {
  std::erase(Registered(), this);
  UiGeneration::Touch();
}

// Repeats the removal in OnDisable so that no pointer to a destroyed canvas stays in the list;
// erasing an absent entry does nothing.
void Canvas::OnDestroy() { std::erase(Registered(), this); }

RectTransform* Canvas::rectTransform() {
  if (!m_rect) m_rect = gameObject()->GetComponent<RectTransform>();
  return m_rect.Get();
}

float Canvas::scaleFactor() const {
  if (!scaleWithScreenSize || referenceResolution.x <= 0 || referenceResolution.y <= 0) return 1.0f;
  float lw = std::log2(Screen::width() / referenceResolution.x);
  float lh = std::log2(Screen::height() / referenceResolution.y);
  float m = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
  // Blending the logarithms lets opposite changes cancel out. With a 1920x1080 reference and a
  // match of 0.5, a 3840x540 screen gives 1 and -1, so the scale is 1; a plain average of 2 and
  // 0.5 would give 1.25.
  return std::pow(2.0f, lw + (lh - lw) * m);
}

// Calls within one frame share a single walk. The returned reference holds only until the next
// rebuild, which clears and refills the same vector.
const std::vector<UiElement>& Canvas::elements() {
  if (m_builtFrame != Time::frameCount || m_builtGeneration != UiGeneration::value) Rebuild();
  return m_elements;
}

void Canvas::Rebuild() {
  m_elements.clear();
  RectTransform* rt = rectTransform();
  if (!rt) return;
  // A top-level canvas covers the screen: pivot in the middle, one unit per pixel times the scale.
  bool nested = false;
  for (Transform* p = transform().parent(); p; p = p->parent())
    if (p->gameObject()->GetComponent<Canvas>()) nested = true;
  if (!nested) {
    float s = scaleFactor();
    float w = float(Screen::width()), h = float(Screen::height());
    rt->anchorMin = rt->anchorMax = glm::vec2(0);
    rt->pivot = glm::vec2(0.5f);
    // With equal anchors, sizeDelta is the whole size. A 1920x1080 screen at scale 1.5 gets
    // 1280x720 units, which the local scale below stretches back to the full screen.
    rt->sizeDelta = {w / s, h / s};
    Transform& t = transform();
    glm::vec3 want{w * 0.5f, h * 0.5f, 0};
    if (t.localPosition() != want) t.SetLocalPosition(want);
    if (t.localScale() != glm::vec3(s, s, 1)) t.SetLocalScale({s, s, 1});
  }
  // isRoot keeps ApplyLayout away from the canvas's own rectangle, which was set above.
  Flatten(gameObject(), glm::vec2(0), glm::vec2(0.5f), 1.0f, true, false, glm::vec4(0), true);
  m_builtFrame = Time::frameCount;
  // Read after the walk, so a generation change caused by the layout itself does not force another
  // rebuild.
  m_builtGeneration = UiGeneration::value;
}

void Canvas::Flatten(GameObject* go, glm::vec2 parentSize, glm::vec2 parentPivot, float alpha, bool blocks,
                     bool clipped, glm::vec4 clip, bool isRoot) {
  // An inactive object hides its whole subtree, since its children are never visited. The
  // inherited values are passed by copy, so changes made here reach descendants but not siblings.
  if (!go->activeSelf() || !go->IsAlive()) return;
  RectTransform* rt = nullptr;
  Graphic* graphic = nullptr;
  LayoutGroup* group = nullptr;
  bool masks = false, hideGraphic = false;
  for (auto& c : go->components()) {
    Component* comp = c.get();
    if (!comp->IsAlive()) continue;
    switch (KindOf(comp)) {
      case Kind::Rect:
        if (!rt) rt = static_cast<RectTransform*>(comp);
        break;
      case Kind::Graphic:
        if (!graphic && comp->enabled()) graphic = static_cast<Graphic*>(comp);  // single inheritance from Component
        break;
      case Kind::Group:
        if (comp->enabled()) {
          auto* cg = static_cast<CanvasGroup*>(comp);
          // Nested groups multiply, so 0.5 inside 0.5 gives 0.25. Once blocks is false, no deeper
          // group can turn it back on.
          alpha *= cg->alpha;
          blocks = blocks && cg->blocksRaycasts;
        }
        break;
      case Kind::Mask:
        if (comp->enabled()) {
          masks = true;
          if (auto* mk = dynamic_cast<Mask*>(comp); mk && !mk->showMaskGraphic) hideGraphic = true;
        }
        break;
      case Kind::Layout:
        if (comp->enabled()) group = dynamic_cast<LayoutGroup*>(comp);
        break;
      case Kind::Other:
        break;
    }
  }
  if (hideGraphic) graphic = nullptr;
  // An object without a RectTransform passes its parent's size and pivot on unchanged.
  glm::vec2 size = parentSize, pivot = parentPivot;
  if (rt) {
    if (!isRoot) rt->ApplyLayout(parentSize, parentPivot);
    // Anchors take a share of the parent and sizeDelta adds to it: anchors 0 and 1 in a parent 400
    // wide with a sizeDelta of -20 give 380.
    size = (rt->anchorMax - rt->anchorMin) * parentSize + rt->sizeDelta;
    pivot = rt->pivot;
    if (group) {
      group->Arrange(*rt, size, parentSize);
      size = (rt->anchorMax - rt->anchorMin) * parentSize + rt->sizeDelta;  // a fitting group may resize
    }
    if (graphic || masks) {
      const glm::mat4& m = go->transform().localToWorldMatrix();
      // The corner relative to the pivot: a 100x40 rectangle with a centred pivot starts at (-50,
      // -20). The matrix columns then carry it and the two edges to the screen, so rotation and
      // scale are included.
      glm::vec2 x0{-pivot.x * size.x, -pivot.y * size.y};
      glm::vec2 c0 = glm::vec2(m[3]) + glm::vec2(m[0]) * x0.x + glm::vec2(m[1]) * x0.y;
      glm::vec2 ex = glm::vec2(m[0]) * size.x, ey = glm::vec2(m[1]) * size.y;
      UiElement e;
      e.quad[0] = c0;
      e.quad[1] = c0 + ey;
      e.quad[2] = c0 + ex + ey;
      e.quad[3] = c0 + ex;
      e.aabbMin = glm::min(glm::min(e.quad[0], e.quad[1]), glm::min(e.quad[2], e.quad[3]));
      e.aabbMax = glm::max(glm::max(e.quad[0], e.quad[1]), glm::max(e.quad[2], e.quad[3]));
      // True for quarter turns as well, where the first edge is horizontal instead of vertical.
      // Raycast then needs only the bounding box.
      e.axisAligned = (std::fabs(e.quad[0].x - e.quad[1].x) < 1e-4f && std::fabs(e.quad[1].y - e.quad[2].y) < 1e-4f) ||
                      (std::fabs(e.quad[0].y - e.quad[1].y) < 1e-4f && std::fabs(e.quad[1].x - e.quad[2].x) < 1e-4f);
      e.clipped = clipped;
      // Stored before this object's own mask is applied, so a mask's graphic is clipped only by
      // its ancestors.
      e.clip = clip;
      if (graphic) {
        e.graphic = graphic;
        e.alpha = alpha;
        e.blocksRaycasts = blocks;
        m_elements.push_back(e);
      }
      if (masks) {
        glm::vec4 own{e.aabbMin.x, e.aabbMin.y, e.aabbMax.x, e.aabbMax.y};
        // Nested masks intersect: 0..100 with 60..150 leaves 60..100. Masks that do not overlap
        // leave a minimum above the maximum, which BuildDrawList skips and no point can pass in
        // Raycast.
        if (clipped)
          clip = {std::max(clip.x, own.x), std::max(clip.y, own.y), std::min(clip.z, own.z), std::min(clip.w, own.w)};
        else
          clip = own;
        clipped = true;
      }
    }
  }
  // Children come after their parent's graphic, and later siblings after earlier ones, which is
  // what puts them on top.
  for (Transform* t : go->transform().children()) Flatten(t->gameObject(), size, pivot, alpha, blocks, clipped, clip, false);
}

void Canvas::BuildDrawList(DrawList& out) {
  for (const UiElement& e : elements()) {
    Graphic* g = e.graphic;
    // The list may have been built earlier in the frame, and the graphic destroyed since.
    if (!g->IsAlive()) continue;
    if (e.clipped && (e.clip.z <= e.clip.x || e.clip.w <= e.clip.y)) continue;  // fully clipped away
    DrawItem item;
    item.source = g;
    item.matrix = g->transform().localToWorldMatrix();
    if (const RectTransform* rt = g->rectTransform()) item.localRect = rt->rect();
    for (int i = 0; i < 4; ++i) item.corners[i] = {e.quad[i], item.matrix[3].z};
    item.color = g->color * g->tint;
    item.color.a *= e.alpha;
    item.clipped = e.clipped;
    item.clip = e.clip;
    g->Populate(std::move(item), out);
  }
}

void Canvas::Raycast(glm::vec2 p, std::vector<RaycastResult>& out) {
  const auto& els = elements();
  for (int i = int(els.size()) - 1; i >= 0; --i) {
    const UiElement& e = els[i];
    if (!e.blocksRaycasts) continue;
    if (p.x < e.aabbMin.x || p.x > e.aabbMax.x || p.y < e.aabbMin.y || p.y > e.aabbMax.y) continue;
    if (!e.axisAligned && !PointInQuad(e.quad, p)) continue;
    if (e.clipped && (p.x < e.clip.x || p.x > e.clip.z || p.y < e.clip.y || p.y > e.clip.w)) continue;
    Graphic* g = e.graphic;
    if (!g->IsAlive() || !g->raycastTarget || !g->isActiveAndEnabled()) continue;
    if (!g->IsRaycastLocationValid(p)) continue;
    // Results are appended topmost first; i is the element's place in drawing order.
    out.push_back({g->gameObject(), g, this, i, p});
  }
}

std::vector<Canvas*> Canvas::RootCanvases() {
  std::vector<Canvas*> out;
  for (Canvas* c : Registered()) {
    if (!c->IsAlive() || !c->isActiveAndEnabled()) continue;
    bool nested = false;
    // Flatten walks straight through nested canvases, so a canvas under an enabled one is already
    // in that one's list and would be drawn and hit twice if returned here.
    for (Transform* p = c->transform().parent(); p && !nested; p = p->parent())
      if (auto* pc = p->gameObject()->GetComponent<Canvas>(); pc && pc->enabled()) nested = true;
    if (!nested) out.push_back(c);
  }
  std::stable_sort(out.begin(), out.end(), [](Canvas* a, Canvas* b) {
    if (a->sortingOrder != b->sortingOrder) return a->sortingOrder < b->sortingOrder;
    return a->m_order < b->m_order;
  });
  return out;
}

std::vector<RaycastResult> Canvas::RaycastAll(glm::vec2 p) {
  std::vector<RaycastResult> out;
  auto canvases = RootCanvases();
  // Reverses the drawing order, so the first result is the topmost hit on the whole screen.
  for (auto it = canvases.rbegin(); it != canvases.rend(); ++it) (*it)->Raycast(p, out);
  return out;
}

void Canvas::BuildFrameDrawList(DrawList& out) {
  for (Canvas* c : RootCanvases()) c->BuildDrawList(out);
}

}  // namespace engine
