#pragma once
// The engine's random numbers: one seedable generator (--seed) shared by all game code.
#include <cstdint>
#include <glm/glm.hpp>

namespace engine {

class Random {
 public:
  static void InitState(uint64_t seed);
  // Integers in [minInclusive, maxExclusive); max <= min returns min.
  static int Range(int minInclusive, int maxExclusive);
  // Floats in [min, max].
  static float Range(float minInclusive, float maxInclusive);
  static float value();  // [0, 1]
  static glm::vec2 insideUnitCircle();
  static glm::vec3 insideUnitSphere();
  static uint64_t NextU64();
};

}  // namespace engine
