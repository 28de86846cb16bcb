// Loading every model a match draws (the house, the altar booth, every prop, the characters'
// models when there are any): file bytes -> parsed model -> the renderer's meshes, from a cold
// cache.  The target is at most 150 ms for the whole set.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/assets/Model.h"
#include "engine/render/Mesh.h"
#include "engine/render/ModelRoot.h"

namespace {

std::vector<std::string> MatchModels() {
  std::vector<std::string> files;
  const std::filesystem::path root = std::filesystem::path(HS_SOURCE_DIR) / "assets/GameRes/3D/Models";
  if (std::filesystem::exists(root))
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
      if (e.path().extension() == ".glb") files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// `decodeTextures`: also decode every embedded image, as a windowed match does when it first
// draws them (a headless one never does).
void LoadAll(benchmark::State& state, bool decodeTextures) {
  const std::vector<std::string> files = MatchModels();
  if (files.empty()) {
    state.SkipWithError("no models under assets/GameRes/3D/Models");
    return;
  }
  size_t bytes = 0, vertices = 0;
  for (auto _ : state) {
    bytes = vertices = 0;
    for (const std::string& f : files) {
      std::string data = ReadFile(f);
      bytes += data.size();
      std::string error;
      auto model = engine::Model::FromGlb(data, f, &error);
      if (!model) {
        state.SkipWithError(error.c_str());
        return;
      }
      for (size_t m = 0; m < model->meshes.size(); ++m)
        for (size_t p = 0; p < model->meshes[m].primitives.size(); ++p) {
          auto mesh = engine::ModelRoot::MeshOf(*model, int(m), int(p));
          vertices += mesh ? mesh->vertices.size() : 0;
        }
      if (decodeTextures)
        for (auto& mat : model->materials)
          for (auto& [name, tex] : mat->textures)
            if (tex) benchmark::DoNotOptimize(tex->Realize());
      benchmark::DoNotOptimize(model);
    }
  }
  state.counters["models"] = double(files.size());
  state.counters["MB"] = double(bytes) / 1e6;
  state.counters["vertices"] = double(vertices);
}
void BM_LoadEveryMatchModel(benchmark::State& state) { LoadAll(state, false); }
BENCHMARK(BM_LoadEveryMatchModel)->Unit(benchmark::kMillisecond);
void BM_LoadEveryMatchModelWithTextures(benchmark::State& state) { LoadAll(state, true); }
BENCHMARK(BM_LoadEveryMatchModelWithTextures)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
