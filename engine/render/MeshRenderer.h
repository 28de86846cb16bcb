#pragma once
// What draws a scene object: a MeshFilter names the mesh (an asset or a built-in primitive), a
// MeshRenderer draws it with its materials (one per sub-mesh slot; this engine's meshes have one
// slot, extra materials draw the same mesh again, as in the usual engines).
//
// `sharedMaterials` are the assets as loaded and may be shared by many renderers; `materials()`
// gives this renderer its own copies on first use, so per-object changes ("_DisslveAmount" of one
// character) do not leak into others.
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/Material.h"
#include "engine/core/Component.h"
#include "engine/render/Mesh.h"

namespace engine {

class Renderer : public Component {
 public:
  std::vector<std::shared_ptr<Material>> sharedMaterials;
  bool castShadows = true;
  bool receiveShadows = true;
  // Static props never move: the renderer merges them into one buffer per material.
  bool isStatic = false;

  bool WantsFrameCalls() const override { return false; }
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

  std::shared_ptr<Material> sharedMaterial() const { return sharedMaterials.empty() ? nullptr : sharedMaterials[0]; }
  void SetSharedMaterial(std::shared_ptr<Material> m);
  void SetSharedMaterials(std::vector<std::shared_ptr<Material>> list);
  // This renderer's own material copies (made on first call; later calls return the same).
  const std::vector<std::shared_ptr<Material>>& materials();
  std::shared_ptr<Material> material();
  void SetMaterials(std::vector<std::shared_ptr<Material>> list) { SetSharedMaterials(std::move(list)); }

  // World-space bounds of what it draws.
  virtual Bounds worldBounds() const;
  virtual std::shared_ptr<Mesh> drawMesh() const { return nullptr; }

  // Every enabled renderer on an active object.
  static const std::vector<Renderer*>& All();
  // Bumped whenever a renderer is enabled, disabled or changes materials (static batches rebuild).
  static std::uint64_t Generation();
  static void Touch();

 private:
  bool m_ownCopies = false;
};

class MeshFilter : public Component {
 public:
  std::shared_ptr<Mesh> mesh;
  // A built-in shape by name ("Cube", "Plane", "Sphere", "Capsule", "Cylinder", "Quad"), used
  // when `mesh` is not set.
  std::string primitive;
  bool WantsFrameCalls() const override { return false; }
  std::shared_ptr<Mesh> sharedMesh() const;
};

class MeshRenderer : public Renderer {
 public:
  std::shared_ptr<Mesh> drawMesh() const override;
};

// Characters' bodies.  With `bones` (set by a ModelRoot from the model's skin) the mesh is
// skinned on the GPU: each vertex follows up to four bones; without, it draws rigidly.
class SkinnedMeshRenderer : public MeshRenderer {
 public:
  std::shared_ptr<Mesh> sharedMesh;
  std::vector<Ref<Transform>> bones;   // one per joint slot of the mesh
  std::vector<glm::mat4> bindposes;    // inverse bind matrices, one per bone
  std::shared_ptr<Mesh> drawMesh() const override;
  bool skinning() const;
  // The matrices that carry bind-pose mesh space to the current pose in this object's space.
  void ComputeJointMatrices(std::vector<glm::mat4>& out) const;
  Bounds worldBounds() const override;
};

// A soft dark disc on the ground under a character, so depth reads without shadow maps.
class BlobShadow : public Component {
 public:
  float radius = 0.5f;
  float opacity = 0.45f;
  float groundY = 0;        // world height of the ground it lies on
  bool followGround = true; // lie at the object's own height (its feet) instead of groundY
  bool WantsFrameCalls() const override { return false; }
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override { OnDisable(); }
  static const std::vector<BlobShadow*>& All();
};

}  // namespace engine
