/*
 * Ties a build index to a JSON file in the content directory: registration only stores a builder,
 * and the file is opened and parsed each time that scene is loaded.
 */
#include "engine/core/SceneFile.h"

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Template.h"

namespace engine {

void RegisterSceneFile(int index, const std::string& name) {
  // The name is captured by value because the builder outlives this call.
  SceneManager::RegisterScene(index, name, [name] {
    std::string path = Application::contentPath + "/builtin/Scenes/" + name + ".json";
    std::ifstream in(path);
    if (!in) {
      Log::Warning("scene \"" + name + "\" has no scene file " + path + "; it starts empty");
      return;
    }
    std::stringstream buf;
    buf << in.rdbuf();
    nlohmann::json j = nlohmann::json::parse(buf.str(), nullptr, false);
    if (j.is_discarded()) {
      Log::Error("scene file " + path + " is not valid JSON");
      return;
    }
    LoadSceneObjects(j, path);
  });
}

}  // namespace engine
