#pragma once
// CPU particles: emission by rate and bursts from a cone, sphere or point, lifetime, gravity,
// colour and size over lifetime.  Plays in scaled time (or unscaled), and can be stepped by hand
// with Simulate (effects that must move while the game's time is stopped).  A renderer draws
// the particles as billboards from particles() and WorldPosition().
#include <cstdint>
#include <glm/glm.hpp>
#include <vector>

#include "engine/core/Component.h"

namespace engine {

struct Particle {
  glm::vec3 position{0};  // in the system's simulation space
  glm::vec3 velocity{0};
  glm::vec4 color{1};
  float size = 1;
  float rotation = 0;     // degrees about the view axis
  float age = 0;
  float lifetime = 1;
};

struct ParticleBurst {
  float time = 0;
  int count = 10;
};

enum class ParticleSimulationSpace { Local = 0, World = 1 };
enum class ParticleShape { Point = 0, Sphere = 1, Cone = 2 };
enum class ParticleStopBehavior { StopEmittingAndClear = 0, StopEmitting = 1 };

class ParticleSystem : public Component {
 public:
  float duration = 5;
  bool loop = true;
  bool playOnAwake = true;
  float startDelay = 0;
  float startLifetime = 5;
  float startSpeed = 5;
  float startSize = 1;
  float startRotation = 0;
  glm::vec4 startColor{1};
  glm::vec4 endColor{1};           // colour at the end of a particle's life
  float endSizeMultiplier = 1;     // size at the end of its life, times startSize
  float gravityModifier = 0;
  int maxParticles = 1000;
  float rateOverTime = 10;
  std::vector<ParticleBurst> bursts;
  ParticleSimulationSpace simulationSpace = ParticleSimulationSpace::Local;
  ParticleShape shape = ParticleShape::Cone;
  float shapeAngle = 25;    // cone half angle, degrees; around the local z axis
  float shapeRadius = 1;
  bool useUnscaledTime = false;
  uint32_t randomSeed = 0;  // 0: derived from the instance

  void Play(bool withChildren = true);
  void Stop(bool withChildren = true, ParticleStopBehavior behavior = ParticleStopBehavior::StopEmitting);
  void Pause(bool withChildren = true);
  void Clear(bool withChildren = true);
  // Advances by `t` seconds now and leaves the system paused there; `restart` starts from zero.
  // A system that has played to its end stays stopped unless restarted (or played again).
  void Simulate(float t, bool withChildren = true, bool restart = false);
  void Emit(int count);

  bool isPlaying() const { return m_playing && !m_paused; }
  bool isPaused() const { return m_paused; }
  bool isStopped() const { return !m_playing && !m_paused && m_particles.empty(); }
  bool isEmitting() const { return m_emitting; }
  int particleCount() const { return int(m_particles.size()); }
  float time() const { return m_time; }
  const std::vector<Particle>& particles() const { return m_particles; }
  glm::vec3 WorldPosition(const Particle& p) const;

  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  std::vector<ParticleSystem*> Systems(bool withChildren);
  void Step(float dt);
  void Spawn(int count);
  float Rand();  // [0, 1)

  std::vector<Particle> m_particles;
  bool m_playing = false;
  bool m_paused = false;
  bool m_emitting = false;
  bool m_finished = false;  // played out (not merely never started): Simulate leaves it be
  float m_time = 0;
  float m_emitCarry = 0;
  uint32_t m_rng = 0;
};

}  // namespace engine
