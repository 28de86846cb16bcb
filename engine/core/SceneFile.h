#pragma once
// Scenes stored as built-in resources: <content>/builtin/Scenes/<name>.json, loaded when the
// scene is.
#include <string>

namespace engine {

// Registers build index `index` as the scene file `name`; a missing or malformed file loads an
// empty scene with a message.
void RegisterSceneFile(int index, const std::string& name);

}  // namespace engine
