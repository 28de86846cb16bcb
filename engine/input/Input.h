#pragma once
// Pointer and keyboard input as game code reads it: touches with finger id, phase, position
// and delta; the mouse acts as finger 0; keyboard axes.  Positions are in screen pixels with
// the origin at the bottom left, y up.
//
// The platform (or a test) feeds raw events; at the start of every frame (the Input phase) the
// events gathered since the last frame are turned into this frame's touches.  Headless tests
// script input frame by frame with QueueFrame.
#include <glm/glm.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
  int fingerId = 0;
  glm::vec2 position{0};
  glm::vec2 deltaPosition{0};
  glm::vec2 rawPosition{0};  // where the finger went down
  TouchPhase phase = TouchPhase::Began;
  float deltaTime = 0;
  int tapCount = 1;
};

// One raw pointer event as a platform reports it.
struct PointerEvent {
  enum Kind { Down, Move, Up, Cancel };
  Kind kind = Down;
  int fingerId = 0;
  glm::vec2 position{0};
};

// Keys the game reads (axes, a few editing keys, the desktop controls of a match).
enum class KeyCode {
  LeftArrow, RightArrow, UpArrow, DownArrow, A, D, W, S, Return, Backspace, Escape,
  F, J, Space, C, E, Alpha1, Alpha2, Alpha3,
  Count
};
// Escape (and Android's Back) asks the application to quit unless the game answers it itself.
inline bool g_escapeQuits = true;

class Input {
 public:
  // ---- reading (game code) ----
  static int touchCount();
  // The touch at `index` of this frame (0 .. touchCount-1); a default touch when out of range.
  static Touch GetTouch(int index);
  static const std::vector<Touch>& touches();
  static bool touchSupported() { return true; }

  // "Horizontal" and "Vertical" from the arrow and WASD keys (-1, 0 or 1), plus any value the
  // platform set for a game pad with SetAxis; unknown names read 0.
  static float GetAxis(std::string_view name);
  static float GetAxisRaw(std::string_view name) { return GetAxis(name); }
  static bool GetKey(KeyCode key);
  static bool GetKeyDown(KeyCode key);
  static bool GetKeyUp(KeyCode key);

  // Mouse button 0 is finger 0; buttons 1 and 2 come from PushMouseButton.
  static bool GetMouseButton(int button);
  static bool GetMouseButtonDown(int button);
  static bool GetMouseButtonUp(int button);
  // The last known position of the primary pointer (finger 0, or the lowest finger down).
  static glm::vec2 mousePosition();
  // Text typed during the last frame (UTF-8; "\b" for backspace, "\n" for return).
  static const std::string& inputString();

  // ---- feeding (platforms and tests) ----
  static void PushPointer(const PointerEvent& e);
  static void PushKey(KeyCode key, bool down);
  static void PushMouseButton(int button, bool down);
  static void PushText(std::string_view utf8);
  static void SetAxis(std::string_view name, float value);  // game pad; 0 clears
  // A hover position without a press (window mouse movement).
  static void PushPointerHover(glm::vec2 position);

  // Scripted input: each queued frame's events are applied at the start of one future frame,
  // in queue order (a queued frame replaces the live feed of that frame).
  static void QueueFrame(std::vector<PointerEvent> events);
  // Convenience scripts: a tap is down on one frame and up on the next.
  static void QueueTap(glm::vec2 position, int fingerId = 0);
  static size_t queuedFrames();

  // Applies the gathered events: called by the frame loop's Input phase.
  static void BeginFrame(float deltaTime);
  // Forgets every touch, key and queued frame.
  static void Reset();
};

}  // namespace engine
