#pragma once
// Triangle meshes: positions, normals, texture coordinates and indices, with the procedural
// primitives the content uses.  A triangle's front face is the side its (b - a) x (c - a)
// normal points to, in the engine's own (left-handed) coordinates.
#include <glm/glm.hpp>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/core/Bounds.h"
#include "engine/core/Asset.h"

namespace engine {

enum class PrimitiveType { Cube, Plane, Sphere, Capsule, Cylinder, Quad };

class Mesh : public Asset {
 public:
  std::string name;
  std::vector<glm::vec3> vertices;
  std::vector<glm::vec3> normals;
  std::vector<glm::vec2> uv;
  std::vector<std::uint32_t> triangles;  // three indices per triangle
  std::vector<glm::vec4> colors;          // per-vertex colours; empty: white
  // Skinned meshes: four joint slots and their weights per vertex (empty when rigid).
  std::vector<glm::vec4> boneIndices;
  std::vector<glm::vec4> boneWeights;
  bool skinned() const { return !boneIndices.empty() && boneIndices.size() == vertices.size(); }

  Bounds bounds;
  void RecalculateBounds();
  void RecalculateNormals();
  // Bumped on every change so the renderer uploads again.
  void MarkChanged() { ++version; }
  std::uint64_t version = 1;

  // The renderer's buffers for this mesh (0 = not uploaded).
  std::uint32_t gpuVao = 0, gpuVbo = 0, gpuIbo = 0;
  std::uint64_t gpuVersion = 0;
  ~Mesh() override;

  // Shared instances of the built-in shapes (the same sizes as the usual editor primitives:
  // unit cube, 10 x 10 plane facing +y, sphere of radius 0.5, capsule of height 2 and radius 0.5,
  // cylinder of height 2 and radius 0.5, unit quad facing -z).
  static std::shared_ptr<Mesh> Primitive(PrimitiveType type);
  // By name ("Cube", "Plane", "Sphere", "Capsule", "Cylinder", "Quad"); null when unknown.
  static std::shared_ptr<Mesh> Primitive(const std::string& name);
  static std::shared_ptr<Mesh> Build(PrimitiveType type);

  // A mesh file (".mesh", JSON): { "vertices": [x,y,z, ...], "normals": [...], "uv": [u,v, ...],
  // "triangles": [i, ...] }.  Normals are computed when missing.  Null with `error` when malformed.
  static std::shared_ptr<Mesh> FromJson(const nlohmann::json& j, std::string* error = nullptr);
};

// Called when a mesh with GPU buffers is destroyed (installed by the renderer).
using MeshReleaser = void (*)(Mesh&);
void SetMeshReleaser(MeshReleaser fn);

}  // namespace engine
