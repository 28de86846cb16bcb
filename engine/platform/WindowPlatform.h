#pragma once
// The window platform: an SDL2 window with an OpenGL ES 3.0 context (desktop GL 3.3 core where
// ES is unavailable), the renderer in the frame loop's Render phase, SDL input, and SDL_mixer
// audio (the null mixer stays when there is no sound device).
#include <chrono>
#include <memory>
#include <string>

#include "engine/platform/Platform.h"

struct SDL_Window;
union SDL_Event;

namespace engine {

struct WindowOptions {
  int width = 1280;
  int height = 720;
  std::string title = "hideseek";
  bool resizable = true;
  bool hidden = false;   // no visible window (tests, screenshots)
  bool vsync = false;    // off: frames are paced to targetFrameRate instead
  int targetFrameRate = 30;  // 0: as fast as possible (benchmarks)
  bool audio = true;
  // > 0: every frame lasts exactly this long in game time (screenshots: N frames are N steps of
  // the game whatever the machine's speed); 0: real elapsed time.
  float fixedFrameTime = 0;
  // Which GL: OpenGL ES 3.0 with desktop GL 3.3 core as the fallback, or only one of them.
  enum class Api { Auto, Es, Core } api = Api::Auto;
};

class SdlInputFeed;

class WindowPlatform : public Platform {
 public:
  explicit WindowPlatform(WindowOptions options = {});
  ~WindowPlatform() override;

  const char* Name() const override { return "window"; }
  bool Init() override;
  bool PumpEvents() override;
  float FrameTime() override;
  void Present() override;
  void Shutdown() override;
  void IdleWhilePaused() override;
  int ScreenWidth() const override { return m_width; }
  int ScreenHeight() const override { return m_height; }

  // Why Init failed.
  const std::string& error() const { return m_error; }
  // "OpenGL ES 3.2 Mesa ..." or "4.5 (Core Profile) Mesa ...".
  std::string glVersion() const;
  bool isEs() const { return m_es; }

  // Writes the frame shown by the `frame`-th Present (1 = the first) to `path` as PNG, before
  // it is swapped to the screen.
  void ScreenshotAtFrame(const std::string& path, long long frame);
  bool screenshotWritten() const { return m_shotWritten; }
  long long presentedFrames() const { return m_presented; }

 private:
  // Background and foreground (a phone's life cycle); true when `e` was one of those events.
  bool HandleLifeCycle(const SDL_Event& e);
  WindowOptions m_options;
  SDL_Window* m_window = nullptr;
  void* m_context = nullptr;
  std::unique_ptr<SdlInputFeed> m_input;
  int m_width = 0, m_height = 0;
  bool m_es = false;
  bool m_videoInit = false, m_audioInit = false;
  int m_renderHook = 0, m_pollHook = 0;
  std::string m_error;
  std::chrono::steady_clock::time_point m_last{}, m_frameStart{};
  bool m_first = true;
  std::string m_shotPath;
  long long m_shotFrame = 0, m_presented = 0;
  bool m_shotWritten = false;
};

// What the game program asks for on its command line, and what it gets.
struct GamePlatformRequest {
  bool headless = false;    // --headless
  std::string screenshot;   // --screenshot FILE: write the last frame as PNG
  long long frames = 0;     // --frames N (0: until the game quits)
  WindowOptions window;
};
struct GamePlatform {
  std::unique_ptr<Platform> platform;  // null when nothing could be opened (message says why)
  WindowPlatform* window = nullptr;    // set when it is the window
  bool fellBackToHeadless = false;     // no display: play headless with the bot (--autoplay)
  long long frames = 0;                // frames to run (a screenshot needs at least one)
  std::string message;                 // a line for the user, empty when all went as asked
};
// --headless: the headless platform.  Otherwise the window; without a display the window is
// only made for a screenshot (on SDL's offscreen driver), and a plain run falls back to headless.
GamePlatform OpenGamePlatform(const GamePlatformRequest& request);

// Whether a window can be opened here: a display ($DISPLAY or $WAYLAND_DISPLAY) or an explicit
// SDL video driver ($SDL_VIDEODRIVER, e.g. "offscreen").
bool WindowAvailable();
std::unique_ptr<WindowPlatform> CreateWindowPlatform(const WindowOptions& options = {});

}  // namespace engine
