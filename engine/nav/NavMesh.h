#pragma once
// The scene's navigation mesh: baking from static geometry, nearest-point sampling, paths and
// the triangulation of the walkable surface.
#include <glm/glm.hpp>
#include <vector>

namespace engine {

struct NavMeshHit {
  glm::vec3 position{0};
  glm::vec3 normal{0, 1, 0};
  float distance = 0;
  int mask = 0;  // area bit of the polygon found
  bool hit = false;
};

struct NavMeshTriangulation {
  std::vector<glm::vec3> vertices;
  std::vector<int> indices;  // three per triangle
  std::vector<int> areas;    // one per triangle
};

enum class NavMeshPathStatus { PathComplete = 0, PathPartial = 1, PathInvalid = 2 };

struct NavMeshPath {
  std::vector<glm::vec3> corners;
  NavMeshPathStatus status = NavMeshPathStatus::PathInvalid;
};

// How the walkable surface is found in the geometry (agent size, voxel size).
struct NavMeshBuildSettings {
  float agentRadius = 0.5f;
  float agentHeight = 2.0f;
  float agentClimb = 0.4f;
  float agentSlope = 45.0f;     // degrees
  float voxelSize = 0.1667f;    // horizontal cell size
  float voxelHeight = 0.1f;
  float minRegionArea = 2.0f;   // square units; smaller islands are dropped
};

// Triangles to bake, in world space.
struct NavMeshSource {
  std::vector<glm::vec3> vertices;
  std::vector<int> indices;
};

class NavMesh {
 public:
  static constexpr int AllAreas = -1;

  // Builds the mesh from triangles; false (with a log line) when nothing walkable results.
  // A new mesh replaces the old one; agents move over to it.
  static bool Bake(const NavMeshSource& source, const NavMeshBuildSettings& settings);
  // Collects the static solid colliders of the running scene on `layerMask`.
  static NavMeshSource CollectSceneGeometry(int layerMask);
  static bool IsBaked();
  static void RemoveAllNavMeshData();

  // The nearest point of the mesh within `maxDistance` of `sourcePosition`.
  static bool SamplePosition(glm::vec3 sourcePosition, NavMeshHit& hit, float maxDistance, int areaMask);
  static bool CalculatePath(glm::vec3 source, glm::vec3 target, int areaMask, NavMeshPath& path);
  static NavMeshTriangulation CalculateTriangulation();
};

}  // namespace engine
