/*
 * Builds the primitive shapes, reads meshes from JSON and derives bounds and normals. Build()
 * appends vertices and triangles through Builder, whose Tri() settles the winding, so the shape
 * code only has to say which way is outward. Round shapes are rings swept about the y axis by
 * Revolve(). Primitive() shares one cached mesh per type. GPU objects are released through a hook,
 * so nothing here calls GL.
 */
#include "engine/render/Mesh.h"

#include <cmath>
#include <map>

namespace engine {
namespace {
// While this is null, the destructor leaves GPU objects alone.
MeshReleaser g_releaser = nullptr;
constexpr float kPi = 3.14159265358979f;

struct Builder {
  Mesh& m;
  std::uint32_t Add(glm::vec3 p, glm::vec3 n, glm::vec2 t) {
    m.vertices.push_back(p);
    m.normals.push_back(n);
    m.uv.push_back(t);
    return std::uint32_t(m.vertices.size() - 1);
  }
  // Adds a triangle, turned so its front faces along `outward`.
  void Tri(std::uint32_t a, std::uint32_t b, std::uint32_t c, glm::vec3 outward) {
    glm::vec3 n = glm::cross(m.vertices[b] - m.vertices[a], m.vertices[c] - m.vertices[a]);
    // The cross product gives the side the triangle faces by its current order; if that is against
    // outward, swapping two corners turns it over. Callers can therefore pass corners in either
    // order.
    if (glm::dot(n, outward) < 0) std::swap(b, c);
    m.triangles.insert(m.triangles.end(), {a, b, c});
  }
  // A quad a-b-c-d (in order around its edge) facing `n`.
  void Quad(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d, glm::vec3 n) {
    std::uint32_t i0 = Add(a, n, {0, 0}), i1 = Add(b, n, {1, 0}), i2 = Add(c, n, {1, 1}), i3 = Add(d, n, {0, 1});
    Tri(i0, i1, i2, n);
    Tri(i0, i2, i3, n);
  }
};

// A surface of revolution about y: `profile` gives (radius, y, normal-y weight) rings from bottom to top.
void Revolve(Mesh& m, const std::vector<glm::vec3>& rings, const std::vector<glm::vec2>& ringNormals, int segments,
             glm::vec3 center) {
  Builder b{m};
  std::uint32_t base = std::uint32_t(m.vertices.size());
  for (size_t r = 0; r < rings.size(); ++r) {
    // The first and last columns share a position but have u = 0 and u = 1, so a texture wraps
    // without running backwards across the seam.
    for (int s = 0; s <= segments; ++s) {
      float a = 2 * kPi * float(s) / float(segments);
      glm::vec3 dir{std::cos(a), 0, std::sin(a)};
      glm::vec3 p = dir * rings[r].x + glm::vec3(0, rings[r].y, 0);
      glm::vec3 n = glm::normalize(dir * ringNormals[r].x + glm::vec3(0, ringNormals[r].y, 0));
      b.Add(p, n, {float(s) / float(segments), float(r) / float(rings.size() - 1)});
    }
  }
  int row = segments + 1;
  for (size_t r = 0; r + 1 < rings.size(); ++r) {
    for (int s = 0; s < segments; ++s) {
      // With 24 segments a row has 25 vertices, so i0 = 30 (ring 1, column 5) gives i1 = 31, i2 =
      // 55 and i3 = 56.
      std::uint32_t i0 = base + std::uint32_t(r * row + s), i1 = i0 + 1, i2 = i0 + row, i3 = i2 + 1;
      glm::vec3 mid = (m.vertices[i0] + m.vertices[i3]) * 0.5f;
      glm::vec3 out = mid - glm::vec3(center.x, mid.y, center.z);
      // Degenerate pole rows: push outward from the centre instead.
      if (glm::length(out) < 1e-5f) out = mid - center;
      // At a pole the ring has shrunk to a point, so one of the quad's two triangles has no area
      // and is left out. The tolerance is there because the cosine at the pole is not exactly zero
      // in floating point.
      if (rings[r].x > 1e-6f || rings[r + 1].x > 1e-6f) {
        if (rings[r].x > 1e-6f) b.Tri(i0, i1, i3, out);
        if (rings[r + 1].x > 1e-6f) b.Tri(i0, i3, i2, out);
      }
    }
  }
}

// A fan around a centre vertex. The rim has its own vertices with vertical normals, so the edge to
// the side wall is shaded sharply; the texture is a disc cut from the unit square.
void Cap(Mesh& m, float y, float radius, int segments, bool up) {
  Builder b{m};
  glm::vec3 n{0, up ? 1.0f : -1.0f, 0};
  std::uint32_t c = b.Add({0, y, 0}, n, {0.5f, 0.5f});
  std::uint32_t first = std::uint32_t(m.vertices.size());
  for (int s = 0; s <= segments; ++s) {
    float a = 2 * kPi * float(s) / float(segments);
    b.Add({std::cos(a) * radius, y, std::sin(a) * radius}, n, {0.5f + std::cos(a) * 0.5f, 0.5f + std::sin(a) * 0.5f});
  }
  for (int s = 0; s < segments; ++s) b.Tri(c, first + s, first + s + 1, n);
}

}  // namespace

void SetMeshReleaser(MeshReleaser fn) { g_releaser = fn; }

Mesh::~Mesh() {
  // The hook is called only if the mesh still has a GPU object, so meshes that were never uploaded
  // cost nothing here.
  if (g_releaser && (gpuVao || gpuVbo || gpuIbo)) g_releaser(*this);
}

void Mesh::RecalculateBounds() {
  if (vertices.empty()) {
    bounds = {};
    return;
  }
  bounds.min = bounds.max = vertices[0];
  for (auto& v : vertices) {
    bounds.min = glm::min(bounds.min, v);
    bounds.max = glm::max(bounds.max, v);
  }
}

// The cross product's length is twice the triangle's area, so larger triangles weigh more in a
// shared vertex's normal. Triangles with an index out of range are skipped, and so is an
// incomplete triple at the end.
void Mesh::RecalculateNormals() {
  normals.assign(vertices.size(), glm::vec3(0));
  for (size_t i = 0; i + 2 < triangles.size(); i += 3) {
    auto a = triangles[i], b = triangles[i + 1], c = triangles[i + 2];
    if (a >= vertices.size() || b >= vertices.size() || c >= vertices.size()) continue;
    glm::vec3 n = glm::cross(vertices[b] - vertices[a], vertices[c] - vertices[a]);
    normals[a] += n;
    normals[b] += n;
    normals[c] += n;
  }
  // A vertex with no usable triangle gets straight up, since normalising a zero vector would give
  // NaN.
  for (auto& n : normals) n = glm::length(n) > 1e-12f ? glm::normalize(n) : glm::vec3(0, 1, 0);
}

std::shared_ptr<Mesh> Mesh::Build(PrimitiveType type) {
  auto m = std::make_shared<Mesh>();
  Builder b{*m};
  const int seg = 24;
  switch (type) {
    case PrimitiveType::Cube: {
      m->name = "Cube";
      const glm::vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
      for (int a = 0; a < 3; ++a)
        for (float sgn : {1.0f, -1.0f}) {
          // The other two axes span the face: for x they are y and z. On the negative side the
          // same corner order would face inward, which Tri() corrects.
          glm::vec3 n = axes[a] * sgn, u = axes[(a + 1) % 3], v = axes[(a + 2) % 3];
          glm::vec3 c = n * 0.5f;
          b.Quad(c - u * 0.5f - v * 0.5f, c + u * 0.5f - v * 0.5f, c + u * 0.5f + v * 0.5f, c - u * 0.5f + v * 0.5f, n);
        }
      break;
    }
    case PrimitiveType::Plane: {
      m->name = "Plane";
      const int n = 10;
      // 11 x 11 vertices one unit apart cover -5 to 5, and the texture spans the whole plane once.
      for (int z = 0; z <= n; ++z)
        for (int x = 0; x <= n; ++x)
          b.Add({-5.0f + float(x), 0, -5.0f + float(z)}, {0, 1, 0}, {float(x) / n, float(z) / n});
      for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x) {
          std::uint32_t i0 = z * (n + 1) + x, i1 = i0 + 1, i2 = i0 + n + 1, i3 = i2 + 1;
          b.Tri(i0, i1, i3, {0, 1, 0});
          b.Tri(i0, i3, i2, {0, 1, 0});
        }
      break;
    }
    case PrimitiveType::Quad:
      m->name = "Quad";
      // Faces -z, towards a viewer looking along the engine's forward z.
      b.Quad({-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}, {0, 0, -1});
      break;
    case PrimitiveType::Sphere: {
      m->name = "Sphere";
      std::vector<glm::vec3> rings;
      std::vector<glm::vec2> normals;
      const int stacks = 16;
      // The angle runs from -90 to 90 degrees over 17 rings. On a sphere around the origin the
      // normal is the position's direction, so the same cosine and sine serve for both.
      for (int i = 0; i <= stacks; ++i) {
        float t = -kPi / 2 + kPi * float(i) / stacks;
        rings.push_back({0.5f * std::cos(t), 0.5f * std::sin(t), 0});
        normals.push_back({std::cos(t), std::sin(t)});
      }
      Revolve(*m, rings, normals, seg, {0, 0, 0});
      break;
    }
    case PrimitiveType::Capsule: {
      m->name = "Capsule";
      std::vector<glm::vec3> rings;
      std::vector<glm::vec2> normals;
      const int half = 8;
      for (int i = 0; i <= half; ++i) {  // bottom hemisphere
        float t = -kPi / 2 + (kPi / 2) * float(i) / half;
        rings.push_back({0.5f * std::cos(t), -0.5f + 0.5f * std::sin(t), 0});
        normals.push_back({std::cos(t), std::sin(t)});
      }
      // The equator is added a second time, at y = 0.5 instead of -0.5. The strip between the two
      // equators becomes the straight side, and the capsule runs from y = -1 to 1.
      for (int i = 0; i <= half; ++i) {  // top hemisphere
        float t = (kPi / 2) * float(i) / half;
        rings.push_back({0.5f * std::cos(t), 0.5f + 0.5f * std::sin(t), 0});
        normals.push_back({std::cos(t), std::sin(t)});
      }
      Revolve(*m, rings, normals, seg, {0, 0, 0});
      break;
    }
    case PrimitiveType::Cylinder: {
      m->name = "Cylinder";
      // Two rings are enough for a straight wall with horizontal normals; the caps are added
      // separately.
      Revolve(*m, {{0.5f, -1, 0}, {0.5f, 1, 0}}, {{1, 0}, {1, 0}}, seg, {0, 0, 0});
      Cap(*m, 1, 0.5f, seg, true);
      Cap(*m, -1, 0.5f, seg, false);
      break;
    }
  }
  m->RecalculateBounds();
  return m;
}

// Every caller gets the same mesh, so changing it changes it for all users; use Build() for a
// private copy.
std::shared_ptr<Mesh> Mesh::Primitive(PrimitiveType type) {
  static std::map<PrimitiveType, std::shared_ptr<Mesh>> cache;
  auto& slot = cache[type];
  if (!slot) slot = Build(type);
  return slot;
}

std::shared_ptr<Mesh> Mesh::Primitive(const std::string& name) {
  static const std::map<std::string, PrimitiveType> names = {
      {"Cube", PrimitiveType::Cube},         {"Plane", PrimitiveType::Plane}, {"Sphere", PrimitiveType::Sphere},
      {"Capsule", PrimitiveType::Capsule},   {"Cylinder", PrimitiveType::Cylinder}, {"Quad", PrimitiveType::Quad}};
  auto it = names.find(name);
  return it == names.end() ? nullptr : Primitive(it->second);
}

// Checks as it reads and returns null at the first problem, so a caller never sees a half-filled
// mesh. Normals, uv and name are optional; vertices and triangles are required, though the
// triangle list may be empty.
std::shared_ptr<Mesh> Mesh::FromJson(const nlohmann::json& j, std::string* error) {
  auto fail = [&](const std::string& e) -> std::shared_ptr<Mesh> {
    if (error) *error = e;
    return nullptr;
  };
  if (!j.is_object()) return fail("mesh: not an object");
  auto floats = [&](const char* key, size_t stride, std::vector<float>& out) -> bool {
    // A missing key succeeds with an empty list; for vertices the caller's empty check then turns
    // that into an error.
    if (!j.contains(key)) return true;
    const auto& a = j[key];
    if (!a.is_array() || a.size() % stride) return false;
    for (auto& v : a) {
      if (!v.is_number()) return false;
      out.push_back(v.get<float>());
    }
    return true;
  };
  std::vector<float> pos, nor, tex;
  if (!floats("vertices", 3, pos) || pos.empty()) return fail("mesh: \"vertices\" must be a non-empty list of x,y,z");
  if (!floats("normals", 3, nor)) return fail("mesh: bad \"normals\"");
  if (!floats("uv", 2, tex)) return fail("mesh: bad \"uv\"");
  auto m = std::make_shared<Mesh>();
  size_t n = pos.size() / 3;
  for (size_t i = 0; i < n; ++i) m->vertices.push_back({pos[i * 3], pos[i * 3 + 1], pos[i * 3 + 2]});
  if (!nor.empty() && nor.size() != pos.size()) return fail("mesh: \"normals\" count differs from \"vertices\"");
  if (!tex.empty() && tex.size() / 2 != n) return fail("mesh: \"uv\" count differs from \"vertices\"");
  if (!j.contains("triangles") || !j["triangles"].is_array() || j["triangles"].size() % 3)
    return fail("mesh: \"triangles\" must be a list of index triples");
  for (auto& v : j["triangles"]) {
    // Negative values are rejected before the unsigned comparison. With 9 vertex numbers n is 3,
    // so indices 0 to 2 pass.
    if (!v.is_number_integer() || v.get<long long>() < 0 || v.get<unsigned long long>() >= n)
      return fail("mesh: triangle index out of range");
    m->triangles.push_back(v.get<std::uint32_t>());
  }
  for (size_t i = 0; i < tex.size() / 2; ++i) m->uv.push_back({tex[i * 2], tex[i * 2 + 1]});
  if (m->uv.empty()) m->uv.assign(n, glm::vec2(0));
  // Normals can be derived only now, because the calculation needs both the vertices and the
  // triangles in place.
  if (nor.empty())
    m->RecalculateNormals();
  else
    for (size_t i = 0; i < n; ++i) m->normals.push_back({nor[i * 3], nor[i * 3 + 1], nor[i * 3 + 2]});
  if (j.contains("name") && j["name"].is_string()) m->name = j["name"].get<std::string>();
  m->RecalculateBounds();
  return m;
}

}  // namespace engine
