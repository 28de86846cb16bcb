#pragma once
// Asset packages and the assets in them.  Packages are found by file name under the update,
// ext and internal roots (hot-updated files first); every package and asset is loaded once
// and kept for the whole process.
#include <map>
#include <memory>
#include <string>

#include "engine/assets/AssetLoaders.h"
#include "engine/assets/AssetPackage.h"
#include "engine/core/Asset.h"

class AssetBundleMgr {
 public:
  using AssetBundle = std::shared_ptr<engine::AssetPackage>;
  using AssetType = engine::AssetKind;

  static AssetBundleMgr& instance();
  // The configuration package holding every table.
  static constexpr const char* kConfigBundle = "normal_cfg.bundle";

  // Loads "normal_cfg.bundle"; the first step of the start-up.
  void PreloadAssetBundles();
  // The package `abName` from the first root that has it; null when it does not open (said once
  // per package, with the file and why).
  AssetBundle LoadAssetBundle(const std::string& abName);
  // The asset `uri` ("3D/Roles/2.prefab"); null when its package or the entry is missing.
  std::shared_ptr<engine::Asset> LoadAsset(const std::string& uri);
  // The asset kind by extension (loading does not depend on it).
  AssetType GetAssetType(const std::string& uri) const;

  std::string updatePath() const;
  std::string extPath() const;
  std::string internalPath() const;

  AssetBundle m_normalCfgBundle;
  std::map<std::string, std::string> m_openErrors;  // packages that did not open, and why
  std::map<std::string, std::shared_ptr<engine::Asset>> m_assets;
  std::map<std::string, AssetBundle> m_bundles;

  // Drops the single instance (tests only; packages stay open in the engine's cache unless the
  // test also resets that).
  static void ResetForTests();

 private:
  AssetBundleMgr() = default;
  static inline AssetBundleMgr* s_instance = nullptr;
};
