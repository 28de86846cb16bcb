/*
 * Opens a hidden window per test suite, runs engine frames in it and reads them back as textures
 * to check colours. A test builds its scene with the Make helpers, calls Frame, then checks the
 * picture with ColorNear or CountNear, which both read through Px and so count y from the bottom.
 * The window outlives the single tests but the engine is reset after each, so every test builds
 * its own scene.
 */
#pragma once
// Shared pieces of the window tests: one hidden window for the whole suite, scenes built in
// code, and pixel checks at known places (never byte-exact images).
#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/assets/Material.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/platform/WindowPlatform.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Screenshot.h"

namespace rtest {

inline constexpr int kW = 320, kH = 240;

class WindowSuite : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    engine::WindowOptions o;
    o.width = kW;
    o.height = kH;
    o.hidden = true;
    o.audio = false;
    o.targetFrameRate = 0;
    s_window = engine::CreateWindowPlatform(o);
    // A failed Init returns from here with s_window still set, which is why SetUp also asks
    // whether the render system is ready.
    ASSERT_TRUE(s_window->Init()) << s_window->error();
    engine::Platform::SetCurrent(s_window.get());
  }
  static void TearDownTestSuite() {
    // The engine is reset while the window still exists; only then is the window shut down and
    // released.
    engine::Engine::ResetForTests();
    if (s_window) s_window->Shutdown();
    s_window.reset();
  }
  void SetUp() override {
    ASSERT_TRUE(s_window && engine::RenderSystem::Get().ready());
    engine::RenderSystem::Get().SetUiSource(nullptr);
  }
  void TearDown() override {
    engine::RenderSystem::Get().SetUiSource(nullptr);
    engine::Engine::ResetForTests();
  }

  // Runs one frame (render included) and reads the screen.
  static std::shared_ptr<engine::Texture> Frame() {
    s_window->PumpEvents();
    // A fixed step, so the time a test simulates depends on its number of frames and not on the
    // machine's speed.
    engine::Engine::Frame(1.0f / 30);
    // Read before Present, because the back buffer's content is not guaranteed after a swap.
    auto shot = engine::RenderSystem::Get().ReadScreen(true);
    // HS_RENDER_TEST_DUMP=dir keeps every frame as a PNG for a look by eye.
    if (const char* dir = std::getenv("HS_RENDER_TEST_DUMP")) {
      auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
      std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "frame";
      engine::WritePng(*shot, std::string(dir) + "/" + name + "_" + std::to_string(++s_dumped) + ".png");
    }
    s_window->Present();
    return shot;
  }

  static inline std::unique_ptr<engine::WindowPlatform> s_window;
  // Never restarted between tests, so several frames dumped by one test get different file names.
  static inline int s_dumped = 0;
};

// Colour at (x, y) with y from the bottom (GL convention), as 0..255 per channel.
inline glm::ivec3 Px(const engine::Texture& t, int x, int y) {
  // GetPixel counts rows from the top: with a height of 240, y 0 reads row 239. Red sits in the
  // highest byte and alpha in the lowest, so 0xffff00ff comes out as (255, 255, 0).
  std::uint32_t v = t.GetPixel(x, t.height - 1 - y);
  return {int(v >> 24), int((v >> 16) & 255), int((v >> 8) & 255)};
}
// The tolerance holds for each channel alone: against 255 with the default 24, 231 passes and 230
// fails.
inline bool Near(glm::ivec3 a, glm::ivec3 b, int tol = 24) {
  return std::abs(a.x - b.x) <= tol && std::abs(a.y - b.y) <= tol && std::abs(a.z - b.z) <= tol;
}
inline ::testing::AssertionResult ColorNear(const engine::Texture& t, int x, int y, glm::ivec3 want, int tol = 24) {
  glm::ivec3 got = Px(t, x, y);
  if (Near(got, want, tol)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "pixel (" << x << "," << y << ") is (" << got.x << "," << got.y << ","
                                       << got.z << "), want (" << want.x << "," << want.y << "," << want.z << ")";
}
// Pixels in a rectangle (x, y from the bottom) whose colour is near `want`.
inline int CountNear(const engine::Texture& t, int x0, int y0, int x1, int y1, glm::ivec3 want, int tol = 24) {
  // x1 and y1 are excluded, so (0, 0, kW, kH) covers a full frame without reading past its edge.
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += Near(Px(t, x, y), want, tol);
  return n;
}

// Angles are in degrees; a yaw of 90 looks along +x.
inline engine::Camera* MakeCamera(glm::vec3 pos, glm::vec4 bg = {0, 0, 0, 1}, glm::vec3 euler = {0, 0, 0}) {
  auto* go = engine::GameObject::Create("Main Camera");
  go->tag = "MainCamera";
  go->transform().SetPosition(pos);
  go->transform().SetEulerAngles(euler);
  auto* cam = go->AddComponent<engine::Camera>();
  cam->backgroundColor = bg;
  return cam;
}

inline std::shared_ptr<engine::Material> MakeMaterial(glm::vec4 color, std::string shader = "Unlit/Color") {
  auto m = std::make_shared<engine::Material>();
  m->shader = std::move(shader);
  m->SetColor("_Color", color);
  return m;
}

// The material is shared, not copied: shapes given the same pointer use one material.
inline engine::MeshRenderer* MakeShape(const char* primitive, glm::vec3 pos, std::shared_ptr<engine::Material> m,
                                       glm::vec3 scale = {1, 1, 1}) {
  auto* go = engine::GameObject::Create(primitive);
  go->transform().SetPosition(pos);
  go->transform().SetLocalScale(scale);
  go->AddComponent<engine::MeshFilter>()->primitive = primitive;
  auto* r = go->AddComponent<engine::MeshRenderer>();
  r->SetSharedMaterial(std::move(m));
  return r;
}

}  // namespace rtest
