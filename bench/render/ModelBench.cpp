// CPU side of models: loading every model a match uses, and posing ten skinned characters a
// frame (animator + joint matrices).  No window needed.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "engine/anim/Animator.h"
#include "engine/assets/Model.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ModelRoot.h"

using namespace engine;

namespace {

const std::string kModels = std::string(HS_SOURCE_DIR) + "/assets/GameRes/";

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Every .glb under 3D/Models, as uris.
std::vector<std::string> MatchModels() {
  std::vector<std::string> out;
  for (auto& e : std::filesystem::recursive_directory_iterator(kModels + "3D/Models"))
    if (e.path().extension() == ".glb") out.push_back(std::filesystem::relative(e.path(), kModels).string());
  std::sort(out.begin(), out.end());
  return out;
}

// Reading, parsing and converting every model, and making the renderer's meshes of each (what
// a match start pays before its first frame; GPU upload excluded).
void BM_LoadMatchModels(benchmark::State& state) {
  auto uris = MatchModels();
  std::map<std::string, std::string> bytes;
  size_t total = 0;
  for (auto& u : uris) total += (bytes[u] = ReadFile(kModels + u)).size();
  for (auto _ : state) {
    for (auto& u : uris) {
      auto m = Model::FromGlb(bytes[u], u, nullptr);
      if (!m) state.SkipWithError(("cannot load " + u).c_str());
      for (size_t i = 0; m && i < m->meshes.size(); ++i)
        for (size_t k = 0; k < m->meshes[i].primitives.size(); ++k) benchmark::DoNotOptimize(ModelRoot::MeshOf(*m, int(i), int(k)));
    }
  }
  state.counters["models"] = double(uris.size());
  state.counters["bytes"] = double(total);
}
BENCHMARK(BM_LoadMatchModels)->Unit(benchmark::kMillisecond);

// Ten characters running (half hunters, half hiders): the animator samples and blends their
// clips and each skin computes its joint matrices, as the renderer does every frame.
void BM_SkinTenCharacters(benchmark::State& state) {
  Engine::ResetForTests();
  std::map<std::string, std::shared_ptr<Model>> models;
  for (const char* u : {"3D/Models/Roles/hunter.glb", "3D/Models/Roles/hider.glb"}) {
    models[u] = Model::FromGlb(ReadFile(kModels + u), u, nullptr);
    if (!models[u]) {
      state.SkipWithError("no character models");
      return;
    }
    models[u]->uri = u;
  }
  AssetResolver::Set([&](const std::string& uri, std::type_index) -> std::shared_ptr<Asset> { return models[uri]; });
  std::vector<Animator*> animators;
  std::vector<SkinnedMeshRenderer*> skins;
  for (int i = 0; i < 10; ++i) {
    auto* go = GameObject::Create("Role");
    auto* root = go->AddComponent<ModelRoot>();
    root->model = i % 2 ? "3D/Models/Roles/hider.glb" : "3D/Models/Roles/hunter.glb";
    root->Build();
    auto ctl = std::make_shared<AnimatorController>();
    for (const char* clip : {"Run", "Idle"}) {
      AnimatorState s;
      s.name = clip;
      s.motion = root->loaded()->FindClip(clip);
      ctl->states.push_back(s);
    }
    auto* a = go->AddComponent<Animator>();
    a->runtimeAnimatorController = ctl;
    a->fireEvents = false;  // footstep sounds are not part of this
    a->Update(0.01f * float(i));
    if (i % 3 == 0) a->CrossFade("Idle", 10.0f);  // a third of them mid-fade: two poses blended
    animators.push_back(a);
    skins.push_back(go->GetComponentInChildren<SkinnedMeshRenderer>());
  }
  std::vector<glm::mat4> joints;
  for (auto _ : state) {
    for (auto* a : animators) a->Update(1.0f / 30);
    for (auto* s : skins) {
      s->ComputeJointMatrices(joints);
      benchmark::DoNotOptimize(joints.data());
    }
  }
  state.counters["joints_per_character"] = double(joints.size());
  AssetResolver::Set(nullptr);
  Engine::ResetForTests();
}
BENCHMARK(BM_SkinTenCharacters)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
