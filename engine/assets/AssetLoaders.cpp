/*
 * Turns the bytes of an asset into an object, picking the decoder by file extension. Decode looks
 * up the lower-case extension in a shared table, falls back to plain text when there is no entry,
 * and stamps the uri on the result. The built-in decoders name the asset after its file and report
 * failure as null with an error text. Register changes the same table, so it affects later Decode
 * calls for that extension.
 */
#include "engine/assets/AssetLoaders.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <nlohmann/json.hpp>

#include "engine/assets/AnimationData.h"
#include "engine/assets/Material.h"
#include "engine/assets/Model.h"
#include "engine/assets/Sprite.h"
#include "engine/assets/TextAsset.h"
#include "engine/assets/Texture.h"
#include "engine/core/Template.h"

namespace engine {
namespace {

// Drops the folder and only the last extension: "ui/coin.v2.png" gives "coin.v2".
std::string StemOf(const std::string& uri) {
  auto slash = uri.find_last_of('/');
  std::string last = slash == std::string::npos ? uri : uri.substr(slash + 1);
  auto dot = last.find_last_of('.');
  return dot == std::string::npos ? last : last.substr(0, dot);
}

bool ParseJson(const std::string& bytes, nlohmann::json& out, std::string* error) {
  // The last argument turns exceptions off, so bad input comes back as a discarded value that has
  // to be tested before use.
  out = nlohmann::json::parse(bytes, nullptr, false);
  if (out.is_discarded()) {
    if (error) *error = "malformed JSON";
    return false;
  }
  return true;
}

std::shared_ptr<Asset> LoadText(const std::string& bytes, const AssetSource& src, std::string*) {
  auto t = std::make_shared<TextAsset>();
  t->name = StemOf(src.uri);
  t->text = bytes;
  return t;
}

std::shared_ptr<Asset> LoadPrefab(const std::string& bytes, const AssetSource& src, std::string* error) {
  auto t = LoadTemplateText(bytes, src.uri);
  if (!t && error) *error = "malformed object template";
  return t;
}

std::shared_ptr<Asset> LoadPng(const std::string& bytes, const AssetSource& src, std::string* error) {
  auto t = Texture::Decode(bytes, error);
  if (t) t->name = StemOf(src.uri);
  return t;
}

// Loads the JSON, then its texture from the same folder, then the sprites. Missing members, a
// missing texture and bad rectangles all throw and are turned into one error text below, so an
// atlas is returned complete or not at all.
std::shared_ptr<Asset> LoadAtlas(const std::string& bytes, const AssetSource& src, std::string* error) {
  nlohmann::json j;
  if (!ParseJson(bytes, j, error)) return nullptr;
  try {
    auto atlas = std::make_shared<SpriteAtlas>();
    atlas->name = StemOf(src.uri);
    std::string texName = j.at("texture").get<std::string>();
    // An unset reader is treated like a missing file; calling an empty std::function would throw
    // instead.
    auto texBytes = src.readSibling ? src.readSibling(texName) : std::nullopt;
    if (!texBytes) throw std::runtime_error("atlas texture " + texName + " missing");
    std::string texError;
    atlas->texture = Texture::Decode(*texBytes, &texError);
    if (!atlas->texture) throw std::runtime_error(texError);
    atlas->texture->name = StemOf(texName);
    for (auto& s : j.at("sprites")) {
      auto sp = std::make_shared<Sprite>();
      sp->name = s.at("name").get<std::string>();
      sp->texture = atlas->texture;
      const auto& r = s.at("rect");
      sp->rect = {r.at(0).get<float>(), r.at(1).get<float>(), r.at(2).get<float>(), r.at(3).get<float>()};
      // Negative values are refused separately because they could still pass the sum test. On a
      // texture 256 wide, x = 200 with width 64 ends at 264 and is refused.
      if (sp->rect.x < 0 || sp->rect.y < 0 || sp->rect.width < 0 || sp->rect.height < 0 ||
          sp->rect.x + sp->rect.width > float(atlas->texture->width) ||
          sp->rect.y + sp->rect.height > float(atlas->texture->height))
        throw std::runtime_error("sprite " + sp->name + " lies outside its texture");
      if (auto p = s.find("pivot"); p != s.end()) sp->pivot = {p->at(0).get<float>(), p->at(1).get<float>()};
      if (auto b = s.find("border"); b != s.end())
        sp->border = {b->at(0).get<float>(), b->at(1).get<float>(), b->at(2).get<float>(), b->at(3).get<float>()};
      sp->pixelsPerUnit = s.value("pixelsPerUnit", 100.0f);
      sp->uri = src.uri + "#" + sp->name;
      atlas->sprites.push_back(std::move(sp));
    }
    atlas->Index();
    return atlas;
  } catch (const std::exception& e) {
    if (error) *error = std::string("bad sprite atlas: ") + e.what();
    return nullptr;
  }
}

std::shared_ptr<Asset> LoadGlb(const std::string& bytes, const AssetSource& src, std::string* error) {
  return Model::FromGlb(bytes, src.uri, error);
}

// Works for types with a static FromJson that takes the JSON and an error pointer, and a name
// member. A type that meets this needs only a table line.
template <class T>
std::shared_ptr<Asset> LoadJsonAsset(const std::string& bytes, const AssetSource& src, std::string* error) {
  nlohmann::json j;
  if (!ParseJson(bytes, j, error)) return nullptr;
  auto a = T::FromJson(j, error);
  if (a) a->name = StemOf(src.uri);
  return a;
}

// The table is built on first use, so Register also works from static initialisers in other source
// files. Changes to it are not locked, so register before decoding on other threads.
std::map<std::string, AssetLoader>& Table() {
  static std::map<std::string, AssetLoader> t = {
      {".prefab", LoadPrefab},
      {".png", LoadPng},
      {".jpg", LoadPng},
      {".spriteatlas", LoadAtlas},
      {".mat", LoadJsonAsset<Material>},
      {".anim", LoadJsonAsset<AnimationClip>},
      {".controller", LoadJsonAsset<AnimatorController>},
      {".glb", LoadGlb},
  };
  return t;
}

}  // namespace

std::string ExtensionOf(const std::string& uri) {
  auto slash = uri.find_last_of('/');
  auto dot = uri.find_last_of('.');
  // A dot before the last slash belongs to a folder: "pack.v1/readme" has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = uri.substr(dot);
  // The unsigned char parameter matters, since std::tolower is undefined for negative char values.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return ext;
}

// Works from this fixed list and does not consult the loader table, so registering a loader leaves
// the kind of its extension unchanged.
AssetKind KindOf(const std::string& uri) {
  const std::string ext = ExtensionOf(uri);
  if (ext == ".prefab") return AssetKind::Template;
  if (ext == ".ogg" || ext == ".wav") return AssetKind::AudioClip;
  if (ext == ".spriteatlas") return AssetKind::SpriteAtlas;
  if (ext == ".mat") return AssetKind::Material;
  if (ext == ".anim") return AssetKind::AnimationClip;
  if (ext == ".controller") return AssetKind::AnimatorController;
  if (ext == ".png") return AssetKind::Texture;
  if (ext == ".glb") return AssetKind::Model;
  if (ext == ".txt" || ext == ".xml" || ext == ".bytes" || ext == ".json" || ext == ".lua") return AssetKind::Text;
  return AssetKind::Generic;
}

// The key is stored as given but looked up in lower case, so an extension registered with capitals
// would not be found.
void AssetLoaders::Register(const std::string& ext, AssetLoader loader) { Table()[ext] = std::move(loader); }

std::shared_ptr<Asset> AssetLoaders::Decode(const std::string& bytes, const AssetSource& src, std::string* error) {
  auto& t = Table();
  auto it = t.find(ExtensionOf(src.uri));
  std::shared_ptr<Asset> a = it == t.end() ? LoadText(bytes, src, error) : it->second(bytes, src, error);
  if (a) a->uri = src.uri;
  return a;
}

}  // namespace engine
