/*
 * Holds one replaceable function that looks up assets; Set overwrites the previous one, and
 * Resolve merely forwards to it.
 */
#include "engine/core/Asset.h"

namespace engine {
namespace {
AssetResolver::Fn& Resolver() {
  static AssetResolver::Fn fn;
  return fn;
}
}  // namespace

void AssetResolver::Set(Fn fn) { Resolver() = std::move(fn); }

std::shared_ptr<Asset> AssetResolver::Resolve(const std::string& uri, std::type_index wanted) {
  auto& fn = Resolver();
  return fn ? fn(uri, wanted) : nullptr;
}

}  // namespace engine
