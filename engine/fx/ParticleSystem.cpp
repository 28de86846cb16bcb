#include "engine/fx/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Registry.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"

namespace engine {
namespace {

constexpr float kGravity = -9.81f;
// Hand-stepped simulation is cut into steps no longer than this, so a long step stays smooth.
constexpr float kMaxSubStep = 1.0f / 30.0f;

}  // namespace

float ParticleSystem::Rand() {
  if (m_rng == 0) m_rng = randomSeed ? randomSeed : uint32_t(GetInstanceID() * 2654435761u) | 1u;
  // xorshift32: the effects' randomness stays out of the game's seeded sequence.
  m_rng ^= m_rng << 13;
  m_rng ^= m_rng >> 17;
  m_rng ^= m_rng << 5;
  return float(m_rng >> 8) / float(1u << 24);
}

std::vector<ParticleSystem*> ParticleSystem::Systems(bool withChildren) {
  if (!withChildren || !gameObject()) return {this};
  auto list = gameObject()->GetComponentsInChildren<ParticleSystem>(true);
  if (std::find(list.begin(), list.end(), this) == list.end()) list.insert(list.begin(), this);
  return list;
}

void ParticleSystem::Play(bool withChildren) {
  for (ParticleSystem* s : Systems(withChildren)) {
    if (s->m_paused) {
      s->m_paused = false;  // resume where it was
      s->m_playing = true;
      continue;
    }
    if (s->isPlaying()) continue;
    s->m_finished = false;
    s->m_playing = true;
    s->m_emitting = true;
    s->m_time = 0;
    s->m_emitCarry = 0;
  }
}

void ParticleSystem::Stop(bool withChildren, ParticleStopBehavior behavior) {
  for (ParticleSystem* s : Systems(withChildren)) {
    s->m_emitting = false;
    s->m_paused = false;
    if (behavior == ParticleStopBehavior::StopEmittingAndClear) {
      s->m_particles.clear();
      s->m_playing = false;
    }
  }
}

void ParticleSystem::Pause(bool withChildren) {
  for (ParticleSystem* s : Systems(withChildren))
    if (s->m_playing) s->m_paused = true;
}

void ParticleSystem::Clear(bool withChildren) {
  for (ParticleSystem* s : Systems(withChildren)) s->m_particles.clear();
}

void ParticleSystem::Simulate(float t, bool withChildren, bool restart) {
  for (ParticleSystem* s : Systems(withChildren)) {
    // A system that has played out stays done: stepping it on must not fire its bursts again.
    if (!restart && s->m_finished) continue;
    if (restart || (!s->m_playing && !s->m_paused)) {
      s->m_finished = false;
      s->m_particles.clear();
      s->m_time = 0;
      s->m_emitCarry = 0;
      s->m_emitting = true;
    }
    s->m_playing = true;
    s->m_paused = true;  // stepped by hand: the frame loop leaves it alone
    for (float left = std::max(0.0f, t); left > 0;) {
      float dt = std::min(left, kMaxSubStep);
      s->Step(dt);
      left -= dt;
    }
  }
}

void ParticleSystem::Emit(int count) { Spawn(std::max(0, count)); }

glm::vec3 ParticleSystem::WorldPosition(const Particle& p) const {
  if (simulationSpace == ParticleSimulationSpace::World || !gameObject()) return p.position;
  return gameObject()->transform().TransformPoint(p.position);
}

void ParticleSystem::OnEnable() {
  m_finished = false;
  if (playOnAwake) {
    m_paused = false;
    m_playing = false;
    m_particles.clear();
    Play(false);
  }
}

void ParticleSystem::OnDisable() {
  m_particles.clear();
  m_playing = m_paused = m_emitting = false;
}

void ParticleSystem::Update() {
  if (!m_playing || m_paused) return;
  Step(useUnscaledTime ? Time::unscaledDeltaTime : Time::deltaTime);
}

void ParticleSystem::Spawn(int count) {
  if (!gameObject()) return;
  const Transform& t = gameObject()->transform();
  bool world = simulationSpace == ParticleSimulationSpace::World;
  for (int i = 0; i < count && int(m_particles.size()) < maxParticles; ++i) {
    Particle p;
    glm::vec3 dir(0, 0, 1), pos(0);
    switch (shape) {
      case ParticleShape::Point:
        break;
      case ParticleShape::Sphere: {
        float z = Rand() * 2 - 1, a = Rand() * 2 * float(M_PI);
        float r = std::sqrt(std::max(0.0f, 1 - z * z));
        dir = glm::vec3(r * std::cos(a), r * std::sin(a), z);
        pos = dir * (shapeRadius * std::cbrt(Rand()));
        break;
      }
      case ParticleShape::Cone: {
        float a = Rand() * 2 * float(M_PI), rr = std::sqrt(Rand());
        glm::vec2 disk(std::cos(a) * rr, std::sin(a) * rr);
        pos = glm::vec3(disk * shapeRadius, 0);
        float spread = std::tan(glm::radians(std::clamp(shapeAngle, 0.0f, 89.0f)));
        dir = glm::normalize(glm::vec3(disk * spread, 1));
        break;
      }
    }
    p.velocity = dir * startSpeed;
    p.position = pos;
    if (world) {
      p.position = t.TransformPoint(pos);
      p.velocity = t.TransformDirection(p.velocity);
    }
    p.color = startColor;
    p.size = startSize;
    p.rotation = startRotation;
    p.lifetime = std::max(startLifetime, 1e-3f);
    m_particles.push_back(p);
  }
}

void ParticleSystem::Step(float dt) {
  if (!(dt > 0)) return;
  float before = m_time;
  m_time += dt;
  if (m_emitting) {
    float active0 = std::max(0.0f, before - startDelay), active1 = std::max(0.0f, m_time - startDelay);
    if (active1 > 0) {
      float span = active1 - active0;
      if (!loop) span = std::max(0.0f, std::min(active1, duration) - std::min(active0, duration));
      m_emitCarry += rateOverTime * span;
      int n = int(m_emitCarry);
      m_emitCarry -= float(n);
      Spawn(n);
      float d = std::max(duration, 1e-3f);
      for (const ParticleBurst& b : bursts) {
        // a burst fires once per loop of the system's duration
        float c0 = loop ? std::floor(active0 / d) : 0, c1 = loop ? std::floor(active1 / d) : 0;
        for (float c = c0; c <= c1; c += 1) {
          float at = c * d + b.time;
          if ((at > active0 || (active0 == 0 && at == 0)) && at <= active1) Spawn(b.count);
        }
      }
      if (!loop && active1 >= duration) m_emitting = false;
    }
  }
  glm::vec3 g(0, kGravity * gravityModifier, 0);
  if (simulationSpace == ParticleSimulationSpace::Local && gameObject())
    g = gameObject()->transform().InverseTransformDirection(g);
  for (Particle& p : m_particles) {
    p.age += dt;
    p.velocity += g * dt;
    p.position += p.velocity * dt;
    float u = std::clamp(p.age / p.lifetime, 0.0f, 1.0f);
    p.color = glm::mix(startColor, endColor, u);
    p.size = startSize * glm::mix(1.0f, endSizeMultiplier, u);
  }
  std::erase_if(m_particles, [](const Particle& p) { return p.age >= p.lifetime; });
  if (!m_emitting && m_particles.empty()) {
    m_playing = false;
    m_paused = false;
    m_finished = true;
  }
}

// Bursts in templates: {"time": 0.0, "count": 30}.
template <>
struct FieldTraits<ParticleBurst> {
  static void Load(ParticleBurst& d, const nlohmann::json& j, LoadContext&) {
    d.time = j.value("time", 0.0f);
    d.count = j.value("count", 10);
  }
  static void Copy(ParticleBurst& d, const ParticleBurst& s, const CopyContext&) { d = s; }
  static Value Get(const ParticleBurst& v) { return Value(ValueList{Value(v.time), Value(v.count)}); }
  static bool Set(ParticleBurst& d, const Value& v) {
    const ValueList* l = v.AsList();
    if (!l || l->size() != 2) return false;
    d.time = float((*l)[0].AsNumber());
    d.count = int((*l)[1].AsInt());
    return true;
  }
};

}  // namespace engine

using namespace engine;
HS_REGISTER_COMPONENT(ParticleSystem, b.Field("duration", &ParticleSystem::duration)
                                          .Field("loop", &ParticleSystem::loop)
                                          .Field("playOnAwake", &ParticleSystem::playOnAwake)
                                          .Field("startDelay", &ParticleSystem::startDelay)
                                          .Field("startLifetime", &ParticleSystem::startLifetime)
                                          .Field("startSpeed", &ParticleSystem::startSpeed)
                                          .Field("startSize", &ParticleSystem::startSize)
                                          .Field("startRotation", &ParticleSystem::startRotation)
                                          .Field("startColor", &ParticleSystem::startColor)
                                          .Field("endColor", &ParticleSystem::endColor)
                                          .Field("endSizeMultiplier", &ParticleSystem::endSizeMultiplier)
                                          .Field("gravityModifier", &ParticleSystem::gravityModifier)
                                          .Field("maxParticles", &ParticleSystem::maxParticles)
                                          .Field("rateOverTime", &ParticleSystem::rateOverTime)
                                          .Field("bursts", &ParticleSystem::bursts)
                                          .Field("simulationSpace", &ParticleSystem::simulationSpace)
                                          .Field("shape", &ParticleSystem::shape)
                                          .Field("shapeAngle", &ParticleSystem::shapeAngle)
                                          .Field("shapeRadius", &ParticleSystem::shapeRadius)
                                          .Field("useUnscaledTime", &ParticleSystem::useUnscaledTime)
                                          .Field("randomSeed", &ParticleSystem::randomSeed)
                                          .Method("Play", &ParticleSystem::Play)
                                          .Method("Stop", &ParticleSystem::Stop)
                                          .Method("Clear", &ParticleSystem::Clear));
