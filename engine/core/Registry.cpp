/*
 * Keeps the registered component types and builds each description the first time it is looked up.
 * Add only stores the builder; Find and All run it through Built, and a builder may look up its
 * base types in turn, which is why the mutex is recursive. The rest serves users of a description:
 * searches by field or method name, and turning references in JSON into scene objects.
 */
#include "engine/core/Registry.h"

#include <mutex>

#include "engine/core/Log.h"
#include "engine/core/Transform.h"

namespace engine {
namespace {
struct Entry {
  std::unique_ptr<TypeInfo> info;
  std::function<void(TypeInfo&)> build;
  bool built = false;
  bool building = false;
};
struct Types {
  std::map<std::string, Entry*, std::less<>> byName;
  std::unordered_map<std::type_index, Entry*> byType;
  std::vector<std::unique_ptr<Entry>> entries;
  std::recursive_mutex mutex;
};
Types& T() {
  // Created on first use, so static registrars can call Add before main in whatever order they
  // run.
  static Types* t = new Types();
  return *t;
}
const TypeInfo* Built(Entry* e) {
  // The building flag stops endless recursion: a builder that looks up its own type gets the
  // partly filled description back.
  if (!e->built && !e->building) {
    e->building = true;
    e->build(*e->info);
    e->built = true;
    e->building = false;
  }
  return e->info.get();
}
}  // namespace

void Registry::Add(std::string name, std::type_index type, std::function<void(TypeInfo&)> build) {
  auto& t = T();
  std::lock_guard lock(t.mutex);
  auto e = std::make_unique<Entry>();
  e->info = std::make_unique<TypeInfo>();
  e->info->name = name;
  e->info->type = type;
  e->build = std::move(build);
  t.byName[name] = e.get();
  t.byType[type] = e.get();
  // The entry is held by pointer, so the addresses in both maps stay good as the vector grows.
  t.entries.push_back(std::move(e));
}

const TypeInfo* Registry::Find(std::string_view name) {
  auto& t = T();
  std::lock_guard lock(t.mutex);
  auto it = t.byName.find(name);
  return it == t.byName.end() ? nullptr : Built(it->second);
}

const TypeInfo* Registry::Find(std::type_index type) {
  auto& t = T();
  std::lock_guard lock(t.mutex);
  auto it = t.byType.find(type);
  return it == t.byType.end() ? nullptr : Built(it->second);
}

std::vector<const TypeInfo*> Registry::All() {
  auto& t = T();
  std::lock_guard lock(t.mutex);
  std::vector<const TypeInfo*> out;
  for (auto& e : t.entries) out.push_back(Built(e.get()));
  return out;
}

bool Registry::IsA(const TypeInfo* info, const TypeInfo* base) {
  if (!info || !base) return false;
  if (info == base) return true;
  // One pass is enough because Base() has already copied the ancestors' own bases into this list.
  for (auto* b : info->bases)
    if (b == base) return true;
  return false;
}

const FieldInfo* TypeInfo::FindField(std::string_view n) const {
  for (auto& f : fields)
    if (f.name == n) return &f;
  return nullptr;
}

const MethodInfo* TypeInfo::FindMethod(std::string_view n) const {
  for (auto& m : methods)
    if (m.name == n) return &m;
  return nullptr;
}

void FieldTraits<glm::quat>::Load(glm::quat& d, const nlohmann::json& j, LoadContext&) {
  // Four numbers are x, y, z, w, while the constructor takes w first: [0, 0, 0, 1] is no rotation.
  // Otherwise three Euler angles are needed, and at() throws on a shorter array.
  if (j.size() == 4)
    d = glm::quat(j[3].get<float>(), j[0].get<float>(), j[1].get<float>(), j[2].get<float>());
  else
    d = EulerToQuat({j.at(0).get<float>(), j.at(1).get<float>(), j.at(2).get<float>()});
}

GameObject* LoadContext::ResolveObject(const nlohmann::json& ref, std::string* component) const {
  std::string path;
  if (ref.is_string()) {
    path = ref.get<std::string>();
  } else if (ref.is_object()) {
    path = ref.value("ref", std::string());
    // A reference given as a bare string leaves the caller's component name untouched.
    if (component) *component = ref.value("component", std::string());
  } else {
    Log::Error(source + ": an object reference must be a path or {\"ref\": path}");
    return nullptr;
  }
  GameObject* go = nullptr;
  if (!path.empty() && path[0] == '/') {
    std::string_view rest(path);
    rest.remove_prefix(1);
    auto slash = rest.find('/');
    // For "/A/B/C" this is "A", matched against the scene roots, and "B/C" is then searched below
    // that root. For "/A" there is no second slash and the root itself is the answer.
    std::string_view first = rest.substr(0, slash);
    for (GameObject* r : sceneRoots)
      if (r->name == first) {
        go = r;
        break;
      }
    if (go && slash != std::string_view::npos) {
      Transform* t = go->transform().Find(rest.substr(slash + 1));
      go = t ? t->gameObject() : nullptr;
    }
  } else if (root) {
    Transform* t = root->transform().Find(path);
    go = t ? t->gameObject() : nullptr;
  }
  if (!go) Log::Error(source + ": reference to a missing object \"" + path + "\"");
  return go;
}

void LoadContext::MissingComponent(const nlohmann::json& ref, const std::string& component) const {
  Log::Error(source + ": object " + ref.dump() + " has no component " +
             (component.empty() ? std::string("of the wanted type") : component));
}

}  // namespace engine
