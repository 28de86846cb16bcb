// Frame cost of a match-like scene at 1280 x 720 in a real window (Mesa's software renderer
// here), and the cost of redrawing a full form of text.  Run under xvfb-run (GLX) or with
// SDL_VIDEODRIVER=offscreen (EGL); without either, offscreen is chosen.  On two cores (one line):
//   LP_NUM_THREADS=2 taskset -c 4-5 xvfb-run -a -s "-screen 0 1280x720x24" build/bench/render_bench
//     --benchmark_filter=MatchScene --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <glm/gtc/matrix_transform.hpp>
#include <memory>
#include <string>

#include "engine/anim/Animator.h"
#include "engine/assets/Model.h"
#include "engine/assets/AssetLoaders.h"
#include "engine/assets/AssetPackage.h"
#include "engine/assets/Sprite.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/core/Template.h"
#include "engine/core/GameObject.h"
#include "engine/fx/ParticleSystem.h"
#include "engine/platform/WindowPlatform.h"
#include "engine/render/Camera.h"
#include "engine/render/GlApi.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ModelRoot.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/UiRenderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"

using namespace engine;

namespace {

std::unique_ptr<WindowPlatform> g_window;

bool OpenWindow() {
  if (g_window) return true;
  if (!WindowAvailable()) setenv("SDL_VIDEODRIVER", "offscreen", 1);
  WindowOptions o;
  o.width = 1280;
  o.height = 720;
  o.vsync = false;
  o.targetFrameRate = 0;
  o.audio = false;
  g_window = CreateWindowPlatform(o);
  if (!g_window->Init()) return false;
  Platform::SetCurrent(g_window.get());
  return true;
}

std::shared_ptr<Material> Mat(glm::vec4 c, const char* shader = "Standard") {
  auto m = std::make_shared<Material>();
  m->shader = shader;
  m->SetColor("_Color", c);
  return m;
}

MeshRenderer* Shape(const char* prim, glm::vec3 pos, glm::vec3 scale, std::shared_ptr<Material> m, bool isStatic,
                    Transform* parent = nullptr) {
  auto* go = GameObject::Create(prim, parent);
  go->transform().SetLocalPosition(pos);
  go->transform().SetLocalScale(scale);
  go->AddComponent<MeshFilter>()->primitive = prim;
  auto* r = go->AddComponent<MeshRenderer>();
  r->SetSharedMaterial(std::move(m));
  r->isStatic = isStatic;
  return r;
}

template <class T>
T* UiChild(Transform* parent, const char* name, glm::vec2 anchor, glm::vec2 pos, glm::vec2 size) {
  auto* go = GameObject::Create(name, parent);
  auto* g = go->AddComponent<T>();
  auto* rt = go->GetComponent<RectTransform>();
  rt->SetAnchorMin(anchor);
  rt->SetAnchorMax(anchor);
  rt->SetSizeDelta(size);
  rt->SetAnchoredPosition(pos);
  return g;
}

std::vector<Transform*> g_characters;

std::string ReadSource(const std::string& path) {
  std::ifstream in(std::string(HS_SOURCE_DIR) + "/" + path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Content (models, materials, templates, controllers) straight from the source tree, each
// decoded once.
void InstallModelResolver() {
  AssetResolver::Set([](const std::string& uri, std::type_index) -> std::shared_ptr<Asset> {
    static std::map<std::string, std::shared_ptr<Asset>> cache;
    auto& a = cache[uri];
    if (!a) {
      AssetSource src;
      src.uri = uri;
      std::string error;
      a = AssetLoaders::Decode(ReadSource("assets/GameRes/" + uri), src, &error);
      if (!a) std::fprintf(stderr, "%s: %s\n", uri.c_str(), error.c_str());
    }
    return a;
  });
}

// A picture of the HUD atlas the build packs (null, drawn as a plain square, when the content
// is not built).
std::shared_ptr<Sprite> HudSprite(const std::string& name) {
  static std::shared_ptr<SpriteAtlas> atlas = [] {
    std::string error;
    auto package = AssetPackage::Open(std::string(HS_SHARE_DIR) + "/res/ui.bundle", &error);
    auto a = package ? std::dynamic_pointer_cast<SpriteAtlas>(
                           package->LoadAsset("Assets/GameRes/UI/Atlas/icons.spriteatlas", "UI/Atlas/icons.spriteatlas", &error))
                     : nullptr;
    if (!a) std::fprintf(stderr, "HUD pictures: %s\n", error.c_str());
    return a;
  }();
  return atlas ? atlas->GetSprite(name) : nullptr;
}

// A match HUD: joystick, strike and skill buttons, the clock bar, four lines of counters.
void BuildHud() {
  auto* canvasGo = GameObject::Create("Canvas");
  canvasGo->AddComponent<Canvas>();
  Transform* c = &canvasGo->transform();
  // The match HUD's own pictures (from the packed UI atlas), not blank squares.
  UiChild<Image>(c, "joystick", {0, 0}, {220, 220}, {260, 260})->SetSprite(HudSprite("hud_joy_ring"));
  UiChild<Image>(c, "center", {0, 0}, {220, 220}, {90, 90})->SetSprite(HudSprite("hud_joy_knob"));
  const char* skills[3] = {"hud_jump", "hud_camera", "hud_emoji"};
  for (int i = 0; i < 3; ++i)
    UiChild<Image>(c, "skill", {1, 0}, {-120.0f - i * 140, 120}, {110, 110})->SetSprite(HudSprite(skills[i]));
  UiChild<Image>(c, "attack", {1, 0}, {-140, 300}, {150, 150})->SetSprite(HudSprite("hud_attack"));
  UiChild<Image>(c, "top", {0.5f, 1}, {0, -40}, {600, 70})->SetColor({0, 0, 0, 0.5f});
  auto* clock = UiChild<Text>(c, "clock", {0.5f, 1}, {0, -40}, {200, 60});
  clock->fontSize = 40;
  clock->alignment = TextAnchor::MiddleCenter;
  clock->SetText("03:05");
  for (int i = 0; i < 4; ++i) {
    auto* t = UiChild<Text>(c, "label", {0, 1}, {160, -40.0f - i * 36}, {300, 34});
    t->fontSize = 24;
    t->SetText(i % 2 ? "躲藏者 4 / 追捕者 2" : "Props left: 12");
  }
}

// The match: a 30 x 30 floor, walls, 60 props in four materials, ten skinned characters (blob
// shadows at low quality, the shadow map at high), an effect, and a HUD of images and texts.
void BuildMatch() {
  Engine::ResetForTests();
  InstallModelResolver();
  g_characters.clear();
  auto* camGo = GameObject::Create("Main Camera");
  camGo->tag = "MainCamera";
  camGo->transform().SetPosition({0, 6, -14});
  camGo->transform().SetEulerAngles({22, 0, 0});
  camGo->AddComponent<Camera>()->backgroundColor = {0.45f, 0.62f, 0.85f, 1};
  Shape("Plane", {0, 0, 0}, {3, 1, 3}, Mat({0.55f, 0.6f, 0.5f, 1}), true);
  auto wall = Mat({0.8f, 0.75f, 0.7f, 1});
  Shape("Cube", {0, 1.5f, 15}, {30, 3, 0.5f}, wall, true);
  Shape("Cube", {0, 1.5f, -15}, {30, 3, 0.5f}, wall, true);
  Shape("Cube", {15, 1.5f, 0}, {0.5f, 3, 30}, wall, true);
  Shape("Cube", {-15, 1.5f, 0}, {0.5f, 3, 30}, wall, true);
  std::shared_ptr<Material> props[4] = {Mat({0.6f, 0.4f, 0.2f, 1}), Mat({0.3f, 0.5f, 0.8f, 1}),
                                        Mat({0.8f, 0.3f, 0.3f, 1}), Mat({0.9f, 0.8f, 0.3f, 1})};
  const char* shapes[4] = {"Cube", "Cylinder", "Sphere", "Cube"};
  for (int i = 0; i < 60; ++i) {
    float x = float(i % 10) * 2.8f - 12.6f, z = float(i / 10) * 4.5f - 11;
    Shape(shapes[i % 4], {x, 0.5f, z}, {1, 1, 1}, props[i % 4], true);
  }
  // Ten skinned characters, hunters and hiders, running on their own clips.
  for (int i = 0; i < 10; ++i) {
    auto* root = GameObject::Create("Role");
    root->transform().SetPosition({float(i) * 2.4f - 11, 0, float(i % 3) * 3 - 4});
    root->AddComponent<BlobShadow>()->radius = 0.6f;
    auto* model = root->AddComponent<ModelRoot>();
    model->model = i % 2 ? "3D/Models/Roles/hider.glb" : "3D/Models/Roles/hunter.glb";
    model->Build();
    if (model->loaded()) {
      auto ctl = std::make_shared<AnimatorController>();
      AnimatorState run;
      run.name = "Run";
      run.motion = model->loaded()->FindClip("Run");
      ctl->states.push_back(run);
      auto* a = root->AddComponent<Animator>();
      a->runtimeAnimatorController = ctl;
      a->fireEvents = false;
    }
    g_characters.push_back(&root->transform());
  }
  auto* fx = GameObject::Create("fx")->AddComponent<ParticleSystem>();
  fx->transform().SetPosition({0, 1, 0});
  fx->rateOverTime = 40;
  fx->startLifetime = 1;
  fx->startSpeed = 2;
  fx->startSize = 0.3f;

  BuildHud();
}

void BM_MatchFrame(benchmark::State& state) {
  if (!OpenWindow()) {
    state.SkipWithError("no window");
    return;
  }
  RenderSystem::Get().staticBatching = state.range(0) != 0;
  RenderSystem::Get().SetQuality(state.range(1) ? RenderQuality::High : RenderQuality::Low);
  BuildMatch();
  for (int i = 0; i < 5; ++i) {
    Engine::Frame(1.0f / 30);
    g_window->Present();
  }
  int frame = 0;
  for (auto _ : state) {
    for (auto* t : g_characters) t->SetEulerAngles({0, float(frame * 3 % 360), 0});
    g_window->PumpEvents();
    Engine::Frame(1.0f / 30);
    g_window->Present();  // the swap waits for the software renderer to finish
    ++frame;
  }
  const RenderStats& s = RenderSystem::Get().lastFrameStats();
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["draw_calls"] = s.drawCalls;
  state.counters["shadow_casters"] = s.shadowCasters;
  state.counters["ui_draw_calls"] = s.uiDrawCalls;
  state.counters["triangles"] = s.triangles;
  state.SetLabel(RenderSystem::Get().glVersion());
  RenderSystem::Get().staticBatching = true;
  Engine::ResetForTests();
}
// Args: static batching, quality (1 high: the shadow map; 0 low: blob shadows).
BENCHMARK(BM_MatchFrame)->Args({1, 1})->Args({1, 0})->Args({0, 1})->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The render scale of the current quality: `percent` of the screen, or its default for 0.
void UseRenderScale(int percent) {
  for (RenderQuality q : {RenderQuality::Low, RenderQuality::High}) PlayerPrefs::DeleteKey(RenderSystem::RenderScaleKey(q));
  if (percent > 0) RenderSystem::Get().SetRenderScale(float(percent) / 100);
}

// An empty frame (a camera clearing to its colour) at a render scale in percent: the clear, the
// stretch of the scene's picture to the screen and the present, without any scene.
void BM_EmptyFrame(benchmark::State& state) {
  if (!OpenWindow()) {
    state.SkipWithError("no window");
    return;
  }
  Engine::ResetForTests();
  UseRenderScale(int(state.range(0)));
  GameObject::Create("Main Camera")->AddComponent<Camera>();
  for (auto _ : state) {
    g_window->PumpEvents();
    Engine::Frame(1.0f / 30);
    g_window->Present();
  }
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["draw_calls"] = RenderSystem::Get().lastFrameStats().drawCalls;
  UseRenderScale(0);
  Engine::ResetForTests();
}
BENCHMARK(BM_EmptyFrame)->Arg(100)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

// A full form of text: 40 lines of mixed Chinese and Latin, redrawn every frame from the glyph
// atlas.  Arg 1 waits for the GPU (software) to finish the glyph quads as well.
void BM_TextFormRedraw(benchmark::State& state) {
  if (!OpenWindow()) {
    state.SkipWithError("no window");
    return;
  }
  Engine::ResetForTests();
  DrawList list;
  for (int i = 0; i < 40; ++i) {
    DrawItem it;
    it.kind = DrawItem::Text;
    it.fontSize = 22;
    it.color = {1, 1, 1, 1};
    TextLine line;
    line.text = i % 2 ? "每日签到 第" + std::to_string(i) + "天 奖励金币 x100" : "Task " + std::to_string(i) + ": win 3 matches";
    line.origin = {40.0f + float(i / 20) * 600, 700.0f - float(i % 20) * 34};
    it.lines.push_back(line);
    list.push_back(it);
  }
  auto& rs = RenderSystem::Get();
  auto& ui = rs.ui();
  ui.Draw(list, 1280, 720);  // first draw rasterises the glyphs
  size_t glyphs = ui.fonts().rasterisedCount();
  const bool finish = state.range(0) != 0;
  for (auto _ : state) {
    ui.Draw(list, 1280, 720);
    if (finish) gl::Finish();
  }
  state.counters["glyphs_rasterised_per_frame"] = double(ui.fonts().rasterisedCount() - glyphs) / state.iterations();
  state.counters["draw_calls"] = ui.drawCalls();
  size_t chars = 0;
  for (auto& it : list) chars += CodepointCount(it.lines[0].text);
  state.counters["chars"] = double(chars);
}
BENCHMARK(BM_TextFormRedraw)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

// The match scene as shipped (camera, map and placed props from scene 1) with the two role
// templates standing in view: four hunters and six hiders, as the match spawns them, under the
// bench's match HUD.  The
// game's own components are not linked here; the frame is what the renderer is given.
void BuildMatchScene() {
  Engine::ResetForTests();
  InstallModelResolver();
  auto scene = nlohmann::json::parse(ReadSource("assets/Builtin/Scenes/Battle.json"), nullptr, false);
  nlohmann::json part = {{"objects", nlohmann::json::array()}};
  for (auto& o : scene["objects"]) {
    std::string name = o.value("name", "");
    if (name == "Main Camera" || name == "Map" || name == "scenePropParent") part["objects"].push_back(o);
  }
  Log::SetConsole(false);
  LoadSceneObjects(part, "Battle.json");
  g_characters.clear();
  for (int i = 0; i < 10; ++i) {
    auto tmpl = std::dynamic_pointer_cast<ObjectTemplate>(
        AssetResolver::Resolve(i < 4 ? "3D/Roles/1.prefab" : "3D/Roles/2.prefab", typeid(ObjectTemplate)));
    if (!tmpl) continue;
    GameObject* go = Instantiate(*tmpl);
    go->transform().SetPosition({float(i % 5) * 2.2f - 4.4f, 0, float(i / 5) * 3 - 4});
    if (auto* a = go->GetComponent<Animator>()) a->SetFloat("Speed", 1);
    g_characters.push_back(&go->transform());
  }
  BuildHud();
  Log::SetConsole(true);
}

// The camera as a match holds it in third person: 3 m behind and over the shoulder of a
// character in the hall, looking past the others towards the altar.
void ThirdPersonView() {
  if (Camera* cam = Camera::main()) {
    cam->transform().SetPosition({0.4f, 2.0f, -8.5f});
    cam->transform().SetEulerAngles({12, 0, 0});
  }
}

void BM_MatchSceneFrame(benchmark::State& state) {
  if (!OpenWindow()) {
    state.SkipWithError("no window");
    return;
  }
  auto& rs = RenderSystem::Get();
  rs.SetQuality(state.range(0) ? RenderQuality::High : RenderQuality::Low);
  UseRenderScale(int(state.range(1)));
  BuildMatchScene();
  if (state.range(2)) ThirdPersonView();
  for (int i = 0; i < 5; ++i) {
    Engine::Frame(1.0f / 30);
    g_window->Present();
  }
  for (auto _ : state) {
    g_window->PumpEvents();
    Engine::Frame(1.0f / 30);
    g_window->Present();
  }
  const RenderStats& s = RenderSystem::Get().lastFrameStats();
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["draw_calls"] = s.drawCalls;
  state.counters["shadow_casters"] = s.shadowCasters;
  state.counters["ui_draw_calls"] = s.uiDrawCalls;
  state.counters["triangles"] = s.triangles;
  state.counters["render_scale"] = rs.renderScale();
  UseRenderScale(0);
  rs.SetQuality(RenderQuality::High);
  Engine::ResetForTests();
}
// Args: quality (1 high, 0 low), render scale in percent (0: the quality's default), view (0 the
// scene's own overhead camera, 1 third person).
// CPU is the whole process's (the software rasteriser's threads too): on a loaded machine it
// says more than the wall time.
BENCHMARK(BM_MatchSceneFrame)
    ->Args({1, 0, 0})->Args({0, 0, 0})->Args({1, 0, 1})->Args({0, 0, 1})
    ->Args({1, 100, 0})->Args({0, 100, 0})->Args({1, 100, 1})->Args({0, 100, 1})
    ->Args({1, 60, 0})->Args({0, 40, 0})->Args({1, 25, 0})->Args({0, 25, 0})
    ->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->MinTime(2.0);

// --dump-frame FILE (the built match) or --dump-scene FILE (scene 1): render it and write it as
// PNG instead of benchmarking; --low draws it at low quality, --scale PERCENT at that render
// scale (else the quality's own), --third from the third-person view.
int DumpFrame(const char* path, bool scene, bool low, int scale, bool third) {
  if (!OpenWindow()) return 1;
  RenderSystem::Get().SetQuality(low ? RenderQuality::Low : RenderQuality::High);
  UseRenderScale(scale);
  scene ? BuildMatchScene() : BuildMatch();
  if (third) ThirdPersonView();
  g_window->ScreenshotAtFrame(path, 10);
  for (int i = 0; i < 10; ++i) {
    Engine::Frame(1.0f / 30);
    g_window->Present();
  }
  bool ok = g_window->screenshotWritten();
  UseRenderScale(0);
  RenderSystem::Get().SetQuality(RenderQuality::High);
  Engine::ResetForTests();
  g_window->Shutdown();
  return ok ? 0 : 1;
}

int main(int argc, char** argv) {
  bool low = false, third = false;
  int scale = 0;
  for (int i = 1; i < argc; ++i) {
    low = low || std::string(argv[i]) == "--low";
    third = third || std::string(argv[i]) == "--third";
  }
  for (int i = 1; i + 1 < argc; ++i)
    if (std::string(argv[i]) == "--scale") scale = std::atoi(argv[i + 1]);
  for (int i = 1; i + 1 < argc; ++i)
    if (std::string(argv[i]) == "--dump-frame" || std::string(argv[i]) == "--dump-scene")
      return DumpFrame(argv[i + 1], std::string(argv[i]) == "--dump-scene", low, scale, third);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_window) g_window->Shutdown();
  g_window.reset();
  return 0;
}
