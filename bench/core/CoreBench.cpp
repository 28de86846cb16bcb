// Frame-loop costs of the engine core: per-component dispatch, Instantiate, an empty frame.
#include <benchmark/benchmark.h>

#include "engine/core/Component.h"
#include "engine/core/Engine.h"
#include "engine/core/Registry.h"
#include "engine/core/Template.h"
#include "engine/core/Time.h"

using namespace engine;

namespace {
// The callbacks do next to nothing, so the measured frame time is almost all dispatch.
class Ticker : public Component {
 public:
  int n = 0;
  void Update() override { ++n; }
  void LateUpdate() override { ++n; }
};
// Carries an int, a float, a string and an object reference for Instantiate to reproduce, and
// declines frame calls.
class Data : public Component {
 public:
  int a = 1;
  float b = 2;
  std::string c = "prop";
  Ref<GameObject> link;
  bool WantsFrameCalls() const override { return false; }
};
}  // namespace
// The names registered here are the "type" strings used in the template JSON below.
HS_REGISTER_COMPONENT(Ticker, b.Field("n", &Ticker::n));
HS_REGISTER_COMPONENT(Data, b.Field("a", &Data::a).Field("b", &Data::b).Field("c", &Data::c).Field("link", &Data::link));

// Update + LateUpdate over 10,000 active components; reported per component per frame.
static void BM_FrameDispatch10k(benchmark::State& state) {
  Engine::ResetForTests();
  Time::fixedDeltaTime = 1.0f;  // keep fixed steps out of the figure
  const int kCount = 10000;
  // 1,000 objects with 10 components each.
  for (int i = 0; i < kCount / 10; ++i) {
    auto* go = GameObject::Create("o");
    for (int k = 0; k < 10; ++k) go->AddComponent<Ticker>();
  }
  // One untimed frame first, so that any work done only on a new component's first frame stays out
  // of the figure.
  Engine::Frame(1.0f / 30);
  for (auto _ : state) Engine::Frame(1.0f / 30);
  // Rate plus invert yields time divided by (iterations * 10,000). A 100 us frame shows as 10 ns,
  // which covers both the Update and the LateUpdate of one component.
  state.counters["ns_per_component"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kCount, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  Engine::ResetForTests();
  // fixedDeltaTime is global, so it is put back for the benchmarks that run next.
  Time::fixedDeltaTime = 0.02f;
}
BENCHMARK(BM_FrameDispatch10k)->Unit(benchmark::kMicrosecond);

// A 50-object template, 3 components per object, with internal references.
static void BM_Instantiate50x3(benchmark::State& state) {
  Engine::ResetForTests();
  nlohmann::json root = {{"name", "root"}, {"children", nlohmann::json::array()}};
  // 49 children plus the root make 50 objects, each with two Data and one Ticker: 150 components
  // per instance.
  for (int i = 0; i < 49; ++i)
    root["children"].push_back({{"name", "c" + std::to_string(i)},
                                {"components",
                                 {{{"type", "Data"}, {"link", ""}},
                                  {{"type", "Data"}, {"a", i}},
                                  {{"type", "Ticker"}}}}});
  root["components"] = {{{"type", "Data"}, {"link", ""}}, {{"type", "Data"}}, {{"type", "Ticker"}}};
  auto t = LoadTemplate(root, "bench");
  std::vector<GameObject*> made;
  for (auto _ : state) {
    made.push_back(Instantiate(*t));
    // Copies are destroyed untimed in batches of 200, which caps the live objects at 10,000 and
    // keeps timer pauses rare. The final partial batch is left to the reset after the loop.
    if (made.size() == 200) {
      state.PauseTiming();
      for (auto* g : made) DestroyImmediate(g);
      made.clear();
      state.ResumeTiming();
    }
  }
  Engine::ResetForTests();
}
BENCHMARK(BM_Instantiate50x3)->Unit(benchmark::kMicrosecond);

// Nothing is created after the reset, so this is the fixed cost of a frame.
static void BM_EmptyHeadlessFrame(benchmark::State& state) {
  Engine::ResetForTests();
  for (auto _ : state) Engine::Frame(1.0f / 30);
}
BENCHMARK(BM_EmptyHeadlessFrame)->Unit(benchmark::kNanosecond);

BENCHMARK_MAIN();
