#pragma once
// Scene queries, the layer collision matrix and the simulation step.
#include <glm/glm.hpp>
#include <limits>
#include <vector>

namespace engine {

class Collider;
class Rigidbody;
class Transform;

struct RaycastHit {
  glm::vec3 point{0};
  glm::vec3 normal{0};
  float distance = 0;
  Collider* collider = nullptr;
  // The object that was hit: the body's object when the collider moves with a rigid body (a
  // prop's part hits the prop), else the collider's own object (its own transform is
  // collider->transform()).
  Transform* transform = nullptr;
  Rigidbody* rigidbody = nullptr;   // the body the collider moves with, if any
};

enum class QueryTriggerInteraction { UseGlobal = 0, Ignore = 1, Collide = 2 };

class Physics {
 public:
  static constexpr int AllLayers = ~0;
  static constexpr int IgnoreRaycastLayer = 1 << 2;
  static constexpr int DefaultRaycastLayers = ~IgnoreRaycastLayer;

  // Whether queries see triggers when asked with UseGlobal.
  static inline bool queriesHitTriggers = true;
  // Sync transforms before every query (else: once per frame, and before every step).
  static inline bool autoSyncTransforms = false;
  // Step from the frame loop's fixed steps; off for tests and tools that call Simulate.
  static inline bool autoSimulation = true;

  static bool Raycast(glm::vec3 origin, glm::vec3 direction, RaycastHit& hit,
                      float maxDistance = std::numeric_limits<float>::infinity(),
                      int layerMask = DefaultRaycastLayers, QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
  static bool Raycast(glm::vec3 origin, glm::vec3 direction, float maxDistance = std::numeric_limits<float>::infinity(),
                      int layerMask = DefaultRaycastLayers, QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
  static bool Linecast(glm::vec3 start, glm::vec3 end, RaycastHit& hit, int layerMask = DefaultRaycastLayers,
                       QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
  static bool Linecast(glm::vec3 start, glm::vec3 end, int layerMask = DefaultRaycastLayers,
                       QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
  // Every hit along the ray, nearest first.
  static std::vector<RaycastHit> RaycastAll(glm::vec3 origin, glm::vec3 direction,
                                            float maxDistance = std::numeric_limits<float>::infinity(),
                                            int layerMask = DefaultRaycastLayers,
                                            QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
  // Colliders whose shapes touch the sphere.
  static std::vector<Collider*> OverlapSphere(glm::vec3 center, float radius, int layerMask = AllLayers,
                                              QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);

  // Layer collision matrix (symmetric; every pair collides by default).
  static void IgnoreLayerCollision(int layer1, int layer2, bool ignore = true);
  static bool GetIgnoreLayerCollision(int layer1, int layer2);
  // Layers that `layer` collides with.
  static int GetLayerCollisionMask(int layer);

  static glm::vec3 gravity();
  static void SetGravity(glm::vec3 g);

  // Pushes transform and collider changes to the simulation now (otherwise collider fields
  // such as size and radius are looked at once a frame).
  static void SyncTransforms();
  // One simulation step of `step` seconds, with trigger and collision callbacks.
  static void Simulate(float step);
};

}  // namespace engine
