#pragma once
// Evaluates animation clips onto an object tree: curves of local position, rotation, scale,
// active state and float fields of components, bound to objects by path below the root.
#include <glm/glm.hpp>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/assets/AnimationData.h"
#include "engine/core/Object.h"

namespace engine {

class GameObject;
class Transform;

struct SampledValue {
  Transform* target = nullptr;
  const AnimationCurve* curve = nullptr;
  glm::vec4 value{0};
};

class ClipSampler {
 public:
  // Values of every bound curve of `clip` at `time` seconds (already wrapped or clamped).
  void Sample(GameObject* root, const AnimationClip& clip, float time, std::vector<SampledValue>& out);
  // Writes values, blending `b` over `a` by weight (0 = only a).
  static void Apply(const std::vector<SampledValue>& a, const std::vector<SampledValue>& b, float weight);
  void Clear() { m_bindings.clear(); }

 private:
  struct Binding {
    std::vector<Ref<Transform>> targets;  // per curve; null when the path is missing
    bool bound = false;
  };
  std::map<const AnimationClip*, Binding> m_bindings;
  std::set<std::string> m_warned;
};

}  // namespace engine
