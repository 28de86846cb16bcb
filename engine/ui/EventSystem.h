#pragma once
// Pointer events for UI controls.  The event system turns this frame's touches (the mouse is
// finger 0) into pointer down, up, click and drag calls on the handlers of the element under
// the pointer: the topmost raycast target gets them, each kind going to the nearest object up
// its hierarchy that handles that kind (so a button inside a scroll view clicks, and dragging
// from it scrolls the view instead).
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/ui/Canvas.h"

namespace engine {

struct PointerEventData {
  int pointerId = 0;
  glm::vec2 position{0};
  glm::vec2 delta{0};
  glm::vec2 pressPosition{0};
  RaycastResult pointerCurrentRaycast;
  RaycastResult pointerPressRaycast;
  Ref<GameObject> pointerEnter;     // topmost hit now
  Ref<GameObject> pointerPress;     // handler that got the down (or the click handler)
  Ref<GameObject> rawPointerPress;  // topmost hit at the down
  Ref<GameObject> pointerDrag;      // drag handler found at the down
  bool dragging = false;
  bool eligibleForClick = false;
  int clickCount = 0;
  bool used = false;
  void Use() { used = true; }
};

struct IPointerDownHandler { virtual ~IPointerDownHandler() = default; virtual void OnPointerDown(PointerEventData& e) = 0; };
struct IPointerUpHandler { virtual ~IPointerUpHandler() = default; virtual void OnPointerUp(PointerEventData& e) = 0; };
struct IPointerClickHandler { virtual ~IPointerClickHandler() = default; virtual void OnPointerClick(PointerEventData& e) = 0; };
struct IBeginDragHandler { virtual ~IBeginDragHandler() = default; virtual void OnBeginDrag(PointerEventData& e) = 0; };
struct IDragHandler { virtual ~IDragHandler() = default; virtual void OnDrag(PointerEventData& e) = 0; };
struct IEndDragHandler { virtual ~IEndDragHandler() = default; virtual void OnEndDrag(PointerEventData& e) = 0; };
struct ISelectHandler { virtual ~ISelectHandler() = default; virtual void OnSelect() = 0; };
struct IDeselectHandler { virtual ~IDeselectHandler() = default; virtual void OnDeselect() = 0; };

// Calling handlers on objects.
struct ExecuteEvents {
  // Calls `fn` on every enabled component of `go` that implements H; true when there was one.
  template <class H, class F>
  static bool Execute(GameObject* go, F&& fn) {
    if (!go || !go->IsAlive()) return false;
    std::vector<H*> handlers;
    for (auto& c : go->components())
      if (auto* h = dynamic_cast<H*>(c.get()); h && c->IsAlive() && c->isActiveAndEnabled()) handlers.push_back(h);
    for (H* h : handlers) Guarded([&] { fn(*h); });
    return !handlers.empty();
  }
  // The nearest object from `go` up its parents with an enabled H handler; null when none.
  template <class H>
  static GameObject* GetEventHandler(GameObject* go) {
    for (Transform* t = go ? &go->transform() : nullptr; t; t = t->parent()) {
      GameObject* o = t->gameObject();
      for (auto& c : o->components())
        if (dynamic_cast<H*>(c.get()) && c->IsAlive() && c->isActiveAndEnabled()) return o;
    }
    return nullptr;
  }
  // Execute on GetEventHandler<H>(go); returns the object that handled it, or null.
  template <class H, class F>
  static GameObject* ExecuteHierarchy(GameObject* go, F&& fn) {
    GameObject* h = GetEventHandler<H>(go);
    if (h) Execute<H>(h, fn);
    return h;
  }
 private:
  static void Guarded(const std::function<void()>& fn);
};

class EventSystem : public Component {
 public:
  // Pixels a pointer must travel from its press before a drag begins.
  int pixelDragThreshold = 10;

  static EventSystem* current();
  // Creates an "EventSystem" object when the scene has none (canvases call this).
  static EventSystem* Ensure();

  void Awake() override;
  void OnDestroy() override;
  void Update() override;

  GameObject* currentSelectedGameObject() const { return m_selected.Get(); }
  void SetSelectedGameObject(GameObject* go);
  // Every UI hit at a screen point, topmost first.
  static std::vector<RaycastResult> RaycastAll(glm::vec2 screenPoint) { return Canvas::RaycastAll(screenPoint); }
  // True when a pointer is over a UI raycast target.
  bool IsPointerOverGameObject(int pointerId = -1) const;
  // True when some UI element hit at the point is on an object carrying a Button or a
  // ScrollRect, leaving out objects whose tag is in `ignoreTags` (the camera and joystick ask
  // this before taking a touch for themselves).
  static bool IsOverButtonOrScrollView(glm::vec2 screenPoint, const std::vector<std::string>* ignoreTags = nullptr);
  // Runs one round of pointer processing now (the component's Update does this every frame).
  void Process();

 private:
  void Press(PointerEventData& d);
  void Release(PointerEventData& d, bool canceled);
  void DragStep(PointerEventData& d);
  std::map<int, PointerEventData> m_pointers;
  Ref<GameObject> m_selected;
  long long m_processedFrame = -1;
};

}  // namespace engine
