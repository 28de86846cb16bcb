/*
 * Keeps the process-wide lists of enabled renderers and blob shadows, and works out what a
 * renderer draws: its mesh, materials, world box and joint matrices. Enabling a component adds it
 * to its list and disabling or destroying takes it out; the lists hold raw pointers and own
 * nothing. Each change to the renderer list, and each material change made through the methods
 * here, raises one shared generation number that the render system compares to decide whether its
 * static batches still hold. Code that writes sharedMaterials directly raises nothing and has to
 * call Touch itself.
 */
#include "engine/render/MeshRenderer.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Registry.h"

namespace engine {
namespace {
// A function-local static is built on first call, so a component enabled during another file's
// static initialisation still finds a constructed list.
std::vector<Renderer*>& Renderers() {
  static std::vector<Renderer*> list;
  return list;
}
std::vector<BlobShadow*>& Blobs() {
  static std::vector<BlobShadow*> list;
  return list;
}
// Starts above the render system's remembered batchGeneration of 0, so the first batched frame
// builds its batches.
std::uint64_t g_generation = 1;
}  // namespace

// The search keeps a second enable from listing the renderer twice, which would draw it twice.
void Renderer::OnEnable() {
  auto& l = Renderers();
  if (std::find(l.begin(), l.end(), this) == l.end()) l.push_back(this);
  Touch();
}
void Renderer::OnDisable() {
  std::erase(Renderers(), this);
  Touch();
}
void Renderer::OnDestroy() {
  std::erase(Renderers(), this);
  Touch();
}
const std::vector<Renderer*>& Renderer::All() { return Renderers(); }
std::uint64_t Renderer::Generation() { return g_generation; }
void Renderer::Touch() { ++g_generation; }

// Replaces slot 0 only and leaves further slots alone. Dropping the own-copies flag makes the next
// materials() call copy every filled slot again.
void Renderer::SetSharedMaterial(std::shared_ptr<Material> m) {
  if (sharedMaterials.empty())
    sharedMaterials.push_back(std::move(m));
  else
    sharedMaterials[0] = std::move(m);
  m_ownCopies = false;
  Touch();
}

void Renderer::SetSharedMaterials(std::vector<std::shared_ptr<Material>> list) {
  sharedMaterials = std::move(list);
  m_ownCopies = false;
  Touch();
}

// The copies take the place of the originals inside sharedMaterials, so drawing and
// sharedMaterial() see them from then on. Null slots stay null, and one material in two slots
// becomes two copies. Touch is needed because static batches group by material pointer.
const std::vector<std::shared_ptr<Material>>& Renderer::materials() {
  if (!m_ownCopies) {
    for (auto& m : sharedMaterials)
      if (m) m = std::make_shared<Material>(*m);
    m_ownCopies = true;
    Touch();
  }
  return sharedMaterials;
}

std::shared_ptr<Material> Renderer::material() {
  auto& list = materials();
  return list.empty() ? nullptr : list[0];
}

// Carries the eight corners of the local box to world space and boxes them again, so a rotated
// mesh gets a box that encloses it but may be looser than the mesh.
Bounds Renderer::worldBounds() const {
  auto mesh = drawMesh();
  const glm::mat4& m = transform().localToWorldMatrix();
  Bounds local = mesh ? mesh->bounds : Bounds{};
  // Starts inside out, so the first corner sets both ends.
  Bounds out{glm::vec3(1e30f), glm::vec3(-1e30f)};
  for (int i = 0; i < 8; ++i) {
    // Each bit of i picks one axis: i = 5 (binary 101) takes max.x, min.y and max.z.
    glm::vec3 c{(i & 1) ? local.max.x : local.min.x, (i & 2) ? local.max.y : local.min.y,
                (i & 4) ? local.max.z : local.min.z};
    glm::vec3 w = glm::vec3(m * glm::vec4(c, 1));
    out.min = glm::min(out.min, w);
    out.max = glm::max(out.max, w);
  }
  return out;
}

std::shared_ptr<Mesh> MeshFilter::sharedMesh() const {
  if (mesh) return mesh;
  return primitive.empty() ? nullptr : Mesh::Primitive(primitive);
}

std::shared_ptr<Mesh> MeshRenderer::drawMesh() const {
  auto* f = GetComponent<MeshFilter>();
  return f ? f->sharedMesh() : nullptr;
}

std::shared_ptr<Mesh> SkinnedMeshRenderer::drawMesh() const {
  return sharedMesh ? sharedMesh : MeshRenderer::drawMesh();
}

// The two lists must have equal lengths because ComputeJointMatrices reads bindposes by bone index
// without a check of its own.
bool SkinnedMeshRenderer::skinning() const {
  auto mesh = drawMesh();
  return mesh && mesh->skinned() && !bones.empty() && bones.size() == bindposes.size();
}

// Read the product from the right: the bind matrix takes a vertex into bone space, the bone takes
// it to the world, and toLocal brings it into this object's space, so the usual model matrix can
// follow. A missing bone gives identity, which leaves its vertices in bind pose. Call it only when
// skinning() holds.
void SkinnedMeshRenderer::ComputeJointMatrices(std::vector<glm::mat4>& out) const {
  out.resize(bones.size());
  const glm::mat4 toLocal = glm::inverse(transform().localToWorldMatrix());
  for (size_t i = 0; i < bones.size(); ++i) {
    const Transform* b = bones[i].Get();
    out[i] = b ? toLocal * b->localToWorldMatrix() * bindposes[i] : glm::mat4(1);
  }
}

Bounds SkinnedMeshRenderer::worldBounds() const {
  Bounds out = MeshRenderer::worldBounds();
  if (!skinning()) return out;
  // The pose moves the skin away from its bind-pose box: take the bones in, with a margin.
  const float margin = 0.25f;
  // A bone at x = 2 stretches the box to cover at least 1.75 to 2.25 on that axis.
  for (auto& ref : bones)
    if (const Transform* b = ref.Get()) {
      glm::vec3 p = b->position();
      out.min = glm::min(out.min, p - glm::vec3(margin));
      out.max = glm::max(out.max, p + glm::vec3(margin));
    }
  return out;
}

void BlobShadow::OnEnable() {
  auto& l = Blobs();
  if (std::find(l.begin(), l.end(), this) == l.end()) l.push_back(this);
}
void BlobShadow::OnDisable() { std::erase(Blobs(), this); }
const std::vector<BlobShadow*>& BlobShadow::All() { return Blobs(); }

HS_REGISTER_COMPONENT(Renderer, b.Field("materials", &Renderer::sharedMaterials)
                                    .Field("castShadows", &Renderer::castShadows)
                                    .Field("receiveShadows", &Renderer::receiveShadows)
                                    .Field("isStatic", &Renderer::isStatic));
HS_REGISTER_COMPONENT(MeshRenderer, b.Base<Renderer>());
HS_REGISTER_COMPONENT(SkinnedMeshRenderer,
                      b.Base<MeshRenderer>().Field("sharedMesh", &SkinnedMeshRenderer::sharedMesh));
HS_REGISTER_COMPONENT(MeshFilter, b.Field("mesh", &MeshFilter::mesh).Field("primitive", &MeshFilter::primitive));
HS_REGISTER_COMPONENT(BlobShadow, b.Field("radius", &BlobShadow::radius)
                                      .Field("opacity", &BlobShadow::opacity)
                                      .Field("groundY", &BlobShadow::groundY)
                                      .Field("followGround", &BlobShadow::followGround));

}  // namespace engine
