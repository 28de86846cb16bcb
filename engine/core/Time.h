#pragma once
// Frame times.  Scaled time stops while timeScale is 0; unscaled time always runs.
// The frame loop writes these; game code reads them and sets timeScale / targetFrameRate.
namespace engine {

struct Time {
  static inline float deltaTime = 0;          // scaled duration of this frame
  static inline float unscaledDeltaTime = 0;  // real duration of this frame
  static inline double time = 0;              // scaled time since start
  static inline double unscaledTime = 0;      // unscaled time since start
  static inline double realtimeSinceStartup = 0;
  static inline float timeScale = 1;
  static inline float fixedDeltaTime = 0.02f;
  static inline double fixedTime = 0;
  static inline bool inFixedStep = false;
  static inline long long frameCount = 0;
  static inline int targetFrameRate = 30;
  static inline float maximumDeltaTime = 1.0f / 3.0f;  // a long stall is clipped, as engines do

  static void Reset() {
    deltaTime = unscaledDeltaTime = 0;
    time = unscaledTime = realtimeSinceStartup = fixedTime = 0;
    timeScale = 1;
    frameCount = 0;
  }
};

}  // namespace engine
