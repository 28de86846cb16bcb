// The game's own content through the renderer: every prop and role template and the match
// scene's map draw something, with the materials they name (loaded from assets/GameRes).
#include "RenderTestUtil.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/assets/AssetLoaders.h"
#include "engine/core/Log.h"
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

// Materials and models by uri straight from the source tree (the packed packages are not needed
// here).
void InstallMaterialResolver() {
  AssetResolver::Set([](const std::string& uri, std::type_index) -> std::shared_ptr<Asset> {
    if (!uri.ends_with(".mat") && !uri.ends_with(".glb")) return nullptr;
    std::string bytes = ReadFile(kGameRes + uri);
    if (bytes.empty()) return nullptr;
    auto a = AssetLoaders::Decode(bytes, AssetSource{uri, kGameRes + uri, nullptr});
    if (a) a->uri = uri;
    return a;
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
