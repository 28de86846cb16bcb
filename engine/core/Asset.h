#pragma once
// Base of every loadable asset (templates, clips, sprites, ...).  The core only knows how to ask
// the asset module for one by uri, so component fields can reference assets by uri.
#include <functional>
#include <memory>
#include <string>
#include <typeindex>

namespace engine {

class Asset {
 public:
  virtual ~Asset() = default;
  std::string uri;
};

class AssetResolver {
 public:
  using Fn = std::function<std::shared_ptr<Asset>(const std::string& uri, std::type_index wanted)>;
  static void Set(Fn fn);
  // Null when no resolver is installed or the asset is missing.
  static std::shared_ptr<Asset> Resolve(const std::string& uri, std::type_index wanted);
};

}  // namespace engine
