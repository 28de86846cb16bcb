/*
 * Turns a loaded model into child objects under its holder. Build resolves the model, walks the
 * node tree to find or create an object for each node, and then gives the mesh nodes their
 * renderers; m_nodes, indexed like the model's own nodes, links the two passes. MeshOf converts
 * model primitives into engine meshes and caches them in the model, so holders of one model share
 * vertex data and GPU buffers. Building again finds the same children by name and binds them anew.
 */
#include "engine/render/ModelRoot.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"

namespace engine {
namespace {

// One material shared by all primitives that name none, so a change made to it directly shows on
// each of them.
std::shared_ptr<Material> DefaultMaterial() {
  static auto m = [] {
    auto mat = std::make_shared<Material>();
    mat->name = "model default";
    return mat;
  }();
  return m;
}

// Looks at direct children only, and the first match wins, so sibling nodes need distinct names to
// get objects of their own. Objects being destroyed are passed over, or a node would be bound to
// one about to vanish.
GameObject* ChildNamed(Transform& parent, const std::string& name) {
  for (Transform* c : parent.children())
    if (c->gameObject() && c->gameObject()->name == name && !c->gameObject()->destroying()) return c->gameObject();
  return nullptr;
}

}  // namespace

std::shared_ptr<Mesh> ModelRoot::MeshOf(Model& model, int mesh, int primitive) {
  if (mesh < 0 || size_t(mesh) >= model.meshes.size()) return nullptr;
  const auto& prims = model.meshes[size_t(mesh)].primitives;
  if (primitive < 0 || size_t(primitive) >= prims.size()) return nullptr;
  // The cache mirrors the model's shape: one list per mesh, one slot per primitive. It is sized on
  // first use.
  if (model.drawMeshes.size() != model.meshes.size()) model.drawMeshes.resize(model.meshes.size());
  auto& slots = model.drawMeshes[size_t(mesh)];
  if (slots.size() != prims.size()) slots.resize(prims.size());
  // An empty slot casts to null and falls through to the conversion below.
  if (auto m = std::dynamic_pointer_cast<Mesh>(slots[size_t(primitive)])) return m;
  const ModelPrimitive& p = prims[size_t(primitive)];
  auto m = std::make_shared<Mesh>();
  m->name = model.meshes[size_t(mesh)].name;
  m->vertices = p.positions;
  m->uv = p.uv;
  m->triangles = p.indices;
  m->colors = p.colors;
  m->boneIndices = p.joints;
  m->boneWeights = p.weights;
  // File normals count only when there is one per vertex; otherwise they are computed from the
  // triangles.
  if (p.normals.size() == p.positions.size())
    m->normals = p.normals;
  else
    m->RecalculateNormals();
  m->bounds = p.bounds;
  slots[size_t(primitive)] = m;
  return m;
}

GameObject* ModelRoot::NodeObject(int index) const {
  return index >= 0 && size_t(index) < m_nodes.size() ? m_nodes[size_t(index)].Get() : nullptr;
}

bool ModelRoot::Build() {
  if (!gameObject()) return false;
  // Resolves again when `model` was changed since the last build. Children made for the earlier
  // model are not removed here.
  if (!m_model || m_model->uri != model) {
    m_model.reset();
    if (model.empty()) {
      Log::Error("ModelRoot on \"" + gameObject()->name + "\": no model named");
      return false;
    }
    m_model = std::dynamic_pointer_cast<Model>(AssetResolver::Resolve(model, typeid(Model)));
    if (!m_model) {
      Log::Error("ModelRoot on \"" + gameObject()->name + "\": cannot load model " + model);
      return false;
    }
  }
  Model& md = *m_model;
  // Nodes that no root leads to stay null here, and the second pass skips them.
  m_nodes.assign(md.nodes.size(), nullptr);
  const int layer = gameObject()->layer;
  // Objects first (parents before children), so skins can bind joints anywhere in the tree.
  std::vector<std::pair<int, Transform*>> todo;
  // The list is used as a stack, so pushing in reverse visits in file order: roots A, B go in as
  // B, A and A comes out first.
  for (auto it = md.roots.rbegin(); it != md.roots.rend(); ++it) todo.push_back({*it, &transform()});
  while (!todo.empty()) {
    auto [i, parent] = todo.back();
    todo.pop_back();
    const ModelNode& n = md.nodes[size_t(i)];
    // A reused child keeps its components and layer, but its local pose is overwritten with the
    // model's.
    GameObject* go = ChildNamed(*parent, n.name);
    if (!go) {
      go = GameObject::Create(n.name, parent);
      go->layer = layer;
    }
    go->transform().SetLocalPosition(n.translation);
    go->transform().SetLocalRotation(n.rotation);
    go->transform().SetLocalScale(n.scale);
    m_nodes[size_t(i)] = go;
    for (auto c = n.children.rbegin(); c != n.children.rend(); ++c) todo.push_back({*c, &go->transform()});
  }
  // Then what draws.
  for (size_t i = 0; i < md.nodes.size(); ++i) {
    const ModelNode& n = md.nodes[i];
    GameObject* go = m_nodes[i].Get();
    if (n.mesh < 0 || !go) continue;
    const auto& prims = md.meshes[size_t(n.mesh)].primitives;
    for (size_t k = 0; k < prims.size(); ++k) {
      // A mesh of several materials: the extra primitives hang on children of the node.
      GameObject* holder = go;
      if (k > 0) {
        // A node "Body" with three primitives draws the first itself and the others on children
        // "Body_1" and "Body_2".
        std::string sub = n.name + "_" + std::to_string(k);
        holder = ChildNamed(go->transform(), sub);
        if (!holder) {
          holder = GameObject::Create(sub, &go->transform());
          holder->layer = layer;
        }
      }
      auto mesh = MeshOf(md, n.mesh, int(k));
      const int mi = prims[k].material;
      std::shared_ptr<Material> mat = mi >= 0 ? md.materials[size_t(mi)] : DefaultMaterial();
      Renderer* r = nullptr;
      // A node with a skin whose mesh lacks joint data is drawn rigidly by the branch below.
      if (n.skin >= 0 && mesh->skinned()) {
        auto* s = holder->GetComponent<SkinnedMeshRenderer>();
        if (!s) s = holder->AddComponent<SkinnedMeshRenderer>();
        s->sharedMesh = mesh;
        const ModelSkin& skin = md.skins[size_t(n.skin)];
        s->bones.clear();
        // A joint without an object keeps its place as null; leaving it out would shift later
        // bones against inverseBind.
        for (int j : skin.joints) s->bones.emplace_back(m_nodes[size_t(j)].Get() ? &m_nodes[size_t(j)]->transform() : nullptr);
        s->bindposes = skin.inverseBind;
        r = s;
      } else {
        auto* f = holder->GetComponent<MeshFilter>();
        if (!f) f = holder->AddComponent<MeshFilter>();
        f->mesh = mesh;
        r = holder->GetComponent<MeshRenderer>();
        if (!r) r = holder->AddComponent<MeshRenderer>();
      }
      // Materials a template or an earlier build already set are kept.
      if (r->sharedMaterials.empty()) r->SetSharedMaterial(mat);
      r->castShadows = castShadows;
      // Skinned nodes are never static, as a batch bakes vertices once and carries no joints.
      r->isStatic = isStatic && n.skin < 0;
    }
  }
  // Meshes and isStatic were written straight into fields, which raises no generation, so static
  // batches are told here to rebuild.
  Renderer::Touch();
  return true;
}

HS_REGISTER_COMPONENT(ModelRoot, b.Field("model", &ModelRoot::model)
                                     .Field("castShadows", &ModelRoot::castShadows)
                                     .Field("isStatic", &ModelRoot::isStatic));

}  // namespace engine
