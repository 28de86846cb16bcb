#pragma once
// The resource catalogue "resources" (numeric ids to asset uris) and instantiation by uri or id.
#include <map>
#include <memory>
#include <string>
#include <type_traits>

#include "engine/core/GameObject.h"
#include "engine/core/Template.h"
#include "game/content/AssetBundleMgr.h"
#include "game/content/ConfigFile.h"
#include "game/content/ResourceConfigItem.h"
#include "game/shell/GameLogger.h"

class ResourceManager {
 public:
  static ResourceManager& instance();

  // Loads "resources" and builds the path map (first row of a path wins).
  void Init();

  std::shared_ptr<ResourceConfigItem> GetResourceItem(int resID) const;
  std::shared_ptr<ResourceConfigItem> GetResourceItem(const std::string& uri) const;
  int Uri2Id(const std::string& uri) const;
  std::string Id2Uri(int id) const;

  // T = engine::GameObject: a new scene object copied from the template (a pointer into the
  // world).  T a component type: the same, returning that component of the new object's root
  // (the object is destroyed again when it has none).  Any other T (an asset type): the loaded
  // asset itself, shared by every caller.  Null when missing or of another type.
  template <class T>
  using Result = std::conditional_t<std::is_base_of_v<engine::Object, T>, T*, std::shared_ptr<T>>;

  template <class T>
  Result<T> Instantiate(const std::string& uri) {
    auto asset = AssetBundleMgr::instance().LoadAsset(uri);
    if (!asset) {
      GameLogger::LogError("Instantiate Error, uri:" + uri);
      return nullptr;
    }
    if constexpr (std::is_base_of_v<engine::Object, T>) {
      auto tmpl = std::dynamic_pointer_cast<engine::ObjectTemplate>(asset);
      if (!tmpl || !tmpl->root()) return nullptr;
      engine::GameObject* go = engine::Instantiate(*tmpl);
      if constexpr (std::is_same_v<T, engine::GameObject>) {
        return go;
      } else {
        T* c = go ? go->GetComponent<T>() : nullptr;
        if (!c && go) engine::DestroyImmediate(go);
        return c;
      }
    } else {
      return std::dynamic_pointer_cast<T>(asset);
    }
  }
  template <class T>
  Result<T> Instantiate(int id) {
    return Instantiate<T>(Id2Uri(id));
  }
  engine::GameObject* InstantiateGameObject(int id) { return Instantiate<engine::GameObject>(id); }

  // Nothing is ever released: packages and assets live for the whole process.
  void FreeResource(const std::string&) {}
  void FreeResource(int) {}
  void FreeResource(const std::string&, bool) {}
  void FreeResource(int, bool) {}

  std::unique_ptr<ConfigFile<ResourceConfigItem>> m_resourceConfigFile;
  std::map<std::string, std::shared_ptr<ResourceConfigItem>> m_urlDic;

  static void ResetForTests();

 private:
  ResourceManager() = default;
  static inline ResourceManager* s_instance = nullptr;
};
