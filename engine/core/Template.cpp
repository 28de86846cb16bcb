/*
 * Turns JSON into trees of game objects and copies such trees into the world. BuildObject walks
 * the JSON recursively and fills a flat list that owns the objects, root first; work queued in the
 * LoadContext runs once the building is done. A template keeps that list for itself, while a scene
 * hands its trees to World::Adopt. Instantiate goes through CopyTree, which duplicates a tree
 * outside the world and redirects references, then sets the root's pose if needed and calls Adopt
 * last.
 */
#include "engine/core/Template.h"

#include "engine/core/Component.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/World.h"

namespace engine {
namespace {

// The index is the layer number, so Camp1 is 8 and Map is 10. Slots past the end of the list are
// null, while the unnamed ones within it are empty strings.
const char* kLayerNames[32] = {"Default", "TransparentFX", "Ignore Raycast", "", "Water", "UI", "", "",
                               "Camp1", "Camp2", "Map"};

// Accepts a number from 0 to 31 or a layer name. `out` is written even when the value is rejected
// (40 stays 40, an unknown name leaves a negative number), so the caller must reset it.
bool ReadLayer(const nlohmann::json& j, int& out) {
  if (j.is_number_integer()) {
    out = j.get<int>();
    return out >= 0 && out < 32;
  }
  if (j.is_string()) {
    out = Layers::NameToLayer(j.get<std::string>());
    return out >= 0;
  }
  return false;
}

// Builds one object and its subtree; appends every object to `out`, parent before children.
bool BuildObject(const nlohmann::json& j, GameObject* parent, std::vector<std::unique_ptr<GameObject>>& out,
                 LoadContext& ctx) {
  if (!j.is_object()) {
    Log::Error(ctx.source + ": an object must be a JSON object");
    return false;
  }
  std::string name = j.contains("name") && j["name"].is_string() ? j["name"].get<std::string>() : "GameObject";
  auto go = GameObject::CreateDetached(name);
  GameObject* raw = go.get();
  // The list owns the object from here on, so a later failure frees it along with the rest of the
  // tree.
  out.push_back(std::move(go));
  // Nested calls leave this alone, so it stays at the top of the tree being built.
  if (!parent) ctx.root = raw;
  try {
    raw->SetActive(j.value("active", true));
    // A bad layer is only reported and replaced by 0, whereas an exception in this block rejects
    // the whole tree.
    if (j.contains("layer") && !ReadLayer(j["layer"], raw->layer)) {
      Log::Error(ctx.source + ": object \"" + raw->name + "\" has an unknown layer " + j["layer"].dump());
      raw->layer = 0;
    }
    raw->tag = j.value("tag", std::string("Untagged"));
    Transform& t = raw->transform();
    if (parent) t.SetParent(&parent->transform(), false);
    LoadContext dummy;
    if (j.contains("position")) {
      glm::vec3 p{0};
      FieldTraits<glm::vec3>::Load(p, j["position"], dummy);
      t.SetLocalPosition(p);
    }
    if (j.contains("rotation")) {
      glm::quat q{1, 0, 0, 0};
      FieldTraits<glm::quat>::Load(q, j["rotation"], dummy);
      t.SetLocalRotation(q);
    }
    if (j.contains("scale")) {
      glm::vec3 s{1};
      FieldTraits<glm::vec3>::Load(s, j["scale"], dummy);
      t.SetLocalScale(s);
    }
  } catch (const std::exception& e) {
    Log::Error(ctx.source + ": object \"" + raw->name + "\": " + e.what());
    return false;
  }
  if (j.contains("components")) {
    for (auto& cj : j["components"]) {
      std::string type;
      if (cj.is_object() && cj.contains("type") && cj["type"].is_string()) type = cj["type"].get<std::string>();
      if (type.empty()) {
        Log::Error(ctx.source + ": object \"" + raw->name + "\" has a component without a type name");
        continue;
      }
      const TypeInfo* info = Registry::Find(type);
      // An unknown type costs only this component; the remaining ones still load.
      if (!info || !info->create) {
        Log::Error(ctx.source + ": object \"" + raw->name + "\" names an unknown component type \"" + type + "\"");
        continue;
      }
      Component* c = raw->AddComponent(type);
      if (!c) continue;
      if (cj.contains("enabled") && cj["enabled"].is_boolean()) c->SetEnabled(cj["enabled"].get<bool>());
      for (auto it = cj.begin(); it != cj.end(); ++it) {
        if (it.key() == "type" || it.key() == "enabled") continue;
        const FieldInfo* f = info->FindField(it.key());
        if (!f) {
          Log::Warning(ctx.source + ": " + type + " has no field \"" + it.key() + "\"");
          continue;
        }
        // Caught per field, so one bad value leaves the other fields to load.
        try {
          f->load(*c, it.value(), ctx);
        } catch (const std::exception& e) {
          Log::Error(ctx.source + ": " + type + "." + it.key() + " on \"" + raw->name + "\": " + e.what());
        }
      }
    }
  }
  if (j.contains("children")) {
    for (auto& ch : j["children"])
      if (!BuildObject(ch, raw, out, ctx)) return false;
  }
  return true;
}

// Runs the queued functions after building, when objects that come later in the JSON exist too.
// One that throws is logged and the next still runs. None may queue more, as the loop walks the
// same vector.
void RunDeferred(LoadContext& ctx) {
  for (auto& fn : ctx.deferred) {
    try {
      fn();
    } catch (const std::exception& e) {
      Log::Error(ctx.source + ": " + e.what());
    }
  }
  ctx.deferred.clear();
}

}  // namespace

std::shared_ptr<ObjectTemplate> LoadTemplate(const nlohmann::json& j, const std::string& source) {
  auto t = std::make_shared<ObjectTemplate>();
  t->uri = source;
  LoadContext ctx;
  ctx.source = source;
  if (!BuildObject(j, nullptr, t->objects, ctx)) return nullptr;
  RunDeferred(ctx);
  return t;
}

std::shared_ptr<ObjectTemplate> LoadTemplateText(const std::string& text, const std::string& source) {
  nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded()) {
    Log::Error(source + ": not valid JSON");
    return nullptr;
  }
  return LoadTemplate(j, source);
}

// Builds every tree before the first one enters the world, which is why a malformed object halfway
// leaves the world unchanged. One context serves all roots, and its queue runs only after the last
// of them is built, so queued work can reach across roots.
bool LoadSceneObjects(const nlohmann::json& scene, const std::string& source) {
  if (!scene.is_object() || !scene.contains("objects") || !scene["objects"].is_array()) {
    Log::Error(source + ": a scene needs an \"objects\" array");
    return false;
  }
  std::vector<std::vector<std::unique_ptr<GameObject>>> trees;
  LoadContext ctx;
  ctx.source = source;
  for (auto& oj : scene["objects"]) {
    std::vector<std::unique_ptr<GameObject>> tree;
    if (!BuildObject(oj, nullptr, tree, ctx)) return false;
    ctx.sceneRoots.push_back(tree.front().get());
    trees.push_back(std::move(tree));
  }
  RunDeferred(ctx);
  for (auto& tree : trees) World::Get().Adopt(std::move(tree), nullptr);
  return true;
}

namespace {

// Copies the subtree of `original` into a detached tree (root first) with references remapped.
std::vector<std::unique_ptr<GameObject>> CopyTree(const GameObject* original) {
  // Breadth-first: a root A with children B and C, and D under B, gives A, B, C, D. Parents
  // precede children, so the remap lookup below finds them, and siblings keep their order.
  std::vector<const GameObject*> src{original};
  for (size_t i = 0; i < src.size(); ++i)
    for (Transform* t : src[i]->transform().children()) src.push_back(t->gameObject());

  CopyContext ctx;
  ctx.remap.reserve(src.size() * 6);
  std::vector<std::unique_ptr<GameObject>> tree;
  tree.reserve(src.size());
  std::vector<std::pair<const Component*, Component*>> comps;
  comps.reserve(src.size() * 4);
  for (const GameObject* s : src) {
    auto go = GameObject::CreateDetached(s->name);
    GameObject* d = go.get();
    d->layer = s->layer;
    d->tag = s->tag;
    d->SetActive(s->activeSelf());
    Transform& dt = d->transform();
    const Transform& st = s->transform();
    // The root stays unparented: its original parent is not in the map, and Adopt receives the new
    // one.
    if (s != original) dt.SetParent(static_cast<Transform*>(ctx.remap.at(st.parent())), false);
    dt.SetLocalPosition(st.localPosition());
    dt.SetLocalRotation(st.localRotation());
    dt.SetLocalScale(st.localScale());
    ctx.remap[s] = d;
    ctx.remap[&st] = &dt;
    for (auto& c : s->components()) {
      if (!c->IsAlive()) continue;
      const TypeInfo* info = c->typeInfo();
      if (!info || !info->create) {
        Log::Error("Instantiate: component " + c->TypeName() + " on \"" + s->name + "\" is not registered; not copied");
        continue;
      }
      std::unique_ptr<Component> copy = info->create();
      Component* raw = copy.get();
      raw->SetEnabled(c->enabled());
      d->AttachDetached(std::move(copy), info);  // no lifecycle yet: the copy is outside the world
      ctx.remap[c.get()] = raw;
      comps.emplace_back(c.get(), raw);
    }
    tree.push_back(std::move(go));
  }
  // Fields wait until every component has its copy, so a reference can be remapped even if it
  // points to a later object.
  for (auto& [s, d] : comps)
    for (auto& f : d->typeInfo()->fields) f.copy(*d, *s, ctx);
  return tree;
}

}  // namespace

GameObject* Instantiate(const GameObject* original, Transform* parent, bool worldPositionStays) {
  if (!original || !original->IsAlive()) {
    Log::Error("The Object you want to instantiate is null.");
    return nullptr;
  }
  auto tree = CopyTree(original);
  if (worldPositionStays && parent) {
    // Keep the original's world pose under the new parent.
    Transform& t = tree.front()->transform();
    // The tree has no parent yet, so the local pose is computed for the one it will get: world x
    // 12 under an unrotated, unscaled parent at x 10 becomes local x 2. The local scale stays as
    // copied.
    const Transform& st = original->transform();
    t.SetLocalPosition(parent->InverseTransformPoint(st.position()));
    t.SetLocalRotation(glm::inverse(parent->rotation()) * st.rotation());
  }
  return World::Get().Adopt(std::move(tree), parent);
}

GameObject* Instantiate(const GameObject* original, glm::vec3 position, glm::quat rotation, Transform* parent) {
  if (!original || !original->IsAlive()) {
    Log::Error("The Object you want to instantiate is null.");
    return nullptr;
  }
  auto tree = CopyTree(original);
  // Placed before Awake runs, so components see their final pose.
  Transform& t = tree.front()->transform();
  t.SetLocalPosition(parent ? parent->InverseTransformPoint(position) : position);
  t.SetLocalRotation(parent ? glm::inverse(parent->rotation()) * rotation : rotation);
  return World::Get().Adopt(std::move(tree), parent);
}

// Exact, case-sensitive match; blank slots are skipped, so an empty name yields -1.
int Layers::NameToLayer(std::string_view name) {
  for (int i = 0; i < 32; ++i)
    if (kLayerNames[i] && *kLayerNames[i] && name == kLayerNames[i]) return i;
  return -1;
}

std::string Layers::LayerToName(int layer) {
  if (layer < 0 || layer >= 32 || !kLayerNames[layer]) return "";
  return kLayerNames[layer];
}

// Unknown names add nothing. Camp1 and Map give 256 + 1024 = 1280.
int Layers::GetMask(std::initializer_list<std::string_view> names) {
  int mask = 0;
  for (auto n : names) {
    int l = NameToLayer(n);
    if (l >= 0) mask |= 1 << l;
  }
  return mask;
}

}  // namespace engine
