#pragma once
// Turns SDL events into the engine's input feed: the left mouse button is finger 0, touch
// fingers get the lowest free ids, arrows/WASD drive the "Horizontal"/"Vertical" axes, typed
// text and Return/Backspace reach input fields.  Positions become screen pixels, origin bottom
// left.
union SDL_Event;

namespace engine {

class SdlInputFeed {
 public:
  // The drawable size in pixels and the window size in screen coordinates (they differ on
  // high-density displays).
  void SetSizes(int drawableW, int drawableH, int windowW, int windowH);
  // Feeds one event; true when it was an input event.  Escape also asks the application to quit
  // (while g_escapeQuits is set).
  bool Handle(const SDL_Event& e);
  // Releases everything held (window lost focus).
  void ReleaseAll();

 private:
  int FingerFor(long long sdlFinger, bool allocate);
  int m_dw = 1280, m_dh = 720, m_ww = 1280, m_wh = 720;
  bool m_mouseDown = false;
  struct Finger {
    long long sdl = 0;
    int id = -1;
  };
  Finger m_fingers[16];
};

}  // namespace engine
