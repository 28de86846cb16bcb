// Form stack push/pop of a 100-control form, and the pointer raycast over 1,000 controls.
#include <benchmark/benchmark.h>

#include "engine/core/Engine.h"
#include "engine/core/Registry.h"
#include "engine/core/Template.h"
#include "engine/core/World.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Screen.h"
#include "engine/ui/Selectable.h"
#include "game/screens/UiModel.h"
#include "game/screens/UiStack.h"

using namespace engine;

namespace {

// BenchForm adds nothing to UiModel. The template names its component types as strings, so the
// type has to be registered under this name, with UiModel as its base, for HundredControlForm to
// use it.
struct BenchForm : UiModel {};
HS_REGISTER_COMPONENT(BenchForm, b.Base<UiModel>());

// A form of 100 controls: 50 buttons with a label each, in rows.
std::shared_ptr<ObjectTemplate> HundredControlForm() {
  nlohmann::json children = nlohmann::json::array();
  for (int i = 0; i < 50; ++i) {
    nlohmann::json label = {{"name", "Text"},
                            {"components",
                             {{{"type", "RectTransform"}, {"sizeDelta", {160, 40}}},
                              {{"type", "Text"}, {"text", "按钮 " + std::to_string(i)}, {"fontSize", 24}}}}};
    // Ten buttons to a row and five rows, 180 apart across and 100 apart down. For i = 23, i % 10
    // gives column 3 and i / 10 gives row 2, so x = -800 + 540 = -260 and y = 400 - 200 = 200.
    children.push_back({{"name", "btn_" + std::to_string(i)},
                        {"components",
                         {{{"type", "RectTransform"},
                           {"sizeDelta", {180, 60}},
                           {"anchoredPosition", {-800 + (i % 10) * 180, 400 - (i / 10) * 100}}},
                          {{"type", "Image"}},
                          {{"type", "Button"}}}},
                        {"children", {label}}});
  }
  nlohmann::json j = {{"name", "BenchForm"},
                      {"components",
                       {{{"type", "RectTransform"}, {"anchorMin", {0, 0}}, {"anchorMax", {1, 1}}, {"sizeDelta", {0, 0}}},
                        {{"type", "BenchForm"}}}},
                      {"children", children}};
  return LoadTemplate(j, "UIForms/BenchForm");
}

void BM_PushForm100(benchmark::State& state) {
  Engine::ResetForTests();
  // Push is handed a raw pointer in the loop, so t has to stay in scope until the last iteration
  // is done.
  auto t = HundredControlForm();
  auto* canvas = GameObject::Create("Canvas");
  canvas->AddComponent<Canvas>();
  auto* stack = canvas->AddComponent<UiStack>();
  for (auto _ : state) {
    UiModel* f = stack->Push(t.get());
    benchmark::DoNotOptimize(f);
    // Taking the form down is not timed, but it has to happen in each iteration, or the next Push
    // would meet a stack one form deeper than the last.
    state.PauseTiming();
    stack->Pop();
    World::Get().ProcessDestroys();
    state.ResumeTiming();
  }
  Engine::ResetForTests();
}
BENCHMARK(BM_PushForm100)->Unit(benchmark::kMicrosecond);

void BM_PopForm100(benchmark::State& state) {
  Engine::ResetForTests();
  auto t = HundredControlForm();
  auto* canvas = GameObject::Create("Canvas");
  canvas->AddComponent<Canvas>();
  auto* stack = canvas->AddComponent<UiStack>();
  for (auto _ : state) {
    // Here the build is the untimed half, so the figure covers only Pop and the destruction that
    // follows it.
    state.PauseTiming();
    stack->Push(t.get());
    state.ResumeTiming();
    stack->Pop();
    World::Get().ProcessDestroys();  // the destroy at the end of the frame is part of the pop
  }
  Engine::ResetForTests();
}
BENCHMARK(BM_PopForm100)->Unit(benchmark::kMicrosecond);

// 1,000 image controls (half of them buttons) spread over the screen.
void BuildThousand() {
  Engine::ResetForTests();
  Screen::SetSize(1920, 1080);
  auto* root = GameObject::Create("Canvas");
  root->AddComponent<Canvas>();
  for (int p = 0; p < 10; ++p) {
    auto* panel = GameObject::Create("panel", &root->transform());
    auto* prt = panel->AddComponent<RectTransform>();
    prt->Stretch();
    for (int i = 0; i < 100; ++i) {
      auto* go = GameObject::Create("c", &panel->transform());
      auto* rt = go->AddComponent<RectTransform>();
      rt->sizeDelta = {120, 80};
      // The remainders scatter the controls in a fixed pattern, so runs stay comparable. For p =
      // 3, i = 50: (1850 + 33) % 1800 = 83 gives x = -817, and (2650 + 21) % 1000 = 671 gives y =
      // 171.
      rt->SetAnchoredPosition({-900.0f + float((i * 37 + p * 11) % 1800), -500.0f + float((i * 53 + p * 7) % 1000)});
      go->AddComponent<Image>();
      if (i % 2) go->AddComponent<Button>();
    }
  }
  // One frame runs before timing starts, so first-frame work on the new objects stays out of the
  // measured loops.
  Engine::Frame(1.0f / 30);
}

void BM_Raycast1000(benchmark::State& state) {
  BuildThousand();
  float x = 0;
  for (auto _ : state) {
    // Sweeps the pointer along the line y = 540 in steps of 37, so successive casts hit different
    // controls. The first sweep ends at 1924, which is over 1900, and the next one restarts at 3.
    x = x > 1900 ? 3 : x + 37;
    auto hits = Canvas::RaycastAll({x, 540});
    benchmark::DoNotOptimize(hits);
  }
  Engine::ResetForTests();
}
BENCHMARK(BM_Raycast1000)->Unit(benchmark::kMicrosecond);

// The per-frame rebuild of the element list for the same 1,000 controls (once a frame).
void BM_CanvasRebuild1000(benchmark::State& state) {
  BuildThousand();
  // BuildThousand resets the engine and creates a single canvas, so the front entry is the one
  // holding the 1,000 controls.
  Canvas* c = Canvas::RootCanvases().front();
  for (auto _ : state) c->Rebuild();
  Engine::ResetForTests();
}
BENCHMARK(BM_CanvasRebuild1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
