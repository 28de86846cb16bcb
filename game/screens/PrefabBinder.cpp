#include "game/screens/PrefabBinder.h"

#include "engine/core/Registry.h"

namespace engine {
// Template form of an item:
//   {"name": "btn_ok", "obj": {"ref": "bg/btn_ok", "component": "Button"}}   a control
//   {"name": "bg", "obj": {"ref": "bg"}}                                      a scene object
//   {"name": "icon", "obj": {"asset": "UI/icons/gold.png"}}                   an asset
template <>
struct FieldTraits<PrefabBinder::Item> {
  static void Load(PrefabBinder::Item& d, const nlohmann::json& j, LoadContext& ctx) {
    d.name = j.value("name", std::string());
    if (!j.contains("obj") || j["obj"].is_null()) return;
    const nlohmann::json& o = j["obj"];
    if (o.is_object() && o.contains("asset")) {
      FieldTraits<std::shared_ptr<Asset>>::Load(d.asset, o, ctx);
      return;
    }
    PrefabBinder::Item* slot = &d;
    nlohmann::json ref = o;
    ctx.deferred.push_back([slot, ref, &ctx] {
      std::string component;
      GameObject* go = ctx.ResolveObject(ref, &component);
      if (!go) return;
      if (component.empty() || component == "GameObject") {
        slot->obj = go;
      } else if (component == "Transform") {
        slot->obj = &go->transform();
      } else if (Component* c = go->GetComponent(component)) {
        slot->obj = c;
      } else {
        ctx.MissingComponent(ref, component);
      }
    });
  }
  static void Copy(PrefabBinder::Item& d, const PrefabBinder::Item& s, const CopyContext& ctx) {
    d.name = s.name;
    d.obj = Ref<Object>(ctx.Map(s.obj.Get()));
    d.asset = s.asset;
  }
  static Value Get(const PrefabBinder::Item& v) { return Value(ValueList{Value(v.name), Value(v.obj.Get())}); }
  static bool Set(PrefabBinder::Item&, const Value&) { return false; }
};
}  // namespace engine

HS_REGISTER_COMPONENT(PrefabBinder, b.Field("items", &PrefabBinder::items));

void PrefabBinder::Awake() {
  for (auto& item : items) {
    if (_itemDic.count(item.name)) {
      // Names must be unique; the first one stays so lookups stay predictable.
      engine::Log::Error("PrefabBinder duplicate item name = " + item.name);
      continue;
    }
    _itemDic.emplace(item.name, item);
  }
  items.clear();
}

engine::Object* PrefabBinder::GetObj(const std::string& name) const {
  if (name.empty()) return nullptr;
  auto it = _itemDic.find(name);
  return it == _itemDic.end() ? nullptr : it->second.obj.Get();
}
