#pragma once
// Scene settings for the navigation mesh: which layers' static colliders are walked on or block
// the way, and the agent size baked for.  The mesh is baked when the component starts (when
// its scene loads) and removed with it.
#include <cstdint>

#include "engine/core/Component.h"
#include "engine/nav/NavMesh.h"

namespace engine {

class NavMeshSurface : public Component {
 public:
  int layerMask = 1 << 10;  // the "Map" layer
  float agentRadius = 0.5f;
  float agentHeight = 2.0f;
  float agentClimb = 0.4f;
  float agentSlope = 45.0f;
  float voxelSize = 0.1667f;
  bool bakeOnStart = true;

  // Bakes now from the scene's colliders; false when nothing walkable was found.
  bool BuildNavMesh();
  void Start() override;
  void OnDestroy() override;
  bool WantsFrameCalls() const override { return false; }

 private:
  bool m_baked = false;
  uint64_t m_revision = 0;
};

}  // namespace engine
