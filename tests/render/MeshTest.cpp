// Built-in shapes and mesh files: sizes, outward-facing triangles, closed surfaces, bad files.
#include <gtest/gtest.h>

#include <map>

#include "engine/render/Mesh.h"

using namespace engine;

namespace {
struct Shape {
  const char* name;
  glm::vec3 min, max;
  // Chooses how the test finds the outward direction: from the centre for a closed shape, from the
  // stored normals for a flat sheet.
  bool closed;
};
const Shape kShapes[] = {
    {"Cube", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, true},
    {"Sphere", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, true},
    {"Capsule", {-0.5f, -1, -0.5f}, {0.5f, 1, 0.5f}, true},
    {"Cylinder", {-0.5f, -1, -0.5f}, {0.5f, 1, 0.5f}, true},
    {"Plane", {-5, 0, -5}, {5, 0, 5}, false},
    {"Quad", {-0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, false},
};
}  // namespace

TEST(Mesh, PrimitivesHaveTheirSizesAndFaceOutwards) {
  for (const Shape& s : kShapes) {
    SCOPED_TRACE(s.name);
    auto m = Mesh::Primitive(s.name);
    ASSERT_TRUE(m);
    EXPECT_EQ(m, Mesh::Primitive(s.name)) << "shared instance";
    for (int a = 0; a < 3; ++a) {
      EXPECT_NEAR(m->bounds.min[a], s.min[a], 1e-3f);
      EXPECT_NEAR(m->bounds.max[a], s.max[a], 1e-3f);
    }
    // These sizes are asserted first because the loop below reads indices in threes and looks up a
    // normal for each vertex index.
    ASSERT_EQ(m->triangles.size() % 3, 0u);
    ASSERT_EQ(m->normals.size(), m->vertices.size());
    ASSERT_EQ(m->uv.size(), m->vertices.size());
    glm::vec3 centre = m->bounds.center();
    int inward = 0;
    for (size_t i = 0; i < m->triangles.size(); i += 3) {
      glm::vec3 a = m->vertices[m->triangles[i]], b = m->vertices[m->triangles[i + 1]],
                c = m->vertices[m->triangles[i + 2]];
      // The winding alone gives this normal; its length is twice the triangle's area, so only its
      // sign and near-zero length are used.
      glm::vec3 n = glm::cross(b - a, c - a);
      // A triangle without area has no facing to judge.
      if (glm::length(n) < 1e-9f) continue;
      // A flat sheet's centre lies in its own plane, so a direction from there would be
      // perpendicular to the normal and prove nothing.
      glm::vec3 out = s.closed ? (a + b + c) / 3.0f - centre : m->normals[m->triangles[i]];
      // Cylinder sides: outward is away from the axis.
      if (std::string(s.name) == "Cylinder" && std::abs(a.y - b.y) + std::abs(b.y - c.y) > 1e-3f)
        out = glm::vec3(out.x, 0, out.z);
      if (glm::dot(n, out) < 0) ++inward;
      // The stored normal must agree with the winding too. The squared length of out is never
      // negative, so it scales the product without turning its sign.
      EXPECT_GT(glm::dot(n, m->normals[m->triangles[i]]) * glm::dot(out, out), -1e-6f);
    }
    EXPECT_EQ(inward, 0);
  }
  EXPECT_EQ(Mesh::Primitive("Teapot"), nullptr);
}

TEST(Mesh, ClosedPrimitivesShareEveryEdgeTwice) {
  for (const char* name : {"Cube", "Sphere", "Capsule", "Cylinder"}) {
    SCOPED_TRACE(name);
    auto m = Mesh::Primitive(name);
    // Weld by position, then each directed edge must have its reverse exactly once.
    std::map<std::tuple<int, int, int>, int> ids;
    // Vertices at one place may be stored several times with different normals or uv. Rounding to
    // 1e-4 units (0.5 becomes 5000) gives them one id; emplace keeps the id of a known point and
    // numbers a new one by the map's size.
    auto id = [&](glm::vec3 p) {
      auto key = std::make_tuple(int(std::lround(p.x * 1e4f)), int(std::lround(p.y * 1e4f)), int(std::lround(p.z * 1e4f)));
      return ids.emplace(key, int(ids.size())).first->second;
    };
    std::map<std::pair<int, int>, int> edges;
    for (size_t i = 0; i < m->triangles.size(); i += 3) {
      int v[3] = {id(m->vertices[m->triangles[i]]), id(m->vertices[m->triangles[i + 1]]), id(m->vertices[m->triangles[i + 2]])};
      // A triangle collapsed to a line would count its remaining edge once in each direction, on
      // top of the real neighbours.
      if (v[0] == v[1] || v[1] == v[2] || v[0] == v[2]) continue;
      for (int k = 0; k < 3; ++k) ++edges[{v[k], v[(k + 1) % 3]}];
    }
    int open = 0;
    // Neighbours with the same winding run along their shared edge in opposite directions. A
    // missing reverse is a hole; a count above one is a flipped or extra triangle.
    for (auto& [e, n] : edges)
      if (edges.count({e.second, e.first}) == 0 || n != 1) ++open;
    EXPECT_EQ(open, 0);
  }
}

TEST(Mesh, FilesLoadAndBadFilesSayWhy) {
  auto j = nlohmann::json::parse(R"({"vertices":[0,0,0, 1,0,0, 0,0,1], "triangles":[0,2,1]})");
  std::string err;
  auto m = Mesh::FromJson(j, &err);
  ASSERT_TRUE(m) << err;
  EXPECT_EQ(m->vertices.size(), 3u);
  // Corners 0, 2, 1 give (0,0,1) x (1,0,0) = (0,1,0), so the normal points up.
  EXPECT_NEAR(m->normals[0].y, 1, 1e-5f) << "normals computed from the winding";
  struct Bad {
    const char* json;
    const char* why;
  } bad[] = {
      {R"([1,2,3])", "not an object"},
      {R"({"vertices":[0,0], "triangles":[]})", "vertices"},
      {R"({"vertices":[0,0,0,1,0,0,0,0,1], "triangles":[0,1,3]})", "out of range"},
      {R"({"vertices":[0,0,0,1,0,0,0,0,1], "triangles":[0,1]})", "triangles"},
      {R"({"vertices":[0,0,0,1,0,0,0,0,1], "triangles":[0,1,2], "uv":[0,0]})", "uv"},
      {R"({"vertices":[0,0,0,1,0,0,0,0,1], "triangles":[0,-1,2]})", "out of range"},
  };
  for (auto& b : bad) {
    // Cleared so that the message of the case before cannot satisfy the search.
    err.clear();
    EXPECT_FALSE(Mesh::FromJson(nlohmann::json::parse(b.json), &err)) << b.json;
    EXPECT_NE(err.find(b.why), std::string::npos) << err;
  }
}
