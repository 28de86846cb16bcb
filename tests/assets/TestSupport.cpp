/*
 * Builds WAV and PNG bytes in memory through the engine's own encoders.
 */
#include "tests/assets/TestSupport.h"

#include <cmath>

#include "engine/assets/Texture.h"
#include "engine/audio/AudioClip.h"

namespace testsupport {

std::string ToneWav(double seconds, int rate) {
  engine::AudioClip c;
  c.frequency = rate;
  c.channels = 1;
  const int n = int(seconds * rate);
  for (int i = 0; i < n; ++i) c.samples.push_back(std::int16_t(10000 * std::sin(i * 0.1)));
  return c.EncodeWav();
}

std::string GradientPng(int w, int h) {
  engine::Texture t(w, h);
  // Red sits in the top byte: pixel (1, 2) is 0x010207ff. Keep both sides within 256, or y spills
  // into red.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) t.SetPixel(x, y, (std::uint32_t(x) << 24) | (std::uint32_t(y) << 16) | (7u << 8) | 255u);
  return t.EncodePng();
}

}  // namespace testsupport
