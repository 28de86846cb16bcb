/*
 * Translates SDL mouse, touch, keyboard and text events into calls on Input, converting positions
 * to drawable pixels with y up. The mouse and the touch fingers share one range of finger ids, so
 * the feed remembers which ids are held and whether the left button is down. SetSizes supplies the
 * scale for the conversion and should be current before events are handled. Losing window focus
 * releases what is held through ReleaseAll.
 */
#include "engine/input/SdlInputFeed.h"

#include <SDL.h>

#include "engine/core/Application.h"
#include "engine/input/Input.h"

namespace engine {
namespace {
// Returns false and leaves the output unset for keys the engine doesn't read, so check the result
// first.
bool KeyOf(SDL_Keycode k, KeyCode& out) {
  switch (k) {
    case SDLK_LEFT: out = KeyCode::LeftArrow; return true;
    case SDLK_RIGHT: out = KeyCode::RightArrow; return true;
    case SDLK_UP: out = KeyCode::UpArrow; return true;
    case SDLK_DOWN: out = KeyCode::DownArrow; return true;
    case SDLK_a: out = KeyCode::A; return true;
    case SDLK_d: out = KeyCode::D; return true;
    case SDLK_w: out = KeyCode::W; return true;
    case SDLK_s: out = KeyCode::S; return true;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: out = KeyCode::Return; return true;
    case SDLK_BACKSPACE: out = KeyCode::Backspace; return true;
    case SDLK_f: out = KeyCode::F; return true;
    case SDLK_j: out = KeyCode::J; return true;
    case SDLK_SPACE: out = KeyCode::Space; return true;
    case SDLK_c: out = KeyCode::C; return true;
    case SDLK_e: out = KeyCode::E; return true;
    case SDLK_1:
    case SDLK_KP_1: out = KeyCode::Alpha1; return true;
    case SDLK_2:
    case SDLK_KP_2: out = KeyCode::Alpha2; return true;
    case SDLK_3:
    case SDLK_KP_3: out = KeyCode::Alpha3; return true;
    case SDLK_ESCAPE:
    case SDLK_AC_BACK: out = KeyCode::Escape; return true;
    default: return false;
  }
}
}  // namespace

void SdlInputFeed::SetSizes(int drawableW, int drawableH, int windowW, int windowH) {
  // Sizes of zero or less are replaced because the mouse conversion divides by the window size;
  // without a window size the scale becomes 1.
  m_dw = drawableW > 0 ? drawableW : 1;
  m_dh = drawableH > 0 ? drawableH : 1;
  m_ww = windowW > 0 ? windowW : m_dw;
  m_wh = windowH > 0 ? windowH : m_dh;
}

// Returns the id already held by this SDL finger, or assigns one if allowed. With ids 0 and 1 held
// and 0 lifted, the next new finger gets 0 again. The result is -1 for an unknown finger that may
// not be added, or when all slots are taken.
int SdlInputFeed::FingerFor(long long sdlFinger, bool allocate) {
  for (auto& f : m_fingers)
    if (f.id >= 0 && f.sdl == sdlFinger) return f.id;
  if (!allocate) return -1;
  // Lowest id not held by another finger (0 stays with the mouse while its button is down).
  for (int id = 0; id < 64; ++id) {
    if (id == 0 && m_mouseDown) continue;
    bool used = false;
    for (auto& f : m_fingers) used |= f.id == id;
    if (used) continue;
    for (auto& f : m_fingers)
      if (f.id < 0) {
        f.sdl = sdlFinger;
        f.id = id;
        return id;
      }
    return -1;
  }
  return -1;
}

bool SdlInputFeed::Handle(const SDL_Event& e) {
  auto mouse = [&](int x, int y) {
    // Scales window coordinates to pixels and flips y: with a 1280x720 window and a 2560x1440
    // drawable, (100, 100) becomes (200, 1240).
    return glm::vec2(float(x) * m_dw / m_ww, float(m_dh) - float(y) * m_dh / m_wh);
  };
  switch (e.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (e.button.which == SDL_TOUCH_MOUSEID) return true;  // the touch events carry it
      bool down = e.type == SDL_MOUSEBUTTONDOWN;
      if (e.button.button == SDL_BUTTON_LEFT) {
        // Ignores a button event that changes nothing, such as the real release arriving after
        // ReleaseAll has already cancelled the press.
        if (down == m_mouseDown) return true;
        m_mouseDown = down;
        Input::PushPointer({down ? PointerEvent::Down : PointerEvent::Up, 0, mouse(e.button.x, e.button.y)});
      } else if (e.button.button == SDL_BUTTON_RIGHT) {
        Input::PushMouseButton(1, down);
      } else if (e.button.button == SDL_BUTTON_MIDDLE) {
        Input::PushMouseButton(2, down);
      }
      return true;
    }
    case SDL_MOUSEMOTION:
      if (e.motion.which == SDL_TOUCH_MOUSEID) return true;
      if (m_mouseDown)
        Input::PushPointer({PointerEvent::Move, 0, mouse(e.motion.x, e.motion.y)});
      else
        Input::PushPointerHover(mouse(e.motion.x, e.motion.y));
      return true;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      // SDL gives touch positions as fractions of the window from the top left, so they scale by
      // the drawable size alone.
      glm::vec2 p{e.tfinger.x * m_dw, (1.0f - e.tfinger.y) * m_dh};
      // Only a finger going down may claim an id; moves and releases of fingers not tracked are
      // swallowed.
      int id = FingerFor(e.tfinger.fingerId, e.type == SDL_FINGERDOWN);
      if (id < 0) return true;
      PointerEvent::Kind kind = e.type == SDL_FINGERDOWN   ? PointerEvent::Down
                                : e.type == SDL_FINGERUP   ? PointerEvent::Up
                                                           : PointerEvent::Move;
      Input::PushPointer({kind, id, p});
      // The id is freed only once the release has been pushed with it.
      if (kind == PointerEvent::Up)
        for (auto& f : m_fingers)
          if (f.id == id) f.id = -1;
      return true;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      KeyCode k;
      if (!KeyOf(e.key.keysym.sym, k)) return true;
      bool down = e.type == SDL_KEYDOWN;
      // Auto-repeat must not reach the key state, but a held Backspace goes on deleting text.
      if (down && e.key.repeat) {
        if (k == KeyCode::Backspace) Input::PushText("\b");
        return true;
      }
      Input::PushKey(k, down);
      if (down && k == KeyCode::Backspace) Input::PushText("\b");
      if (down && k == KeyCode::Return) Input::PushText("\n");
      if (down && k == KeyCode::Escape && g_escapeQuits) Application::Quit();
      return true;
    }
    case SDL_TEXTINPUT:
      Input::PushText(e.text.text);
      return true;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) ReleaseAll();
      // Reported as not an input event, even when focus loss was acted on.
      return false;
    default:
      return false;
  }
}

void SdlInputFeed::ReleaseAll() {
  for (auto& f : m_fingers)
    if (f.id >= 0) {
      Input::PushPointer({PointerEvent::Cancel, f.id, {0, 0}});
      f.id = -1;
    }
  // Clearing the flag lets the next press through. No event supplies coordinates here, so the last
  // known pointer position is used.
  if (m_mouseDown) {
    m_mouseDown = false;
    Input::PushPointer({PointerEvent::Cancel, 0, Input::mousePosition()});
  }
  // The key-up may never arrive once focus is gone, which would leave an axis stuck at 1 or -1.
  for (KeyCode k : {KeyCode::LeftArrow, KeyCode::RightArrow, KeyCode::UpArrow, KeyCode::DownArrow, KeyCode::A,
                    KeyCode::D, KeyCode::W, KeyCode::S})
    if (Input::GetKey(k)) Input::PushKey(k, false);
}

}  // namespace engine
