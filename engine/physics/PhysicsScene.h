#pragma once
// Internal: the Bullet world behind the physics components.  Only engine/physics includes this.
#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/Object.h"
#include "engine/physics/CastGrid.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"

namespace engine {

// What a Bullet collision object stands for: one collider, or a body and its colliders.
struct PhysicsProxy {
  Collider* single = nullptr;
  Rigidbody* body = nullptr;
  Collider* Resolve(int childIndex) const;
};

struct ColliderImpl {
  std::unique_ptr<btCollisionShape> shape;
  std::unique_ptr<btTriangleIndexVertexArray> meshArray;
  std::vector<btVector3> meshVerts;
  std::vector<int> meshIndices;
  std::unique_ptr<btCollisionObject> object;  // when standalone
  PhysicsProxy proxy;
  Rigidbody* attached = nullptr;
  bool registered = false;
  bool inert = false;          // degenerate shape: takes no part
  bool builtTrigger = false;
  ColliderShape key;           // what the shape was built from
  glm::vec3 keyScale{0};
  uint64_t version = 0;        // transform version when last synced
  int layer = 0;
  bool reportedBad = false;
};

struct RigidbodyImpl {
  std::unique_ptr<btCompoundShape> compound;
  std::unique_ptr<btDefaultMotionState> motion;
  std::unique_ptr<btRigidBody> body;
  std::vector<Collider*> children;  // parallel to the compound's children
  PhysicsProxy proxy;
  bool registered = false;
  bool builtKinematic = false;
  float builtMass = -1;
  int builtConstraints = -1;
  bool builtGravity = true;
  float builtDrag = -1, builtAngularDrag = -1;
  uint64_t version = 0;
  glm::vec3 pendingVelocity{0}, pendingAngular{0};
  int layerBits = 0;
};

class PhysicsScene {
 public:
  static PhysicsScene& Get();

  btDiscreteDynamicsWorld* world() { return m_world.get(); }
  btBroadphaseInterface* broadphase() { return m_broadphase.get(); }
  CastGrid& grid() { return m_grid; }
  void Register(Collider* c);
  void Unregister(Collider* c);
  void Register(Rigidbody* b);
  void Unregister(Rigidbody* b);
  void MarkStructureDirty() { m_structureDirty = true; }

  // Pushes transforms and settings into Bullet (shape fields are compared once a frame, or
  // now when asked).
  void Sync(bool checkShapes = false);
  // Sync when anything may have moved since the last one (once a frame, or always).
  void SyncForQuery();
  void Step(float dt);

  bool LayersCollide(int a, int b) const { return (m_matrix[a & 31] >> (b & 31)) & 1u; }
  void SetLayersCollide(int a, int b, bool on);
  int CollisionMask(int layer) const { return int(m_matrix[layer & 31]); }
  int LayerOf(const btCollisionObject* o) const;

 private:
  PhysicsScene();
  void Rebuild();
  void BuildShape(Collider* c, glm::vec3 scale);
  void MakeStandalone(Collider* c);
  void RemoveStandalone(Collider* c);
  void BuildBody(Rigidbody* b);
  void RemoveBody(Rigidbody* b);
  void SyncCollider(Collider* c, bool checkShape);
  void SyncBody(Rigidbody* b);
  void WriteBack();
  void DetectContacts();

  std::unique_ptr<btDefaultCollisionConfiguration> m_config;
  std::unique_ptr<btCollisionDispatcher> m_dispatcher;
  std::unique_ptr<btDbvtBroadphase> m_broadphase;
  std::unique_ptr<btSequentialImpulseConstraintSolver> m_solver;
  std::unique_ptr<btDiscreteDynamicsWorld> m_world;
  std::unique_ptr<btOverlapFilterCallback> m_filter;
  std::vector<std::unique_ptr<btCollisionAlgorithmCreateFunc>> m_createFuncs;
  std::vector<Collider*> m_colliders;
  std::vector<Rigidbody*> m_bodies;
  // Registered bodies by the object they sit on: finding a collider's body walks its parents
  // without looking through every component of each (the pair filter asks for every new pair).
  std::unordered_map<const GameObject*, std::vector<Rigidbody*>> m_bodiesOn;

 public:
  const std::vector<Rigidbody*>* BodiesOn(const GameObject* go) const {
    auto it = m_bodiesOn.find(go);
    return it == m_bodiesOn.end() ? nullptr : &it->second;
  }

 private:
  bool m_structureDirty = false;
  int m_objectsAtOptimize = 0;  // Bullet objects when the broadphase was last rebalanced
  long long m_lastSyncFrame = -1;
  uint32_t m_matrix[32];
  struct Contact {
    Collider* a;
    Collider* b;
    bool trigger;
    // Instance ids, not addresses: callbacks then run in the same order on every run.  Kept
    // here so comparing two contacts touches no collider.
    int64_t ida, idb;
    bool operator<(const Contact& o) const { return ida != o.ida ? ida < o.ida : idb < o.idb; }
    bool SamePair(const Contact& o) const { return ida == o.ida && idb == o.idb; }
  };
  std::vector<Contact> m_contacts;  // sorted
  std::vector<Contact> m_contactScratch;
  std::vector<Contact> m_contactOrder, m_began, m_ended, m_newPairs;
  bool m_orderIsLastStep = false;  // m_contactOrder holds the last step's contacts (m_contacts sorted)
  long long m_lastShapeCheck = -1;
  // Static shapes and triggers that moved since the last step: awake for the next step only,
  // so pairs of shapes that stand still cost nothing.
  std::vector<btCollisionObject*> m_moved;
  CastGrid m_grid;
  void MarkMoved(btCollisionObject* o);
};

inline btVector3 ToBt(glm::vec3 v) { return btVector3(v.x, v.y, v.z); }
inline glm::vec3 ToGlm(const btVector3& v) { return glm::vec3(v.x(), v.y(), v.z()); }
inline btQuaternion ToBt(glm::quat q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline glm::quat ToGlm(const btQuaternion& q) { return glm::quat(q.w(), q.x(), q.y(), q.z()); }

}  // namespace engine
