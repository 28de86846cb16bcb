// Mesh files (".mesh") decode through the asset loaders like every other kind.
#include "engine/assets/AssetLoaders.h"
#include "engine/render/Mesh.h"

namespace engine {
namespace {
struct MeshLoaderRegistration {
  MeshLoaderRegistration() {
    AssetLoaders::Register(".mesh", [](const std::string& bytes, const AssetSource& src, std::string* error)
                                        -> std::shared_ptr<Asset> {
      nlohmann::json j = nlohmann::json::parse(bytes, nullptr, false);
      if (j.is_discarded()) {
        if (error) *error = "mesh " + src.uri + ": not valid JSON";
        return nullptr;
      }
      auto m = Mesh::FromJson(j, error);
      if (m && m->name.empty()) m->name = src.uri;
      return m;
    });
  }
} s_meshLoader;
}  // namespace
}  // namespace engine
