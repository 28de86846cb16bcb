#include "engine/nav/NavMeshSurface.h"

#include "engine/nav/NavWorld.h"

namespace engine {

bool NavMeshSurface::BuildNavMesh() {
  NavMeshBuildSettings s;
  s.agentRadius = agentRadius;
  s.agentHeight = agentHeight;
  s.agentClimb = agentClimb;
  s.agentSlope = agentSlope;
  s.voxelSize = voxelSize;
  s.voxelHeight = std::max(0.05f, voxelSize * 0.6f);
  m_baked = NavMesh::Bake(NavMesh::CollectSceneGeometry(layerMask), s);
  m_revision = NavWorld::Get().meshRevision();
  return m_baked;
}

void NavMeshSurface::Start() {
  if (bakeOnStart) BuildNavMesh();
}

void NavMeshSurface::OnDestroy() {
  // The mesh belongs to the scene that baked it (unless another one has been baked since).
  if (m_baked && NavWorld::Get().meshRevision() == m_revision) NavMesh::RemoveAllNavMeshData();
}

}  // namespace engine
