/*
 * Plays keyframes on a UI object: keys come from JSON, Update moves a clock, and Sample writes the
 * interpolated scale, rotation, alpha and offset. Play must run first, by hand or through
 * OnEnable, because it records the anchored position that offsets are added to and rewinds the
 * clock. Each clock step goes to FireEvents as a time window, so an event depends on the time
 * passed and not on a frame landing exactly on its key.
 */
#include "engine/ui/UIAnimation.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Registry.h"
#include "engine/core/Time.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

namespace engine {

template <>
struct FieldTraits<UIAnimKey> {
  static void Load(UIAnimKey& k, const nlohmann::json& j, LoadContext& ctx) {
    k = UIAnimKey{};
    k.time = j.value("time", 0.0f);
    if (j.contains("scale")) {
      const auto& s = j["scale"];
      // A plain number scales x and y alike and leaves z at 1, so 0.5 becomes (0.5, 0.5, 1).
      if (s.is_number()) {
        k.scale = glm::vec3(s.get<float>(), s.get<float>(), 1);
      } else {
        k.scale = glm::vec3(1);
        FieldTraits<glm::vec3>::Load(k.scale, s, ctx);
      }
      // The bit records that the key names this channel, so Sample can tell an explicit value from
      // an untouched default.
      k.has |= UIAnimKey::kScale;
    }
    if (j.contains("alpha")) {
      k.alpha = j["alpha"].get<float>();
      k.has |= UIAnimKey::kAlpha;
    }
    if (j.contains("offset")) {
      FieldTraits<glm::vec2>::Load(k.offset, j["offset"], ctx);
      k.has |= UIAnimKey::kOffset;
    }
    if (j.contains("rotation")) {
      k.rotation = j["rotation"].get<float>();
      k.has |= UIAnimKey::kRotation;
    }
    k.event = j.value("event", std::string());
  }
  static void Copy(UIAnimKey& d, const UIAnimKey& s, const CopyContext&) { d = s; }
  static Value Get(const UIAnimKey& k) { return Value(double(k.time)); }
  static bool Set(UIAnimKey&, const Value&) { return false; }
};

HS_REGISTER_COMPONENT(UIAnimation, b.Field("clip", &UIAnimation::clip)
                                       .Field("loop", &UIAnimation::loop)
                                       .Field("unscaledTime", &UIAnimation::unscaledTime)
                                       .Field("playAutomatically", &UIAnimation::playAutomatically)
                                       .Field("deactivateOnEnd", &UIAnimation::deactivateOnEnd)
                                       .Field("keys", &UIAnimation::keys)
                                       .Method("Play", &UIAnimation::Play)
                                       .Method("Stop", &UIAnimation::Stop));

// Takes the maximum instead of the last key's time, so keys need not be sorted; no keys gives 0.
float UIAnimation::length() const {
  float l = 0;
  for (auto& k : keys) l = std::max(l, k.time);
  return l;
}

void UIAnimation::OnEnable() {
  if (playAutomatically) Play();
}

void UIAnimation::Play() {
  if (auto* rt = gameObject()->GetComponent<RectTransform>()) {
    // Replaying while already running keeps the old base; reading the position again then would
    // take in the current offset and make the element drift.
    if (!m_playing) m_baseAnchored = rt->GetAnchoredPosition();
  }
  m_playing = true;
  m_time = 0;
  // The window excludes its start, so starting at -1 lets a key at time 0 fire.
  FireEvents(-1, 0);
  Sample(0);
}

void UIAnimation::Stop() { m_playing = false; }

void UIAnimation::Update() {
  if (!m_playing) return;
  float dt = unscaledTime ? Time::unscaledDeltaTime : Time::deltaTime;
  float len = length();
  float from = m_time;
  m_time += dt;
  if (len <= 0 || m_time >= len) {
    if (loop && len > 0) {
      // The wrap is split in two. With length 2, a step from 1.9 to 2.2 fires (1.9, 2], then the
      // clock becomes 0.2 and (-1, 0.2] fires, which includes keys at 0.
      FireEvents(from, len);
      m_time = std::fmod(m_time, len);
      FireEvents(-1, m_time);
    } else {
      FireEvents(from, len);
      m_time = len;
      // Samples exactly at the end, so an overshooting frame still leaves the final pose.
      Sample(len);
      m_playing = false;
      if (deactivateOnEnd) gameObject()->SetActive(false);
      return;
    }
  } else {
    FireEvents(from, m_time);
  }
  Sample(m_time);
}

void UIAnimation::FireEvents(float from, float to) {
  for (auto& k : keys)
    if (!k.event.empty() && k.time > from && k.time <= to) SendMessage(k.event);
}

void UIAnimation::Sample(float t) {
  if (keys.empty()) return;
  // For each channel, interpolate between the keys that set it.
  auto channel = [&](unsigned bit, auto get, auto apply) {
    // Key a is the latest at or before t, b the earliest after it. With alpha 1 at 0.3 and 0 at 2,
    // t = 1.15 gives u = 0.85 / 1.7 = 0.5 and alpha 0.5.
    const UIAnimKey* a = nullptr;
    const UIAnimKey* b = nullptr;
    for (auto& k : keys) {
      if (!(k.has & bit)) continue;
      if (k.time <= t && (!a || k.time >= a->time)) a = &k;
      if (k.time > t && (!b || k.time < b->time)) b = &k;
    }
    if (!a && !b) return;
    // Outside the keyed range the nearest key stands in for both ends, so its value holds and the
    // span is 0.
    if (!a) a = b;
    if (!b) b = a;
    float span = b->time - a->time;
    float u = span > 1e-6f ? std::clamp((t - a->time) / span, 0.0f, 1.0f) : 0.0f;
    apply(get(*a) + (get(*b) - get(*a)) * u);
  };
  Transform& tr = transform();
  channel(UIAnimKey::kScale, [](const UIAnimKey& k) { return k.scale; }, [&](glm::vec3 v) { tr.SetLocalScale(v); });
  channel(UIAnimKey::kRotation, [](const UIAnimKey& k) { return k.rotation; },
          [&](float z) { tr.SetLocalEulerAngles({0, 0, z}); });
  channel(UIAnimKey::kAlpha, [](const UIAnimKey& k) { return k.alpha; }, [&](float a) {
    auto* g = gameObject()->GetComponent<CanvasGroup>();
    if (!g) g = gameObject()->AddComponent<CanvasGroup>();
    g->SetAlpha(a);
  });
  channel(UIAnimKey::kOffset, [](const UIAnimKey& k) { return k.offset; }, [&](glm::vec2 o) {
    if (auto* rt = gameObject()->GetComponent<RectTransform>()) rt->SetAnchoredPosition(m_baseAnchored + o);
  });
  UiGeneration::Touch();
}

}  // namespace engine
