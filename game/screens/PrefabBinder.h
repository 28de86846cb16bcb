#pragma once
// Named access to the controls of a form template: the template's root lists its items by
// name (a control, a scene object or an asset such as a sprite).
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Asset.h"
#include "engine/core/Component.h"
#include "engine/core/Log.h"

class PrefabBinder : public engine::Component {
 public:
  struct Item {
    std::string name;
    engine::Ref<engine::Object> obj;      // a control, transform or scene object
    std::shared_ptr<engine::Asset> asset;  // or an asset
  };
  // Filled by the template; emptied once the dictionary is built.
  std::vector<Item> items;

  void Awake() override;
  bool WantsFrameCalls() const override { return false; }

  // The object stored under `name`; null when `name` is empty or not present.
  engine::Object* GetObj(const std::string& name) const;
  // As T; null when missing; an engine error when present but not a T.
  template <class T>
  T* GetObj(const std::string& name) const {
    if (name.empty()) return nullptr;
    auto it = _itemDic.find(name);
    if (it == _itemDic.end()) return nullptr;
    engine::Object* o = it->second.obj.Get();
    if (!o && !it->second.asset) return nullptr;  // the object was destroyed
    T* t = dynamic_cast<T*>(o);
    if (!t) engine::Log::Error("PrefabBinder GetObj name = " + name);
    return t;
  }
  // An asset item as T (same rules).
  template <class T>
  std::shared_ptr<T> GetAsset(const std::string& name) const {
    if (name.empty()) return nullptr;
    auto it = _itemDic.find(name);
    if (it == _itemDic.end() || (!it->second.asset && !it->second.obj)) return nullptr;
    auto t = std::dynamic_pointer_cast<T>(it->second.asset);
    if (!t) engine::Log::Error("PrefabBinder GetObj name = " + name);
    return t;
  }
  const std::map<std::string, Item>& itemDic() const { return _itemDic; }

 private:
  std::map<std::string, Item> _itemDic;
};
