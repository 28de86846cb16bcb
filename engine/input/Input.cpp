/*
 * Collects raw pointer, key, button and text events and turns them once per frame into the state
 * that game code polls. The Push calls only append to pending lists in one shared State;
 * BeginFrame, run by the Input phase hook, applies them, so the touches, keys and buttons read by
 * the getters hold still for the rest of the frame. Scripted frames take the place of live pointer
 * events, one per BeginFrame. Axis values and the hover position are the exception and take effect
 * at once.
 */
#include "engine/input/Input.h"

#include <algorithm>
#include <array>
#include <deque>
#include <map>

#include "engine/core/FrameHooks.h"
#include "engine/core/Time.h"

namespace engine {
namespace {

constexpr int kKeys = static_cast<int>(KeyCode::Count);
constexpr int kButtons = 3;

struct State {
  std::vector<Touch> touches;
  std::vector<PointerEvent> pending;   // live feed since the last frame
  std::vector<PointerEvent> deferred;  // releases held back so a press is seen for one frame
  std::deque<std::vector<PointerEvent>> script;
  std::vector<std::pair<KeyCode, bool>> pendingKeys;
  std::array<bool, kKeys> keys{};
  std::array<bool, kKeys> prevKeys{};
  std::vector<std::pair<int, bool>> pendingButtons;
  std::array<bool, kButtons> buttons{};
  std::array<bool, kButtons> prevButtons{};
  std::string pendingText;
  std::string text;
  std::map<std::string, float, std::less<>> axes;
  glm::vec2 pointer{0};
};

State& S() {
  static State s;
  return s;
}

// The result points into the touches vector: adding or erasing a touch makes it invalid, so don't
// keep it.
Touch* FindTouch(int finger) {
  for (auto& t : S().touches)
    if (t.fingerId == finger) return &t;
  return nullptr;
}

// Advances one finger's touch by one event. A Down for a finger already listed counts as a Move,
// so a finger has at most one entry; Move, Up and Cancel for an unknown finger do nothing.
void Apply(const PointerEvent& e, float dt) {
  State& s = S();
  Touch* t = FindTouch(e.fingerId);
  switch (e.kind) {
    case PointerEvent::Down:
      if (!t) {
        Touch n;
        n.fingerId = e.fingerId;
        n.position = n.rawPosition = e.position;
        n.phase = TouchPhase::Began;
        n.deltaTime = dt;
        s.touches.push_back(n);
      } else {
        Apply({PointerEvent::Move, e.fingerId, e.position}, dt);
      }
      break;
    case PointerEvent::Move:
      if (!t) break;  // hover without a press
      // Deltas add up, so several moves in one frame give the whole distance: 10 to 13 to 18 reads
      // as 8.
      t->deltaPosition += e.position - t->position;
      t->position = e.position;
      // A touch that began this frame stays Began even when it moves, or game code would miss the
      // press.
      if (t->phase == TouchPhase::Stationary) t->phase = TouchPhase::Moved;
      break;
    case PointerEvent::Up:
    case PointerEvent::Cancel:
      if (!t) break;
      // Press and release in one frame are spread over two: the touch reads Began now, the release
      // is replayed by the next BeginFrame and reads Ended there, and the frame after that drops
      // the touch.
      if (t->phase == TouchPhase::Began) {  // pressed and released within one frame
        s.deferred.push_back(e);
        break;
      }
      t->deltaPosition += e.position - t->position;
      t->position = e.position;
      t->phase = e.kind == PointerEvent::Up ? TouchPhase::Ended : TouchPhase::Canceled;
      break;
  }
}

const Touch* Primary() {
  const Touch* best = nullptr;
  for (auto& t : S().touches)
    if (!best || t.fingerId < best->fingerId) best = &t;
  return best;
}

// Opposite keys held together cancel to 0; both keys of one direction still count as 1.
float KeyAxis(KeyCode neg1, KeyCode neg2, KeyCode pos1, KeyCode pos2) {
  auto& k = S().keys;
  float v = 0;
  if (k[int(pos1)] || k[int(pos2)]) v += 1;
  if (k[int(neg1)] || k[int(neg2)]) v -= 1;
  return v;
}

// Input arrives before anything else in the frame.
const int s_hook = FrameHooks::Add(FramePhase::Input, [] { Input::BeginFrame(Time::unscaledDeltaTime); });

}  // namespace

int Input::touchCount() { return static_cast<int>(S().touches.size()); }

Touch Input::GetTouch(int index) {
  auto& t = S().touches;
  if (index < 0 || index >= static_cast<int>(t.size())) return Touch{};
  return t[index];
}

const std::vector<Touch>& Input::touches() { return S().touches; }

float Input::GetAxis(std::string_view name) {
  float v = 0;
  if (name == "Horizontal")
    v = KeyAxis(KeyCode::LeftArrow, KeyCode::A, KeyCode::RightArrow, KeyCode::D);
  else if (name == "Vertical")
    v = KeyAxis(KeyCode::DownArrow, KeyCode::S, KeyCode::UpArrow, KeyCode::W);
  auto it = S().axes.find(name);
  // Pad and keys are added, then clamped: right key with pad 0.5 gives 1, left key with pad 0.5
  // gives -0.5.
  if (it != S().axes.end()) v += it->second;
  return std::clamp(v, -1.0f, 1.0f);
}

bool Input::GetKey(KeyCode key) { return key < KeyCode::Count && S().keys[int(key)]; }
bool Input::GetKeyDown(KeyCode key) { return key < KeyCode::Count && S().keys[int(key)] && !S().prevKeys[int(key)]; }
bool Input::GetKeyUp(KeyCode key) { return key < KeyCode::Count && !S().keys[int(key)] && S().prevKeys[int(key)]; }

bool Input::GetMouseButton(int button) {
  if (button == 0) {
    // An ended touch stays listed for one more frame, so its phase has to be checked, not just its
    // presence.
    const Touch* t = FindTouch(0);
    return t && t->phase != TouchPhase::Ended && t->phase != TouchPhase::Canceled;
  }
  return button > 0 && button < kButtons && S().buttons[button];
}

bool Input::GetMouseButtonDown(int button) {
  if (button == 0) {
    const Touch* t = FindTouch(0);
    return t && t->phase == TouchPhase::Began;
  }
  return button > 0 && button < kButtons && S().buttons[button] && !S().prevButtons[button];
}

bool Input::GetMouseButtonUp(int button) {
  if (button == 0) {
    const Touch* t = FindTouch(0);
    return t && (t->phase == TouchPhase::Ended || t->phase == TouchPhase::Canceled);
  }
  return button > 0 && button < kButtons && !S().buttons[button] && S().prevButtons[button];
}

glm::vec2 Input::mousePosition() {
  if (const Touch* t = FindTouch(0)) return t->position;
  if (const Touch* t = Primary()) return t->position;
  return S().pointer;
}

const std::string& Input::inputString() { return S().text; }

void Input::PushPointer(const PointerEvent& e) { S().pending.push_back(e); }
void Input::PushKey(KeyCode key, bool down) {
  // Bad keys are dropped here because BeginFrame indexes the key array without a check.
  if (key < KeyCode::Count) S().pendingKeys.emplace_back(key, down);
}
void Input::PushMouseButton(int button, bool down) {
  if (button > 0 && button < kButtons) S().pendingButtons.emplace_back(button, down);
}
void Input::PushText(std::string_view utf8) { S().pendingText.append(utf8); }
void Input::SetAxis(std::string_view name, float value) {
  // A missing entry already reads as 0, so zero values need no storage.
  if (value == 0)
    S().axes.erase(std::string(name));
  else
    S().axes[std::string(name)] = value;
}
void Input::PushPointerHover(glm::vec2 position) { S().pointer = position; }

void Input::QueueFrame(std::vector<PointerEvent> events) { S().script.push_back(std::move(events)); }

void Input::QueueTap(glm::vec2 position, int fingerId) {
  QueueFrame({{PointerEvent::Down, fingerId, position}});
  QueueFrame({{PointerEvent::Up, fingerId, position}});
}

size_t Input::queuedFrames() { return S().script.size(); }

void Input::BeginFrame(float dt) {
  State& s = S();
  // Touches that ended last frame go first, having been visible for one whole frame; the rest
  // start again as Stationary with no movement.
  std::erase_if(s.touches, [](const Touch& t) {
    return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
  });
  for (auto& t : s.touches) {
    t.phase = TouchPhase::Stationary;
    t.deltaPosition = glm::vec2(0);
    t.deltaTime = dt;
  }
  std::vector<PointerEvent> events;
  // Held-back releases come before newer events. They are moved to a local list because Apply may
  // add to the deferred list while the loop runs.
  events.swap(s.deferred);
  if (!s.script.empty()) {
    auto& f = s.script.front();
    events.insert(events.end(), f.begin(), f.end());
    s.script.pop_front();
    // Live events of a scripted frame are thrown away, not postponed, even if that scripted frame
    // is empty.
    s.pending.clear();
  } else {
    events.insert(events.end(), s.pending.begin(), s.pending.end());
    s.pending.clear();
  }
  for (auto& e : events) Apply(e, dt);
  // Remembered so that mousePosition still has an answer after the last touch is gone.
  if (const Touch* p = FindTouch(0) ? FindTouch(0) : Primary()) s.pointer = p->position;

  // Copy before applying the changes: GetKeyDown and GetKeyUp work by comparing the two arrays.
  // Buttons follow the same order.
  s.prevKeys = s.keys;
  for (auto& [k, down] : s.pendingKeys) s.keys[int(k)] = down;
  s.pendingKeys.clear();
  s.prevButtons = s.buttons;
  for (auto& [b, down] : s.pendingButtons) s.buttons[b] = down;
  s.pendingButtons.clear();
  // After the swap the pending string holds last frame's text, hence the clear.
  s.text.swap(s.pendingText);
  s.pendingText.clear();
}

void Input::Reset() {
  State& s = S();
  s.touches.clear();
  s.pending.clear();
  s.deferred.clear();
  s.script.clear();
  s.pendingKeys.clear();
  s.keys.fill(false);
  s.prevKeys.fill(false);
  s.pendingButtons.clear();
  s.buttons.fill(false);
  s.prevButtons.fill(false);
  s.pendingText.clear();
  s.text.clear();
  s.axes.clear();
  s.pointer = glm::vec2(0);
}

}  // namespace engine
