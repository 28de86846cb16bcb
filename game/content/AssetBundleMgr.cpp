#include "game/content/AssetBundleMgr.h"

#include <filesystem>

#include "engine/assets/Resources.h"
#include "engine/core/Application.h"
#include "game/shell/GameLogger.h"

namespace {
bool FileExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}
}  // namespace

AssetBundleMgr& AssetBundleMgr::instance() {
  if (!s_instance) {
    s_instance = new AssetBundleMgr();
    // Template fields naming assets now resolve through this manager (then built-in files), so
    // every asset is loaded once whoever asks for it first.
    engine::AssetResolver::Set([](const std::string& uri, std::type_index) -> std::shared_ptr<engine::Asset> {
      std::shared_ptr<engine::Asset> a;
      if (s_instance && uri.find('/') != std::string::npos) a = s_instance->LoadAsset(uri);
      if (!a) a = engine::Resources::LoadBuiltin(uri);
      if (!a) GameLogger::LogWarning("Asset not found: " + uri);
      return a;
    });
  }
  return *s_instance;
}

void AssetBundleMgr::ResetForTests() {
  delete s_instance;
  s_instance = nullptr;
  engine::Resources::InstallResolver();
}

std::string AssetBundleMgr::updatePath() const { return engine::Resources::UpdateRoot(); }
std::string AssetBundleMgr::extPath() const { return engine::Resources::ExtRoot(); }
std::string AssetBundleMgr::internalPath() const { return engine::Resources::InternalRoot(); }

void AssetBundleMgr::PreloadAssetBundles() { m_normalCfgBundle = LoadAssetBundle(kConfigBundle); }

AssetBundleMgr::AssetBundle AssetBundleMgr::LoadAssetBundle(const std::string& abName) {
  if (auto it = m_bundles.find(abName); it != m_bundles.end()) return it->second;
  // A package name is one file name: anything that could climb out of a root is refused.
  if (!engine::Resources::IsSafePath(abName) || abName.find('/') != std::string::npos) {
    GameLogger::LogError("LoadAssetBundle Error, bad abName: " + abName);
    return nullptr;
  }
  std::string root = internalPath();
  if (FileExists(updatePath() + abName)) root = updatePath();
  else if (FileExists(extPath() + abName)) root = extPath();
  std::string error;
  AssetBundle bundle = engine::AssetPackage::Open(root + abName, &error);
  if (bundle) {
    m_bundles.emplace(abName, bundle);
    m_openErrors.erase(abName);
    GameLogger::Log("LoadAssetBundle Ok, abName: " + abName);
  } else if (m_openErrors[abName] != error) {
    // Every asset of a broken package asks again: say it once, naming the file.
    m_openErrors[abName] = error;
    GameLogger::LogError("LoadAssetBundle Error, abName: " + abName + ", " + error);
  }
  return bundle;
}

std::shared_ptr<engine::Asset> AssetBundleMgr::LoadAsset(const std::string& uri) {
  if (auto it = m_assets.find(uri); it != m_assets.end()) return it->second;
  if (uri.empty()) return nullptr;  // an unknown catalogue id; already reported by the catalogue
  if (!engine::Resources::IsSafePath(uri)) {
    GameLogger::LogError("LoadAsset Error, bad uri: " + uri);
    return nullptr;
  }
  const std::string folderBundle = engine::Resources::PackageNameOf(uri);
  if (folderBundle.empty()) return nullptr;
  const std::string fileName = uri.substr(uri.find_last_of('/') + 1);
  const std::string abName = FileExists(updatePath() + fileName) ? fileName : folderBundle;
  AssetBundle bundle = LoadAssetBundle(abName);
  if (!bundle) return nullptr;
  const std::string entry = engine::Resources::EntryName(uri);
  std::string error;
  auto asset = bundle->LoadAsset(entry, uri, &error);
  if (!asset) {
    // A missing entry is an ordinary miss; an entry that exists but does not decode is a
    // content fault worth a line.
    if (bundle->Contains(entry)) GameLogger::LogError("LoadAsset Error, uri: " + uri + " in " + bundle->path() + ", " + error);
    return nullptr;
  }
  m_assets.emplace(uri, asset);
  return asset;
}

AssetBundleMgr::AssetType AssetBundleMgr::GetAssetType(const std::string& uri) const {
  switch (engine::KindOf(uri)) {
    case AssetType::Template:
    case AssetType::AudioClip:
    case AssetType::SpriteAtlas:
    case AssetType::Material:
    case AssetType::AnimationClip:
      return engine::KindOf(uri);
    default:
      return AssetType::Generic;  // the game names no other kinds
  }
}
