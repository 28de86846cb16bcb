#pragma once
// Puts a model file's node tree under the object that holds it.
//
// Usage in a template (".prefab"):
//   { "name": "chair", "components": [
//       { "type": "ModelRoot", "model": "3D/Models/Props/chair.glb", "castShadows": true,
//         "isStatic": false },
//       { "type": "BoxCollider", ... } ] }
// When the object wakes in the world, every node of the model becomes a child object (by the
// node's name, with its local pose); mesh nodes get a MeshFilter + MeshRenderer, skinned ones a
// SkinnedMeshRenderer bound to the joint objects, all with the model's materials ("isStatic":
// true marks them as never moving, so furniture of a level merges into static batches).  The holder
// keeps its own components and colliders.  A child the template already has with a node's name
// is reused (its components stay; a renderer already there keeps its materials), so templates
// can hang objects and references on model nodes ("Armature/Hips/Hand_R/Weapon/p0").  Clips of
// the model ("<uri>#Run") animate these objects by path from the holder.
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/Model.h"
#include "engine/core/Component.h"

namespace engine {

class Mesh;

class ModelRoot : public Component {
 public:
  std::string model;        // asset uri of a .glb
  bool castShadows = true;
  bool isStatic = false;    // the renderers never move (level furniture): batched

  // Builds when the object wakes with a model named (code that adds the component sets
  // `model` and calls Build itself).
  void Awake() override {
    if (!model.empty()) Build();
  }
  bool WantsFrameCalls() const override { return false; }

  // Builds (or binds again) the node objects now; false (with an error line naming the model)
  // when the model cannot be loaded.  Safe to call more than once.
  bool Build();
  const std::shared_ptr<Model>& loaded() const { return m_model; }
  // The object made for node `index` (null before Build or when out of range).
  GameObject* NodeObject(int index) const;

  // The renderer's mesh of a model primitive (made on first use, shared by every holder).
  static std::shared_ptr<Mesh> MeshOf(Model& model, int mesh, int primitive);

 private:
  std::shared_ptr<Model> m_model;
  std::vector<Ref<GameObject>> m_nodes;
};

}  // namespace engine
