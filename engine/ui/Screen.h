#pragma once
// The screen size in pixels.  Read from the running platform; headless runs and tests can set
// a size of their own (default 1920 x 1080 when no platform is running).
namespace engine {

class Screen {
 public:
  static int width();
  static int height();
  // Overrides the platform's size until ClearSize (tests, headless runs).
  static void SetSize(int w, int h);
  static void ClearSize();
};

}  // namespace engine
