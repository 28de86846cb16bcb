#pragma once
// Colliders: shapes attached to scene objects that follow their transforms.  A collider under a
// rigid body (on the body's object or a child of it) moves with that body; any other collider is
// a static or transform-driven shape.  Triggers report contacts instead of blocking.
#include <glm/glm.hpp>
#include <memory>
#include <vector>

#include "engine/core/Bounds.h"
#include "engine/core/Component.h"

namespace engine {

class Rigidbody;
struct ColliderImpl;

// What a collider looks like, in its own object's local space (before the object's scale).
struct ColliderShape {
  enum class Kind { Box, Sphere, Capsule, Mesh };
  Kind kind = Kind::Box;
  glm::vec3 center{0};
  glm::vec3 size{1};     // box
  float radius = 0.5f;   // sphere, capsule
  float height = 2.0f;   // capsule, end to end
  int direction = 1;     // capsule axis: 0 x, 1 y, 2 z
  const std::vector<glm::vec3>* vertices = nullptr;  // mesh
  const std::vector<int>* indices = nullptr;         // mesh, three per triangle
  bool convex = false;                               // mesh
  uint64_t meshRevision = 0;
};

class Collider : public Component {
 public:
  Collider();
  ~Collider() override;

  bool isTrigger = false;

  // The rigid body this collider moves with (null for static or trigger-only shapes).
  Rigidbody* attachedRigidbody() const;
  virtual ColliderShape Shape() const = 0;
  // World-space axis-aligned bounds of the shape.
  void GetWorldBounds(glm::vec3& min, glm::vec3& max) const;
  Bounds bounds() const {
    Bounds b;
    GetWorldBounds(b.min, b.max);
    return b;
  }
  // Appends the shape's surface as world-space triangles (navigation baking, debug drawing).
  void AppendWorldTriangles(std::vector<glm::vec3>& vertices, std::vector<int>& indices) const;
  // The closest point of the shape's bounds to `point` (the point itself when inside).
  glm::vec3 ClosestPointOnBounds(glm::vec3 point) const;

  bool WantsFrameCalls() const override { return false; }
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

  ColliderImpl* impl() const { return m_impl.get(); }

 private:
  std::unique_ptr<ColliderImpl> m_impl;
};

class BoxCollider : public Collider {
 public:
  glm::vec3 center{0};
  glm::vec3 size{1};
  ColliderShape Shape() const override;
};

class SphereCollider : public Collider {
 public:
  glm::vec3 center{0};
  float radius = 0.5f;
  ColliderShape Shape() const override;
};

class CapsuleCollider : public Collider {
 public:
  glm::vec3 center{0};
  float radius = 0.5f;
  float height = 2.0f;
  int direction = 1;
  ColliderShape Shape() const override;
};

// A triangle mesh (static geometry) or, with `convex`, its convex hull (props, moving bodies).
// A non-convex mesh under a moving rigid body is used as its convex hull.
class MeshCollider : public Collider {
 public:
  bool convex = false;
  std::vector<glm::vec3> vertices;
  std::vector<int> triangles;
  // Replaces the mesh (bump the revision so the physics shape is rebuilt).
  void SetMesh(std::vector<glm::vec3> verts, std::vector<int> tris);
  ColliderShape Shape() const override;
  uint64_t meshRevision = 1;
};

}  // namespace engine
