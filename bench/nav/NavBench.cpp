// Navigation figures: a crowd of agents on a match-sized map, and path queries through the
// engine next to the same queries straight on Detour (with their ratio from one run).
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/FrameHooks.h"
#include "engine/core/GameObject.h"
#include "engine/core/Template.h"
#include "engine/core/Time.h"
#include "engine/nav/NavMesh.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/nav/NavWorld.h"
#include "engine/physics/Collider.h"

using namespace engine;

namespace {

// A 60 x 60 floor with 50 box obstacles, baked.
void BuildMap() {
  Engine::ResetForTests();
  // Floor and obstacles both go on this layer, because the bake below collects geometry by the
  // layer mask alone. A shape left on another layer would be missing from the nav mesh.
  int map = Layers::NameToLayer("Map");
  auto* floor = GameObject::Create("floor");
  floor->layer = map;
  // The floor is 1 thick and centred at -0.5, so its top lies at y = 0, the height at which
  // RandomPoint samples.
  floor->transform().SetPosition({0, -0.5f, 0});
  floor->AddComponent<BoxCollider>()->size = {60, 1, 60};
  // The fixed seed gives the same obstacles on each call, so timings from different runs are
  // comparable.
  std::mt19937 rng(11);
  // A centre reaches at most 27 and a half-width 1.5, so obstacles end at 28.5, inside the floor's
  // edge at 30.
  std::uniform_real_distribution<float> xz(-27, 27), s(1, 3);
  for (int i = 0; i < 50; ++i) {
    auto* o = GameObject::Create("obstacle");
    o->layer = map;
    o->transform().SetPosition({xz(rng), 1, xz(rng)});
    o->AddComponent<BoxCollider>()->size = {s(rng), 2, s(rng)};
  }
  NavMeshBuildSettings settings;
  NavMesh::Bake(NavMesh::CollectSceneGeometry(1 << map), settings);
}

// Draws points until one lies within 2 units of the nav mesh and returns the snapped position, not
// the draw. It needs a baked mesh, since only a hit ends the loop.
glm::vec3 RandomPoint(std::mt19937& rng) {
  std::uniform_real_distribution<float> xz(-29, 29);
  for (;;) {
    NavMeshHit hit;
    if (NavMesh::SamplePosition({xz(rng), 0, xz(rng)}, hit, 2, NavMesh::AllAreas)) return hit.position;
  }
}

void BM_Crowd100AgentsFrame(benchmark::State& state) {
  BuildMap();
  std::mt19937 rng(5);
  std::vector<NavMeshAgent*> agents;
  for (int i = 0; i < 100; ++i) {
    auto* go = GameObject::Create("agent");
    go->transform().SetPosition(RandomPoint(rng));
    agents.push_back(go->AddComponent<NavMeshAgent>());
  }
  // Set by hand because this benchmark runs only the PreUpdate hooks, not whole engine frames;
  // frameCount is advanced by hand below for the same reason.
  Time::deltaTime = 1.0f / 30;
  for (auto* a : agents) a->SetDestination(RandomPoint(rng));
  for (int i = 0; i < 60; ++i) FrameHooks::Run(FramePhase::PreUpdate);  // warm up
  for (auto _ : state) {
    // What the match does each frame: re-target arrived agents, then the navigation step.
    for (auto* a : agents)
      if (!a->pathPending() && a->remainingDistance() < 0.5f) a->SetDestination(RandomPoint(rng));
    FrameHooks::Run(FramePhase::PreUpdate);
    ++Time::frameCount;
  }
  Engine::ResetForTests();
}
BENCHMARK(BM_Crowd100AgentsFrame)->Unit(benchmark::kMicrosecond);

// Bakes the map and draws 256 start and end pairs on it. Both path functions read these same
// pairs, so their times and corner counts can be compared.
struct Queries {
  std::vector<std::pair<glm::vec3, glm::vec3>> pairs;
  Queries() {
    BuildMap();
    std::mt19937 rng(9);
    for (int i = 0; i < 256; ++i) pairs.push_back({RandomPoint(rng), RandomPoint(rng)});
  }
};

// Built on first use and kept for the whole run. The path benchmarks call it before their timed
// loops to keep the bake out of the figures.
Queries& TheQueries() {
  static Queries* q = new Queries();
  return *q;
}

size_t EnginePaths() {
  size_t corners = 0;
  NavMeshPath path;
  for (auto& p : TheQueries().pairs) {
    NavMesh::CalculatePath(p.first, p.second, NavMesh::AllAreas, path);
    corners += path.corners.size();
  }
  return corners;
}

size_t DetourPaths() {
  // Detour's query keeps the mesh pointer given to init, so it belongs to the map that TheQueries
  // baked. The benchmark that bakes again is therefore registered last.
  static dtNavMeshQuery* q = [] {
    dtNavMeshQuery* query = dtAllocNavMeshQuery();
    query->init(NavWorld::Get().mesh(), 4096);
    return query;
  }();
  dtQueryFilter filter;
  // Half extents of the search box: 2 to each side and 4 up and down.
  const float ext[3] = {2, 4, 2};
  size_t corners = 0;
  for (auto& p : TheQueries().pairs) {
    dtPolyRef a, b;
    float sa[3], sb[3];
    q->findNearestPoly(&p.first.x, ext, &filter, &a, sa);
    q->findNearestPoly(&p.second.x, ext, &filter, &b, sb);
    // The corridor is capped at 256 polygons and the straightened path at 256 corners of three
    // floats each.
    dtPolyRef polys[256];
    int n = 0;
    q->findPath(a, b, sa, sb, &filter, polys, &n, 256);
    float out[256 * 3];
    int nc = 0;
    q->findStraightPath(sa, sb, polys, n, out, nullptr, nullptr, &nc, 256);
    corners += size_t(nc);
  }
  return corners;
}

void BM_Path256_Engine(benchmark::State& state) {
  TheQueries();
  for (auto _ : state) benchmark::DoNotOptimize(EnginePaths());
  state.counters["corners"] = double(EnginePaths());
}
BENCHMARK(BM_Path256_Engine)->Unit(benchmark::kMicrosecond);

void BM_Path256_DetourDirect(benchmark::State& state) {
  TheQueries();
  for (auto _ : state) benchmark::DoNotOptimize(DetourPaths());
  state.counters["corners"] = double(DetourPaths());
}
BENCHMARK(BM_Path256_DetourDirect)->Unit(benchmark::kMicrosecond);

void BM_Path_OverheadRatio(benchmark::State& state) {
  TheQueries();
  using Clock = std::chrono::steady_clock;
  double te = 0, td = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    benchmark::DoNotOptimize(EnginePaths());
    auto t1 = Clock::now();
    benchmark::DoNotOptimize(DetourPaths());
    auto t2 = Clock::now();
    te += std::chrono::duration<double>(t1 - t0).count();
    td += std::chrono::duration<double>(t2 - t1).count();
  }
  // Total engine time over total Detour time: 3 ms against 2 ms gives 1.5. Alternating the two
  // within each iteration spreads clock drift over both.
  state.counters["engine_over_detour"] = te / td;
}
BENCHMARK(BM_Path_OverheadRatio)->Unit(benchmark::kMicrosecond);

void BM_Bake60x60(benchmark::State& state) {
  for (auto _ : state) BuildMap();
}
BENCHMARK(BM_Bake60x60)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
