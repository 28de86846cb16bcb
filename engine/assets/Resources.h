#pragma once
// Loading entry points: assets by uri from asset packages, and built-in resources.
//
// Packages are looked up by file name under three roots, in order:
//   update   Application::persistentDataPath + "/update/"
//   ext      Application::persistentDataPath + "/ext/"
//   internal Application::contentPath + "/res/"
// An asset "3D/Roles/2.prefab" is the entry "Assets/GameRes/3D/Roles/2.prefab" of the package
// named after its first segment in lower case ("3d.bundle"); a package in the update root named
// like the uri's last segment ("2.prefab") overrides that (a single hot-updated asset).
// Built-in resources are plain files under Application::contentPath + "/builtin/".
//
// Everything is loaded once and kept for the process.  Uris that are empty, absolute, contain
// "\" or a ".." / "." segment are refused (null, with an error line).
#include <memory>
#include <string>

#include "engine/assets/AssetLoaders.h"
#include "engine/assets/AssetPackage.h"
#include "engine/assets/Sprite.h"
#include "engine/assets/TextAsset.h"
#include "engine/assets/Texture.h"
#include "engine/core/Template.h"

namespace engine {

class Resources {
 public:
  static std::string UpdateRoot();    // each ends in "/"
  static std::string ExtRoot();
  static std::string InternalRoot();
  static std::string BuiltinRoot();

  // "Assets/GameRes/" + uri.
  static std::string EntryName(const std::string& uri) { return "Assets/GameRes/" + uri; }
  // The folder package of a uri: first segment, lower case, + ".bundle"; empty without "/".
  static std::string PackageNameOf(const std::string& uri);
  // True when `uri` is a relative path that stays inside its root.
  static bool IsSafePath(const std::string& uri);

  // A package by file name from the first root that has it (internal without a check).
  static std::shared_ptr<AssetPackage> LoadPackage(const std::string& abName);
  // An asset by uri from the packages; null when missing.
  static std::shared_ptr<Asset> Load(const std::string& uri);
  template <class T>
  static std::shared_ptr<T> Load(const std::string& uri) {
    return std::dynamic_pointer_cast<T>(Load(uri));
  }
  static std::shared_ptr<TextAsset> LoadText(const std::string& uri) { return Load<TextAsset>(uri); }
  static std::shared_ptr<ObjectTemplate> LoadTemplate(const std::string& uri) { return Load<ObjectTemplate>(uri); }
  static std::shared_ptr<SpriteAtlas> LoadAtlas(const std::string& uri) { return Load<SpriteAtlas>(uri); }

  // A built-in resource by path.  A path without extension ("UIForms/LoginForm", "version")
  // matches the file of that stem, preferring .prefab, .json, .txt, .bytes, then any other.
  // Null when missing (remembered: built-in files do not change while the game runs).
  static std::shared_ptr<Asset> LoadBuiltin(const std::string& path);
  template <class T>
  static std::shared_ptr<T> LoadBuiltin(const std::string& path) {
    return std::dynamic_pointer_cast<T>(LoadBuiltin(path));
  }

  // Makes template fields that name assets ({"asset": uri}) resolve: packages first, then
  // built-in resources.  Installed automatically when the asset module is linked; calling it
  // again is harmless.  A later AssetResolver::Set (for example by the game's package manager)
  // replaces it.
  static void InstallResolver();

  // Forgets the uri and built-in caches and every open package (tests only).
  static void ResetForTests();
};

}  // namespace engine
