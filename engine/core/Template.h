#pragma once
// Object templates: a stored, inert object tree loaded from JSON, and Instantiate, which deep
// copies a tree (template or live) into the world with its internal references remapped.
//
// Template JSON:
//   { "name": "Root", "active": true, "layer": "Camp1" | 8, "tag": "Player",
//     "position": [x,y,z], "rotation": [ex,ey,ez], "scale": [x,y,z],
//     "components": [ { "type": "Prop", "enabled": true, "<field>": <value>, ... } ],
//     "children": [ <object>, ... ] }
// Object references are paths from the template root ({"ref": "Body/Hand", "component": "Weapon"}),
// or from the scene roots when they start with "/".  Assets are {"asset": "uri"}.
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/core/Asset.h"
#include "engine/core/GameObject.h"

namespace engine {

class ObjectTemplate : public Asset {
 public:
  std::vector<std::unique_ptr<GameObject>> objects;  // root first
  GameObject* root() const { return objects.empty() ? nullptr : objects.front().get(); }
};

// Builds an inert tree from JSON; null (with an error line naming `source`) when malformed.
std::shared_ptr<ObjectTemplate> LoadTemplate(const nlohmann::json& j, const std::string& source);
std::shared_ptr<ObjectTemplate> LoadTemplateText(const std::string& text, const std::string& source);

// Builds a scene's objects into the world: {"objects": [<object>, ...]}.  References starting
// with "/" may point across roots.  Returns false when malformed (nothing is added then).
bool LoadSceneObjects(const nlohmann::json& scene, const std::string& source);

// Copies `original` (a template root or a live object) and its subtree into the world.
GameObject* Instantiate(const GameObject* original, Transform* parent = nullptr, bool worldPositionStays = false);
GameObject* Instantiate(const GameObject* original, glm::vec3 position, glm::quat rotation, Transform* parent = nullptr);
inline GameObject* Instantiate(const ObjectTemplate& t, Transform* parent = nullptr) { return Instantiate(t.root(), parent); }

// Component instantiation of a single live component's object, typed.
template <class T>
T* Instantiate(const T* component, Transform* parent = nullptr) {
  GameObject* go = Instantiate(component->gameObject(), parent);
  return go ? go->template GetComponent<T>() : nullptr;
}

// Named layers (the collision layers of the match are "Camp1", "Camp2" and "Map").
struct Layers {
  static int NameToLayer(std::string_view name);  // -1 when unknown
  static std::string LayerToName(int layer);
  static int GetMask(std::initializer_list<std::string_view> names);
};

}  // namespace engine
