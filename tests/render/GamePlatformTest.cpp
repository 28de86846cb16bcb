// How the game program gets its platform: headless on request, the window by default (headless
// with the bot where there is no display), and screenshots of the N-th frame.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/platform/HeadlessPlatform.h"
#include "engine/platform/WindowPlatform.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderSystem.h"

using namespace engine;

namespace {
// Hides every display for the scope of a test.
struct NoDisplay {
  std::string saved[3];
  const char* names[3] = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
  // Tells a variable that was unset from one set to an empty string, which saved alone cannot do.
  bool had[3] = {};
  NoDisplay() {
    for (int i = 0; i < 3; ++i)
      if (const char* v = std::getenv(names[i])) {
        had[i] = true;
        // Copied before unsetenv, because the pointer from getenv need not survive a change to the
        // environment.
        saved[i] = v;
        unsetenv(names[i]);
      }
  }
  // Runs also when a failed ASSERT leaves the test early, so later tests in the process get their
  // environment back. A variable that was absent is removed again, not set to empty.
  ~NoDisplay() {
    for (int i = 0; i < 3; ++i)
      if (had[i])
        setenv(names[i], saved[i].c_str(), 1);
      else
        unsetenv(names[i]);
  }
};
}  // namespace

TEST(GamePlatform, HeadlessOnRequestAndNeverWithAScreenshot) {
  GamePlatformRequest req;
  req.headless = true;
  GamePlatform gp = OpenGamePlatform(req);
  ASSERT_TRUE(gp.platform);
  EXPECT_STREQ(gp.platform->Name(), "headless");
  EXPECT_FALSE(gp.fellBackToHeadless);
  EXPECT_TRUE(gp.message.empty());
  // headless is still true from the first half, so this request holds both options at once and
  // must yield no platform, only a message naming the option.
  req.screenshot = "/tmp/x.png";
  gp = OpenGamePlatform(req);
  EXPECT_FALSE(gp.platform);
  EXPECT_NE(gp.message.find("--screenshot"), std::string::npos);
}

TEST(GamePlatform, WithoutADisplayAPlainRunPlaysHeadlessWithTheBot) {
  NoDisplay none;
  EXPECT_FALSE(WindowAvailable());
  GamePlatform gp = OpenGamePlatform({});
  ASSERT_TRUE(gp.platform);
  EXPECT_STREQ(gp.platform->Name(), "headless");
  EXPECT_TRUE(gp.fellBackToHeadless);
  EXPECT_NE(gp.message.find("no display"), std::string::npos);
}

TEST(GamePlatform, ScreenshotRendersTheFramesAndWritesTheLast) {
  // The process id keeps parallel runs apart. The test never creates this folder itself, so
  // writing the picture has to.
  auto dir = std::filesystem::temp_directory_path() / ("hs_gp_" + std::to_string(::getpid()));
  GamePlatformRequest req;
  req.screenshot = (dir / "shot.png").string();
  req.frames = 3;
  req.window.width = 200;
  req.window.height = 100;
  req.window.audio = false;
  GamePlatform gp = OpenGamePlatform(req);
  ASSERT_TRUE(gp.platform) << gp.message;
  ASSERT_TRUE(gp.window);
  Platform::SetCurrent(gp.platform.get());
  auto* cam = GameObject::Create("Main Camera")->AddComponent<Camera>();
  cam->backgroundColor = {1, 0, 1, 1};
  EXPECT_EQ(RunFrames(*gp.platform, gp.frames), 3);
  EXPECT_FLOAT_EQ(gp.platform->FrameTime(), 1.0f / 30) << "screenshot runs step the game at its own rate";
  EXPECT_TRUE(gp.window->screenshotWritten());
  std::ifstream in(req.screenshot, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  auto png = Texture::Decode(ss.str());
  ASSERT_TRUE(png);
  EXPECT_EQ(png->width, 200);
  EXPECT_EQ(png->height, 100);
  // GetPixel has red in the top byte and alpha in the lowest, so the background {1, 0, 1, 1} reads
  // ff 00 ff ff. The test adds nothing to draw, so this pixel is plain background.
  EXPECT_EQ(png->GetPixel(10, 10), 0xff00ffffu);
  // The scene goes first, while its window is still up; the current pointer is cleared before gp
  // destroys the platform.
  Engine::ResetForTests();
  gp.platform->Shutdown();
  Platform::SetCurrent(nullptr);
  std::filesystem::remove_all(dir);
}

// Where OpenGL ES is missing the window falls back to desktop GL 3.3 core: the same shaders
// must build and draw there.
TEST(GamePlatform, DesktopCoreContextDrawsTheSameScene) {
  for (auto api : {WindowOptions::Api::Core, WindowOptions::Api::Es}) {
    WindowOptions o;
    o.width = 160;
    o.height = 120;
    o.hidden = true;
    o.audio = false;
    o.api = api;
    auto w = CreateWindowPlatform(o);
    ASSERT_TRUE(w->Init()) << w->error();
    // Without this check a pass that got the other API would go unnoticed, and one kind of context
    // would be tested twice.
    EXPECT_EQ(w->isEs(), api == WindowOptions::Api::Es) << w->glVersion();
    Platform::SetCurrent(w.get());
    auto* camGo = GameObject::Create("Main Camera");
    camGo->transform().SetPosition({0, 0, -5});
    camGo->AddComponent<Camera>()->backgroundColor = {0, 0, 1, 1};
    auto* cube = GameObject::Create("cube");
    cube->AddComponent<MeshFilter>()->primitive = "Cube";
    auto m = std::make_shared<Material>();
    m->shader = "Unlit";
    m->SetColor("_Color", {1, 0, 0, 1});
    cube->AddComponent<MeshRenderer>()->SetSharedMaterial(m);
    Engine::Frame(1.0f / 30);
    auto shot = RenderSystem::Get().ReadScreen();
    ASSERT_TRUE(shot);
    // In a 160x120 picture (80, 60) is the middle, covered by the cube; (2, 2) near the corner
    // stays background.
    EXPECT_EQ(shot->GetPixel(80, 60), 0xff0000ffu) << w->glVersion();
    EXPECT_EQ(shot->GetPixel(2, 2), 0x0000ffffu);
    // Emptied on each pass, so the second context does not start with the first one's camera and
    // cube.
    Engine::ResetForTests();
    w->Shutdown();
    Platform::SetCurrent(nullptr);
  }
}
