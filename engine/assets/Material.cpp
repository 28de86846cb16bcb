/*
 * Holds the lookups of a material's named properties and builds a material from JSON. The getters
 * return the caller's default, or null for a texture, when a name is absent, and add nothing to
 * the maps. FromJson throws on bad input and catches it itself, so callers see only null and a
 * message.
 */
#include "engine/assets/Material.h"

namespace engine {

float Material::GetFloat(const std::string& prop, float def) const {
  auto it = floats.find(prop);
  return it == floats.end() ? def : it->second;
}

glm::vec4 Material::GetColor(const std::string& prop, glm::vec4 def) const {
  auto it = colors.find(prop);
  return it == colors.end() ? def : it->second;
}

std::shared_ptr<Texture> Material::GetTexture(const std::string& prop) const {
  auto it = textures.find(prop);
  return it == textures.end() ? nullptr : it->second;
}

std::shared_ptr<Material> Material::FromJson(const nlohmann::json& j, std::string* error) {
  try {
    if (!j.is_object()) throw std::runtime_error("a material is a JSON object");
    auto m = std::make_shared<Material>();
    // Absent keys fall back to the field defaults; a key of the wrong type throws and is caught
    // below.
    m->shader = j.value("shader", std::string("Standard"));
    m->renderQueue = j.value("renderQueue", -1);
    if (auto it = j.find("floats"); it != j.end())
      for (auto& [k, v] : it->items()) m->floats[k] = v.get<float>();
    if (auto it = j.find("colors"); it != j.end())
      for (auto& [k, v] : it->items()) {
        if (!v.is_array() || v.size() < 3 || v.size() > 4) throw std::runtime_error("colour " + k + " needs 3 or 4 numbers");
        m->colors[k] = glm::vec4(v[0].get<float>(), v[1].get<float>(), v[2].get<float>(), v.size() > 3 ? v[3].get<float>() : 1.0f);
      }
    if (auto it = j.find("textures"); it != j.end())
      for (auto& [k, v] : it->items()) {
        std::string uri = v.get<std::string>();
        m->textureUris[k] = uri;
        // A resolved asset that is not a Texture casts to null. The key is stored regardless, so
        // HasProperty still reports it.
        m->textures[k] = std::dynamic_pointer_cast<Texture>(AssetResolver::Resolve(uri, typeid(Texture)));
      }
    return m;
  } catch (const std::exception& e) {
    if (error) *error = std::string("bad material: ") + e.what();
    return nullptr;
  }
}

}  // namespace engine
