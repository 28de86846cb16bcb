#pragma once
// Full-screen bloom on a camera: the pass plan and material parameters.  The renderer runs the
// plan for each rendered frame (Prepare, then each step in order).
#include <functional>
#include <memory>
#include <vector>

#include "engine/assets/Material.h"
#include "engine/core/Component.h"

class CustomBloom : public engine::Component {
 public:
  std::shared_ptr<engine::Material> material;
  float _Intensity = 1;
  float _Threshold = 1;

  // What the platform can do; the renderer sets these (headless: no image effects).
  static inline std::function<bool()> s_supportsImageEffects = [] { return false; };
  static inline std::function<bool(const std::string& shader)> s_shaderSupported = [](const std::string& s) {
    return !s.empty();
  };

  // A render target of the plan: -1 the source, -2 the destination, 0..10 temporaries.
  static constexpr int kSource = -1;
  static constexpr int kDestination = -2;
  struct Step {
    int pass;
    int from;
    int to;
    int bloomTex;  // temporary bound as "_BloomTex", or -100 for none
  };
  struct Plan {
    std::vector<glm::ivec2> temporaries;  // sizes: six going down (1/2 .. 1/64), five going up (1/32 .. 1/2)
    std::vector<Step> steps;
  };
  static constexpr int kNoTexture = -100;

  void Start() override;
  bool WantsFrameCalls() const override { return false; }
  // Writes the material parameters and returns the plan for a source of w x h pixels.
  Plan Prepare(int w, int h);
  static Plan MakePlan(int w, int h);
  static float IntensityParameter(float intensity);
};
