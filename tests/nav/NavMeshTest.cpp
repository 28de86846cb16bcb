#include "NavFixture.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/core/Application.h"
#include "engine/nav/NavMeshCache.h"

using namespace engine;

TEST_F(NavTest, SceneBakeGivesAWalkableTriangulationOnTheFloor) {
  BuildMap();
  ASSERT_TRUE(NavMesh::IsBaked());
  NavMeshTriangulation tri = NavMesh::CalculateTriangulation();
  ASSERT_GT(tri.indices.size(), 6u);
  EXPECT_EQ(tri.indices.size() % 3, 0u);
  EXPECT_EQ(tri.areas.size(), tri.indices.size() / 3);
  for (int i : tri.indices) ASSERT_LT(size_t(i), tri.vertices.size());
  for (glm::vec3 v : tri.vertices) {
    EXPECT_NEAR(v.y, 0.0f, 0.3f);  // on the floor: the wall top (y 2) is too small to stand on after erosion
    EXPECT_LE(std::fabs(v.x), 10.0f);
    EXPECT_LE(std::fabs(v.z), 10.0f);
  }
}

TEST_F(NavTest, SamplingSnapsWithinTheDistanceOrFails) {
  BuildMap();
  struct Case {
    glm::vec3 from;
    float maxDistance;
    bool found;
    glm::vec3 expected;
  } cases[] = {
      {{3, 1, 5}, 2.0f, true, {3, 0, 5}},      // above the floor
      {{3, 0.05f, 5}, 0.5f, true, {3, 0, 5}},  // on it
      {{3, 3, 5}, 2.0f, false, {}},           // too high
      {{14, 0, 5}, 2.0f, false, {}},          // beyond the edge
      {{14, 0, 5}, 6.0f, true, {9.5f, 0, 5}}, // ... unless allowed far enough (edge eroded by the radius)
      {{-2, 0, 0}, 0.5f, false, {}},          // inside the wall
  };
  for (auto& c : cases) {
    NavMeshHit hit;
    bool got = NavMesh::SamplePosition(c.from, hit, c.maxDistance, NavMesh::AllAreas);
    EXPECT_EQ(got, c.found) << c.from.x << "," << c.from.y << "," << c.from.z;
    EXPECT_EQ(hit.hit, got);
    if (!got || !c.found) continue;
    EXPECT_LE(hit.distance, c.maxDistance);
    EXPECT_NEAR(hit.position.x, c.expected.x, 0.3f);
    EXPECT_NEAR(hit.position.y, c.expected.y, 0.2f);
    EXPECT_NEAR(hit.position.z, c.expected.z, 0.3f);
  }
}

TEST_F(NavTest, PathsGoRoundTheWall) {
  BuildMap();
  NavMeshPath path;
  ASSERT_TRUE(NavMesh::CalculatePath({-5, 0, -5}, {-5, 0, 5}, NavMesh::AllAreas, path));
  EXPECT_EQ(path.status, NavMeshPathStatus::PathComplete);
  ASSERT_GE(path.corners.size(), 3u);
  bool throughGap = false;
  for (glm::vec3 c : path.corners) throughGap = throughGap || c.x > 5.5f;
  EXPECT_TRUE(throughGap);
}

TEST_F(NavTest, NoWalkableGeometryLeavesNoMesh) {
  Box("prop", {0, 0, 0}, {1, 1, 1}, "Default");  // not on the baked layer
  GameObject::Create("NavMesh")->AddComponent<NavMeshSurface>();
  Frames(1);
  EXPECT_FALSE(NavMesh::IsBaked());
  EXPECT_TRUE(NavMesh::CalculateTriangulation().indices.empty());
  NavMeshHit hit;
  EXPECT_FALSE(NavMesh::SamplePosition({0, 0, 0}, hit, 10, NavMesh::AllAreas));
  bool logged = false;
  for (auto& l : logs) logged = logged || l.find("no walkable geometry") != std::string::npos;
  EXPECT_TRUE(logged);
  // An agent in such a scene waits, with one warning, and moves nowhere.
  auto* a = Agent("lost", {0, 0, 0});
  EXPECT_FALSE(a->SetDestination({1, 0, 1}));
  Frames(3);
  EXPECT_FALSE(a->isOnNavMesh());
  EXPECT_EQ(a->remainingDistance(), 0);
}

TEST_F(NavTest, TheMeshGoesWithItsScene) {
  BuildMap();
  ASSERT_TRUE(NavMesh::IsBaked());
  size_t before = NavMesh::CalculateTriangulation().indices.size();
  // A rebake of different geometry gives a different triangulation (nothing stale is kept).
  NavMeshSource small;
  small.vertices = {{-2, 0, -2}, {2, 0, -2}, {2, 0, 2}, {-2, 0, 2}};
  small.indices = {0, 2, 1, 0, 3, 2};
  ASSERT_TRUE(NavMesh::Bake(small, NavMeshBuildSettings{}));
  NavMeshTriangulation t = NavMesh::CalculateTriangulation();
  EXPECT_NE(t.indices.size(), before);
  for (glm::vec3 v : t.vertices) EXPECT_LE(std::fabs(v.x), 2.0f);
  BuildMap();
  Engine::ResetForTests();
  EXPECT_FALSE(NavMesh::IsBaked());
}

// The same geometry and settings bake once: later bakes (in this process, or in a new one through
// the file under the data folder) give the same mesh; other settings bake anew; a damaged file
// is baked over.
TEST_F(NavTest, BakesAreKeptByTheirContent) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("hs_navcache_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  Application::persistentDataPath = dir.string();
  NavMeshCache::ClearMemory();
  NavMeshSource floor;
  floor.vertices = {{-4, 0, -4}, {4, 0, -4}, {4, 0, 4}, {-4, 0, 4}};
  floor.indices = {0, 2, 1, 0, 3, 2};
  auto triangles = [] { return NavMesh::CalculateTriangulation().vertices; };
  auto files = [&] {
    size_t n = 0;
    if (fs::exists(dir / "navcache"))
      for (auto& e : fs::directory_iterator(dir / "navcache")) n += e.path().extension() == ".nav";
    return n;
  };

  ASSERT_TRUE(NavMesh::Bake(floor, NavMeshBuildSettings{}));
  const auto first = triangles();
  EXPECT_EQ(files(), 1u);
  NavMeshCache::ClearMemory();  // as a new process would start
  ASSERT_TRUE(NavMesh::Bake(floor, NavMeshBuildSettings{}));
  EXPECT_EQ(triangles(), first);

  NavMeshBuildSettings wide;
  wide.agentRadius = 1.5f;
  ASSERT_TRUE(NavMesh::Bake(floor, wide));
  EXPECT_NE(triangles(), first);
  EXPECT_EQ(files(), 2u);

  for (auto& e : fs::directory_iterator(dir / "navcache")) std::ofstream(e.path(), std::ios::trunc) << "damaged";
  NavMeshCache::ClearMemory();
  ASSERT_TRUE(NavMesh::Bake(floor, NavMeshBuildSettings{}));
  EXPECT_EQ(triangles(), first);
  Application::persistentDataPath.clear();
  NavMeshCache::ClearMemory();
  fs::remove_all(dir);
}
