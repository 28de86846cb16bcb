#pragma once
// Asset kinds and their decoders, chosen by file extension.  The table is open: other modules
// register their own kinds (for example the renderer's shaders) with AssetLoaders::Register.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/Asset.h"

namespace engine {

enum class AssetKind { Template, AudioClip, SpriteAtlas, Material, AnimationClip, AnimatorController, Texture, Model, Text, Generic };

// The kind by extension: ".prefab" template; ".ogg"/".wav" audio clip; ".spriteatlas" atlas;
// ".mat" material; ".anim" animation clip; ".controller" animation controller; ".png" texture;
// ".glb" model;
// ".txt", ".xml", ".bytes", ".json", ".lua" text; anything else generic.
AssetKind KindOf(const std::string& uri);
// Lower-case extension with the dot (".prefab"); empty when the last segment has no dot.
std::string ExtensionOf(const std::string& uri);

// Where the bytes being decoded came from.
struct AssetSource {
  std::string uri;    // the asset's uri (or built-in path)
  std::string entry;  // the name inside its package or the file path
  // Reads another entry of the same folder (an atlas reads its texture); nullopt when absent.
  std::function<std::optional<std::string>(const std::string& relative)> readSibling;
};

using AssetLoader = std::function<std::shared_ptr<Asset>(const std::string& bytes, const AssetSource& src, std::string* error)>;

class AssetLoaders {
 public:
  // `ext` with the dot, lower case (".wav").  Replaces an earlier loader of the same extension.
  static void Register(const std::string& ext, AssetLoader loader);
  // Decodes with the loader of the uri's extension; without one the bytes become a TextAsset.
  static std::shared_ptr<Asset> Decode(const std::string& bytes, const AssetSource& src, std::string* error = nullptr);
};

}  // namespace engine
