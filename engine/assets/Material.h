#pragma once
// A material asset: a shader name and named float, colour and texture properties.
//
// File (".mat", JSON):
//   { "shader": "Standard", "renderQueue": 2000,
//     "floats": { "_Glossiness": 0.5 }, "colors": { "_Color": [1, 1, 1, 1] },
//     "textures": { "_MainTex": "3D/Textures/wood.png" } }   // uris, resolved when loaded
#include <glm/glm.hpp>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/assets/Texture.h"
#include "engine/core/Asset.h"

namespace engine {

class Material : public Asset {
 public:
  std::string name;
  std::string shader = "Standard";
  int renderQueue = -1;  // -1: the shader's own
  std::map<std::string, float> floats;
  std::map<std::string, glm::vec4> colors;
  std::map<std::string, std::shared_ptr<Texture>> textures;
  std::map<std::string, std::string> textureUris;  // as written in the file

  bool HasProperty(const std::string& prop) const {
    return floats.count(prop) || colors.count(prop) || textures.count(prop);
  }
  float GetFloat(const std::string& prop, float def = 0) const;
  void SetFloat(const std::string& prop, float v) { floats[prop] = v; }
  glm::vec4 GetColor(const std::string& prop, glm::vec4 def = glm::vec4(1)) const;
  void SetColor(const std::string& prop, glm::vec4 c) { colors[prop] = c; }
  std::shared_ptr<Texture> GetTexture(const std::string& prop) const;
  void SetTexture(const std::string& prop, std::shared_ptr<Texture> t) { textures[prop] = std::move(t); }

  // Null (with `error`) when malformed.  Texture uris are resolved through AssetResolver.
  static std::shared_ptr<Material> FromJson(const nlohmann::json& j, std::string* error = nullptr);
};

}  // namespace engine
