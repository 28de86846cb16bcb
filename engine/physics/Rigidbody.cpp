/*
 * Turns velocity and force calls on a component into calls on its Bullet body. Calls that change
 * motion fetch the body through BodyFor, which may sync the scene to get one, and wake it
 * afterwards. The velocity getters read whatever body exists and fall back to the pending values.
 * Registration with PhysicsScene follows enabling and disabling, with the destructor covering a
 * component that is still registered.
 */
#include "engine/physics/Rigidbody.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/physics/PhysicsScene.h"

namespace engine {
namespace {

// Turns a force of the given mode into the impulse Bullet applies now.
btVector3 AsImpulse(const Rigidbody& rb, glm::vec3 f, ForceMode mode) {
  // The floor keeps a zero or negative mass from cancelling or reversing the modes that multiply
  // by it.
  float m = std::max(rb.mass, 1e-4f);
  float dt = Time::fixedDeltaTime;
  // Bullet divides an impulse by the mass, so modes that ignore mass multiply by it first: at mass
  // 2, a VelocityChange of 3 becomes an impulse of 6 and adds 3 to the velocity.
  switch (mode) {
    case ForceMode::Force: return ToBt(f * dt);
    case ForceMode::Impulse: return ToBt(f);
    case ForceMode::VelocityChange: return ToBt(f * m);
    case ForceMode::Acceleration: return ToBt(f * m * dt);
  }
  return ToBt(f);
}

btRigidBody* BodyFor(const Rigidbody& rb) {
  PhysicsScene& s = PhysicsScene::Get();
  // A registered component may have no body yet; the sync is its chance to get one. The result can
  // still be null, so callers test it.
  if (rb.impl()->registered && !rb.impl()->body) s.SyncForQuery();
  return rb.impl()->body.get();
}

}  // namespace

Rigidbody::Rigidbody() : m_impl(std::make_unique<RigidbodyImpl>()) {}
Rigidbody::~Rigidbody() {
  if (m_impl && m_impl->registered) PhysicsScene::Get().Unregister(this);
}

void Rigidbody::OnEnable() { PhysicsScene::Get().Register(this); }
void Rigidbody::OnDisable() { PhysicsScene::Get().Unregister(this); }
void Rigidbody::OnDestroy() { PhysicsScene::Get().Unregister(this); }

glm::vec3 Rigidbody::velocity() const {
  if (auto* b = m_impl->body.get()) return ToGlm(b->getLinearVelocity());
  return m_impl->pendingVelocity;
}

void Rigidbody::SetVelocity(glm::vec3 v) {
  // Stored first, so it is already there if BodyFor builds the body; velocity() returns it while
  // there is none.
  m_impl->pendingVelocity = v;
  if (auto* b = BodyFor(*this)) {
    b->setLinearVelocity(ToBt(v));
    b->activate(true);
  }
}

glm::vec3 Rigidbody::angularVelocity() const {
  if (auto* b = m_impl->body.get()) return ToGlm(b->getAngularVelocity());
  return m_impl->pendingAngular;
}

void Rigidbody::SetAngularVelocity(glm::vec3 v) {
  m_impl->pendingAngular = v;
  if (auto* b = BodyFor(*this)) {
    b->setAngularVelocity(ToBt(v));
    b->activate(true);
  }
}

bool Rigidbody::IsSleeping() const {
  auto* b = m_impl->body.get();
  return b && !isKinematic && !b->isActive();
}

void Rigidbody::WakeUp() {
  if (auto* b = BodyFor(*this)) b->activate(true);
}

void Rigidbody::AddForce(glm::vec3 force, ForceMode mode) {
  if (isKinematic) return;
  btRigidBody* b = BodyFor(*this);
  if (!b) return;
  b->applyCentralImpulse(AsImpulse(*this, force, mode));
  b->activate(true);
}

void Rigidbody::AddForceAtPosition(glm::vec3 force, glm::vec3 position, ForceMode mode) {
  if (isKinematic) return;
  btRigidBody* b = BodyFor(*this);
  if (!b) return;
  btVector3 rel = ToBt(position) - b->getCenterOfMassPosition();
  b->applyImpulse(AsImpulse(*this, force, mode), rel);
  b->activate(true);
}

void Rigidbody::AddExplosionForce(float force, glm::vec3 position, float radius, float upwardsModifier,
                                  ForceMode mode) {
  if (isKinematic || !(radius > 0)) return;
  btRigidBody* b = BodyFor(*this);
  if (!b) return;
  btVector3 mn, mx;
  b->getAabb(mn, mx);
  // A blast inside the bounds gives closest == position, hence distance 0 and full force.
  glm::vec3 closest = glm::clamp(position, ToGlm(mn), ToGlm(mx));
  float dist = glm::length(closest - position);
  if (dist > radius) return;
  glm::vec3 centre = ToGlm(b->getCenterOfMassPosition());
  glm::vec3 from = position - glm::vec3(0, upwardsModifier, 0);
  glm::vec3 dir = centre - from;
  float len = glm::length(dir);
  dir = len > 1e-6f ? dir / len : glm::vec3(0, 1, 0);
  // At radius 10 and distance 4 the force is scaled by 0.6.
  float scale = 1.0f - dist / radius;
  AddForceAtPosition(dir * (force * scale), closest, mode);
}

}  // namespace engine
