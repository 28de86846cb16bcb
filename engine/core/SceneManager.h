#pragma once
// Scenes addressed by build index.  A load requested during a frame happens at the end of that
// frame: the old scene's objects are destroyed (with their callbacks), then the new one is built.
#include <functional>
#include <string>

namespace engine {

class SceneManager {
 public:
  using Builder = std::function<void()>;
  // Registers how scene `buildIndex` is built (usually: instantiate its scene file).
  static void RegisterScene(int buildIndex, std::string name, Builder build);
  static bool HasScene(int buildIndex);
  // Requests a load at the end of the current frame; returns false for an unknown index.
  static bool LoadScene(int buildIndex);
  // Performs a pending load now (the frame loop calls this at the end of the frame).
  static void ProcessPendingLoad();
  // Loads at once (start-up, tests).
  static bool LoadSceneNow(int buildIndex);
  static int ActiveSceneIndex();
  static std::string ActiveSceneName();
  static int pendingScene();
  // Called before every load destroys the old scene's objects (modules drop what belongs to it).
  static int AddSceneUnloading(std::function<void()> fn);
  static void RemoveSceneUnloading(int id);
  // Called after every load with the new build index.
  static int AddSceneLoaded(std::function<void(int)> fn);
  static void RemoveSceneLoaded(int id);
  static void Reset();
};

}  // namespace engine
