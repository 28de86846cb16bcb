// The shipped match level, baked the way the match bakes it: every room (area), every place a
// prop can stand and every piece of the walkable surface must be reachable from where the
// characters start, and nothing outside the house may be walkable.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <set>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Template.h"
#include "engine/nav/NavMesh.h"

using namespace engine;

namespace {

const std::string kScene = std::string(HS_SOURCE_DIR) + "/assets/Builtin/Scenes/Battle.json";

glm::vec3 Vec(const nlohmann::json& o, const char* key, glm::vec3 def) {
  if (!o.contains(key)) return def;
  const auto& a = o[key];
  return {a[0].get<float>(), a[1].get<float>(), a[2].get<float>()};
}

const nlohmann::json* Child(const nlohmann::json& objects, const std::string& name) {
  for (const auto& o : objects)
    if (o.value("name", "") == name) return &o;
  return nullptr;
}

struct Place {
  std::string name;
  glm::vec3 pos;
  float top = 0;  // a prop place: how high its solid collider reaches above its feet
};

// The top of the first box or capsule collider of an object or its children, in its own frame.
float ColliderTop(const nlohmann::json& o) {
  for (const auto& c : o.value("components", nlohmann::json::array())) {
    const std::string type = c.value("type", "");
    const float centre = Vec(c, "center", glm::vec3(0)).y;
    if (type == "BoxCollider") return centre + Vec(c, "size", glm::vec3(1)).y / 2;
    if (type == "CapsuleCollider") return centre + c.value("height", 0.0f) / 2;
  }
  for (const auto& ch : o.value("children", nlohmann::json::array()))
    if (float top = ColliderTop(ch); top > 0) return top;
  return 0;
}

class ShippedLevel : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::ifstream f(kScene);
    std::stringstream ss;
    ss << f.rdbuf();
    s_scene = nlohmann::json::parse(ss.str(), nullptr, false);
  }
  void SetUp() override {
    ASSERT_FALSE(s_scene.is_discarded()) << kScene;
    Engine::ResetForTests();
    NavMesh::RemoveAllNavMeshData();
    const nlohmann::json& objects = s_scene["objects"];
    const nlohmann::json* map = Child(objects, "Map");
    ASSERT_TRUE(map) << "the scene has no Map";
    // Only the map: its colliders are what the navigation mesh bakes from.  Game components
    // (and models, drawn by the renderer) are not linked here.
    nlohmann::json part = {{"objects", nlohmann::json::array({*map})}};
    Log::SetConsole(false);
    bool loaded = LoadSceneObjects(part, kScene);
    Engine::Frame(1.0f / 30);  // the surface bakes when it starts
    Log::SetConsole(true);
    ASSERT_TRUE(loaded);
    ASSERT_TRUE(NavMesh::IsBaked());

    for (const auto& slot : Child(objects, "PlayerParent")->at("children"))
      spawns.push_back({slot.value("name", ""), Vec(slot, "position", glm::vec3(0))});
    for (const auto& a : Child(objects, "areaParent")->at("children"))
      areas.push_back({a.value("name", ""), Vec(a, "position", glm::vec3(0))}), areaSizes.push_back(Vec(a, "scale", glm::vec3(1)));
    const nlohmann::json* props = Child(objects, "scenePropParent");
    glm::vec3 root = Vec(*props, "position", glm::vec3(0));
    for (const auto& group : props->value("children", nlohmann::json::array())) {
      glm::vec3 g = root + Vec(group, "position", glm::vec3(0));
      for (const auto& slot : group.value("children", nlohmann::json::array())) {
        glm::vec3 s = g + Vec(slot, "position", glm::vec3(0));
        for (const auto& v : slot.value("children", nlohmann::json::array()))
          variants.push_back({group.value("name", "") + "/" + slot.value("name", "") + "/" + v.value("name", ""),
                              s + Vec(v, "position", glm::vec3(0)), ColliderTop(v)});
      }
    }
    const nlohmann::json* hiding = Child(map->at("children"), "HidingPlaces");
    ASSERT_TRUE(hiding) << "the map lists no hiding places";
    for (const auto& h : hiding->value("children", nlohmann::json::array()))
      hidingPlaces.push_back({h.value("name", ""), Vec(h, "position", glm::vec3(0))});
    for (const auto& c : Child(map->at("children"), "Colliders")->value("children", nlohmann::json::array()))
      if (c.value("name", "").rfind("wall", 0) != 0 && c.value("name", "") != "floor")
        furniture.push_back({c.value("name", ""), Vec(c, "position", glm::vec3(0)),
                             Vec(c["components"][0], "size", glm::vec3(1)), Vec(c, "rotation", glm::vec3(0)).y});
    ASSERT_FALSE(spawns.empty());
    ASSERT_EQ(areas.size(), 4u);
    ASSERT_FALSE(variants.empty());
  }
  void TearDown() override {
    Engine::ResetForTests();
    NavMesh::RemoveAllNavMeshData();
  }

  // A complete path from every spawn point to `target` (already on the mesh).
  void ExpectReachable(glm::vec3 target, const std::string& what) {
    for (const Place& sp : spawns) {
      NavMeshHit from;
      ASSERT_TRUE(NavMesh::SamplePosition(sp.pos, from, 2.0f, NavMesh::AllAreas)) << sp.name << " is off the mesh";
      NavMeshPath path;
      ASSERT_TRUE(NavMesh::CalculatePath(from.position, target, NavMesh::AllAreas, path)) << what;
      EXPECT_EQ(path.status, NavMeshPathStatus::PathComplete) << what << " from " << sp.name;
      ASSERT_FALSE(path.corners.empty());
      EXPECT_LT(glm::distance(path.corners.back(), target), 0.2f) << what << " from " << sp.name;
    }
  }

  // A furniture collider box: centre, size, turn about y (degrees, +z towards +x).
  struct Box {
    std::string name;
    glm::vec3 centre, size;
    float yaw;
    // `p` in the box's own frame.
    glm::vec3 Local(glm::vec3 p) const {
      const float a = glm::radians(yaw);
      const glm::vec3 d = p - centre;
      return {d.x * std::cos(a) - d.z * std::sin(a), d.y, d.x * std::sin(a) + d.z * std::cos(a)};
    }
    bool Contains(glm::vec3 p) const {
      const glm::vec3 l = Local(p);
      return std::fabs(l.x) <= size.x / 2 && std::fabs(l.y) <= size.y / 2 && std::fabs(l.z) <= size.z / 2;
    }
  };

  // Furniture a character standing at `p` has over its head (from 1.9 m up to the wall top).
  const Box* Overhead(glm::vec3 p) const {
    for (const Box& b : furniture)
      for (float y = 1.9f; y < 2.8f; y += 0.05f)
        if (b.Contains({p.x, y, p.z})) return &b;
    return nullptr;
  }
  // Furniture on the straight line from `a` to `b` at chest height.
  const Box* Between(glm::vec3 a, glm::vec3 b) const {
    for (const Box& box : furniture)
      for (float t = 0; t <= 1.0f; t += 0.01f)
        if (box.Contains(glm::vec3(a.x + (b.x - a.x) * t, 1.2f, a.z + (b.z - a.z) * t))) return &box;
    return nullptr;
  }

  static nlohmann::json s_scene;
  std::vector<Place> spawns, areas, variants, hidingPlaces;
  std::vector<Box> furniture;
  std::vector<glm::vec3> areaSizes;
};

nlohmann::json ShippedLevel::s_scene;

TEST_F(ShippedLevel, EveryRoomIsMostlyWalkableAndReachable) {
  for (size_t i = 0; i < areas.size(); ++i) {
    SCOPED_TRACE(areas[i].name);
    glm::vec3 c = areas[i].pos, size = areaSizes[i];
    int samples = 0, onMesh = 0;
    // A grid over the room: most of its floor is free (furniture stands along the walls).
    for (float x = c.x - size.x / 2 + 0.5f; x < c.x + size.x / 2; x += 1.0f)
      for (float z = c.z - size.z / 2 + 0.5f; z < c.z + size.z / 2; z += 1.0f) {
        ++samples;
        NavMeshHit hit;
        if (NavMesh::SamplePosition({x, 0, z}, hit, 0.3f, NavMesh::AllAreas)) {
          ++onMesh;
          EXPECT_NEAR(hit.position.y, 0.0f, 0.3f) << "walkable above the floor at " << x << "," << z;
        }
      }
    EXPECT_GT(onMesh, samples / 2) << onMesh << " of " << samples << " points walkable";
    NavMeshHit centre;
    ASSERT_TRUE(NavMesh::SamplePosition(c, centre, 3.0f, NavMesh::AllAreas));
    ExpectReachable(centre.position, areas[i].name);
  }
}

TEST_F(ShippedLevel, EveryPropPlaceCanBeWalkedUpTo) {
  for (const Place& v : variants) {
    SCOPED_TRACE(v.name);
    NavMeshHit hit;
    // Props stand on the floor or on furniture: a hunter gets within arm's reach of each.
    ASSERT_TRUE(NavMesh::SamplePosition({v.pos.x, 0, v.pos.z}, hit, 2.0f, NavMesh::AllAreas)) << "nothing walkable near";
    glm::vec2 flat(hit.position.x - v.pos.x, hit.position.z - v.pos.z);
    EXPECT_LT(glm::length(flat), 1.3f);
    ExpectReachable(hit.position, v.name);
  }
}

// The places to hide under and behind furniture: a character stands there (the walkable surface
// goes on under the furniture and behind it), walks there from where it starts, and is covered
// (furniture over its head, or furniture between it and the middle of its room).
TEST_F(ShippedLevel, EveryHidingPlaceIsCoveredAndReachable) {
  ASSERT_FALSE(hidingPlaces.empty());
  std::set<std::string> kinds;
  for (const Place& h : hidingPlaces) {
    SCOPED_TRACE(h.name);
    NavMeshHit hit;
    ASSERT_TRUE(NavMesh::SamplePosition(h.pos, hit, 0.5f, NavMesh::AllAreas)) << "not walkable";
    EXPECT_LT(glm::length(glm::vec2(hit.position.x - h.pos.x, hit.position.z - h.pos.z)), 0.15f);
    EXPECT_NEAR(hit.position.y, 0.0f, 0.3f) << "on top of something, not on the floor";
    ExpectReachable(hit.position, h.name);
    // No prop stands in the way there, but for a low one a character steps over (a cushion).
    for (const Place& v : variants) {
      if (glm::length(glm::vec2(v.pos.x - h.pos.x, v.pos.z - h.pos.z)) < 0.8f) {
        EXPECT_LT(v.top, 0.3f) << v.name << " fills the place";
      }
    }

    const std::string kind = h.name.substr(0, h.name.find_first_of("0123456789"));
    kinds.insert(kind);
    if (kind == "under") {
      EXPECT_TRUE(Overhead(h.pos)) << "nothing overhead";
    } else if (kind == "behind") {
      const Place* room = nullptr;
      for (size_t i = 0; i < areas.size(); ++i)
        if (std::fabs(h.pos.x - areas[i].pos.x) <= areaSizes[i].x / 2 && std::fabs(h.pos.z - areas[i].pos.z) <= areaSizes[i].z / 2)
          room = &areas[i];
      ASSERT_TRUE(room) << "in no room";
      EXPECT_TRUE(Between(h.pos, room->pos)) << "in plain view of the middle of " << room->name;
    } else {
      ADD_FAILURE() << "unknown kind " << kind;
    }
  }
  EXPECT_EQ(kinds, (std::set<std::string>{"under", "behind"}));
}

// The coverage checks themselves, on boxes whose answers are known.
TEST_F(ShippedLevel, CoverageChecksSeeTurnedBoxes) {
  furniture = {{"deck", {0, 2.3f, 0}, {1, 0.3f, 2}, 90}};  // turned: 2 m along x, 1 m along z
  EXPECT_TRUE(Overhead({0.9f, 0, 0}));
  EXPECT_FALSE(Overhead({0, 0, 0.9f}));
  furniture = {{"low", {0, 0.4f, 0}, {2, 0.8f, 2}, 0}};  // a low table is no roof and no screen
  EXPECT_FALSE(Overhead({0, 0, 0}));
  EXPECT_FALSE(Between({-3, 0, 0}, {3, 0, 0}));
  furniture = {{"shelf", {0, 1, 0}, {0.5f, 2, 2}, 0}};
  EXPECT_TRUE(Between({-3, 0, 0}, {3, 0, 0}));
  EXPECT_FALSE(Between({-3, 0, 2}, {3, 0, 2}));
}

TEST_F(ShippedLevel, NoPartOfTheWalkableSurfaceIsCutOff) {
  // Characters wander to random points of the whole mesh: an island would strand them.
  NavMeshTriangulation tri = NavMesh::CalculateTriangulation();
  ASSERT_GE(tri.indices.size(), 3u);
  NavMeshHit from;
  ASSERT_TRUE(NavMesh::SamplePosition(spawns[0].pos, from, 2.0f, NavMesh::AllAreas));
  int cut = 0;
  for (size_t t = 0; t + 2 < tri.indices.size(); t += 3) {
    glm::vec3 c = (tri.vertices[tri.indices[t]] + tri.vertices[tri.indices[t + 1]] + tri.vertices[tri.indices[t + 2]]) / 3.0f;
    NavMeshHit on;
    if (!NavMesh::SamplePosition(c, on, 0.5f, NavMesh::AllAreas)) continue;
    NavMeshPath path;
    NavMesh::CalculatePath(from.position, on.position, NavMesh::AllAreas, path);
    if (path.status != NavMeshPathStatus::PathComplete) {
      ++cut;
      ADD_FAILURE() << "cut off: triangle at " << c.x << "," << c.y << "," << c.z;
      if (cut > 5) break;
    }
  }
}

TEST_F(ShippedLevel, NothingOutsideTheHouseIsWalkable) {
  const glm::vec3 outside[] = {{0, 0, -16}, {0, 0, 16}, {-19, 0, 0}, {19, 0, 0}, {19, 0, 16}};
  for (glm::vec3 p : outside) {
    NavMeshHit hit;
    EXPECT_FALSE(NavMesh::SamplePosition(p, hit, 2.0f, NavMesh::AllAreas)) << p.x << "," << p.z;
  }
}

}  // namespace
