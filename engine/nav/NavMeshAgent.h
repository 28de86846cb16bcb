#pragma once
// An agent walking on the navigation mesh towards a destination, steering round other agents.
// It drives its object's position (and yaw) every frame; moving the object by hand places
// the agent there.
#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/nav/NavMesh.h"

namespace engine {

class NavMeshAgent : public Component {
 public:
  float speed = 3.5f;
  float angularSpeed = 120.0f;  // degrees per second
  float acceleration = 8.0f;
  float stoppingDistance = 0.0f;
  float radius = 0.5f;
  float height = 2.0f;
  float baseOffset = 0.0f;
  int obstacleAvoidanceType = 1;  // 0: none
  int areaMask = NavMesh::AllAreas;
  bool updatePosition = true;
  bool updateRotation = true;

  // Plans a path there (snapped to the mesh nearby); false when the point is off the mesh,
  // in which case the current path is kept.
  bool SetDestination(glm::vec3 target);
  glm::vec3 destination() const { return m_destination; }
  bool pathPending() const;
  bool hasPath() const;
  // Distance along the path to its end; 0 without a path, infinite while one is pending.
  float remainingDistance() const;
  NavMeshPathStatus pathStatus() const { return m_status; }
  bool isStopped() const { return m_stopped; }
  void SetIsStopped(bool stopped);
  glm::vec3 velocity() const;
  void SetVelocity(glm::vec3 v);
  glm::vec3 desiredVelocity() const;
  glm::vec3 nextPosition() const;
  bool isOnNavMesh() const { return m_index >= 0; }
  // Moves the agent to a point of the mesh at once (keeps the destination).
  bool Warp(glm::vec3 position);
  void ResetPath();

  void OnEnable() override;
  void OnDisable() override;
  bool WantsFrameCalls() const override { return false; }

  // Internal state kept by the navigation world.
  int m_index = -1;
  bool m_hasTarget = false;
  bool m_requestQueued = false;
  bool m_warnedOffMesh = false;
  uint64_t m_version = 0;
  glm::vec3 m_destination{0};
  NavMeshPathStatus m_status = NavMeshPathStatus::PathInvalid;
  mutable long long m_distFrame = -1;
  mutable float m_distCache = 0;

 private:
  bool m_stopped = false;
};

}  // namespace engine
