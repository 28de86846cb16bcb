#include "engine/platform/Platform.h"

#include "engine/core/Application.h"
#include "engine/core/Engine.h"

namespace engine {
namespace {
Platform* g_current = nullptr;
}

Platform* Platform::Current() { return g_current; }
void Platform::SetCurrent(Platform* p) { g_current = p; }

long long RunFrames(Platform& platform, long long maxFrames) {
  long long n = 0;
  while ((maxFrames <= 0 || n < maxFrames) && !Application::quitRequested()) {
    if (!platform.PumpEvents()) {
      Application::Quit();
      if (Application::quitRequested()) break;
    }
    Engine::Frame(platform.FrameTime());
    platform.Present();
    ++n;
  }
  return n;
}

}  // namespace engine
