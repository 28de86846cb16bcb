#pragma once
// Internal: the Detour mesh, query and crowd behind NavMesh and NavMeshAgent.
#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <cstdint>
#include <glm/glm.hpp>
#include <vector>

namespace engine {

class NavMeshAgent;

class NavWorld {
 public:
  static NavWorld& Get();
  ~NavWorld();

  dtNavMesh* mesh() const { return m_mesh; }
  dtNavMeshQuery* query() const { return m_query; }
  dtCrowd* crowd() const { return m_crowd; }
  void SetMesh(dtNavMesh* mesh);  // takes ownership; null clears
  uint64_t meshRevision() const { return m_revision; }  // changes with every new mesh
  // Filter for an area mask (bit i = area i).
  const dtQueryFilter* Filter(int areaMask);
  // Nearest polygon within the extents; false when none.
  bool Nearest(glm::vec3 p, glm::vec3 halfExtents, int areaMask, dtPolyRef& ref, glm::vec3& nearest);

  void Register(NavMeshAgent* a);
  void Unregister(NavMeshAgent* a);
  void Update(float dt);
  bool AddToCrowd(NavMeshAgent* a, glm::vec3 at);
  void RemoveFromCrowd(NavMeshAgent* a);
  void ApplyParams(NavMeshAgent* a);
  bool RequestTarget(NavMeshAgent* a);
  float PathLength(const NavMeshAgent* a);
  // True when even the straight line to the end of its path is longer than `distance`.
  bool SurelyFartherThan(const NavMeshAgent* a, float distance) const;

  static constexpr int kMaxAgents = 512;
  static constexpr float kMaxAgentRadius = 2.0f;

 private:
  NavWorld();
  dtNavMesh* m_mesh = nullptr;
  uint64_t m_revision = 1;
  dtNavMeshQuery* m_query = nullptr;
  dtCrowd* m_crowd = nullptr;
  dtQueryFilter m_filter;
  std::vector<NavMeshAgent*> m_agents;
  std::vector<NavMeshAgent*> m_byIndex;
};

inline glm::vec3 ToGlm3(const float* p) { return glm::vec3(p[0], p[1], p[2]); }

}  // namespace engine
