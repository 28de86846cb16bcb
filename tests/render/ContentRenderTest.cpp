// The game's own content through the renderer: every prop and role template and the match
// scene's map draw something, with the materials they name (loaded from assets/GameRes).
#include "RenderTestUtil.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/assets/Model.h"
#include "engine/core/Log.h"
#include "engine/render/ModelRoot.h"
#include "engine/core/Template.h"

using namespace engine;
using namespace rtest;

namespace {
const std::string kGameRes = std::string(HS_SOURCE_DIR) + "/assets/GameRes/";

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Materials and models by uri straight from the source tree (the packed packages are not
// needed here).
void InstallMaterialResolver() {
  AssetResolver::Set([](const std::string& uri, std::type_index) -> std::shared_ptr<Asset> {
    if (uri.ends_with(".glb")) {
      static std::map<std::string, std::shared_ptr<Model>> models;  // loaded once for the suite
      auto& slot = models[uri];
      std::string error;
      if (!slot) slot = Model::FromGlb(ReadFile(kGameRes + uri), uri, &error);
      EXPECT_TRUE(slot) << error;
      if (slot) slot->uri = uri;
      return slot;
    }
    if (!uri.ends_with(".mat")) return nullptr;
    std::string text = ReadFile(kGameRes + uri);
    if (text.empty()) return nullptr;
    auto m = Material::FromJson(nlohmann::json::parse(text, nullptr, false));
    if (m) m->uri = uri;
    return m;
  });
}

class ContentRender : public WindowSuite {
 protected:
  void SetUp() override {
    WindowSuite::SetUp();
    InstallMaterialResolver();
  }
  void TearDown() override {
    AssetResolver::Set(nullptr);
    WindowSuite::TearDown();
  }
  // Pixels that are not the background.
  static int Ink(const Texture& t) {
    int n = 0;
    for (int y = 0; y < t.height; ++y)
      for (int x = 0; x < t.width; ++x) n += !Near(Px(t, x, y), {0, 0, 0}, 3);
    return n;
  }
};
}  // namespace

TEST_F(ContentRender, EveryPropAndRoleTemplateDraws) {
  std::vector<std::string> files;
  for (const char* dir : {"3D/Props", "3D/Roles"})
    if (std::filesystem::exists(kGameRes + dir))
      for (auto& e : std::filesystem::directory_iterator(kGameRes + dir))
        if (e.path().extension() == ".prefab") files.push_back(e.path().string());
  if (files.empty()) GTEST_SKIP() << "no prop or role templates in the content yet";
  std::sort(files.begin(), files.end());
  // Game components (props, colliders) are not linked here: their "unknown type" lines are noise.
  Log::SetConsole(false);
  struct Restore {
    ~Restore() { Log::SetConsole(true); }
  } restore;
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    auto tmpl = LoadTemplateText(ReadFile(file), file);
    ASSERT_TRUE(tmpl);
    MakeCamera({0, 1, -6});
    GameObject* go = Instantiate(*tmpl);
    ASSERT_TRUE(go);
    go->SetActive(true);
    bool hasRenderer = !go->GetComponentsInChildren<Renderer>(true).empty();
    auto shot = Frame();
    if (hasRenderer) {
      EXPECT_GT(Ink(*shot), 50);
      for (Renderer* r : go->GetComponentsInChildren<Renderer>(true))
        for (auto& m : r->sharedMaterials) EXPECT_TRUE(m) << r->gameObject()->name << " names a missing material";
    }
    Engine::ResetForTests();
  }
}

TEST_F(ContentRender, MatchMapShowsFloorAndWalls) {
  std::string scene = std::string(HS_SOURCE_DIR) + "/assets/Builtin/Scenes/Battle.json";
  if (!std::filesystem::exists(scene)) GTEST_SKIP() << "no match scene in the content yet";
  auto j = nlohmann::json::parse(ReadFile(scene), nullptr, false);
  ASSERT_FALSE(j.is_discarded());
  // Only the camera and the map: the match logic is not part of this test.
  nlohmann::json part = {{"objects", nlohmann::json::array()}};
  for (auto& o : j["objects"])
    if (o.value("name", "") == "Main Camera" || o.value("name", "") == "Map") part["objects"].push_back(o);
  ASSERT_EQ(part["objects"].size(), 2u);
  Log::SetConsole(false);
  bool loaded = LoadSceneObjects(part, scene);
  Log::SetConsole(true);
  ASSERT_TRUE(loaded);
  auto* cam = Camera::main();
  ASSERT_TRUE(cam);
  auto shot = Frame();
  glm::vec4 bg = cam->backgroundColor;
  glm::ivec3 sky{int(bg.r * 255 + 0.5f), int(bg.g * 255 + 0.5f), int(bg.b * 255 + 0.5f)};
  // The lower middle of the view is floor, not sky; something stands above the floor (walls).
  EXPECT_FALSE(Near(Px(*shot, kW / 2, kH / 4), sky, 6));
  int notSky = 0;
  for (int x = 0; x < kW; ++x) notSky += !Near(Px(*shot, x, kH * 3 / 4), sky, 6);
  EXPECT_GT(notSky, 0) << "walls rise above the floor line";
  // The house is a handful of model nodes, one draw per material: not one per wall or chair.
  EXPECT_LE(RenderSystem::Get().lastFrameStats().drawCalls, 60);
}

// The characters are drawn in their own colours: the hunter's red jacket and the hider's blue
// top, each with skin-toned face and hands, posed by the skeleton (not a flat capsule).
TEST_F(ContentRender, CharactersShowTheirSkinColours) {
  struct Case {
    const char* file;
    bool (*top)(glm::ivec3);
  } cases[] = {
      {"3D/Roles/1.prefab", [](glm::ivec3 c) { return c.r > 70 && c.r > 2 * c.g && c.r > 2 * c.b; }},
      {"3D/Roles/2.prefab", [](glm::ivec3 c) { return c.b > 90 && c.b > c.r + 50 && c.b > c.g + 15; }},
  };
  auto skinTone = [](glm::ivec3 c) { return c.r > 150 && c.r > c.g + 15 && c.g > c.b + 10 && c.b > 60; };
  Log::SetConsole(false);
  struct Restore {
    ~Restore() { Log::SetConsole(true); }
  } restore;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    auto tmpl = LoadTemplateText(ReadFile(kGameRes + c.file), c.file);
    ASSERT_TRUE(tmpl);
    MakeCamera({0, 1.1f, -3.2f});
    GameObject* go = Instantiate(*tmpl);
    ASSERT_TRUE(go);
    go->transform().SetRotation(EulerToQuat({0, 180, 0}));  // facing the camera
    auto* skin = go->GetComponentInChildren<SkinnedMeshRenderer>(true);
    ASSERT_TRUE(skin) << "the model built no skinned body";
    EXPECT_TRUE(skin->skinning());
    auto shot = Frame();
    int top = 0, face = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        glm::ivec3 p = Px(*shot, x, y);
        top += c.top(p);
        face += skinTone(p);
      }
    EXPECT_GT(top, 400) << "body colour pixels";
    EXPECT_GT(face, 150) << "skin-toned pixels";
    Engine::ResetForTests();
  }
}

// A prop on a lit floor, seen from straight above: the floor on the prop's far side from the
// light is darker than the floor on the near side with the shadow map, and even without it.
TEST_F(ContentRender, PropCastsAShadowOnTheFloor) {
  auto& rs = RenderSystem::Get();
  Log::SetConsole(false);
  struct Restore {
    ~Restore() {
      Log::SetConsole(true);
      RenderSystem::Get().SetQuality(RenderQuality::High);
    }
  } restore;
  // The tallest prop throws the longest shadow.
  std::shared_ptr<ObjectTemplate> best;
  float bestHeight = 0;
  for (auto& e : std::filesystem::directory_iterator(kGameRes + "3D/Props")) {
    if (e.path().extension() != ".prefab") continue;
    auto t = LoadTemplateText(ReadFile(e.path().string()), e.path().string());
    if (!t) continue;
    GameObject* go = Instantiate(*t);
    float top = 0;
    for (Renderer* r : go->GetComponentsInChildren<Renderer>(true)) top = std::max(top, r->worldBounds().max.y);
    if (top > bestHeight && top < 3) {
      bestHeight = top;
      best = t;
    }
    DestroyImmediate(go);
  }
  ASSERT_TRUE(best) << "no prop draws";
  auto* cam = MakeCamera({0, 9, 0}, {0, 0, 0, 1}, {90, 0, 0});
  MakeShape("Plane", {0, 0, 0}, MakeMaterial({0.7f, 0.7f, 0.7f, 1}, "Standard"));
  GameObject* prop = Instantiate(*best);
  Bounds b{glm::vec3(1e30f), glm::vec3(-1e30f)};
  for (Renderer* r : prop->GetComponentsInChildren<Renderer>(true)) {
    b.min = glm::min(b.min, r->worldBounds().min);
    b.max = glm::max(b.max, r->worldBounds().max);
  }
  // Just past the prop's footprint along the light's way across the floor, and the mirror point.
  glm::vec3 across = glm::normalize(glm::vec3(rs.lightDirection.x, 0, rs.lightDirection.z));
  float reach = std::max(b.extents().x, b.extents().z) + 0.12f;
  ASSERT_GT(bestHeight * std::sqrt(1 - rs.lightDirection.y * rs.lightDirection.y) / -rs.lightDirection.y, reach + 0.1f);
  glm::vec3 c = b.center();
  auto probe = [&](const Texture& shot, float side) {
    glm::vec3 s = cam->WorldToScreenPoint(glm::vec3(c.x, 0, c.z) + across * reach * side);
    return Px(shot, int(s.x), int(s.y)).x;
  };
  rs.SetQuality(RenderQuality::High);
  auto high = Frame();
  EXPECT_LT(probe(*high, 1), probe(*high, -1) - 40) << "shadow side vs light side";
  rs.SetQuality(RenderQuality::Low);
  auto low = Frame();
  EXPECT_NEAR(probe(*low, 1), probe(*low, -1), 6) << "no shadow map at low quality";
}
