/*
 * Mirrors the engine's colliders and rigidbodies in a Bullet world, steps that world and turns its
 * contacts into component callbacks. Registering marks the structure dirty, and the next Sync has
 * Rebuild make the Bullet objects: one compound per rigidbody from the solid colliders below it,
 * and a standalone object for each other usable collider. A step runs Sync, the simulation,
 * WriteBack and DetectContacts in that order. Transform versions tell a move made by other code
 * from one the simulation wrote. Bullet holds plain pointers throughout, so an object has to leave
 * the world before its shape is freed.
 */
#include "engine/physics/PhysicsScene.h"

#include <BulletCollision/CollisionShapes/btShapeHull.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>

#include <algorithm>
#include <iterator>
#include <cmath>
#include <new>
#include <optional>
#include <string>

#include "engine/core/FrameHooks.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/physics/CoreDistance.h"
#include "engine/physics/Physics.h"

namespace engine {
namespace {

// Objects added since the broadphase trees were last rebalanced that call for another rebalance.
constexpr int kRebalanceMin = 32;
// Contact points closer than this count as touching.
constexpr float kTouchDistance = 1e-3f;
// userIndex2 bits of a Bullet object: what kinds of collider it carries.
constexpr int kHasTrigger = 1;
constexpr int kHasSolid = 2;

bool Finite(glm::vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Decides whether a built shape can be kept. Floats are compared exactly, so the smallest edit
// counts as a change. Scale is not part of the comparison; callers check keyScale themselves.
bool SameShape(const ColliderShape& a, const ColliderShape& b) {
  return a.kind == b.kind && a.center == b.center && a.size == b.size && a.radius == b.radius &&
         a.height == b.height && a.direction == b.direction && a.vertices == b.vertices &&
         a.indices == b.indices && a.convex == b.convex && a.meshRevision == b.meshRevision;
}

// Walks from the collider's own object up through its parents and returns the first registered
// body, or null when there is none. Unregister lowers the flag before anything else, so a body on
// its way out is no longer found here.
Rigidbody* NearestBody(const Collider* c) {
  const PhysicsScene& scene = PhysicsScene::Get();
  for (const Transform* t = &c->gameObject()->transform(); t; t = t->parent())
    if (const auto* bodies = scene.BodiesOn(t->gameObject()))
      for (Rigidbody* b : *bodies)
        if (b->impl()->registered) return b;
  return nullptr;
}

// A null body counts as not dynamic, so the owner of a collider without a body can be passed
// straight in.
bool IsDynamic(const Rigidbody* b) { return b && !b->isKinematic; }

// Bullet poses carry no scale, so the offset has to come in already scaled, as OffsetOf returns
// it. Centre (0, 1, 0) at scale 2 without rotation puts the shape 2 above the object's position.
btTransform WorldPose(const Transform& t, glm::vec3 offset) {
  glm::quat r = t.rotation();
  glm::vec3 p = t.position() + r * offset;
  return btTransform(ToBt(r), ToBt(p));
}

glm::vec3 OffsetOf(const ColliderShape& s, glm::vec3 scale) { return s.center * scale; }

std::string Describe(const Collider* c) { return c->TypeName() + " on \"" + c->gameObject()->name + "\""; }

// Leaves pairs out of the narrowphase that can never matter: parts of one body, ignored layer
// pairs, and two shapes of which neither is a trigger nor a moving body.
struct PairFilter : btOverlapFilterCallback {
  PhysicsScene* scene;
  explicit PairFilter(PhysicsScene* s) : scene(s) {}
  // Bullet asks this when two bounding boxes begin to overlap, and false keeps the pair out of its
  // cache. The user pointers lead to the proxies set in MakeStandalone and BuildBody; an object
  // without one is let through.
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
    auto* o0 = static_cast<btCollisionObject*>(p0->m_clientObject);
    auto* o1 = static_cast<btCollisionObject*>(p1->m_clientObject);
    auto* x0 = static_cast<PhysicsProxy*>(o0->getUserPointer());
    auto* x1 = static_cast<PhysicsProxy*>(o1->getUserPointer());
    if (!x0 || !x1) return true;
    Rigidbody* owner0 = x0->body ? x0->body : (x0->single ? x0->single->impl()->attached : nullptr);
    Rigidbody* owner1 = x1->body ? x1->body : (x1->single ? x1->single->impl()->attached : nullptr);
    // Triggers below a body belong to it too.
    if (!owner0 && x0->single) owner0 = NearestBody(x0->single);
    if (!owner1 && x1->single) owner1 = NearestBody(x1->single);
    // Without this a trigger placed under a body would overlap that body's own colliders and
    // report them.
    if (owner0 && owner0 == owner1) return false;
    bool trig0 = o0->getUserIndex2() & kHasTrigger, trig1 = o1->getUserIndex2() & kHasTrigger;
    // Kinematic bodies are not dynamic, so kinematic against static makes no pair unless one side
    // is a trigger.
    if (!trig0 && !trig1 && !IsDynamic(x0->body) && !IsDynamic(x1->body)) return false;
    // A body is judged here by its lowest layer; DetectContacts checks the layers of the two
    // actual colliders afterwards.
    int l0 = scene->LayerOf(o0), l1 = scene->LayerOf(o1);
    return scene->LayersCollide(l0, l1);
  }
};

// A trigger only needs to know whether two shapes touch, never how deep or where: a plain GJK
// distance query answers that without the penetration solver Bullet's convex pair would run for
// every character capsule and prop box standing on the floor.  The answer goes into a manifold
// of at most one point, so contacts are read the same way as everywhere else (and a pair of
// sleeping shapes keeps the answer it had).
class TriggerOverlapAlgorithm : public btCollisionAlgorithm {
 public:
  explicit TriggerOverlapAlgorithm(const btCollisionAlgorithmConstructionInfo& ci) : btCollisionAlgorithm(ci) {}
  // The manifold belongs to the dispatcher's list, which DetectContacts walks, so it must be
  // handed back when the pair ends.
  ~TriggerOverlapAlgorithm() override {
    if (m_manifold) m_dispatcher->releaseManifold(m_manifold);
  }
  // Starts from an empty manifold on each run, so no point from an earlier step survives when the
  // shapes have parted. The casts to btConvexShape hold because the scene's constructor registers
  // this path for convex types only.
  void processCollision(const btCollisionObjectWrapper* w0, const btCollisionObjectWrapper* w1, const btDispatcherInfo&,
                        btManifoldResult* out) override {
    if (!m_manifold) m_manifold = m_dispatcher->getNewManifold(w0->getCollisionObject(), w1->getCollisionObject());
    out->setPersistentManifold(m_manifold);
    m_manifold->clearManifold();
    auto* s0 = static_cast<const btConvexShape*>(w0->getCollisionShape());
    auto* s1 = static_cast<const btConvexShape*>(w1->getCollisionShape());
    const btTransform& t0 = w0->getWorldTransform();
    const btTransform& t1 = w1->getWorldTransform();
    // Pairs of boxes and capsules in the scene: the exact core distance settles every pair
    // clearly apart or clearly touching; only those near the touch distance, where GJK's own
    // tolerance decides, go to it.  Query probes (no collider behind them) read the contact's
    // normal and depth, so they always get GJK's.
    bool scenePair = w0->getCollisionObject()->getUserPointer() && w1->getCollisionObject()->getUserPointer();
    if (std::optional<double> d = scenePair ? CoreDistance(s0, t0, s1, t1) : std::nullopt) {
      double gap = *d - s0->getMargin() - s1->getMargin();
      // The band grows with the distance. At a core distance of 1 it is 0.00041, so a gap above
      // 0.00141 means no contact, one below 0.00059 means contact, and what lies between goes on
      // to GJK.
      double band = 2e-4 * (1 + *d) + 1e-5;
      if (gap > kTouchDistance + band) return;
      if (gap < kTouchDistance - band) {
        // Scene pairs need just the fact of touching, so normal and position are fixed choices.
        // The reported distance is at most -0.001: a gap of 0.0005 gives -0.001 and an overlap of
        // 0.02 gives -0.021, both of which pass the distance check in DetectContacts.
        out->addContactPoint(btVector3(0, 1, 0), t1.getOrigin(), btScalar(std::min(gap, 0.0)) - kTouchDistance);
        return;
      }
    }
    btVector3 guess = t1.getOrigin() - t0.getOrigin();
    // GJK needs a direction to start from, and two shapes with the same origin would give it a
    // zero vector.
    if (guess.fuzzyZero()) guess = btVector3(1, 0, 0);
    btGjkEpaSolver2::sResults r;
    // The query measures the shapes' cores; their margins lie around them.
    bool apart = btGjkEpaSolver2::Distance(s0, t0, s1, t1, guess, r);
    if (apart) {
      btScalar gap = r.distance - s0->getMargin() - s1->getMargin();
      if (gap > kTouchDistance) return;
      // The normal points from the second shape to the first, as Bullet expects. Cores at
      // practically zero distance would mean a division by zero, hence the upward default. The
      // point is then moved out by the margin, on to the second shape's surface.
      btVector3 normal = r.distance > SIMD_EPSILON ? (r.witnesses[0] - r.witnesses[1]) / r.distance : btVector3(0, 1, 0);
      out->addContactPoint(normal, r.witnesses[1] + normal * s1->getMargin(), gap);
    } else {
      // The cores themselves overlap, so there is no distance to read; a fixed small depth marks
      // the pair as touching.
      out->addContactPoint(btVector3(0, 1, 0), t1.getOrigin(), -kTouchDistance);
    }
  }
  // 1 means no hit before the end of the step, so this algorithm adds nothing to continuous
  // collision.
  btScalar calculateTimeOfImpact(btCollisionObject*, btCollisionObject*, const btDispatcherInfo&, btManifoldResult*) override {
    return 1;
  }
  void getAllContactManifolds(btManifoldArray& manifolds) override {
    if (m_manifold) manifolds.push_back(m_manifold);
  }

 private:
  btPersistentManifold* m_manifold = nullptr;
};

// Hands convex pairs with a trigger in them to the overlap test above, every other pair to
// Bullet's own algorithm.  A manifold shared with other parts (triangles of a mesh) stays with
// Bullet's algorithm, which adds to it rather than replacing it.
struct TriggerAwareCreateFunc : btCollisionAlgorithmCreateFunc {
  // Not owned: the collision configuration holds it, so m_config has to outlive this object.
  btCollisionAlgorithmCreateFunc* fallback = nullptr;
  btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* w0,
                                                 const btCollisionObjectWrapper* w1) override {
    bool trigger = (w0->getCollisionObject()->getUserIndex2() & kHasTrigger) ||
                   (w1->getCollisionObject()->getUserIndex2() & kHasTrigger);
    if (trigger && !ci.m_manifold) {
      // The dispatcher later destroys the algorithm and frees its memory itself, so the memory
      // must come from the dispatcher and the object is constructed in place.
      void* mem = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(TriggerOverlapAlgorithm));
      return new (mem) TriggerOverlapAlgorithm(ci);
    }
    return fallback->CreateCollisionAlgorithm(ci, w0, w1);
  }
};

// Kind 0 is trigger enter, 1 is trigger exit and any other value is collision enter. Targets and
// components are first collected as handles, because a callback may destroy objects or change the
// component list that would otherwise be under iteration.
void Deliver(Collider* self, Collider* other, int kind) {
  // Both the collider's own object and the object of the body it belongs to hear about it.
  std::vector<Ref<GameObject>> targets{Ref<GameObject>(self->gameObject())};
  // The attached link exists for colliders inside a compound; a trigger is never in one and finds
  // its body through the hierarchy.
  if (Rigidbody* b = self->impl()->attached ? self->impl()->attached : NearestBody(self))
    if (b->gameObject() != self->gameObject()) targets.emplace_back(b->gameObject());
  Ref<Collider> otherRef(other);
  for (auto& target : targets) {
    GameObject* go = target.Get();
    if (!go || !otherRef) return;
    std::vector<Ref<Component>> comps;
    for (auto& c : go->components()) comps.emplace_back(c.get());
    for (auto& ref : comps) {
      Component* c = ref.Get();
      // Checked before each call, since an earlier callback may have destroyed this component or
      // the other collider.
      if (!c || !otherRef) continue;
      // An exception ends just this one callback: it is logged and the remaining components still
      // get their call.
      try {
        if (kind == 0)
          c->OnTriggerEnter(other);
        else if (kind == 1)
          c->OnTriggerExit(other);
        else
          c->OnCollisionEnter(other);
      } catch (const std::exception& e) {
        Log::Exception(std::string("contact callback of ") + c->TypeName() + " failed: " + e.what());
      } catch (...) {
        Log::Exception(std::string("contact callback of ") + c->TypeName() + " failed");
      }
    }
  }
}

}  // namespace

// A standalone object has one collider, so the index is ignored. For a body the index is the
// child's place in the compound, which works because children keeps the same order. With three
// children, index 2 gives the last, while -1 or 3 falls back to the first; a body without children
// gives null.
Collider* PhysicsProxy::Resolve(int childIndex) const {
  if (single) return single;
  if (!body) return nullptr;
  auto& ch = body->impl()->children;
  if (childIndex >= 0 && childIndex < int(ch.size())) return ch[childIndex];
  return ch.empty() ? nullptr : ch.front();
}

PhysicsScene& PhysicsScene::Get() {
  static PhysicsScene* s = new PhysicsScene();  // lives for the process, like the world
  return *s;
}

// Builds the world from the bottom up, as the dispatcher takes the configuration and the world
// takes all four parts by plain pointer. Then it puts the trigger algorithm in front of Bullet's
// own for convex pairs, installs the pair filter and hooks the scene into the frame.
PhysicsScene::PhysicsScene() {
  m_config = std::make_unique<btDefaultCollisionConfiguration>();
  m_dispatcher = std::make_unique<btCollisionDispatcher>(m_config.get());
  m_broadphase = std::make_unique<btDbvtBroadphase>();
  m_solver = std::make_unique<btSequentialImpulseConstraintSolver>();
  m_world = std::make_unique<btDiscreteDynamicsWorld>(m_dispatcher.get(), m_broadphase.get(), m_solver.get(),
                                                       m_config.get());
  m_world->setGravity(btVector3(0, -9.81f, 0));
  // Static shapes are refreshed by hand when they move; active ones every step.
  m_world->setForceUpdateAllAabbs(false);
  // Convex pairs with a trigger: overlap only.  Spheres and boxes among themselves keep their
  // dedicated closed-form algorithms, which cost less than any GJK query.
  auto special = [](int a, int b) {
    auto simple = [](int t) { return t == SPHERE_SHAPE_PROXYTYPE || t == BOX_SHAPE_PROXYTYPE; };
    return simple(a) && simple(b);
  };
  for (int a = 0; a < CONCAVE_SHAPES_START_HERE; ++a)
    for (int b = 0; b < CONCAVE_SHAPES_START_HERE; ++b) {
      if (!btBroadphaseProxy::isConvex(a) || !btBroadphaseProxy::isConvex(b) || special(a, b)) continue;
      auto f = std::make_unique<TriggerAwareCreateFunc>();
      f->fallback = m_config->getCollisionAlgorithmCreateFunc(a, b);
      m_dispatcher->registerCollisionCreateFunc(a, b, f.get());
      // The dispatcher keeps just a raw pointer, so m_createFuncs owns the factory and must hold
      // on to it.
      m_createFuncs.push_back(std::move(f));
    }
  m_filter = std::make_unique<PairFilter>(this);
  m_world->getPairCache()->setOverlapFilterCallback(m_filter.get());
  // All 32 bits set: every layer collides with every layer until SetLayersCollide clears a pair.
  for (auto& row : m_matrix) row = 0xffffffffu;
  FrameHooks::Add(FramePhase::FixedStep, [this] {
    if (Physics::autoSimulation) Step(Time::fixedDeltaTime);
  });
  // Transforms move between these phases; the first query after each one syncs.
  for (FramePhase p : {FramePhase::Input, FramePhase::PreUpdate, FramePhase::AfterRoutines, FramePhase::PostLateUpdate})
    FrameHooks::Add(p, [this] { m_lastSyncFrame = -1; });
}

// The user index holds one bit per layer, and the lowest set bit is the answer: layers 3 and 5
// make 40, which gives 3. Zero is dealt with first because __builtin_ctz is undefined for it.
int PhysicsScene::LayerOf(const btCollisionObject* o) const {
  int bits = o->getUserIndex();
  if (bits == 0) return 0;
  return __builtin_ctz(unsigned(bits));
}

// Layers wrap into 0..31, so 33 means 1. Both rows are written to keep the matrix symmetric; a
// lookup then gives the same answer in either order.
void PhysicsScene::SetLayersCollide(int a, int b, bool on) {
  a &= 31;
  b &= 31;
  if (on) {
    m_matrix[a] |= 1u << b;
    m_matrix[b] |= 1u << a;
  } else {
    m_matrix[a] &= ~(1u << b);
    m_matrix[b] &= ~(1u << a);
  }
}

// ---------------------------------------------------------------- registration

void PhysicsScene::Register(Collider* c) {
  ColliderImpl* im = c->impl();
  // A second call, or one for an object outside the world, does nothing. The Bullet object is left
  // to Rebuild, so many colliders registered together share one rebuild.
  if (im->registered || !c->gameObject() || !c->gameObject()->inWorld()) return;
  im->registered = true;
  m_colliders.push_back(c);
  m_structureDirty = true;
}

// Takes the collider out at once instead of leaving it to Rebuild, since its shape is freed here.
// The order matters: first the Bullet objects that use the shape, then the shape, then the
// triangle array the shape reads from.
void PhysicsScene::Unregister(Collider* c) {
  ColliderImpl* im = c->impl();
  if (!im->registered) return;
  im->registered = false;
  std::erase(m_colliders, c);
  RemoveStandalone(c);
  if (Rigidbody* b = im->attached) {
    // The body's compound holds this shape: take it out now, before the shape goes away.
    RigidbodyImpl* bi = b->impl();
    auto it = std::find(bi->children.begin(), bi->children.end(), c);
    if (it != bi->children.end() && bi->compound) {
      int idx = int(it - bi->children.begin());
      bi->compound->removeChildShapeByIndex(idx);  // swaps the last child into idx
      // Repeats Bullet's swap in our own list, so that an index names the same collider in both,
      // as Resolve requires. Taking index 1 out of A B C D leaves A D C on both sides.
      bi->children[idx] = bi->children.back();
      bi->children.pop_back();
      m_world->updateSingleAabb(bi->body.get());
      m_grid.Update(bi->body.get());
    }
    im->attached = nullptr;
  }
  im->shape.reset();
  im->meshArray.reset();
  // These pairs go without an exit callback. Erasing keeps the rest sorted, which DetectContacts
  // depends on.
  std::erase_if(m_contacts, [c](const Contact& ct) { return ct.a == c || ct.b == c; });
  // The remembered order no longer matches m_contacts. If the flag stayed true, a collider
  // registered again before the next step could produce the same contacts as before, and the
  // shortcut in DetectContacts would swallow its enter calls.
  m_orderIsLastStep = false;
  m_structureDirty = true;
}

void PhysicsScene::Register(Rigidbody* b) {
  RigidbodyImpl* im = b->impl();
  if (im->registered || !b->gameObject() || !b->gameObject()->inWorld()) return;
  im->registered = true;
  m_bodies.push_back(b);
  m_bodiesOn[b->gameObject()].push_back(b);
  m_structureDirty = true;
}

// RemoveBody releases the body's colliders; the next Rebuild gives them to a body further up the
// hierarchy or makes them standalone.
void PhysicsScene::Unregister(Rigidbody* b) {
  RigidbodyImpl* im = b->impl();
  if (!im->registered) return;
  im->registered = false;
  std::erase(m_bodies, b);
  if (auto it = m_bodiesOn.find(b->gameObject()); it != m_bodiesOn.end() && std::erase(it->second, b)) {
    if (it->second.empty()) m_bodiesOn.erase(it);
  } else {
    for (auto& [go, list] : m_bodiesOn) std::erase(list, b);  // the body left its object first
  }
  RemoveBody(b);
  m_structureDirty = true;
}

// ---------------------------------------------------------------- shapes and objects

void PhysicsScene::BuildShape(Collider* c, glm::vec3 scale) {
  ColliderImpl* im = c->impl();
  ColliderShape s = c->Shape();
  // Stored before any check can fail, so a refused collider is still compared with what was
  // refused and gets another try when its shape or scale changes.
  im->key = s;
  im->keyScale = scale;
  // No Bullet object may still use the old shape at this point; Rebuild removes the standalone
  // object or the whole body beforehand.
  im->shape.reset();
  im->meshArray.reset();
  im->inert = false;
  // An inert collider is passed over by Rebuild. reportedBad keeps the message from repeating at
  // each rebuild, until a build that reaches the end clears it.
  auto bad = [&](const std::string& why) {
    if (!im->reportedBad) Log::Error(Describe(c) + ": " + why + "; it takes no part in physics");
    im->reportedBad = true;
    im->inert = true;
  };
  glm::vec3 as = glm::abs(scale);
  if (!Finite(scale) || !Finite(s.center)) return bad("non-finite transform or centre");
  switch (s.kind) {
    case ColliderShape::Kind::Box: {
      if (!Finite(s.size)) return bad("non-finite size");
      if ((s.size.x < 0 || s.size.y < 0 || s.size.z < 0) && !im->reportedBad) {
        Log::Warning(Describe(c) + ": negative size, using its absolute value");
        im->reportedBad = true;
      }
      glm::vec3 he = glm::abs(s.size * scale) * 0.5f;
      if (he.x <= 0 && he.y <= 0 && he.z <= 0) return bad("zero size");
      // A flat box is allowed and gets a minimum thickness; only one with no extent on any axis is
      // refused. Size (2, 0, 2) at scale 1 gives half extents (1, 0.0001, 1).
      he = glm::max(he, glm::vec3(1e-4f));
      im->shape = std::make_unique<btBoxShape>(ToBt(he));
      break;
    }
    case ColliderShape::Kind::Sphere: {
      // A sphere cannot be stretched, so the largest axis decides: radius 0.5 at scale (1, 3, 2)
      // becomes 1.5.
      float r = s.radius * std::max({as.x, as.y, as.z});
      if (!(r > 0) || !std::isfinite(r)) return bad("radius must be above zero");
      im->shape = std::make_unique<btSphereShape>(r);
      break;
    }
    case ColliderShape::Kind::Capsule: {
      int d = std::clamp(s.direction, 0, 2);
      // The radius follows the larger scale of the two axes across the capsule, which are 2 and 0
      // for direction 1; the height follows the capsule's own axis.
      float r = s.radius * std::max(as[(d + 1) % 3], as[(d + 2) % 3]);
      float h = s.height * as[d];
      if (!(r > 0) || !std::isfinite(r) || !std::isfinite(h)) return bad("radius must be above zero");
      // Bullet wants the length between the end caps, not the full height. With radius 0.5 a
      // height of 2 leaves 1, and a height of 0.8 leaves 0.
      float cyl = std::max(0.0f, h - 2 * r);  // shorter than its diameter: a sphere
      if (d == 0)
        im->shape = std::make_unique<btCapsuleShapeX>(r, cyl);
      else if (d == 2)
        im->shape = std::make_unique<btCapsuleShapeZ>(r, cyl);
      else
        im->shape = std::make_unique<btCapsuleShape>(r, cyl);
      break;
    }
    case ColliderShape::Kind::Mesh: {
      if (!s.vertices || !s.indices || s.vertices->empty() || s.indices->size() < 3)
        return bad("mesh has no triangles");
      im->meshVerts.clear();
      for (glm::vec3 v : *s.vertices) im->meshVerts.push_back(ToBt(v * scale));
      im->meshIndices.clear();
      int nv = int(s.vertices->size());
      // One or two leftover indices at the end are ignored without a warning: 10 indices make
      // three triangles, and the check below compares with 9.
      for (size_t i = 0; i + 2 < s.indices->size(); i += 3) {
        int a = (*s.indices)[i], b = (*s.indices)[i + 1], cc = (*s.indices)[i + 2];
        if (a < 0 || b < 0 || cc < 0 || a >= nv || b >= nv || cc >= nv) continue;
        im->meshIndices.insert(im->meshIndices.end(), {a, b, cc});
      }
      if (im->meshIndices.size() != s.indices->size() / 3 * 3 && !im->reportedBad) {
        Log::Warning(Describe(c) + ": triangles with vertex indices out of range were dropped");
        im->reportedBad = true;
      }
      if (im->meshIndices.empty()) return bad("mesh has no valid triangles");
      Rigidbody* owner = NearestBody(c);
      // Bullet's triangle mesh shape is meant for objects the simulation does not move, so a solid
      // mesh under a dynamic body becomes a hull. A trigger becomes one too, which keeps it on the
      // convex path where the overlap test applies.
      bool asHull = s.convex || (IsDynamic(owner) && !c->isTrigger) || c->isTrigger;
      if (asHull) {
        btConvexHullShape tmp;
        for (auto& v : im->meshVerts) tmp.addPoint(v, false);
        tmp.recalcLocalAabb();
        // Beyond 64 points the hull is replaced by a simplified one and may lose detail; up to 64
        // the mesh's own points are used.
        if (im->meshVerts.size() > 64) {
          btShapeHull hull(&tmp);
          hull.buildHull(tmp.getMargin());
          auto hs = std::make_unique<btConvexHullShape>();
          for (int i = 0; i < hull.numVertices(); ++i) hs->addPoint(hull.getVertexPointer()[i], false);
          hs->recalcLocalAabb();
          im->shape = std::move(hs);
        } else {
          auto hs = std::make_unique<btConvexHullShape>();
          for (auto& v : im->meshVerts) hs->addPoint(v, false);
          hs->recalcLocalAabb();
          hs->optimizeConvexHull();
          im->shape = std::move(hs);
        }
      } else {
        // The array copies nothing: it points into meshVerts and meshIndices, so neither may
        // change while the shape is in use.
        im->meshArray = std::make_unique<btTriangleIndexVertexArray>(
            int(im->meshIndices.size() / 3), im->meshIndices.data(), int(3 * sizeof(int)), int(im->meshVerts.size()),
            &im->meshVerts[0][0], int(sizeof(btVector3)));
        im->shape = std::make_unique<btBvhTriangleMeshShape>(im->meshArray.get(), true);
      }
      break;
    }
  }
  im->reportedBad = false;
}

// Wakes a resting object so that its pairs are tested in the coming step, and notes it so that
// Step can put it back to sleep. An object already awake is not added, which keeps m_moved free of
// duplicates.
void PhysicsScene::MarkMoved(btCollisionObject* o) {
  if (o->getActivationState() != ACTIVE_TAG) {
    o->forceActivationState(ACTIVE_TAG);
    m_moved.push_back(o);
  }
}

// m_moved, the grid and the world each know the object by plain pointer, so all three let go
// before it is freed. Without an object nothing happens.
void PhysicsScene::RemoveStandalone(Collider* c) {
  ColliderImpl* im = c->impl();
  if (im->object) {
    std::erase(m_moved, im->object.get());
    m_grid.Remove(im->object.get());
    m_world->removeCollisionObject(im->object.get());
    im->object.reset();
  }
}

void PhysicsScene::MakeStandalone(Collider* c) {
  ColliderImpl* im = c->impl();
  RemoveStandalone(c);
  if (im->inert || !im->shape) return;
  auto obj = std::make_unique<btCollisionObject>();
  obj->setCollisionShape(im->shape.get());
  Transform& t = c->gameObject()->transform();
  obj->setWorldTransform(WorldPose(t, OffsetOf(im->key, im->keyScale)));
  // The proxy lives in the ColliderImpl and Bullet gets its address, so the impl has to outlive
  // the object.
  im->proxy = PhysicsProxy{c, nullptr};
  obj->setUserPointer(&im->proxy);
  im->layer = c->gameObject()->layer & 31;
  obj->setUserIndex(1 << im->layer);
  im->builtTrigger = c->isTrigger;
  if (c->isTrigger) {
    obj->setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE | btCollisionObject::CF_KINEMATIC_OBJECT);
    obj->setUserIndex2(kHasTrigger);
  } else {
    obj->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
    obj->setUserIndex2(kHasSolid);
  }
  // Must come before MarkMoved, which lists only objects that are not active. A fresh Bullet
  // object starts out active, so it would not be listed and Step would not put it to sleep.
  obj->forceActivationState(ISLAND_SLEEPING);
  m_world->addCollisionObject(obj.get(), btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
  m_world->updateSingleAabb(obj.get());
  m_grid.Update(obj.get());
  MarkMoved(obj.get());  // new: its pairs are looked at in the next step
  im->object = std::move(obj);
  im->version = t.version();
}

// Saves the velocities for a following BuildBody, then frees the body before the compound and
// motion state it points to. The child list is cleared as well, so a caller that wants to rebuild
// with the same children has to copy it first.
void PhysicsScene::RemoveBody(Rigidbody* b) {
  RigidbodyImpl* im = b->impl();
  if (im->body) {
    im->pendingVelocity = ToGlm(im->body->getLinearVelocity());
    im->pendingAngular = ToGlm(im->body->getAngularVelocity());
    m_grid.Remove(im->body.get());
    m_world->removeRigidBody(im->body.get());
    im->body.reset();
  }
  // A collider may already belong to another body: when it moves from a later body in m_bodies to
  // an earlier one, Rebuild attaches it there before the old body is taken down. Clearing the link
  // regardless would cut the new one.
  for (Collider* c : im->children)
    if (c->impl()->attached == b) c->impl()->attached = nullptr;
  im->children.clear();
  im->compound.reset();
  im->motion.reset();
}

// Expects children to be filled, each with a built shape and no standalone object of its own.
void PhysicsScene::BuildBody(Rigidbody* b) {
  RigidbodyImpl* im = b->impl();
  Transform& t = b->gameObject()->transform();
  btTransform pose(ToBt(t.rotation()), ToBt(t.position()));
  btTransform inv = pose.inverse();
  im->compound = std::make_unique<btCompoundShape>(true, int(im->children.size()));
  int layerBits = 0;
  for (Collider* c : im->children) {
    ColliderImpl* ci = c->impl();
    // Child poses are relative to the body, so they stay valid as the simulation moves it. Scale
    // is already in the shape and the offset.
    btTransform local = inv * WorldPose(c->gameObject()->transform(), OffsetOf(ci->key, ci->keyScale));
    im->compound->addChildShape(local, ci->shape.get());
    ci->attached = b;
    ci->layer = c->gameObject()->layer & 31;
    ci->version = c->gameObject()->transform().version();
    layerBits |= 1 << ci->layer;
  }
  if (!layerBits) layerBits = 1 << (b->gameObject()->layer & 31);
  im->layerBits = layerBits;
  // Zero mass tells Bullet that the body is not moved by forces. A dynamic body gets at least
  // 0.0001, as zero would turn it into a static one.
  float mass = b->isKinematic ? 0.0f : std::max(b->mass, 1e-4f);
  if (!b->isKinematic && !(b->mass > 0)) Log::Warning("Rigidbody on \"" + b->gameObject()->name + "\": mass must be above zero");
  btVector3 inertia(0, 0, 0);
  if (mass > 0) {
    // Without colliders there is no shape to derive inertia from, so each axis gets 0.4 times the
    // mass: 2 for a mass of 5.
    if (im->children.empty())
      inertia = btVector3(mass, mass, mass) * 0.4f;
    else
      im->compound->calculateLocalInertia(mass, inertia);
  }
  im->motion = std::make_unique<btDefaultMotionState>(pose);
  btRigidBody::btRigidBodyConstructionInfo info(mass, im->motion.get(), im->compound.get(), inertia);
  im->body = std::make_unique<btRigidBody>(info);
  btRigidBody* body = im->body.get();
  im->proxy = PhysicsProxy{nullptr, b};
  body->setUserPointer(&im->proxy);
  body->setUserIndex(layerBits);
  body->setUserIndex2(kHasSolid);
  if (b->isKinematic) {
    body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
    // A kinematic body is moved through its transform and not by forces, so it is kept from
    // falling asleep.
    body->forceActivationState(DISABLE_DEACTIVATION);
  }
  im->builtKinematic = b->isKinematic;
  im->builtMass = b->mass;
  int k = b->constraints;
  im->builtConstraints = k;
  body->setLinearFactor(btVector3(k & RigidbodyConstraints::FreezePositionX ? 0 : 1,
                                  k & RigidbodyConstraints::FreezePositionY ? 0 : 1,
                                  k & RigidbodyConstraints::FreezePositionZ ? 0 : 1));
  body->setAngularFactor(btVector3(k & RigidbodyConstraints::FreezeRotationX ? 0 : 1,
                                   k & RigidbodyConstraints::FreezeRotationY ? 0 : 1,
                                   k & RigidbodyConstraints::FreezeRotationZ ? 0 : 1));
  body->setDamping(std::clamp(b->drag, 0.0f, 1.0f), std::clamp(b->angularDrag, 0.0f, 1.0f));
  im->builtDrag = b->drag;
  im->builtAngularDrag = b->angularDrag;
  m_world->addRigidBody(body, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
  im->builtGravity = b->useGravity;
  // Has to follow addRigidBody, which gives a dynamic body the world's gravity and would overwrite
  // the zero set here.
  if (!b->useGravity) {
    body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    body->setGravity(btVector3(0, 0, 0));
  }
  m_world->updateSingleAabb(body);
  m_grid.Update(body);
  if (!b->isKinematic) {
    // Picks up the velocity RemoveBody saved, so a body rebuilt in mid-flight keeps moving.
    body->setLinearVelocity(ToBt(im->pendingVelocity));
    body->setAngularVelocity(ToBt(im->pendingAngular));
  }
  im->version = t.version();
}

// ---------------------------------------------------------------- sync

void PhysicsScene::Rebuild() {
  // Shapes are refreshed first, then bodies whose set of colliders changed are rebuilt, and
  // colliders left without a body become standalone last. Whatever still matches is kept, so a
  // small change does not rebuild the whole scene.
  m_structureDirty = false;
  // Shapes first: bodies take them into their compounds.
  std::vector<std::vector<Collider*>> wanted(m_bodies.size());
  for (Collider* c : m_colliders) {
    ColliderImpl* im = c->impl();
    glm::vec3 scale = c->gameObject()->transform().lossyScale();
    bool trigChanged = im->builtTrigger != c->isTrigger;
    if (!im->shape || trigChanged || !SameShape(im->key, c->Shape()) || im->keyScale != scale) {
      if (im->object) RemoveStandalone(c);
      // Its body's compound holds the old shape: take the body down before the shape goes.
      if (im->attached) RemoveBody(im->attached);
      BuildShape(c, scale);
      im->builtTrigger = c->isTrigger;
    }
  }
  for (Collider* c : m_colliders) {
    ColliderImpl* im = c->impl();
    if (im->inert || !im->shape) continue;
    // Triggers stay out of compounds: a compound is a single Bullet object with one set of flags,
    // so the solid parts would lose their collision response too.
    Rigidbody* owner = c->isTrigger ? nullptr : NearestBody(c);
    if (owner) {
      // NearestBody returns registered bodies only, and those are all in m_bodies, so the search
      // finds its entry. wanted runs parallel to m_bodies.
      auto it = std::find(m_bodies.begin(), m_bodies.end(), owner);
      wanted[it - m_bodies.begin()].push_back(c);
    }
  }
  for (size_t i = 0; i < m_bodies.size(); ++i) {
    Rigidbody* b = m_bodies[i];
    RigidbodyImpl* bi = b->impl();
    // The order of the children counts too, since contacts refer to them by index. A body taken
    // down above for a changed shape has no Bullet body left and is built again.
    if (bi->body && bi->children == wanted[i]) {
      bool intact = true;
      for (Collider* c : wanted[i]) intact = intact && c->impl()->attached == b;
      if (intact && bi->compound->getNumChildShapes() == int(wanted[i].size())) continue;
    }
    RemoveBody(b);
    for (Collider* c : wanted[i]) RemoveStandalone(c);
    bi->children = wanted[i];
    BuildBody(b);
  }
  for (Collider* c : m_colliders) {
    ColliderImpl* im = c->impl();
    if (im->inert || !im->shape || im->attached) continue;
    if (!im->object) MakeStandalone(c);
  }
  // Objects added one by one leave the broadphase trees unbalanced until many steps have run;
  // rebalance now so casts right after a scene load are fast.  A few objects coming and going in
  // a match leave the trees as good as they were: rebuilding them costs more than it saves.
  int objects = m_world->getNumCollisionObjects();
  // With 200 objects at the last rebalance the limit is the larger of 32 and 50, so growth to 251
  // or a drop below 100 sets off the next one.
  if (objects - m_objectsAtOptimize > std::max(kRebalanceMin, m_objectsAtOptimize / 4) ||
      objects < m_objectsAtOptimize / 2) {
    m_broadphase->optimize();
    m_objectsAtOptimize = objects;
  }
}

// Brings one collider up to date with its transform and layer. Whatever a new pose cannot express,
// such as another shape, trigger state or scale, just sets the dirty flag, and Sync runs Rebuild
// after the loop.
void PhysicsScene::SyncCollider(Collider* c, bool checkShape) {
  ColliderImpl* im = c->impl();
  const Transform& t = c->gameObject()->transform();
  int layer = c->gameObject()->layer & 31;
  // Shape fields are plain members: they are compared once a frame, not at every sync.
  if (checkShape && (im->builtTrigger != c->isTrigger || !SameShape(im->key, c->Shape()))) {
    m_structureDirty = true;
    return;
  }
  if (im->inert) {
    // A collider refused for its scale gets another try once the scale differs.
    if (t.lossyScale() != im->keyScale) m_structureDirty = true;
    return;
  }
  uint64_t v = t.version();
  // The common way out: neither the transform nor the layer changed since the last sync.
  if (v == im->version && layer == im->layer) return;
  if (t.lossyScale() != im->keyScale) {
    m_structureDirty = true;
    return;
  }
  im->version = v;
  if (im->object) {
    if (layer != im->layer) {
      im->layer = layer;
      im->object->setUserIndex(1 << layer);
    }
    im->object->setWorldTransform(WorldPose(t, OffsetOf(im->key, im->keyScale)));
    m_world->updateSingleAabb(im->object.get());
    m_grid.Update(im->object.get());
    MarkMoved(im->object.get());
  } else if (Rigidbody* b = im->attached) {
    RigidbodyImpl* bi = b->impl();
    im->layer = layer;
    // The body's bits are the union over its children, so they are collected again from all of
    // them; the collider's old layer may still be in use by another child.
    int bits = 0;
    for (Collider* ch : bi->children) bits |= 1 << ch->impl()->layer;
    bi->layerBits = bits;
    bi->body->setUserIndex(bits);
    auto it = std::find(bi->children.begin(), bi->children.end(), c);
    if (it != bi->children.end()) {
      const Transform& bt = b->gameObject()->transform();
      btTransform inv = btTransform(ToBt(bt.rotation()), ToBt(bt.position())).inverse();
      // Reached when the child moved relative to its body: SyncBody and WriteBack have already
      // refreshed the versions of children that were merely carried along.
      bi->compound->updateChildTransform(int(it - bi->children.begin()),
                                         inv * WorldPose(t, OffsetOf(im->key, im->keyScale)), true);
      m_world->updateSingleAabb(bi->body.get());
      m_grid.Update(bi->body.get());
    }
  }
}

// Compares the component's fields with the built values and passes on what differs. It runs before
// the colliders are synced, so a body moved through its transform takes its children with it.
void PhysicsScene::SyncBody(Rigidbody* b) {
  RigidbodyImpl* im = b->impl();
  if (!im->body) return;
  btRigidBody* body = im->body.get();
  if (im->builtKinematic != b->isKinematic || im->builtMass != b->mass) {
    // Mass and kinematic state change the body's kind: build it anew.
    auto children = im->children;
    // RemoveBody empties the child list and the attached links, hence the copy made first;
    // BuildBody sets the links again, and the velocity carries over through the pending fields.
    RemoveBody(b);
    im->children = children;
    BuildBody(b);
    return;
  }
  if (im->builtConstraints != b->constraints) {
    int k = b->constraints;
    im->builtConstraints = k;
    body->setLinearFactor(btVector3(k & RigidbodyConstraints::FreezePositionX ? 0 : 1,
                                    k & RigidbodyConstraints::FreezePositionY ? 0 : 1,
                                    k & RigidbodyConstraints::FreezePositionZ ? 0 : 1));
    body->setAngularFactor(btVector3(k & RigidbodyConstraints::FreezeRotationX ? 0 : 1,
                                     k & RigidbodyConstraints::FreezeRotationY ? 0 : 1,
                                     k & RigidbodyConstraints::FreezeRotationZ ? 0 : 1));
  }
  if (im->builtGravity != b->useGravity) {
    im->builtGravity = b->useGravity;
    if (b->useGravity) {
      body->setFlags(body->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
      // Clearing the flag alone would not bring gravity back: the body keeps its own vector, which
      // is zero while gravity is off.
      body->setGravity(m_world->getGravity());
    } else {
      body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
      body->setGravity(btVector3(0, 0, 0));
    }
    // A sleeping body would otherwise hang where it is until something touched it.
    body->activate(true);
  }
  if (im->builtDrag != b->drag || im->builtAngularDrag != b->angularDrag) {
    im->builtDrag = b->drag;
    im->builtAngularDrag = b->angularDrag;
    body->setDamping(std::clamp(b->drag, 0.0f, 1.0f), std::clamp(b->angularDrag, 0.0f, 1.0f));
  }
  const Transform& t = b->gameObject()->transform();
  uint64_t v = t.version();
  if (v != im->version) {
    im->version = v;
    btTransform pose(ToBt(t.rotation()), ToBt(t.position()));
    // All three poses are set together. Bullet reads a kinematic body's pose from its motion state
    // at each step, so an old value there would pull the body back.
    body->setWorldTransform(pose);
    body->setInterpolationWorldTransform(pose);
    im->motion->setWorldTransform(pose);
    if (!b->isKinematic) body->activate(true);
    m_world->updateSingleAabb(body);
    m_grid.Update(body);
    // The children moved with it: their poses relative to the body are unchanged.
    for (Collider* c : im->children) c->impl()->version = c->gameObject()->transform().version();
  }
}

// Builds what is missing, then syncs bodies before colliders, and rebuilds again if a collider
// turned out to need it. Shape fields are compared at least in the first sync of each frame, even
// when the caller did not ask.
void PhysicsScene::Sync(bool checkShapes) {
  if (m_structureDirty) Rebuild();
  for (Rigidbody* b : m_bodies) SyncBody(b);
  checkShapes = checkShapes || m_lastShapeCheck != Time::frameCount;
  m_lastShapeCheck = Time::frameCount;
  for (Collider* c : m_colliders) SyncCollider(c, checkShapes);
  if (m_structureDirty) Rebuild();
  m_lastSyncFrame = Time::frameCount;
}

// Leaves out the sync when one has been done this frame and nothing has marked it stale since,
// unless autoSyncTransforms asks for one at each query.
void PhysicsScene::SyncForQuery() {
  if (Physics::autoSyncTransforms || m_structureDirty || m_lastSyncFrame != Time::frameCount) Sync();
}

// Copies simulated poses to the transforms of awake dynamic bodies. Kinematic bodies are left out
// because their transform is the source, and sleeping ones because they have not moved.
void PhysicsScene::WriteBack() {
  for (Rigidbody* b : m_bodies) {
    RigidbodyImpl* im = b->impl();
    if (!im->body || b->isKinematic || !im->body->isActive()) continue;
    const btTransform& tr = im->body->getWorldTransform();
    Transform& t = b->gameObject()->transform();
    t.SetPositionAndRotation(ToGlm(tr.getOrigin()), ToGlm(tr.getRotation()));
    // Setting the transform changes its version. Recording the new one keeps the next SyncBody
    // from taking the simulation's own result for an outside move and waking the body for it.
    im->version = t.version();
    m_grid.Update(im->body.get());
    for (Collider* c : im->children) c->impl()->version = c->gameObject()->transform().version();
  }
}

// The condition also turns away a NaN dt, which a test for dt <= 0 would let through.
void PhysicsScene::Step(float dt) {
  if (!(dt > 0)) return;
  Sync();
  // Zero substeps makes Bullet advance by exactly dt in one go, without its own time accumulator;
  // the fixed step is the caller's business.
  m_world->stepSimulation(dt, 0, dt);
  WriteBack();
  m_lastSyncFrame = -1;  // triggers under moved bodies follow at the next sync
  // Shapes that stood still through the step go back to sleep; pairs of sleepers keep their
  // contacts as they were.
  for (btCollisionObject* o : m_moved) o->forceActivationState(ISLAND_SLEEPING);
  m_moved.clear();
  // Comes last because its callbacks run user code that may move, add or destroy colliders, by
  // which time the poses and m_moved are settled.
  DetectContacts();
}

// ---------------------------------------------------------------- contacts

void PhysicsScene::DetectContacts() {
  // Collects the touching pairs, compares them with those of the last step and delivers what began
  // and ended. The lists are members reused from step to step, which saves allocations.
  std::vector<Contact>& now = m_contactScratch;
  now.clear();
  int n = m_dispatcher->getNumManifolds();
  for (int i = 0; i < n; ++i) {
    btPersistentManifold* m = m_dispatcher->getManifoldByIndexInternal(i);
    auto* p0 = static_cast<PhysicsProxy*>(m->getBody0()->getUserPointer());
    auto* p1 = static_cast<PhysicsProxy*>(m->getBody1()->getUserPointer());
    if (!p0 || !p1) continue;
    for (int j = 0; j < m->getNumContacts(); ++j) {
      const btManifoldPoint& pt = m->getContactPoint(j);
      // Bullet keeps points of shapes that are near but not yet touching; those do not count.
      if (pt.getDistance() > kTouchDistance) continue;
      Collider* a = p0->Resolve(pt.m_index0);
      Collider* b = p1->Resolve(pt.m_index1);
      if (!a || !b || a == b) continue;
      bool trigger = a->isTrigger || b->isTrigger;
      // One object can carry many colliders, so the rules of the pair filter are applied again to
      // the two colliders that really met.
      if (!trigger && !IsDynamic(a->impl()->attached) && !IsDynamic(b->impl()->attached)) continue;
      if (!LayersCollide(a->gameObject()->layer, b->gameObject()->layer)) continue;
      int64_t ia = a->GetInstanceID(), ib = b->GetInstanceID();
      // The lower instance ID goes first, so a pair has the same key whichever way round Bullet
      // stores it: 9 and 4 become 4 and 9.
      if (ib < ia) {
        std::swap(a, b);
        std::swap(ia, ib);
      }
      now.push_back(Contact{a, b, trigger, ia, ib});
    }
  }
  // Contacts in manifold order for the enter calls; sorted copies for the comparison.
  std::vector<Contact>& order = m_contactOrder;
  // The very contacts of the last step, in the same order: nothing began and nothing ended.
  auto same = [](const Contact& x, const Contact& y) {
    return x.SamePair(y) && x.a == y.a && x.b == y.b && x.trigger == y.trigger;
  };
  // Resting scenes usually end here. The flag guards against a remembered order that Unregister
  // has made out of date.
  if (m_orderIsLastStep && std::equal(now.begin(), now.end(), order.begin(), order.end(), same)) return;
  m_orderIsLastStep = true;
  order = now;
  std::sort(now.begin(), now.end());
  now.erase(std::unique(now.begin(), now.end(), [](const Contact& x, const Contact& y) { return x.SamePair(y); }), now.end());
  std::vector<Contact>& began = m_began;
  std::vector<Contact>& ended = m_ended;
  began.clear();
  ended.clear();
  // The pairs new this step, from the two sorted lists; most steps have none, and then the
  // contacts need not be looked up one by one.
  m_newPairs.clear();
  // Both inputs must be sorted. m_contacts is, as it was the sorted list of the previous step.
  std::set_difference(now.begin(), now.end(), m_contacts.begin(), m_contacts.end(), std::back_inserter(m_newPairs));
  if (!m_newPairs.empty()) {
    for (const Contact& ct : order) {
      if (!std::binary_search(m_newPairs.begin(), m_newPairs.end(), ct)) continue;
      bool dup = false;
      // Several contact points of one pair appear several times in the manifold order, but the
      // pair begins once.
      for (const Contact& b : began) dup = dup || b.SamePair(ct);
      if (!dup) began.push_back(ct);
    }
  }
  // Both lists are sorted: one pass finds the pairs that ended.
  auto it = now.begin();
  // If 1-2 and 3-4 touched before and 3-4 and 5-6 touch now, 1-2 has no partner and ended, 3-4
  // goes on, and 5-6 was already found as new above.
  for (const Contact& ct : m_contacts) {
    while (it != now.end() && *it < ct) ++it;
    if (it == now.end() || !it->SamePair(ct)) ended.push_back(ct);
  }
  // Done before any callback, so that a collider unregistered by one is erased from the current
  // list. The old list becomes the scratch buffer of the next step.
  std::swap(m_contacts, now);
  if (began.empty() && ended.empty()) return;
  // Callbacks may disable or destroy colliders: hold them by handle.
  struct Event {
    Ref<Collider> a, b;
    int kind;
  };
  std::vector<Event> events;
  for (auto& ct : began) events.push_back({ct.a, ct.b, ct.trigger ? 0 : 2});
  // Only triggers report an end; a solid contact that ends is dropped without a callback.
  for (auto& ct : ended)
    if (ct.trigger) events.push_back({ct.a, ct.b, 1});
  for (auto& e : events) {
    if (!e.a || !e.b) continue;
    Deliver(e.a.Get(), e.b.Get(), e.kind);
    // The first delivery may have destroyed either collider, so both handles are checked again
    // before the other side hears of it.
    if (!e.a || !e.b) continue;
    Deliver(e.b.Get(), e.a.Get(), e.kind);
  }
}

}  // namespace engine
