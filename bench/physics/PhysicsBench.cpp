// Physics figures: line casts against a field of colliders (through the engine and straight on
// Bullet, with the ratio of the two measured side by side) and the simulation step of a match.
#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>

#include <chrono>
#include <memory>
#include <random>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Template.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"

using namespace engine;

namespace {

constexpr int kColliders = 500;
constexpr int kCasts = 10000;

// The common input of both worlds, drawn from one fixed seed: 167 boxes, 167 spheres and 166
// capsules, plus the lines to cast.
struct Field {
  struct Shape {
    int kind;  // 0 box, 1 sphere, 2 capsule
    // The use of `size` depends on the kind: a box takes all three as full edge lengths, a sphere
    // takes x as its diameter, and a capsule takes 0.4 x as radius and 2 y as height.
    glm::vec3 pos, size;
  };
  std::vector<Shape> shapes;
  std::vector<std::pair<glm::vec3, glm::vec3>> lines;
  Field() {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> xz(-30, 30), h(0, 2), s(0.3f, 1.5f), len(-2, 2);
    for (int i = 0; i < kColliders; ++i) shapes.push_back({i % 3, {xz(rng), h(rng), xz(rng)}, {s(rng), s(rng), s(rng)}});
    // Swing-length lines (a few units) anywhere on the map.
    for (int i = 0; i < kCasts; ++i) {
      glm::vec3 a(xz(rng), h(rng), xz(rng));
      // Offsets reach 2 along x and z and 1 along y, so the longest line is 3 units.
      lines.push_back({a, a + glm::vec3(len(rng), len(rng) * 0.5f, len(rng))});
    }
  }
};

const Field& TheField() {
  static Field f;
  return f;
}

// Builds the field once for the benchmarks that share it. The flag is never cleared, so they have
// to run before MatchPhysics resets the engine; the registration order sees to that.
void BuildEngineField() {
  static bool built = false;
  if (built) return;
  built = true;
  Engine::ResetForTests();
  int camp1 = Layers::NameToLayer("Camp1"), map = Layers::NameToLayer("Map");
  int i = 0;
  for (auto& s : TheField().shapes) {
    auto* go = GameObject::Create("c");
    go->transform().SetPosition(s.pos);
    // Shapes alternate between two layers, and the casts below use a mask that takes both.
    go->layer = (i++ % 2) ? camp1 : map;
    if (s.kind == 0) {
      go->AddComponent<BoxCollider>()->size = s.size;
    } else if (s.kind == 1) {
      go->AddComponent<SphereCollider>()->radius = s.size.x * 0.5f;
    } else {
      auto* c = go->AddComponent<CapsuleCollider>();
      c->radius = s.size.x * 0.4f;
      c->height = s.size.y * 2;
    }
  }
  // The colliders were just placed and no simulation step has run, so their positions are handed
  // to the physics world before the first cast.
  Physics::SyncTransforms();
}

// The same field on a bare Bullet collision world.
struct DirectWorld {
  // Members are constructed in this order, and it matters: the dispatcher takes the configuration,
  // and the world takes all three.
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btCollisionWorld world{&dispatcher, &broadphase, &config};
  // Bullet keeps plain pointers to shapes and objects without owning them. These vectors own them,
  // and the unique_ptrs keep the addresses fixed while the vectors grow.
  std::vector<std::unique_ptr<btCollisionShape>> shapes;
  std::vector<std::unique_ptr<btCollisionObject>> objects;
  DirectWorld() {
    int i = 0;
    for (auto& s : TheField().shapes) {
      std::unique_ptr<btCollisionShape> shape;
      // Bullet's box takes half extents, while `size` holds full edges, hence the factor 0.5
      // below.
      if (s.kind == 0)
        shape = std::make_unique<btBoxShape>(btVector3(s.size.x, s.size.y, s.size.z) * 0.5f);
      else if (s.kind == 1)
        shape = std::make_unique<btSphereShape>(s.size.x * 0.5f);
      else {
        float r = s.size.x * 0.4f;
        // Bullet wants the distance between the cap centres, not the full height. For x = 1 and y
        // = 1 the radius is 0.4 and 2 - 0.8 leaves 1.2; for x = 1.5 and y = 0.3 the result would
        // be -0.6, so it is held at 0 and the capsule becomes a sphere.
        shape = std::make_unique<btCapsuleShape>(r, std::max(0.0f, s.size.y * 2 - 2 * r));
      }
      auto obj = std::make_unique<btCollisionObject>();
      obj->setCollisionShape(shape.get());
      obj->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(s.pos.x, s.pos.y, s.pos.z)));
      // Bits 2 and 4 stand in for the engine's two layers, alternating in the same order. The mask
      // -1 lets an object accept any ray group.
      int group = (i++ % 2) ? 2 : 4;
      world.addCollisionObject(obj.get(), group, -1);
      shapes.push_back(std::move(shape));
      objects.push_back(std::move(obj));
    }
    world.updateAabbs();
    broadphase.optimize();  // as the engine does after adding objects
  }
};

DirectWorld& Direct() {
  static DirectWorld* w = new DirectWorld();
  return *w;
}

// Adds up the casts that hit something. The sum keeps the work from being optimised away and can
// be compared with DirectCasts.
int EngineCasts() {
  int mask = Layers::GetMask({"Camp1", "Map"}), hits = 0;
  RaycastHit hit;
  for (auto& l : TheField().lines) hits += Physics::Linecast(l.first, l.second, hit, mask);
  return hits;
}

int DirectCasts() {
  int hits = 0;
  DirectWorld& d = Direct();
  for (auto& l : TheField().lines) {
    btVector3 a(l.first.x, l.first.y, l.first.z), b(l.second.x, l.second.y, l.second.z);
    btCollisionWorld::ClosestRayResultCallback cb(a, b);
    // The callback's default mask accepts all groups; 2 | 4 makes Bullet filter as the engine call
    // does with its two layers.
    cb.m_collisionFilterMask = 2 | 4;
    d.world.rayTest(a, b, cb);
    hits += cb.hasHit();
  }
  return hits;
}

void BM_Linecast10k_Engine(benchmark::State& state) {
  BuildEngineField();
  for (auto _ : state) benchmark::DoNotOptimize(EngineCasts());
  // One more pass after the timed loop supplies the hit count, so the reporting costs no measured
  // time.
  state.counters["hits"] = EngineCasts();
}
BENCHMARK(BM_Linecast10k_Engine)->Unit(benchmark::kMillisecond);

void BM_Linecast10k_BulletDirect(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(DirectCasts());
  state.counters["hits"] = DirectCasts();
}
BENCHMARK(BM_Linecast10k_BulletDirect)->Unit(benchmark::kMillisecond);

// Both in the same run, interleaved: the wrapper's cost as a ratio.
void BM_Linecast_OverheadRatio(benchmark::State& state) {
  BuildEngineField();
  double tEngine = 0, tDirect = 0;
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    auto t0 = Clock::now();
    benchmark::DoNotOptimize(EngineCasts());
    auto t1 = Clock::now();
    benchmark::DoNotOptimize(DirectCasts());
    auto t2 = Clock::now();
    tEngine += std::chrono::duration<double>(t1 - t0).count();
    tDirect += std::chrono::duration<double>(t2 - t1).count();
  }
  // The ratio is taken from the summed times, so 12 ms against 10 ms gives 1.2 and a single short
  // iteration carries little weight.
  state.counters["engine_over_bullet"] = tEngine / tDirect;
}
BENCHMARK(BM_Linecast_OverheadRatio)->Unit(benchmark::kMillisecond);

// Long rays (camera, look checks) take the tree walk instead of the grid: the same comparison.
std::vector<std::pair<glm::vec3, glm::vec3>> LongRays() {
  std::mt19937 rng(13);
  std::uniform_real_distribution<float> xz(-30, 30), h(0.2f, 1.8f), a(0, 6.2831f);
  std::vector<std::pair<glm::vec3, glm::vec3>> rays;
  for (int i = 0; i < 1000; ++i) {
    glm::vec3 o(xz(rng), h(rng), xz(rng));
    float ang = a(rng);
    // Level rays of 25 units in a random direction: an angle of 0 runs 25 along x.
    rays.push_back({o, o + glm::vec3(std::cos(ang), 0, std::sin(ang)) * 25.0f});
  }
  return rays;
}

void BM_LongRay1k_OverheadRatio(benchmark::State& state) {
  BuildEngineField();
  static const auto rays = LongRays();
  int mask = Layers::GetMask({"Camp1", "Map"});
  double tEngine = 0, tDirect = 0;
  using Clock = std::chrono::steady_clock;
  int he = 0, hd = 0;
  for (auto _ : state) {
    // Cleared on each iteration so that the counters show the hits of one pass over the 1000 rays,
    // not a total that grows with the iteration count.
    he = hd = 0;
    auto t0 = Clock::now();
    RaycastHit hit;
    for (auto& r : rays) he += Physics::Linecast(r.first, r.second, hit, mask);
    auto t1 = Clock::now();
    for (auto& r : rays) {
      btVector3 a(r.first.x, r.first.y, r.first.z), b(r.second.x, r.second.y, r.second.z);
      btCollisionWorld::ClosestRayResultCallback cb(a, b);
      cb.m_collisionFilterMask = 2 | 4;
      Direct().world.rayTest(a, b, cb);
      hd += cb.hasHit();
    }
    auto t2 = Clock::now();
    tEngine += std::chrono::duration<double>(t1 - t0).count();
    tDirect += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["engine_over_bullet"] = tEngine / tDirect;
  // Both hit counts are reported because the ratio means little unless the two worlds find about
  // the same hits.
  state.counters["hits_engine"] = he;
  state.counters["hits_bullet"] = hd;
}
BENCHMARK(BM_LongRay1k_OverheadRatio)->Unit(benchmark::kMillisecond);

// A match's physics: characters walk (their capsules follow their transforms), props rest on the
// ground with rigid bodies, convex shapes and trigger capsules; one frame at 30 fps.
void MatchPhysics(benchmark::State& state, int characters, int props) {
  Engine::ResetForTests();
  auto* ground = GameObject::Create("ground");
  ground->layer = Layers::NameToLayer("Map");
  ground->transform().SetPosition({0, -0.5f, 0});
  ground->AddComponent<BoxCollider>()->size = {60, 1, 60};
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> xz(-28, 28);
  std::vector<GameObject*> walkers;
  for (int i = 0; i < characters; ++i) {
    auto* go = GameObject::Create("character");
    // Each fourth character is on Camp2: 3 of 9, or 13 of 50.
    go->layer = Layers::NameToLayer(i % 4 ? "Camp1" : "Camp2");
    go->transform().SetPosition({xz(rng), 0, xz(rng)});
    auto* c = go->AddComponent<CapsuleCollider>();
    // A centre at half the height puts the bottom of the capsule at the character's own position,
    // on the ground.
    c->center = {0, 0.9f, 0};
    c->radius = 0.3f;
    c->height = 1.8f;
    walkers.push_back(go);
  }
  for (int i = 0; i < props; ++i) {
    auto* go = GameObject::Create("prop");
    // The mesh reaches 0.5 below its origin, so props start with their bases at ground level.
    go->transform().SetPosition({xz(rng), 0.5f, xz(rng)});
    auto* mesh = go->AddComponent<MeshCollider>();
    mesh->convex = true;
    // A block of eight corners and twelve triangles, 0.6 wide at the base, 0.4 at the top and 1
    // high.
    mesh->SetMesh({{-0.3f, -0.5f, -0.3f}, {0.3f, -0.5f, -0.3f}, {0.3f, -0.5f, 0.3f}, {-0.3f, -0.5f, 0.3f},
                   {-0.2f, 0.5f, -0.2f}, {0.2f, 0.5f, -0.2f}, {0.2f, 0.5f, 0.2f}, {-0.2f, 0.5f, 0.2f}},
                  {0, 1, 2, 0, 2, 3, 4, 6, 5, 4, 7, 6, 0, 4, 5, 0, 5, 1, 1, 5, 6, 1, 6, 2, 2, 6, 7, 2, 7, 3, 3, 7, 4, 3, 4, 0});
    auto* rb = go->AddComponent<Rigidbody>();
    // With rotation about x and z frozen a prop cannot tip over, but it can still turn about the
    // vertical axis.
    rb->constraints = RigidbodyConstraints::FreezeRotationX | RigidbodyConstraints::FreezeRotationZ;
    auto* trig = go->AddComponent<CapsuleCollider>();
    trig->isTrigger = true;
    trig->center = {0, 0.75f, 0};
    trig->radius = 0.2f;
    trig->height = 1.5f;
  }
  // Steps now come only from the explicit calls here. The setting is global, so it is switched
  // back on after the loop.
  Physics::autoSimulation = false;
  // 250 steps of 0.02 s are 5 simulated seconds, which keeps the initial settling out of the
  // measurement.
  for (int i = 0; i < 250; ++i) Physics::Simulate(0.02f);  // let the props settle
  double acc = 0;
  float angle = 0;
  for (auto _ : state) {
    angle += 0.05f;
    for (size_t i = 0; i < walkers.size(); ++i) {
      glm::vec3 p = walkers[i]->transform().position();
      // Each walker moves 0.1 per frame while its heading turns by 0.05 radians, so it walks a
      // circle of about 2 units radius. Adding the index gives each a different heading.
      walkers[i]->transform().SetPosition(p + glm::vec3(std::cos(angle + i), 0, std::sin(angle + i)) * 0.1f);
    }
    acc += 1.0 / 30;
    // Turns 30 fps frames into fixed 0.02 s steps and carries the remainder over. The first frame
    // runs one step and keeps 0.0133, the second has 0.0467 and runs two, so the average is five
    // steps in three frames.
    while (acc >= 0.02) {
      Physics::Simulate(0.02f);
      acc -= 0.02;
    }
  }
  Physics::autoSimulation = true;
  Engine::ResetForTests();
}

void BM_PhysicsFrame_9Characters30Props(benchmark::State& state) { MatchPhysics(state, 9, 30); }
BENCHMARK(BM_PhysicsFrame_9Characters30Props)->Unit(benchmark::kMicrosecond);

// The same scene at crowd size; set beside the smaller match above, it shows how the frame cost
// grows with the number of bodies.
void BM_PhysicsFrame_50Characters300Props(benchmark::State& state) { MatchPhysics(state, 50, 300); }
BENCHMARK(BM_PhysicsFrame_50Characters300Props)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
