#pragma once
// An asset package: a zip file whose entries are named "Assets/GameRes/" + uri.  Each file is
// opened at most once per process (Open returns the same package for the same path), and each
// entry is decoded at most once (LoadAsset returns the same asset object every time).
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Asset.h"

namespace engine {

class AssetPackage {
 public:
  ~AssetPackage();
  AssetPackage(const AssetPackage&) = delete;
  AssetPackage& operator=(const AssetPackage&) = delete;

  // The package at `path`, opened on first use.  Null when the file is missing, is not a zip or
  // is damaged (`error` then says why); a failed open is not remembered.
  static std::shared_ptr<AssetPackage> Open(const std::string& path, std::string* error = nullptr);
  // How many zip files have really been opened in this process (tests check "at most once").
  static int openCount();
  // Forgets every open package (tests only: lets a test start from a clean process state).
  static void ResetForTests();

  const std::string& path() const { return m_path; }
  bool Contains(const std::string& entry) const;
  // The first entry (archive order) whose last segment is `name`, or failing that whose last
  // segment without extension is `name`; empty when none ("resources" finds ".../resources.xml").
  std::string FindEntryByName(const std::string& name) const;
  std::vector<std::string> EntryNames() const;  // archive order
  // Raw bytes of an entry; nullopt when absent or unreadable (`error` then says why).
  std::optional<std::string> ReadEntry(const std::string& entry, std::string* error = nullptr) const;
  // The asset stored under `entry`, decoded by its extension (AssetLoaders), once.  `uri` is
  // recorded on the asset.  Null when the entry is missing or does not decode; not remembered.
  std::shared_ptr<Asset> LoadAsset(const std::string& entry, const std::string& uri, std::string* error = nullptr);
  // How many entries were decoded (each at most once).
  int decodeCount() const { return m_decodes; }

 private:
  struct Impl;
  explicit AssetPackage(std::string path);
  std::string m_path;
  std::unique_ptr<Impl> m_impl;
  std::map<std::string, std::shared_ptr<Asset>> m_loaded;
  int m_decodes = 0;
};

}  // namespace engine
