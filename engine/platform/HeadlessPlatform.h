#pragma once
// No window: every frame lasts exactly 1/targetFrameRate seconds, so runs are deterministic.
#include "engine/platform/Platform.h"

namespace engine {

class HeadlessPlatform : public Platform {
 public:
  explicit HeadlessPlatform(int width = 1920, int height = 1080) : m_width(width), m_height(height) {}
  const char* Name() const override { return "headless"; }
  bool Init() override { return true; }
  bool PumpEvents() override { return true; }
  float FrameTime() override;
  void Present() override {}
  int ScreenWidth() const override { return m_width; }
  int ScreenHeight() const override { return m_height; }
  void SetScreenSize(int w, int h) { m_width = w; m_height = h; }

 private:
  int m_width, m_height;
};

}  // namespace engine
