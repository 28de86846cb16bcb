/*
 * Caches built-in resources by path inside a single instance that is created on first use.
 */
#include "game/content/ResourceMgr.h"

#include "engine/assets/Resources.h"

ResourceMgr& ResourceMgr::Instance() {
  if (!instance) instance = new ResourceMgr();
  return *instance;
}

void ResourceMgr::ResetForTests() {
  delete instance;
  instance = nullptr;
}

std::shared_ptr<engine::Asset> ResourceMgr::Load(const std::string& resPath) {
  if (auto it = resDic.find(resPath); it != resDic.end()) return it->second;
  auto asset = engine::Resources::LoadBuiltin(resPath);
  // Keyed by path alone: LoadRes casts afterwards, so one entry serves requests for different
  // types.
  resDic.emplace(resPath, asset);
  return asset;
}
