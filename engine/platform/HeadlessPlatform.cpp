/*
 * Derives the frame time from targetFrameRate alone, using 1/30 s unless it is positive.
 */
#include "engine/platform/HeadlessPlatform.h"

#include "engine/core/Time.h"

namespace engine {

float HeadlessPlatform::FrameTime() {
  int fps = Time::targetFrameRate > 0 ? Time::targetFrameRate : 30;
  return 1.0f / static_cast<float>(fps);
}

}  // namespace engine
