/*
 * Turns the frame's touches into handler calls on UI objects. Update leads to Process, which
 * raycasts each touch, stores the result in a record kept per finger, and passes that record to
 * Press, DragStep or Release by touch phase. Press picks the press and drag targets, and the later
 * steps work from those stored targets. One instance, held in a file-level reference, does this
 * from Update while the others return early.
 */
#include "engine/ui/EventSystem.h"

#include <algorithm>
#include <exception>

#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Selectable.h"

namespace engine {

HS_REGISTER_COMPONENT(EventSystem, b.Field("pixelDragThreshold", &EventSystem::pixelDragThreshold));

namespace {
// The instance in charge: the first to wake takes the place, and a later Update fills it if it has
// become empty.
Ref<EventSystem> g_current;
}

// Exceptions end here, so one failing handler stops neither the remaining handlers in Execute's
// loop nor the state changes that follow the call.
void ExecuteEvents::Guarded(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    Log::Error(std::string("UI event handler failed: ") + e.what());
  } catch (...) {
    Log::Error("UI event handler failed");
  }
}

EventSystem* EventSystem::current() { return g_current.Get(); }

EventSystem* EventSystem::Ensure() {
  if (EventSystem* es = g_current.Get()) return es;
  GameObject* go = GameObject::Create("EventSystem");
  return go->AddComponent<EventSystem>();
}

void EventSystem::Awake() {
  if (!g_current) g_current = this;
}

void EventSystem::OnDestroy() {
  // Destroying a spare instance leaves the one in charge in place.
  if (g_current.Raw() == this) g_current.Reset();
}

void EventSystem::Update() {
  if (g_current.Get() != this) {
    if (g_current) return;  // another event system is in charge
    g_current = this;
  }
  Process();
}

void EventSystem::SetSelectedGameObject(GameObject* go) {
  if (m_selected.Get() == go) return;
  // The old object is still the current selection while OnDeselect runs; the new one already is
  // when OnSelect runs.
  if (GameObject* old = m_selected.Get()) ExecuteEvents::Execute<IDeselectHandler>(old, [](IDeselectHandler& h) { h.OnDeselect(); });
  m_selected = go;
  if (go) ExecuteEvents::Execute<ISelectHandler>(go, [](ISelectHandler& h) { h.OnSelect(); });
}

bool EventSystem::IsPointerOverGameObject(int pointerId) const {
  // A negative id accepts any touch. Without touches the mouse position answers for negative ids
  // and 0, so id 3 then gives false.
  for (const Touch& t : Input::touches())
    if (pointerId < 0 || t.fingerId == pointerId)
      if (!Canvas::RaycastAll(t.position).empty()) return true;
  if (Input::touchCount() == 0 && pointerId <= 0) return !Canvas::RaycastAll(Input::mousePosition()).empty();
  return false;
}

bool EventSystem::IsOverButtonOrScrollView(glm::vec2 p, const std::vector<std::string>* ignoreTags) {
  for (const RaycastResult& r : Canvas::RaycastAll(p)) {
    GameObject* go = r.gameObject;
    // Looks at the hit object itself, not its parents. A hit that fails here or has an ignored tag
    // is passed over, and the hits below it are still tried.
    if (!go->GetComponent<Button>() && !go->GetComponent<ScrollRect>()) continue;
    if (ignoreTags && std::find(ignoreTags->begin(), ignoreTags->end(), go->tag) != ignoreTags->end()) continue;
    return true;
  }
  return false;
}

void EventSystem::Process() {
  // One round per frame: a direct call to Process makes a later Update in the same frame do
  // nothing, so no event is sent twice.
  if (m_processedFrame == Time::frameCount) return;
  m_processedFrame = Time::frameCount;
  std::vector<Touch> touches = Input::touches();  // handlers may not change them, but be safe
  for (const Touch& t : touches) {
    // Created when a finger is first seen, then found again each frame, which carries the press
    // and drag state from one phase to the next.
    PointerEventData& d = m_pointers[t.fingerId];
    d.pointerId = t.fingerId;
    d.position = t.position;
    d.delta = t.deltaPosition;
    d.used = false;
    auto hits = Canvas::RaycastAll(t.position);
    d.pointerCurrentRaycast = hits.empty() ? RaycastResult{} : hits.front();
    d.pointerEnter = d.pointerCurrentRaycast.gameObject;
    if (t.phase == TouchPhase::Began) {
      Press(d);
    } else if (t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled) {
      // Movement in the last frame counts first, so it can still start a drag and cost the press
      // its click before Release looks at it.
      DragStep(d);
      Release(d, t.phase == TouchPhase::Canceled);
      m_pointers.erase(t.fingerId);
    } else {
      DragStep(d);
    }
  }
  // Pointers whose touches vanished without an end (input reset) are dropped.
  std::erase_if(m_pointers, [&](const auto& kv) {
    for (const Touch& t : touches)
      if (t.fingerId == kv.first) return false;
    return true;
  });
}

void EventSystem::Press(PointerEventData& d) {
  GameObject* top = d.pointerCurrentRaycast.gameObject;
  d.eligibleForClick = true;
  d.dragging = false;
  d.delta = glm::vec2(0);
  d.pressPosition = d.position;
  d.pointerPressRaycast = d.pointerCurrentRaycast;
  // Null when nothing up the hierarchy can be selected, so pressing empty space clears the
  // selection.
  GameObject* sel = ExecuteEvents::GetEventHandler<ISelectHandler>(top);
  if (sel != m_selected.Get()) SetSelectedGameObject(sel);
  GameObject* pressed = ExecuteEvents::ExecuteHierarchy<IPointerDownHandler>(
      top, [&](IPointerDownHandler& h) { h.OnPointerDown(d); });
  // With no down handler, the click handler stands in as the press target, since Release clicks
  // only an object stored there.
  if (!pressed) pressed = ExecuteEvents::GetEventHandler<IPointerClickHandler>(top);
  d.pointerPress = pressed;
  d.rawPointerPress = top;
  d.pointerDrag = ExecuteEvents::GetEventHandler<IDragHandler>(top);
  d.clickCount = 0;
}

void EventSystem::DragStep(PointerEventData& d) {
  GameObject* drag = d.pointerDrag.Get();
  if (!drag) return;
  // With the default of 10, a move from (100, 100) to (106, 108) is exactly 10 long and starts the
  // drag.
  if (!d.dragging && glm::length(d.position - d.pressPosition) >= float(pixelDragThreshold)) {
    ExecuteEvents::Execute<IBeginDragHandler>(drag, [&](IBeginDragHandler& h) { h.OnBeginDrag(d); });
    d.dragging = true;
  }
  if (!d.dragging) return;
  // A drag on another object takes over: the pressed one gets its up call now and loses the click.
  // When one object is both, it keeps the press and can still be clicked.
  if (GameObject* press = d.pointerPress.Get(); press && press != drag) {
    ExecuteEvents::Execute<IPointerUpHandler>(press, [&](IPointerUpHandler& h) { h.OnPointerUp(d); });
    d.eligibleForClick = false;
    d.pointerPress = nullptr;
    d.rawPointerPress = nullptr;
  }
  // The target is read from the record again because the handlers called above receive it and can
  // change it.
  if (d.delta != glm::vec2(0) && d.pointerDrag)
    ExecuteEvents::Execute<IDragHandler>(d.pointerDrag.Get(), [&](IDragHandler& h) { h.OnDrag(d); });
}

void EventSystem::Release(PointerEventData& d, bool canceled) {
  GameObject* top = d.pointerCurrentRaycast.gameObject;
  GameObject* press = d.pointerPress.Get();
  if (press) ExecuteEvents::Execute<IPointerUpHandler>(press, [&](IPointerUpHandler& h) { h.OnPointerUp(d); });
  GameObject* clickHandler = ExecuteEvents::GetEventHandler<IPointerClickHandler>(top);
  // The click handler under the pointer now must be the object pressed: press A, release over B,
  // and A gets only the up call. pointerPress is read again because OnPointerUp may have cleared
  // it.
  if (!canceled && press && press == clickHandler && d.eligibleForClick && d.pointerPress) {
    d.clickCount = 1;
    ExecuteEvents::Execute<IPointerClickHandler>(press, [&](IPointerClickHandler& h) { h.OnPointerClick(d); });
  }
  if (GameObject* drag = d.pointerDrag.Get(); drag && d.dragging)
    ExecuteEvents::Execute<IEndDragHandler>(drag, [&](IEndDragHandler& h) { h.OnEndDrag(d); });
  d.eligibleForClick = false;
  d.pointerPress = nullptr;
  d.rawPointerPress = nullptr;
  d.pointerDrag = nullptr;
  d.dragging = false;
}

}  // namespace engine
