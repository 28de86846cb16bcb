// Scene and template JSON as the content delivers it (and a hot update may replace it): any
// bytes as a template, which is then instantiated, and as a scene file loaded into the world.
// Malformed input is refused with a line naming its source; nothing may crash or leak.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Template.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  engine::Log::SetConsole(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] & 1) {
    if (auto t = engine::LoadTemplateText(text, "fuzz.prefab"); t && t->root()) {
      engine::Instantiate(*t);
      engine::Instantiate(*t);  // internal references remap afresh each copy
    }
  } else {
    auto j = nlohmann::json::parse(text, nullptr, false);
    if (!j.is_discarded()) engine::LoadSceneObjects(j, "fuzz.scene");
  }
  engine::Engine::Frame(1.0f / 30);  // the new objects wake and run a frame
  engine::Engine::ResetForTests();
  return 0;
}
