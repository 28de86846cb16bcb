/*
 * Turns a collider's fields into a ColliderShape and, from that, into world-space triangles and
 * bounds. Shape() is the virtual step: AppendWorldTriangles triangulates its result in local space
 * and applies the object's matrix, GetWorldBounds boxes those triangles, and ClosestPointOnBounds
 * clamps to that box. None of these results are cached here, so a changed field shows in the next
 * call. The enable, disable and destroy hooks add the collider to the shared PhysicsScene or take
 * it out.
 */
#include "engine/physics/Collider.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/PhysicsScene.h"
#include "engine/physics/Rigidbody.h"

namespace engine {
namespace {

// Unit-space surface of a shape (before the object's transform).
void LocalTriangles(const ColliderShape& s, glm::vec3 scale, std::vector<glm::vec3>& v, std::vector<int>& idx) {
  auto quad = [&](int a, int b, int c, int d) { idx.insert(idx.end(), {a, b, c, a, c, d}); };
  switch (s.kind) {
    case ColliderShape::Kind::Box: {
      glm::vec3 h = glm::abs(s.size) * 0.5f;
      int base = int(v.size());
      // Corner numbers are bit sets: bit 0 picks +x, bit 1 +y, bit 2 +z. Corner 5 (binary 101) is
      // (+x, -y, +z), and the face table below relies on this numbering.
      for (int i = 0; i < 8; ++i)
        v.push_back(s.center + glm::vec3(i & 1 ? h.x : -h.x, i & 2 ? h.y : -h.y, i & 4 ? h.z : -h.z));
      // Outward faces, clockwise seen from outside in this left-handed space.
      int f[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
      for (auto& q : f) quad(base + q[0], base + q[1], base + q[2], base + q[3]);
      break;
    }
    case ColliderShape::Kind::Sphere:
    case ColliderShape::Kind::Capsule: {
      // A coarse ring-and-cap approximation: enough for baking and debug views.
      bool capsule = s.kind == ColliderShape::Kind::Capsule;
      int d = capsule ? std::clamp(s.direction, 0, 2) : 1;
      float r = std::max(0.0f, s.radius);
      // The height includes the caps, so this is half of the straight part only: height 2 and
      // radius 0.5 give 0.5, which puts the top ring at y = 1. A height below twice the radius
      // gives 0 and leaves a sphere.
      float half = capsule ? std::max(0.0f, s.height * 0.5f - r) : 0.0f;
      const int rings = 6, segs = 8;
      int base = int(v.size());
      for (int i = 0; i <= rings; ++i) {
        float phi = float(M_PI) * float(i) / rings;
        // rings above the equator sit on the upper cap, the rest on the lower: the band
        // between them is the cylinder
        float y = std::cos(phi) * r + (i <= rings / 2 ? half : -half);
        float rr = std::sin(phi) * r;
        for (int k = 0; k < segs; ++k) {
          float th = 2 * float(M_PI) * float(k) / segs;
          glm::vec3 p(std::cos(th) * rr, y, std::sin(th) * rr);
          glm::vec3 q = p;
          if (d == 0) q = glm::vec3(p.y, p.x, p.z);
          if (d == 2) q = glm::vec3(p.x, p.z, p.y);
          v.push_back(s.center + q);
        }
      }
      for (int i = 0; i < rings; ++i)
        for (int k = 0; k < segs; ++k) {
          // The modulo joins the last segment to the first. At the poles the eight ring points
          // practically coincide, so one triangle of each quad there has no real area.
          int a = base + i * segs + k, b = base + i * segs + (k + 1) % segs;
          int c = base + (i + 1) * segs + (k + 1) % segs, e = base + (i + 1) * segs + k;
          quad(a, b, c, e);
        }
      break;
    }
    case ColliderShape::Kind::Mesh: {
      if (!s.vertices || !s.indices) break;
      int base = int(v.size());
      int nv = int(s.vertices->size());
      for (glm::vec3 p : *s.vertices) v.push_back(p);
      for (size_t i = 0; i + 2 < s.indices->size(); i += 3) {
        int a = (*s.indices)[i], b = (*s.indices)[i + 1], c = (*s.indices)[i + 2];
        // A bad index drops just its own triangle; the vertices are already added and still count
        // towards the bounds.
        if (a < 0 || b < 0 || c < 0 || a >= nv || b >= nv || c >= nv) continue;
        idx.insert(idx.end(), {base + a, base + b, base + c});
      }
      break;
    }
  }
  (void)scale;
}

}  // namespace

Collider::Collider() : m_impl(std::make_unique<ColliderImpl>()) {}
Collider::~Collider() {
  if (m_impl && m_impl->registered) PhysicsScene::Get().Unregister(this);
}

// The body recorded in the impl wins. Without one, only a trigger searches up the hierarchy; a
// solid collider reports null.
Rigidbody* Collider::attachedRigidbody() const {
  if (m_impl->attached) return m_impl->attached;
  if (!gameObject()) return nullptr;
  return isTrigger ? gameObject()->GetComponentInParent<Rigidbody>() : nullptr;
}

void Collider::OnEnable() { PhysicsScene::Get().Register(this); }
void Collider::OnDisable() { PhysicsScene::Get().Unregister(this); }
void Collider::OnDestroy() { PhysicsScene::Get().Unregister(this); }

void Collider::AppendWorldTriangles(std::vector<glm::vec3>& vertices, std::vector<int>& indices) const {
  std::vector<glm::vec3> local;
  // Both offsets must be taken before anything is appended, because the caller's arrays may
  // already hold other shapes. With 8 vertices present, local index 0 becomes 8, and the winding
  // swap starts at `first` to leave earlier triangles alone.
  size_t first = indices.size();
  int base = int(vertices.size());
  std::vector<int> idx;
  LocalTriangles(Shape(), glm::vec3(1), local, idx);
  const glm::mat4& m = gameObject()->transform().localToWorldMatrix();
  for (glm::vec3 p : local) vertices.push_back(glm::vec3(m * glm::vec4(p, 1)));
  for (int i : idx) indices.push_back(i + base);
  // A mirrored transform turns faces inside out: swap the winding back.
  if (glm::determinant(glm::mat3(m)) < 0)
    for (size_t i = first; i + 2 < indices.size(); i += 3) std::swap(indices[i + 1], indices[i + 2]);
}

void Collider::GetWorldBounds(glm::vec3& mn, glm::vec3& mx) const {
  std::vector<glm::vec3> v;
  std::vector<int> idx;
  AppendWorldTriangles(v, idx);
  // The box starts inverted so that the first point sets both corners.
  mn = glm::vec3(INFINITY);
  mx = glm::vec3(-INFINITY);
  for (glm::vec3 p : v) {
    mn = glm::min(mn, p);
    mx = glm::max(mx, p);
  }
  if (v.empty()) mn = mx = gameObject()->transform().position();
}

glm::vec3 Collider::ClosestPointOnBounds(glm::vec3 point) const {
  glm::vec3 mn, mx;
  GetWorldBounds(mn, mx);
  return glm::clamp(point, mn, mx);
}

ColliderShape BoxCollider::Shape() const {
  ColliderShape s;
  s.kind = ColliderShape::Kind::Box;
  s.center = center;
  s.size = size;
  return s;
}

ColliderShape SphereCollider::Shape() const {
  ColliderShape s;
  s.kind = ColliderShape::Kind::Sphere;
  s.center = center;
  s.radius = radius;
  return s;
}

ColliderShape CapsuleCollider::Shape() const {
  ColliderShape s;
  s.kind = ColliderShape::Kind::Capsule;
  s.center = center;
  s.radius = radius;
  s.height = height;
  s.direction = direction;
  return s;
}

void MeshCollider::SetMesh(std::vector<glm::vec3> verts, std::vector<int> tris) {
  vertices = std::move(verts);
  triangles = std::move(tris);
  ++meshRevision;
}

// The shape only borrows the vectors, so it must not outlive this collider. With 4 vertices and 12
// indices, revision 1 yields 1000003 + 124 + 12 = 1000139; SetMesh with equal sizes still changes
// it, to 2000142.
ColliderShape MeshCollider::Shape() const {
  ColliderShape s;
  s.kind = ColliderShape::Kind::Mesh;
  s.vertices = &vertices;
  s.indices = &triangles;
  s.convex = convex;
  // Size changes are noticed even when the caller forgot to bump the revision.
  s.meshRevision = meshRevision * 1000003ull + vertices.size() * 31 + triangles.size();
  return s;
}

}  // namespace engine
