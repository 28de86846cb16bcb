// SDL events into the engine's input: the mouse is finger 0, touches get their own fingers,
// arrows and WASD make the axes, Escape asks to quit, y turns to bottom-up pixels.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>

#include "engine/core/Application.h"
#include "engine/input/Input.h"
#include "engine/input/SdlInputFeed.h"

using namespace engine;

namespace {
// Feeds hand-built SDL events through SdlInputFeed and checks what Input and Application report
// afterwards. Small builders fill in the event fields a case needs; a test passes the events to
// feed.Handle and calls Step to begin a frame before it reads touches, keys and axes. Input and
// Application are reached through static calls and so shared by the tests, which is why the
// fixture resets both before and after each one. Mouse positions arrive in window units and finger
// positions as fractions of the window, both counted from the top; both must come out as pixels
// counted from the bottom.
SDL_Event MouseButton(bool down, int x, int y, Uint8 button = SDL_BUTTON_LEFT, Uint32 which = 0) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.button = button;
  e.button.x = x;
  e.button.y = y;
  e.button.which = which;
  return e;
}
SDL_Event Motion(int x, int y, Uint32 which = 0) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = x;
  e.motion.y = y;
  e.motion.which = which;
  return e;
}
// x and y are fractions of the window, as SDL delivers touches, not window units as for the mouse.
// At a width of 800 pixels, 0.25 means pixel 200.
SDL_Event Finger(Uint32 type, SDL_FingerID id, float x, float y) {
  SDL_Event e{};
  e.type = type;
  e.tfinger.fingerId = id;
  e.tfinger.x = x;
  e.tfinger.y = y;
  return e;
}
// SDL reports a held key as further key-down events with the repeat flag set.
SDL_Event Key(bool down, SDL_Keycode k, bool repeat = false) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.keysym.sym = k;
  e.key.repeat = repeat ? 1 : 0;
  return e;
}

class SdlInput : public ::testing::Test {
 protected:
  void SetUp() override {
    Input::Reset();
    Application::ResetQuit();
    feed.SetSizes(800, 600, 400, 300);  // a high-density window: 2 pixels per window unit
  }
  void TearDown() override {
    Input::Reset();
    Application::ResetQuit();
  }
  // Events handled since the previous Step count for the same frame, so a test decides by its Step
  // calls which events fall together.
  void Step() { Input::BeginFrame(1.0f / 30); }
  SdlInputFeed feed;
};
}  // namespace

TEST_F(SdlInput, MouseIsFingerZeroInBottomUpPixels) {
  // Pixels are twice the window units and y is flipped: x = 100 * 2 = 200, y = 600 - 50 * 2 = 500.
  feed.Handle(MouseButton(true, 100, 50));
  Step();
  ASSERT_EQ(Input::touchCount(), 1);
  Touch t = Input::GetTouch(0);
  EXPECT_EQ(t.fingerId, 0);
  EXPECT_EQ(t.phase, TouchPhase::Began);
  EXPECT_FLOAT_EQ(t.position.x, 200);
  EXPECT_FLOAT_EQ(t.position.y, 500);
  feed.Handle(Motion(110, 50));
  Step();
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Moved);
  EXPECT_FLOAT_EQ(Input::GetTouch(0).deltaPosition.x, 20);
  feed.Handle(MouseButton(false, 110, 50));
  Step();
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
  // Ended lasts for one frame; in the next the touch is gone.
  Step();
  EXPECT_EQ(Input::touchCount(), 0);
  // Hover moves the pointer without a touch.
  feed.Handle(Motion(0, 0));
  Step();
  EXPECT_EQ(Input::touchCount(), 0);
  EXPECT_FLOAT_EQ(Input::mousePosition().y, 600);
}

TEST_F(SdlInput, TouchFingersGetSmallIdsAndSynthesisedMouseEventsAreIgnored) {
  feed.Handle(Finger(SDL_FINGERDOWN, 7001, 0.25f, 0.5f));
  feed.Handle(MouseButton(true, 100, 150, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID));  // SDL's copy of the touch
  // SDL's ids can be any number; 7001 and 9002 become 0 and 1 in order of arrival.
  feed.Handle(Finger(SDL_FINGERDOWN, 9002, 0.75f, 0.0f));
  Step();
  ASSERT_EQ(Input::touchCount(), 2);
  EXPECT_EQ(Input::GetTouch(0).fingerId, 0);
  EXPECT_EQ(Input::GetTouch(1).fingerId, 1);
  EXPECT_FLOAT_EQ(Input::GetTouch(0).position.x, 200);
  EXPECT_FLOAT_EQ(Input::GetTouch(0).position.y, 300);
  EXPECT_FLOAT_EQ(Input::GetTouch(1).position.y, 600);
  feed.Handle(Finger(SDL_FINGERUP, 7001, 0.25f, 0.5f));
  // One frame shows the Ended phase and the next drops the touch. Only finger 9002 remains then,
  // still holding id 1.
  Step();
  Step();
  feed.Handle(Finger(SDL_FINGERDOWN, 5003, 0.1f, 0.1f));  // reuses the freed id 0
  Step();
  bool sawZero = false;
  // Searching by id and phase keeps the check independent of where the new touch stands in the
  // list.
  for (auto& t : Input::touches()) sawZero |= t.fingerId == 0 && t.phase == TouchPhase::Began;
  EXPECT_TRUE(sawZero);
}

TEST_F(SdlInput, ArrowsAndWasdDriveTheAxes) {
  struct Row {
    SDL_Keycode key;
    const char* axis;
    float value;
  } rows[] = {{SDLK_LEFT, "Horizontal", -1}, {SDLK_RIGHT, "Horizontal", 1}, {SDLK_UP, "Vertical", 1},
              {SDLK_DOWN, "Vertical", -1},   {SDLK_a, "Horizontal", -1},    {SDLK_d, "Horizontal", 1},
              {SDLK_w, "Vertical", 1},       {SDLK_s, "Vertical", -1}};
  for (const Row& r : rows) {
    feed.Handle(Key(true, r.key));
    Step();
    // The full value is due in the first frame after the press, and 0 in the first after the
    // release, with no ramp between.
    EXPECT_FLOAT_EQ(Input::GetAxis(r.axis), r.value) << SDL_GetKeyName(r.key);
    feed.Handle(Key(false, r.key));
    Step();
    EXPECT_FLOAT_EQ(Input::GetAxis(r.axis), 0) << SDL_GetKeyName(r.key);
  }
}

TEST_F(SdlInput, EscapeAsksToQuitAndEditingKeysType) {
  feed.Handle(Key(true, SDLK_BACKSPACE));
  feed.Handle(Key(true, SDLK_BACKSPACE, true));
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  std::strcpy(text.text.text, "好");
  feed.Handle(text);
  feed.Handle(Key(true, SDLK_RETURN));
  Step();
  // Order counts: the repeated backspace types a second \b, and Return arrives as \n after the
  // text event's character.
  EXPECT_EQ(Input::inputString(), "\b\b好\n");
  EXPECT_FALSE(Application::quitRequested());
  feed.Handle(Key(true, SDLK_ESCAPE));
  Step();
  EXPECT_TRUE(Application::quitRequested());
  EXPECT_TRUE(Input::GetKeyDown(KeyCode::Escape));
}

// The desktop controls of a match are keys of their own; a game that answers Escape itself
// turns the quit off.
TEST_F(SdlInput, MatchKeysAndAnEscapeTheGameAnswers) {
  struct Row {
    SDL_Keycode key;
    KeyCode code;
  };
  for (Row r : {Row{SDLK_f, KeyCode::F}, Row{SDLK_j, KeyCode::J}, Row{SDLK_SPACE, KeyCode::Space}, Row{SDLK_c, KeyCode::C},
                Row{SDLK_e, KeyCode::E}, Row{SDLK_1, KeyCode::Alpha1}, Row{SDLK_2, KeyCode::Alpha2},
                Row{SDLK_KP_3, KeyCode::Alpha3}}) {
    feed.Handle(Key(true, r.key));
    Step();
    EXPECT_TRUE(Input::GetKeyDown(r.code)) << SDL_GetKeyName(r.key);
    feed.Handle(Key(false, r.key));
    Step();
    EXPECT_FALSE(Input::GetKey(r.code)) << SDL_GetKeyName(r.key);
  }
  // The fixture does not reset this global, so the test sets it back itself, before the checks, to
  // keep later tests from running with the quit turned off.
  g_escapeQuits = false;
  // The back key is reported as Escape too, so it follows the same quit rule.
  feed.Handle(Key(true, SDLK_AC_BACK));
  Step();
  g_escapeQuits = true;
  EXPECT_TRUE(Input::GetKeyDown(KeyCode::Escape));
  EXPECT_FALSE(Application::quitRequested());
}

TEST_F(SdlInput, LosingFocusReleasesFingersAndKeys) {
  feed.Handle(MouseButton(true, 10, 10));
  feed.Handle(Key(true, SDLK_d));
  Step();
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  // No button-up or key-up is fed, so the window event alone has to end the touch, as Canceled and
  // not Ended, and bring the axis from 1 back to 0.
  feed.Handle(e);
  Step();
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Canceled);
  EXPECT_FLOAT_EQ(Input::GetAxis("Horizontal"), 0);
}
