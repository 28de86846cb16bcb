#pragma once
// A platform runs the frame loop: headless (no window, fixed frame time, scripted input) or the
// window (SDL2, GL, real audio and input).
#include <string>

namespace engine {

class Platform {
 public:
  virtual ~Platform() = default;
  virtual const char* Name() const = 0;
  virtual bool Init() = 0;
  // Reads input and window events; false once the window is closed.
  virtual bool PumpEvents() = 0;
  // Real duration of the frame about to run.
  virtual float FrameTime() = 0;
  // Shows the frame (and waits for the target frame rate where the platform does).
  virtual void Present() = 0;
  virtual void Shutdown() {}
  // Called instead of a frame while the application is paused: waits a little for events.
  virtual void IdleWhilePaused();
  virtual int ScreenWidth() const = 0;
  virtual int ScreenHeight() const = 0;

  static Platform* Current();
  static void SetCurrent(Platform* p);
};

// Runs frames until `maxFrames` (when > 0) or until the application quits; returns the number
// of frames run.
long long RunFrames(Platform& platform, long long maxFrames);

}  // namespace engine
