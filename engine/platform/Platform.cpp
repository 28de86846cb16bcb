/*
 * Holds the current platform pointer and drives the frame loop, which pumps events and then either
 * runs and presents one engine frame or idles while paused. The pointer is not owned, so it must
 * be cleared before its platform is destroyed.
 */
#include "engine/platform/Platform.h"

#include <chrono>
#include <thread>

#include "engine/core/Application.h"
#include "engine/core/Engine.h"

namespace engine {
namespace {
Platform* g_current = nullptr;
}

Platform* Platform::Current() { return g_current; }
void Platform::SetCurrent(Platform* p) { g_current = p; }

void Platform::IdleWhilePaused() { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }

long long RunFrames(Platform& platform, long long maxFrames) {
  long long n = 0;
  while ((maxFrames <= 0 || n < maxFrames) && !Application::quitRequested()) {
    if (!platform.PumpEvents()) {
      Application::Quit();
      // If quitRequested() is still false after Quit(), the loop carries on.
      if (Application::quitRequested()) break;
    }
    if (Application::isPaused()) {
      // In the background: no frame, so no game time, no updates and no network pumps.
      platform.IdleWhilePaused();
      // Paused turns leave n alone, so they do not use up maxFrames.
      continue;
    }
    Engine::Frame(platform.FrameTime());
    platform.Present();
    ++n;
  }
  return n;
}

}  // namespace engine
