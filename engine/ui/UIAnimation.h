#pragma once
// A small keyframed animation of a UI element, for prompts and banners: scale, alpha (through
// a CanvasGroup on the same object), an offset from the anchored position at Play, and a
// rotation about the screen axis.  Templates give the keys; code plays and stops it.
//
//   { "type": "UIAnimation", "clip": "prompt", "loop": false, "unscaledTime": false,
//     "keys": [ {"time": 0, "scale": [0.5, 0.5, 1], "alpha": 0},
//               {"time": 0.3, "scale": [1, 1, 1], "alpha": 1},
//               {"time": 2, "alpha": 0, "event": "OnPromptEnd"} ] }
//
// A channel is animated only when some key names it.  A key's "event" is a method called by
// name (SendMessage) on the object when playback passes that time.
#include <glm/glm.hpp>
#include <string>
#include <vector>

#include "engine/core/Component.h"

namespace engine {

struct UIAnimKey {
  float time = 0;
  glm::vec3 scale{1};
  float alpha = 1;
  glm::vec2 offset{0};
  float rotation = 0;  // degrees about z
  std::string event;
  unsigned has = 0;  // which channels this key sets (bits below)
  enum : unsigned { kScale = 1, kAlpha = 2, kOffset = 4, kRotation = 8 };
};

class UIAnimation : public Component {
 public:
  std::string clip;
  bool loop = false;
  bool unscaledTime = false;
  bool playAutomatically = false;  // play when the object becomes active
  bool deactivateOnEnd = false;    // hide the object when a one-shot playback ends
  std::vector<UIAnimKey> keys;

  void OnEnable() override;
  void Update() override;
  void Play();
  void Stop();
  bool isPlaying() const { return m_playing; }
  float time() const { return m_time; }
  float length() const;
  // Applies the pose at time t (also used while stopped, e.g. by tests).
  void Sample(float t);

 private:
  void FireEvents(float from, float to);
  bool m_playing = false;
  float m_time = 0;
  glm::vec2 m_baseAnchored{0};
};

}  // namespace engine
