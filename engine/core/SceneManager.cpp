/*
 * Keeps a table of scene builders and swaps the world from one scene to another. LoadScene only
 * notes an index; ProcessPendingLoad consumes it and passes it to LoadSceneNow, which runs the
 * unloading callbacks, clears the world, builds the new scene and then runs the loaded callbacks.
 * All of this shares one static State, so a scene must be registered before it can be requested.
 */
#include "engine/core/SceneManager.h"

#include <map>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"

namespace engine {
namespace {
struct SceneEntry {
  std::string name;
  SceneManager::Builder build;
};
struct State {
  std::map<int, SceneEntry> scenes;
  int active = 0;
  int pending = -1;
  std::vector<std::pair<int, std::function<void(int)>>> loaded;
  std::vector<std::pair<int, std::function<void()>>> unloading;
  int nextId = 1;
};
State& S() {
  static State s;
  return s;
}
}  // namespace

void SceneManager::RegisterScene(int index, std::string name, Builder build) {
  S().scenes[index] = {std::move(name), std::move(build)};
}

bool SceneManager::HasScene(int index) { return S().scenes.count(index) != 0; }

bool SceneManager::LoadScene(int index) {
  if (!HasScene(index)) {
    Log::Error("Scene with build index " + std::to_string(index) + " couldn't be loaded: it is not in the build");
    return false;
  }
  S().pending = index;
  return true;
}

int SceneManager::pendingScene() { return S().pending; }

void SceneManager::ProcessPendingLoad() {
  int p = S().pending;
  if (p < 0) return;
  // Cleared before loading, so a LoadScene call made while the new scene is being built stays
  // pending for the next pass.
  S().pending = -1;
  LoadSceneNow(p);
}

bool SceneManager::LoadSceneNow(int index) {
  auto it = S().scenes.find(index);
  if (it == S().scenes.end()) return false;
  // Iterates a copy, so callbacks may add or remove listeners; one removed midway still runs this
  // time.
  auto leaving = S().unloading;
  for (auto& [id, fn] : leaving) fn();
  World::Get().DestroySceneObjects();
  Engine::RestartFixedSteps();
  // Set before building, so the builder already sees the new index as active.
  S().active = index;
  if (it->second.build) it->second.build();
  auto listeners = S().loaded;
  for (auto& [id, fn] : listeners) fn(index);
  return true;
}

int SceneManager::ActiveSceneIndex() { return S().active; }

std::string SceneManager::ActiveSceneName() {
  auto it = S().scenes.find(S().active);
  return it == S().scenes.end() ? std::string() : it->second.name;
}

int SceneManager::AddSceneLoaded(std::function<void(int)> fn) {
  int id = S().nextId++;
  S().loaded.emplace_back(id, std::move(fn));
  return id;
}

int SceneManager::AddSceneUnloading(std::function<void()> fn) {
  int id = S().nextId++;
  S().unloading.emplace_back(id, std::move(fn));
  return id;
}

void SceneManager::RemoveSceneUnloading(int id) {
  std::erase_if(S().unloading, [id](auto& p) { return p.first == id; });
}

void SceneManager::RemoveSceneLoaded(int id) {
  std::erase_if(S().loaded, [id](auto& p) { return p.first == id; });
}

// Scene registrations, listeners and the id counter survive.
void SceneManager::Reset() {
  S().pending = -1;
  S().active = 0;
}

}  // namespace engine
