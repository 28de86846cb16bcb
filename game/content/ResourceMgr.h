#pragma once
// Loader for resources built into the application (form templates, scenes, the version text).
#include <map>
#include <memory>
#include <string>

#include "engine/core/Asset.h"

class ResourceMgr {
 public:
  static ResourceMgr& Instance();

  // The built-in resource `resPath` as a T (null when missing or not a T); loaded once, and a
  // missing resource is remembered as missing.
  template <class T>
  std::shared_ptr<T> LoadRes(const std::string& resPath) {
    return std::dynamic_pointer_cast<T>(Load(resPath));
  }

  std::map<std::string, std::shared_ptr<engine::Asset>> resDic;

  static void ResetForTests();

 private:
  ResourceMgr() = default;
  std::shared_ptr<engine::Asset> Load(const std::string& resPath);
  static inline ResourceMgr* instance = nullptr;
};
