/*
 * Turns animation clips into writes on an object tree in two steps. Sample finds the object behind
 * each curve on first use of a clip, keeps those bindings, and on later calls only evaluates the
 * curves into a list. Apply then writes one list, or a weighted mix of two, to transforms, active
 * flags and component fields. The list points into the clip's curves, so the clip must stay alive
 * and unchanged until Apply is done.
 */
#include "engine/anim/ClipSampler.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/Transform.h"

namespace engine {
namespace {

glm::vec4 Evaluate(const AnimationCurve& c, float t) {
  const auto& k = c.keys;
  if (k.empty()) return glm::vec4(0);
  if (t <= k.front().time) return k.front().value;
  if (t >= k.back().time) return k.back().value;
  // Both ends are handled above, so the first key later than t exists and has a key before it.
  // With keys at 0, 1 and 3 and t = 1.5, b is the key at 3, a the key at 1, and u is 0.25.
  auto it = std::upper_bound(k.begin(), k.end(), t, [](float v, const Keyframe& key) { return v < key.time; });
  const Keyframe& b = *it;
  const Keyframe& a = *(it - 1);
  if (c.interpolation == AnimationCurve::Interpolation::Step || b.time <= a.time) return a.value;
  float u = (t - a.time) / (b.time - a.time);
  if (c.property == "localRotation") {
    glm::quat qa(a.value.w, a.value.x, a.value.y, a.value.z), qb(b.value.w, b.value.x, b.value.y, b.value.z);
    glm::quat q = glm::slerp(qa, qb, u);
    return glm::vec4(q.x, q.y, q.z, q.w);
  }
  return glm::mix(a.value, b.value, u);
}

void Write(Transform* t, const AnimationCurve& c, glm::vec4 v) {
  const std::string& p = c.property;
  if (p == "localPosition") {
    t->SetLocalPosition(glm::vec3(v));
  } else if (p == "localEulerAngles") {
    t->SetLocalRotation(EulerToQuat(glm::vec3(v)));
  } else if (p == "localRotation") {
    t->SetLocalRotation(glm::normalize(glm::quat(v.w, v.x, v.y, v.z)));
  } else if (p == "localScale") {
    t->SetLocalScale(glm::vec3(v));
  } else if (p == "active") {
    bool on = v.x >= 0.5f;
    // Calls SetActive only when the flag changes, since an animated flag is written again at each
    // Apply.
    if (t->gameObject()->activeSelf() != on) t->gameObject()->SetActive(on);
  } else if (auto dot = p.find('.'); dot != std::string::npos) {
    Component* comp = t->gameObject()->GetComponent(p.substr(0, dot));
    if (!comp || !comp->typeInfo()) return;
    if (const FieldInfo* f = comp->typeInfo()->FindField(p.substr(dot + 1))) f->set(*comp, Value(double(v.x)));
  }
}

}  // namespace

void ClipSampler::Sample(GameObject* root, const AnimationClip& clip, float time, std::vector<SampledValue>& out) {
  out.clear();
  // The binding is keyed by the clip alone, not by root, so call Clear before sampling the same
  // clip on another tree.
  Binding& b = m_bindings[&clip];
  if (!b.bound) {
    b.bound = true;
    for (auto& c : clip.curves) {
      Transform* t = c.path.empty() ? &root->transform() : root->transform().Find(c.path);
      if (!t && m_warned.insert(c.path).second)
        Log::Warning("Animation on \"" + root->name + "\": no object at path \"" + c.path + "\"");
      // Missing objects are stored too, which keeps targets[i] in step with curves[i] below.
      b.targets.emplace_back(t);
    }
  }
  for (size_t i = 0; i < clip.curves.size(); ++i) {
    Transform* t = b.targets[i].Get();
    if (!t) continue;
    out.push_back({t, &clip.curves[i], Evaluate(clip.curves[i], time)});
  }
}

void ClipSampler::Apply(const std::vector<SampledValue>& a, const std::vector<SampledValue>& b, float weight) {
  if (weight <= 0 || b.empty()) {
    for (auto& s : a) Write(s.target, *s.curve, s.value);
    return;
  }
  if (weight >= 1) {
    for (auto& s : b) Write(s.target, *s.curve, s.value);
    return;
  }
  // Cross-fade: properties both states animate are blended; the others follow their own state.
  std::vector<bool> used(b.size(), false);
  for (auto& s : a) {
    glm::vec4 v = s.value;
    for (size_t j = 0; j < b.size(); ++j) {
      if (used[j] || b[j].target != s.target || b[j].curve->property != s.curve->property) continue;
      used[j] = true;
      if (s.curve->property == "localRotation") {
        glm::quat qa(v.w, v.x, v.y, v.z), qb(b[j].value.w, b[j].value.x, b[j].value.y, b[j].value.z);
        glm::quat q = glm::slerp(qa, qb, weight);
        v = glm::vec4(q.x, q.y, q.z, q.w);
      } else if (s.curve->property == "active") {
        // A flag has no halfway value, so it switches from a to b at half weight.
        v = weight < 0.5f ? v : b[j].value;
      } else {
        // With values 2 in a and 6 in b, a weight of 0.25 writes 3.
        v = glm::mix(v, b[j].value, weight);
      }
      break;
    }
    Write(s.target, *s.curve, v);
  }
  // Values found only in b are written in full at any weight above 0, and after those of a.
  for (size_t j = 0; j < b.size(); ++j)
    if (!used[j]) Write(b[j].target, *b[j].curve, b[j].value);
}

}  // namespace engine
