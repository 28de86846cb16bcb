/*
 * Makes an object glow by writing to the emission colour of its materials and puts the old values
 * back afterwards. Flash records the originals, Update adds the glow frame by frame, and Restore
 * ends it, whether time ran out or the component was disabled or destroyed.
 */
#include "game/match/fx/HitFlash.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Registry.h"
#include "engine/core/Time.h"
#include "engine/render/MeshRenderer.h"

using namespace engine;

HitFlash* HitFlash::Flash(GameObject* target, glm::vec4 color, float duration, int pulses) {
  if (!target) return nullptr;
  auto* flash = target->GetComponent<HitFlash>();
  if (!flash) flash = target->AddComponent<HitFlash>();
  // Must come before Begin: otherwise a flash in progress would have its glow recorded as the
  // original colour and kept for good.
  flash->Restore();
  flash->flashColor = color;
  // The lower bound also keeps the division in Strength away from zero.
  flash->duration = std::max(0.05f, duration);
  flash->pulses = std::max(1, pulses);
  flash->Begin();
  return flash;
}

float HitFlash::Strength(float t) const {
  if (t < 0 || t >= duration) return 0;
  // Each pulse rises at once and fades: |sin| over `pulses` half-waves, the first one strongest.
  const float phase = t / duration * float(pulses);
  // With duration 0.4 and 2 pulses, the first peak at t = 0.1 gives 0.875 and the second at t =
  // 0.3 gives 0.625.
  const float fade = 1.0f - 0.5f * (t / duration);
  return std::fabs(std::sin(phase * 3.14159265f)) * fade;
}

void HitFlash::Begin() {
  m_slots.clear();
  for (auto* r : gameObject()->GetComponentsInChildren<MeshRenderer>())
    for (const auto& m : r->materials())
      if (m) m_slots.push_back({m, m->colors.count("_EmissionColor") > 0, m->GetColor("_EmissionColor", glm::vec4(0))});
  m_time = 0;
}

void HitFlash::Update() {
  if (m_time < 0) return;
  m_time += Time::unscaledDeltaTime;
  if (m_time >= duration) {
    Restore();
    return;
  }
  const float k = Strength(m_time);
  // The glow is added to what the surface emits, so dark, white and textured surfaces all light up.
  for (auto& s : m_slots) s.material->SetColor("_EmissionColor", s.original + glm::vec4(glm::vec3(flashColor) * k, 0));
}

void HitFlash::Restore() {
  for (auto& s : m_slots) {
    if (s.had) s.material->SetColor("_EmissionColor", s.original);
    else s.material->colors.erase("_EmissionColor");
  }
  m_slots.clear();
  // A negative time marks the idle state that Update and flashing() test.
  m_time = -1;
}

HS_REGISTER_COMPONENT(HitFlash, b.Field("flashColor", &HitFlash::flashColor).Field("duration", &HitFlash::duration).Field("pulses", &HitFlash::pulses));
