/*
 * Answers ray, line and sphere queries against the shared PhysicsScene and forwards layer, gravity
 * and stepping calls to it. A cast first syncs the scene, then Walk gathers candidate objects from
 * the grid or the broadphase, and SegmentWalk tests each one and reports hits to a ClosestRay or
 * AllRays collector. Filtering happens twice: ObjectWanted rejects whole objects cheaply, and
 * ColliderWanted checks the collider that was really hit. Hit positions travel as fractions of the
 * segment from 0 to 1 until Fill turns them into world points and distances.
 */
#include "engine/physics/Physics.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/PhysicsScene.h"

namespace engine {
namespace {

constexpr float kMaxRayLength = 1e5f;
constexpr int kHasTrigger = 1;

bool WantTriggers(QueryTriggerInteraction q) {
  return q == QueryTriggerInteraction::Collide || (q == QueryTriggerInteraction::UseGlobal && Physics::queriesHitTriggers);
}

// Broadphase test shared by the casts: the object's layers meet the mask, and trigger-only
// objects are skipped when triggers are not wanted.
bool ObjectWanted(const btCollisionObject* o, int mask, bool triggers) {
  // The user index is tested as a set of layer bits for the whole object, so a match here does not
  // prove that the collider finally hit is on a wanted layer; ColliderWanted settles that.
  if (!(o->getUserIndex() & mask)) return false;
  if (!triggers && o->getUserIndex2() == kHasTrigger) return false;
  return o->getUserPointer() != nullptr;
}

// Primitives are reported without shape info and resolve with -1. For other shapes the index from
// Bullet lets the proxy pick the collider.
Collider* ColliderOf(const btCollisionObject* o, const btCollisionWorld::LocalShapeInfo* info) {
  auto* px = static_cast<const PhysicsProxy*>(o->getUserPointer());
  if (!px) return nullptr;
  return px->Resolve(info ? info->m_triangleIndex : -1);
}

bool ColliderWanted(const Collider* c, int mask, bool triggers) {
  if (!c) return false;
  if (!((1 << c->impl()->layer) & mask)) return false;
  return triggers || !c->isTrigger;
}

// Keeps the nearest accepted hit. Each one lowers m_closestHitFraction, which SegmentWalk and
// Bullet both use to discard anything farther along the segment.
struct ClosestRay : btCollisionWorld::RayResultCallback {
  int mask;
  bool triggers;
  Collider* best = nullptr;
  btVector3 normal{0, 0, 0};
  ClosestRay(int m, bool t) : mask(m), triggers(t) {}
  bool needsCollision(btBroadphaseProxy* p) const override {
    return ObjectWanted(static_cast<btCollisionObject*>(p->m_clientObject), mask, triggers);
  }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
    Collider* c = ColliderOf(r.m_collisionObject, r.m_localShapeInfo);
    // Handing back the unchanged fraction ignores this hit without shortening the ray, so a wanted
    // collider behind it can still be found.
    if (!ColliderWanted(c, mask, triggers)) return m_closestHitFraction;
    m_closestHitFraction = r.m_hitFraction;
    m_collisionObject = r.m_collisionObject;
    best = c;
    normal = normalInWorldSpace ? r.m_hitNormalLocal
                                : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    return r.m_hitFraction;
  }
};

// Collects hits along the whole segment. Unlike ClosestRay it leaves m_closestHitFraction at its
// starting value of 1, since lowering it would hide the colliders farther away.
struct AllRays : btCollisionWorld::RayResultCallback {
  int mask;
  bool triggers;
  struct Hit {
    Collider* c;
    float fraction;
    btVector3 normal;
  };
  std::vector<Hit> hits;
  AllRays(int m, bool t) : mask(m), triggers(t) {}
  bool needsCollision(btBroadphaseProxy* p) const override {
    return ObjectWanted(static_cast<btCollisionObject*>(p->m_clientObject), mask, triggers);
  }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
    Collider* c = ColliderOf(r.m_collisionObject, r.m_localShapeInfo);
    if (!ColliderWanted(c, mask, triggers)) return 1.0f;
    btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                     : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    // A mesh can be crossed at several triangles, so a collider already listed only has its entry
    // replaced when the new hit is nearer. Each collider therefore appears once.
    auto it = std::find_if(hits.begin(), hits.end(), [&](const Hit& h) { return h.c == c; });
    if (it == hits.end())
      hits.push_back({c, r.m_hitFraction, n});
    else if (r.m_hitFraction < it->fraction)
      *it = {c, r.m_hitFraction, n};
    m_collisionObject = r.m_collisionObject;
    return 1.0f;  // keep looking
  }
};

// Closest hit of the segment from-to on a primitive shape, in the shape's local space; false
// when missed or when the segment starts inside (casts from inside a shape see nothing).
bool HitPrimitive(const btCollisionShape* shape, const btVector3& a, const btVector3& d, float& t, btVector3& n) {
  switch (shape->getShapeType()) {
    case SPHERE_SHAPE_PROXYTYPE: {
      float r = static_cast<const btSphereShape*>(shape)->getRadius();
      float A = d.length2(), B = 2 * a.dot(d), C = a.length2() - r * r;
      // C is the squared distance from the centre minus the squared radius, so zero or less means
      // the start is inside or on the surface. A is zero for a segment without length, which would
      // divide by zero below.
      if (C <= 0 || A <= 0) return false;
      float disc = B * B - 4 * A * C;
      if (disc < 0) return false;
      // The smaller root is the entry point. For radius 1, a = (-3, 0, 0) and d = (4, 0, 0): A =
      // 16, B = -24, C = 8, the discriminant is 64 and t = (24 - 8) / 32 = 0.5, at x = -1.
      t = (-B - std::sqrt(disc)) / (2 * A);
      if (t < 0 || t > 1) return false;
      n = (a + d * t) / r;
      return true;
    }
    case BOX_SHAPE_PROXYTYPE: {
      btVector3 he = static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin();
      float tmin = 0, tmax = 1;
      int axis = -1;
      float sign = 0;
      // Narrows [tmin, tmax] to the part of the segment within all three slabs. The axis entered
      // last gives the hit face, and its normal points against the direction of travel. With half
      // extent 1, a.x = -3 and d.x = 4, the x slab spans t = 0.5 to 1 and the normal is -x.
      for (int i = 0; i < 3; ++i) {
        // A segment parallel to this slab cannot be divided by d[i]: it either lies outside for
        // its whole length or puts no limit on t.
        if (std::fabs(d[i]) < 1e-12f) {
          if (std::fabs(a[i]) > he[i]) return false;
          continue;
        }
        float t1 = (-he[i] - a[i]) / d[i], t2 = (he[i] - a[i]) / d[i];
        if (t1 > t2) std::swap(t1, t2);
        if (t1 > tmin) {
          tmin = t1;
          axis = i;
          sign = d[i] > 0 ? -1.0f : 1.0f;
        }
        tmax = std::min(tmax, t2);
        if (tmin > tmax) return false;
      }
      if (axis < 0) return false;  // starts inside
      t = tmin;
      n = btVector3(0, 0, 0);
      n[axis] = sign;
      return true;
    }
    case CAPSULE_SHAPE_PROXYTYPE: {
      auto* cap = static_cast<const btCapsuleShape*>(shape);
      int up = cap->getUpAxis();
      float r = cap->getRadius(), hh = cap->getHalfHeight();
      btVector3 axis(0, 0, 0);
      axis[up] = 1;
      // inside: closer to the core segment than the radius
      float along = std::clamp(a[up], -hh, hh);
      if ((a - axis * along).length2() <= r * r) return false;
      // Any value above 1 lies beyond the segment, so 2 stands for no hit yet and the final test
      // can tell.
      float best = 2;
      btVector3 bestN;
      // the cylinder part
      btVector3 ap = a - axis * a[up], dp = d - axis * d[up];
      float A = dp.length2(), B = 2 * ap.dot(dp), C = ap.length2() - r * r;
      // A segment along the axis has no perpendicular motion and can only enter through a cap.
      if (A > 1e-12f) {
        float disc = B * B - 4 * A * C;
        if (disc >= 0) {
          float tc = (-B - std::sqrt(disc)) / (2 * A);
          float y = a[up] + d[up] * tc;
          // The quadratic describes an endless cylinder, so hits past the straight part are
          // dropped here and left to the caps.
          if (tc >= 0 && tc <= 1 && std::fabs(y) <= hh) {
            best = tc;
            bestN = (ap + dp * tc) / r;
          }
        }
      }
      // the two caps
      for (float sgn : {-1.0f, 1.0f}) {
        btVector3 c = axis * (sgn * hh), ac = a - c;
        float A2 = d.length2(), B2 = 2 * ac.dot(d), C2 = ac.length2() - r * r;
        float disc = B2 * B2 - 4 * A2 * C2;
        if (A2 <= 0 || disc < 0) continue;
        float ts = (-B2 - std::sqrt(disc)) / (2 * A2);
        if (ts >= 0 && ts <= 1 && ts < best) {
          btVector3 p = ac + d * ts;
          // Only the outer half of each cap sphere is surface; the inner half lies within the
          // capsule. With radius 0.5, half height 0.5 and a ray from y = 3 moving by -4, the lower
          // sphere gives t = 0.75 at y = 0 and is refused, while the upper one gives t = 0.5 at y
          // = 1.
          if (p[up] * sgn >= 0) {
            best = ts;
            bestN = p / r;
          }
        }
      }
      if (best > 1) return false;
      t = best;
      n = bestN;
      return true;
    }
    default:
      return false;
  }
}

bool IsPrimitive(int type) {
  return type == SPHERE_SHAPE_PROXYTYPE || type == BOX_SHAPE_PROXYTYPE || type == CAPSULE_SHAPE_PROXYTYPE;
}

// Walks the broadphase along the segment; primitives are intersected directly, everything else
// (hulls, meshes, compounds) goes through Bullet's own single-object ray test.
template <class Result>
struct SegmentWalk : btBroadphaseRayCallback {
  btVector3 from, to;
  btTransform fromT, toT;
  Result* result;
  // Fills in the base class fields that Bullet's tree traversal reads: inverse direction, signs
  // and length. A zero direction component gets a huge inverse instead of a division by zero. The
  // segment must have length, because its direction is normalized here; Cast and RaycastAll check
  // that first.
  SegmentWalk(const btVector3& f, const btVector3& t, Result* r) : from(f), to(t), result(r) {
    fromT.setIdentity();
    fromT.setOrigin(f);
    toT.setIdentity();
    toT.setOrigin(t);
    btVector3 dir = (t - f).normalized();
    for (int i = 0; i < 3; ++i) {
      m_rayDirectionInverse[i] = dir[i] == 0 ? btScalar(BT_LARGE_FLOAT) : 1 / dir[i];
      m_signs[i] = m_rayDirectionInverse[i] < 0;
    }
    m_lambda_max = dir.dot(t - f);
  }
  bool process(const btBroadphaseProxy* proxy) override {
    // A hit at the very start cannot be beaten, so the remaining candidates are skipped.
    if (result->m_closestHitFraction == 0) return false;
    auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
    if (!result->needsCollision(o->getBroadphaseHandle())) return true;
    const btCollisionShape* shape = o->getCollisionShape();
    if (IsPrimitive(shape->getShapeType())) {
      const btTransform& w = o->getWorldTransform();
      btTransform inv = w.inverse();
      btVector3 a = inv * from, b = inv * to;
      float t;
      btVector3 n;
      // The object's transform only rotates and moves, so a fraction found in local space is
      // equally valid in world space. Only the normal has to be rotated back, hence the `true`
      // passed with it.
      if (HitPrimitive(shape, a, b - a, t, n) && t <= result->m_closestHitFraction) {
        btCollisionWorld::LocalRayResult r(o, nullptr, w.getBasis() * n, t);
        result->addSingleResult(r, true);
      }
    } else {
      btCollisionWorld::rayTestSingle(fromT, toT, o, shape, o->getWorldTransform(), *result);
    }
    return true;
  }
};

// Short segments (swings, steps) are looked up in the cast grid; long rays walk the trees.

constexpr float kBoxQueryLength = 8.0f;

// The grid is asked for everything in the segment's bounding box, which for a diagonal segment
// includes objects well off the line; process() does the exact test in both branches. The result
// is the same kind of callback either way, so callers need not know which path ran.
template <class Result>
void Walk(PhysicsScene& s, glm::vec3 from, glm::vec3 to, Result& result) {
  SegmentWalk<Result> walk(ToBt(from), ToBt(to), &result);
  if (glm::length(to - from) < kBoxQueryLength) {
    s.grid().Query(ToBt(glm::min(from, to)), ToBt(glm::max(from, to)),
                   [&](btCollisionObject* o) { walk.process(o->getBroadphaseHandle()); });
  } else {
    s.broadphase()->rayTest(walk.from, walk.to, walk);
  }
}

// Needs a non-null collider. The normal is normalized again, so collectors may pass it at any
// non-zero length.
void Fill(RaycastHit& hit, Collider* c, glm::vec3 from, glm::vec3 to, float fraction, const btVector3& n) {
  hit.point = from + (to - from) * fraction;
  hit.normal = glm::normalize(ToGlm(n));
  hit.distance = glm::length(to - from) * fraction;
  hit.collider = c;
  hit.rigidbody = c->impl()->attached ? c->impl()->attached : c->attachedRigidbody();
  hit.transform = hit.rigidbody ? &hit.rigidbody->gameObject()->transform() : &c->gameObject()->transform();
}

bool Cast(glm::vec3 from, glm::vec3 to, RaycastHit* hit, int mask, QueryTriggerInteraction q) {
  // Written as !(x > 0) so that a NaN length is refused along with zero. The sum becomes infinite
  // or NaN if any coordinate is, which rejects such input before it reaches the broadphase. On a
  // miss `hit` keeps its old contents.
  if (!(glm::length(to - from) > 0) || !std::isfinite(to.x + to.y + to.z + from.x + from.y + from.z)) return false;
  PhysicsScene& s = PhysicsScene::Get();
  s.SyncForQuery();
  ClosestRay cb(mask, WantTriggers(q));
  Walk(s, from, to, cb);
  if (!cb.best) return false;
  if (hit) Fill(*hit, cb.best, from, to, cb.m_closestHitFraction, cb.normal);
  return true;
}

// The direction need not be unit length: (0, 0, 2) with maxDistance 10 ends 10 units away. An
// infinite distance becomes kMaxRayLength, while a zero direction or a negative distance returns
// the origin, which callers treat as a miss.
glm::vec3 RayEnd(glm::vec3 origin, glm::vec3 direction, float maxDistance) {
  float len = glm::length(direction);
  if (!(len > 0)) return origin;
  float d = std::min(std::isfinite(maxDistance) ? maxDistance : kMaxRayLength, kMaxRayLength);
  return origin + direction / len * std::max(0.0f, d);
}

}  // namespace

bool Physics::Raycast(glm::vec3 origin, glm::vec3 direction, RaycastHit& hit, float maxDistance, int layerMask,
                      QueryTriggerInteraction q) {
  return Cast(origin, RayEnd(origin, direction, maxDistance), &hit, layerMask, q);
}

bool Physics::Raycast(glm::vec3 origin, glm::vec3 direction, float maxDistance, int layerMask,
                      QueryTriggerInteraction q) {
  return Cast(origin, RayEnd(origin, direction, maxDistance), nullptr, layerMask, q);
}

bool Physics::Linecast(glm::vec3 start, glm::vec3 end, RaycastHit& hit, int layerMask, QueryTriggerInteraction q) {
  return Cast(start, end, &hit, layerMask, q);
}

bool Physics::Linecast(glm::vec3 start, glm::vec3 end, int layerMask, QueryTriggerInteraction q) {
  return Cast(start, end, nullptr, layerMask, q);
}

std::vector<RaycastHit> Physics::RaycastAll(glm::vec3 origin, glm::vec3 direction, float maxDistance, int layerMask,
                                            QueryTriggerInteraction q) {
  std::vector<RaycastHit> out;
  glm::vec3 to = RayEnd(origin, direction, maxDistance);
  if (!(glm::length(to - origin) > 0)) return out;
  PhysicsScene& s = PhysicsScene::Get();
  s.SyncForQuery();
  AllRays cb(layerMask, WantTriggers(q));
  Walk(s, origin, to, cb);
  // Hits arrive in traversal order, not by distance. Colliders at equal fractions end up in no
  // fixed order.
  std::sort(cb.hits.begin(), cb.hits.end(), [](auto& a, auto& b) { return a.fraction < b.fraction; });
  for (auto& h : cb.hits) {
    RaycastHit hit;
    Fill(hit, h.c, origin, to, h.fraction, h.normal);
    out.push_back(hit);
  }
  return out;
}

std::vector<Collider*> Physics::OverlapSphere(glm::vec3 center, float radius, int layerMask, QueryTriggerInteraction q) {
  std::vector<Collider*> out;
  if (!(radius > 0)) return out;
  PhysicsScene& s = PhysicsScene::Get();
  s.SyncForQuery();
  btSphereShape sphere(radius);
  // The probe lives only for this call and is not added to the world; contactTest compares it with
  // the objects there.
  btCollisionObject probe;
  probe.setCollisionShape(&sphere);
  probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(center)));
  struct Cb : btCollisionWorld::ContactResultCallback {
    int mask;
    bool triggers;
    const btCollisionObject* self;
    std::vector<Collider*>* out;
    bool needsCollision(btBroadphaseProxy* p) const override {
      return ObjectWanted(static_cast<btCollisionObject*>(p->m_clientObject), mask, triggers);
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                             const btCollisionObjectWrapper* w1, int, int index1) override {
      // Bullet also reports pairs that are merely close, with a positive distance for the gap. Up
      // to 0.001 units still counts as touching.
      if (cp.getDistance() > 1e-3f) return 0;
      // The probe may come as either object of the pair, so the other object and its index must be
      // taken from the same side.
      bool firstIsSelf = w0->getCollisionObject() == self;
      const btCollisionObject* other = firstIsSelf ? w1->getCollisionObject() : w0->getCollisionObject();
      auto* px = static_cast<const PhysicsProxy*>(other->getUserPointer());
      if (!px) return 0;
      Collider* c = px->Resolve(firstIsSelf ? index1 : index0);
      // Several contact points can name the same collider; the search keeps it in the list once,
      // in the order first found.
      if (ColliderWanted(c, mask, triggers) && std::find(out->begin(), out->end(), c) == out->end()) out->push_back(c);
      return 0;
    }
  } cb;
  cb.mask = layerMask;
  cb.triggers = WantTriggers(q);
  cb.self = &probe;
  cb.out = &out;
  s.world()->contactTest(&probe, cb);
  return out;
}

// The scene stores which layers do collide, so the flag is inverted here and again in
// GetIgnoreLayerCollision.
void Physics::IgnoreLayerCollision(int layer1, int layer2, bool ignore) {
  PhysicsScene::Get().SetLayersCollide(layer1, layer2, !ignore);
}

bool Physics::GetIgnoreLayerCollision(int layer1, int layer2) { return !PhysicsScene::Get().LayersCollide(layer1, layer2); }

int Physics::GetLayerCollisionMask(int layer) { return PhysicsScene::Get().CollisionMask(layer); }

glm::vec3 Physics::gravity() { return ToGlm(PhysicsScene::Get().world()->getGravity()); }

void Physics::SetGravity(glm::vec3 g) {
  btDiscreteDynamicsWorld* w = PhysicsScene::Get().world();
  w->setGravity(ToBt(g));
  // Bodies copy the world's gravity when added: hand the new one to those that use it.
  for (int i = 0; i < w->getNumCollisionObjects(); ++i)
    if (btRigidBody* b = btRigidBody::upcast(w->getCollisionObjectArray()[i]))
      if (!(b->getFlags() & BT_DISABLE_WORLD_GRAVITY)) {
        b->setGravity(ToBt(g));
        // A sleeping body is not moved by the simulation, so without waking it a resting object
        // would ignore the new gravity until something disturbed it.
        b->activate(true);
      }
}

void Physics::SyncTransforms() { PhysicsScene::Get().Sync(true); }

void Physics::Simulate(float step) { PhysicsScene::Get().Step(step); }

}  // namespace engine
