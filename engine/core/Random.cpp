/*
 * Advances one global 256-bit state and derives integers, floats and points from NextU64. Each
 * helper uses up draws from that state, so a seed repeats a run only if the calls come in the same
 * order.
 */
#include "engine/core/Random.h"

namespace engine {
namespace {
// xoshiro256** seeded through splitmix64: fast, good quality, the same everywhere.
uint64_t g_s[4] = {0x9E3779B97F4A7C15ull, 0xBF58476D1CE4E5B9ull, 0x94D049BB133111EBull, 0x2545F4914F6CDD1Dull};

uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
uint64_t SplitMix(uint64_t& x) {
  uint64_t z = (x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}
}  // namespace

void Random::InitState(uint64_t seed) {
  // SplitMix moves the seed on at each call, so the four words differ even for seed 0. An all-zero
  // state would yield zeros forever.
  for (auto& s : g_s) s = SplitMix(seed);
}

uint64_t Random::NextU64() {
  uint64_t result = Rotl(g_s[1] * 5, 7) * 9;
  uint64_t t = g_s[1] << 17;
  g_s[2] ^= g_s[0];
  g_s[3] ^= g_s[1];
  g_s[1] ^= g_s[2];
  g_s[0] ^= g_s[3];
  g_s[2] ^= t;
  g_s[3] = Rotl(g_s[3], 45);
  return result;
}

int Random::Range(int lo, int hi) {
  if (hi <= lo) return lo;
  // Widened first because hi - lo can overflow int. Range(3, 7) has span 4, draws 0 to 3 and
  // returns 3 to 6.
  uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo);
  return static_cast<int>(lo + static_cast<int64_t>(NextU64() % span));
}

// Keeps the top 24 bits, which a float holds exactly; the largest, 16777215, divides to exactly 1.
float Random::value() { return static_cast<float>(NextU64() >> 40) / static_cast<float>((1ull << 24) - 1); }

float Random::Range(float lo, float hi) { return lo + (hi - lo) * value(); }

glm::vec2 Random::insideUnitCircle() {
  for (;;) {
    glm::vec2 p(Range(-1.0f, 1.0f), Range(-1.0f, 1.0f));
    // Points in the corners are drawn again, not scaled in, which keeps the spread even.
    if (glm::dot(p, p) <= 1) return p;
  }
}

glm::vec3 Random::insideUnitSphere() {
  for (;;) {
    glm::vec3 p(Range(-1.0f, 1.0f), Range(-1.0f, 1.0f), Range(-1.0f, 1.0f));
    if (glm::dot(p, p) <= 1) return p;
  }
}

}  // namespace engine
