/*
 * Turns a source size into the render targets and full-screen passes of a bloom, and works out the
 * material numbers that go with them. Start switches the component off when the material, its
 * shader or the platform cannot support the effect.
 */
#include "game/screens/CustomBloom.h"

#include <cmath>

#include "engine/core/Registry.h"

HS_REGISTER_COMPONENT(CustomBloom, b.Field("material", &CustomBloom::material)
                                       .Field("_Intensity", &CustomBloom::_Intensity)
                                       .Field("_Threshold", &CustomBloom::_Threshold));

void CustomBloom::Start() {
  bool ok = material && s_supportsImageEffects && s_supportsImageEffects() && !material->shader.empty() &&
            (!s_shaderSupported || s_shaderSupported(material->shader));
  if (!ok) SetEnabled(false);
}

// Close to 2^(intensity / 10) - 1: 0 gives 0, 10 gives about 1 and 20 about 3.
float CustomBloom::IntensityParameter(float intensity) { return std::exp(intensity / 10.0f * 0.693f) - 1.0f; }

CustomBloom::Plan CustomBloom::MakePlan(int w, int h) {
  Plan p;
  // Integer division rounds down: 1920 x 1080 starts at 960 x 540 and ends at 30 x 16.
  for (int d = 2; d <= 64; d *= 2) p.temporaries.push_back({w / d, h / d});   // 0..5
  for (int d = 32; d >= 2; d /= 2) p.temporaries.push_back({w / d, h / d});   // 6..10
  p.steps.push_back({0, kSource, 0, kNoTexture});
  for (int i = 0; i < 5; ++i) p.steps.push_back({1, i, i + 1, kNoTexture});
  // Up the chain: each output blends in the down target of its own size.
  int from = 5;
  for (int u = 0; u < 5; ++u) {
    int to = 6 + u;
    // u = 0 reads 5 (1/64), writes 6 (1/32) and binds 4, also 1/32; u = 4 writes 10 and binds 0,
    // both 1/2.
    p.steps.push_back({2, from, to, 4 - u});
    from = to;
  }
  p.steps.push_back({3, kSource, kDestination, 10});
  return p;
}

CustomBloom::Plan CustomBloom::Prepare(int w, int h) {
  if (material) {
    material->SetFloat("_Intensity", IntensityParameter(_Intensity));
    material->SetFloat("_Threshold", _Threshold);
  }
  return MakePlan(w, h);
}
