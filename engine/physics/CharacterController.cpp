#include "engine/physics/CharacterController.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsScene.h"

namespace engine {
namespace {

constexpr int kHasTrigger = 1;

// Closest blocking hit of the swept capsule: solid colliders of layers that collide with ours,
// never ourselves, never surfaces we are moving away from.
struct SweepHit : btCollisionWorld::ClosestConvexResultCallback {
  const btCollisionObject* self;
  int mask;
  btVector3 dir;
  SweepHit(const btVector3& from, const btVector3& to, const btCollisionObject* s, int m)
      : ClosestConvexResultCallback(from, to), self(s), mask(m), dir((to - from).normalized()) {}
  bool needsCollision(btBroadphaseProxy* p) const override {
    auto* o = static_cast<btCollisionObject*>(p->m_clientObject);
    if (o == self || !o->getUserPointer()) return false;
    if (!(o->getUserIndex() & mask)) return false;
    return o->getUserIndex2() != kHasTrigger;
  }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
    auto* px = static_cast<const PhysicsProxy*>(r.m_hitCollisionObject->getUserPointer());
    Collider* c = px ? px->Resolve(r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1) : nullptr;
    if (!c || c->isTrigger || !((1 << c->impl()->layer) & mask)) return m_closestHitFraction;
    btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                     : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    if (n.dot(dir) >= 0) return m_closestHitFraction;  // touching something behind us
    return ClosestConvexResultCallback::addSingleResult(r, true);
  }
};

// Pushes the capsule out of solid shapes it overlaps.
struct Penetration : btCollisionWorld::ContactResultCallback {
  const btCollisionObject* probe;
  const btCollisionObject* self;
  int mask;
  btVector3 push{0, 0, 0};
  float deepest = 0;
  bool needsCollision(btBroadphaseProxy* p) const override {
    auto* o = static_cast<btCollisionObject*>(p->m_clientObject);
    if (o == self || !o->getUserPointer()) return false;
    if (!(o->getUserIndex() & mask)) return false;
    return o->getUserIndex2() != kHasTrigger;
  }
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                           const btCollisionObjectWrapper* w1, int, int index1) override {
    float d = cp.getDistance();
    if (d >= 0) return 0;
    bool firstIsProbe = w0->getCollisionObject() == probe;
    const btCollisionObject* other = firstIsProbe ? w1->getCollisionObject() : w0->getCollisionObject();
    auto* px = static_cast<const PhysicsProxy*>(other->getUserPointer());
    Collider* c = px ? px->Resolve(firstIsProbe ? index1 : index0) : nullptr;
    if (!c || c->isTrigger) return 0;
    // normalWorldOnB points from B towards A.
    btVector3 n = firstIsProbe ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB;
    if (-d > deepest) {
      deepest = -d;
      push = n * -d;
    }
    return 0;
  }
};

// The overlap test of a step is small: the shapes it can meet are looked up in the cast grid,
// which costs less than walking Bullet's trees, and each is tested exactly as Bullet's own contact
// test would (shapes whose bounds miss the probe's cannot overlap it).  The sweeps keep Bullet's
// walk: which of two equally near shapes they report depends on the order they are met in.
void Touch(PhysicsScene& scene, btCollisionObject& probe, Penetration& pen) {
  btVector3 mn, mx;
  probe.getCollisionShape()->getAabb(probe.getWorldTransform(), mn, mx);
  scene.grid().Query(mn, mx, [&](btCollisionObject* o) {
    if (pen.needsCollision(o->getBroadphaseHandle())) scene.world()->contactPairTest(&probe, o, pen);
  });
}

}  // namespace

ColliderShape CharacterController::Shape() const {
  ColliderShape s;
  s.kind = ColliderShape::Kind::Capsule;
  s.center = center;
  s.radius = radius;
  s.height = height;
  s.direction = 1;
  return s;
}

int CharacterController::Move(glm::vec3 motion) {
  m_flags = CollisionFlags::None;
  if (!isActiveAndEnabled() || !std::isfinite(motion.x + motion.y + motion.z)) return m_flags;
  PhysicsScene& scene = PhysicsScene::Get();
  scene.SyncForQuery();
  Transform& t = gameObject()->transform();
  glm::vec3 start = t.position();
  float r = std::max(radius, 1e-3f);
  float cyl = std::max(0.0f, height - 2 * r);
  btCapsuleShape capsule(r, cyl);
  glm::vec3 offset = t.rotation() * center;
  glm::vec3 pos = start + offset;  // capsule centre
  const btCollisionObject* self = impl()->object.get();
  int mask = Physics::GetLayerCollisionMask(gameObject()->layer);
  float cosSlope = std::cos(glm::radians(std::clamp(slopeLimit, 0.0f, 90.0f)));
  float skin = std::max(skinWidth, 1e-3f);

  auto sweep = [&](glm::vec3 delta, bool horizontal) {
    for (int iter = 0; iter < 4; ++iter) {
      float len = glm::length(delta);
      if (len < 1e-6f) return;
      btVector3 from = ToBt(pos), to = ToBt(pos + delta);
      SweepHit cb(from, to, self, mask);
      btTransform a(btQuaternion::getIdentity(), from), b(btQuaternion::getIdentity(), to);
      scene.world()->convexSweepTest(&capsule, a, b, cb, 0);
      if (!cb.hasHit()) {
        pos += delta;
        return;
      }
      glm::vec3 n = glm::normalize(ToGlm(cb.m_hitNormalWorld));
      float travel = std::max(0.0f, len * cb.m_closestHitFraction - skin);
      glm::vec3 dir = delta / len;
      pos += dir * travel;
      if (!horizontal) {
        // Falling or rising: whatever is met below is stood on (edges and steep ground too, the
        // controller does not slide off by itself); whatever is met above stops the rise.
        m_flags |= n.y >= 0 ? CollisionFlags::Below : CollisionFlags::Above;
        return;
      }
      if (n.y > cosSlope)
        m_flags |= CollisionFlags::Below;
      else if (n.y < -0.7f)
        m_flags |= CollisionFlags::Above;
      else
        m_flags |= CollisionFlags::Sides;
      glm::vec3 rest = dir * (len - travel);
      if (horizontal && n.y <= cosSlope) {
        // A wall: slide along it without climbing it.
        glm::vec3 nh(n.x, 0, n.z);
        if (glm::length(nh) > 1e-5f) n = glm::normalize(nh);
      }
      delta = rest - n * glm::dot(rest, n);
    }
  };

  glm::vec3 horizontal(motion.x, 0, motion.z);
  bool wasGrounded = m_grounded;
  if (glm::length(horizontal) >= minMoveDistance) {
    glm::vec3 before = pos;
    int flagsBefore = m_flags;
    sweep(horizontal, true);
    // Blocked while walking on the ground: try stepping up onto a low ledge.
    if ((m_flags & CollisionFlags::Sides) && wasGrounded && stepOffset > 0) {
      glm::vec3 blocked = pos;
      int blockedFlags = m_flags;
      pos = before;
      m_flags = flagsBefore;
      sweep(glm::vec3(0, stepOffset, 0), false);
      float rose = pos.y - before.y;
      sweep(horizontal, true);
      int sideFlags = m_flags;
      m_flags = flagsBefore;
      sweep(glm::vec3(0, -(rose + skin), 0), false);
      glm::vec2 gain(pos.x - blocked.x, pos.z - blocked.z);
      bool landed = (m_flags & CollisionFlags::Below) != 0;
      if (!landed || rose <= 1e-4f || glm::length(gain) < 1e-3f) {
        pos = blocked;  // no ledge there: keep the plain slide
        m_flags = blockedFlags;
      } else {
        m_flags |= sideFlags & ~CollisionFlags::Sides;
      }
    }
  }
  sweep(glm::vec3(0, motion.y, 0), false);

  // Recover from overlaps (shapes that moved into us, or rounding).
  btCollisionObject probe;
  probe.setCollisionShape(&capsule);
  for (int iter = 0; iter < 4; ++iter) {
    probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(pos)));
    Penetration pen;
    pen.probe = &probe;
    pen.self = self;
    pen.mask = mask;
    Touch(scene, probe, pen);
    if (pen.deepest <= 1e-4f) break;
    glm::vec3 push = ToGlm(pen.push);
    if (glm::length(push) > 0 && glm::normalize(push).y > cosSlope) m_flags |= CollisionFlags::Below;
    pos += push;
  }

  glm::vec3 end = pos - offset;
  t.SetPosition(end);
  m_grounded = (m_flags & CollisionFlags::Below) != 0;
  float dt = Time::deltaTime > 0 ? Time::deltaTime : Time::unscaledDeltaTime;
  m_velocity = dt > 0 ? (end - start) / dt : glm::vec3(0);
  return m_flags;
}

}  // namespace engine
