// The match at its busiest: 50 characters (49 hiders, 1 hunter) among 300 props on the real
// match scene, played by the game's own code with the bot as the local player; CPU time per
// frame over the hunting phase.  Google Benchmark reports it (target: 2 ms per frame).
#include <benchmark/benchmark.h>

#include <ctime>
#include <filesystem>
#include <unistd.h>


#include "engine/assets/Texture.h"
#include "engine/core/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/core/Random.h"
#include "engine/core/SceneFile.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Template.h"
#include "engine/core/Time.h"
#include "engine/nav/NavMesh.h"
#include "engine/ui/UiSystem.h"
#include "game/startup/StartUp.h"
#include "game/match/battle/Battle.h"
#include "game/match/bot/MatchBot.h"
#include "game/match/config/LevelCfgMgr.h"
#include "game/match/player/PlayerBase.h"
#include "game/match/props/Prop.h"
#include "game/shell/Game.h"

namespace {
constexpr int kCharacters = 50;
constexpr int kHunters = 1;  // butcher: the bot is the hunter, so no catch ends the run early
constexpr int kProps = 300;
constexpr float kDt = 1.0f / 30;

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void Frames(int n) {
  for (int i = 0; i < n; ++i) engine::Engine::Frame(kDt);
}

// Loads the match scene with 50 characters and fills it up to 300 props; false when it failed.
bool SetUpCrowd() {
  engine::Engine::ResetForTests();
  engine::Time::timeScale = 1;
  engine::Time::fixedDeltaTime = kDt;  // as the game runs
  engine::Texture::decodePixels = false;
  engine::UiSystem::SetCanvasDrawing(false);
  std::string dir = (std::filesystem::temp_directory_path() / ("hs_crowd_" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(dir);
  engine::Application::persistentDataPath = dir;
  engine::Application::contentPath = HS_SHARE_DIR;
  engine::PlayerPrefs::Open(dir + "/prefs.json");
  engine::Random::InitState(5);
  engine::RegisterSceneFile(1, "Battle");
  StartUp::InitContent();
  Game::mode = Mode::butcher;
  Game::level = 1;
  Game::SetIs1Camp1(false);
  Game::SetIs1Camp2(false);
  auto row = LevelCfgMgr::Instance().GetLevelCfg(1);
  if (!row) return false;
  row->num = kCharacters - kHunters;
  if (!engine::SceneManager::LoadSceneNow(1)) return false;
  MatchBot::Install();
  Frames(2);
  Battle* b = Battle::Instance.Get();
  if (!b || b->PropList.empty()) return false;
  // More props: copies of the ones laid out, on random points of the walkable floor.
  std::vector<Prop*> originals;
  for (auto& p : b->PropList)
    if (p && !p->player) originals.push_back(p.Get());
  if (originals.empty()) return false;
  engine::NavMeshTriangulation tri = engine::NavMesh::CalculateTriangulation();
  for (size_t i = 0; b->PropList.size() + i < size_t(kProps) && !tri.indices.empty(); ++i) {
    Prop* from = originals[i % originals.size()];
    int k = engine::Random::Range(0, int(tri.indices.size() / 3)) * 3;
    glm::vec3 at = (tri.vertices[tri.indices[k]] + tri.vertices[tri.indices[k + 1]] + tri.vertices[tri.indices[k + 2]]) / 3.0f;
    engine::Instantiate(from->gameObject(), at, from->transform().rotation(), from->transform().parent());
  }
  // Into the hunting phase.
  for (int i = 0; i < 30 * 40 && !(b->Camp2PlayerList.front()->Camp == 2 && engine::Time::timeScale > 0); ++i) Frames(1);
  Frames(30);
  return int(b->PlayerList.size()) == kCharacters && int(b->PropList.size()) >= kProps;
}
}  // namespace

static void BM_CrowdedMatchFrame(benchmark::State& state) {
  if (!SetUpCrowd()) {
    state.SkipWithError("the crowded match did not set up");
    return;
  }
  Battle* b = Battle::Instance.Get();
  double cpu = 0;
  long frames = 0;
  for (auto _ : state) {
    double t0 = CpuSeconds();
    engine::Engine::Frame(kDt);
    cpu += CpuSeconds() - t0;
    ++frames;
  }
  if (!Battle::Instance || b->IsEnd) state.SkipWithError("the match ended while measured");
  state.counters["cpu_ms_per_frame"] = frames ? cpu / double(frames) * 1000 : 0;
  if (Battle::Instance) {
    state.counters["characters"] = double(b->PlayerList.size());
    state.counters["props"] = double(b->PropList.size());
  }
}
BENCHMARK(BM_CrowdedMatchFrame)->Iterations(900)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
