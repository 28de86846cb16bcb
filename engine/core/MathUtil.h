#pragma once
// Small numeric helpers shared by movement, camera and UI code.
#include <algorithm>
#include <cmath>

namespace engine {

// A critically damped spring step from `current` towards `target` that never overshoots;
// `velocity` carries the spring's state between calls.
inline float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt) {
  smoothTime = std::max(0.0001f, smoothTime);
  float omega = 2.0f / smoothTime;
  float x = omega * dt;
  float e = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  float change = current - target;
  float temp = (velocity + omega * change) * dt;
  velocity = (velocity - omega * temp) * e;
  float out = target + (change + temp) * e;
  if ((target - current > 0) == (out > target)) {
    out = target;
    velocity = 0;
  }
  return out;
}

// The same for an angle in degrees, the short way round.
inline float SmoothDampAngle(float current, float target, float& velocity, float smoothTime, float dt) {
  float delta = std::fmod(target - current + 540.0f, 360.0f) - 180.0f;
  return SmoothDamp(current, current + delta, velocity, smoothTime, dt);
}

}  // namespace engine
