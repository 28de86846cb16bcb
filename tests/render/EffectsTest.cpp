// Full-screen passes (the bloom shader's four passes driven the way the bloom component drives
// them), the screen capture tool, and screenshots written as PNG.
#include "RenderTestUtil.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/Log.h"
#include "game/screens/CustomBloom.h"
#include "game/shell/ScreenCapture.h"

using namespace engine;
using namespace rtest;

namespace {

// The bloom chain: prefilter to 1/2, down to 1/64, up again adding each down level, combine.
class TestBloom : public CameraEffect {
 public:
  // Must be set before the first frame is drawn, since OnRenderImage uses it unchecked.
  std::shared_ptr<Material> material;
  float intensity = 10, threshold = 0.5f;
  // Grows by 12 per image: one prefilter, five down, five up and one combine.
  int passes = 0;
  void OnRenderImage(RenderTexture& src, RenderTexture* dst) override {
    int w = src.width, h = src.height;
    std::shared_ptr<RenderTexture> down[6], up[5];
    // Each level halves the size again: down[0] is 1/2 of the source and down[5] is 1/64.
    for (int i = 0; i < 6; ++i) down[i] = RenderTexture::GetTemporary(w >> (i + 1), h >> (i + 1));
    // Runs the other way, from 1/32 for up[0] to 1/2 for up[4], so up[i] has the size of down[4 -
    // i].
    for (int i = 0; i < 5; ++i) up[i] = RenderTexture::GetTemporary(w >> (5 - i), h >> (5 - i));
    // Since 0.693 is about ln 2, this is 2^(intensity / 10) - 1: 0 gives 0 and 10 gives about 1.
    material->SetFloat("_Intensity", std::exp(intensity / 10 * 0.693f) - 1);
    material->SetFloat("_Threshold", threshold);
    Graphics::Blit(&src, down[0].get(), material.get(), 0);
    for (int i = 1; i < 6; ++i) Graphics::Blit(down[i - 1].get(), down[i].get(), material.get(), 1);
    Texture* last = down[5].get();
    for (int i = 0; i < 5; ++i) {
      // Set before every blit, because each step adds a different level: the down target of the
      // same size as the one being written. down[5] is not added here, as it is the starting
      // image.
      material->SetTexture("_BloomTex", down[4 - i]);
      Graphics::Blit(last, up[i].get(), material.get(), 2);
      last = up[i].get();
    }
    material->SetTexture("_BloomTex", up[4]);
    // Reads the untouched source again and adds the finished half-size glow, which was bound just
    // above.
    Graphics::Blit(&src, dst, material.get(), 3);
    // Handed back only after the last blit that reads them. Without this every frame would need
    // eleven new targets.
    for (auto& t : down) RenderTexture::ReleaseTemporary(t);
    for (auto& t : up) RenderTexture::ReleaseTemporary(t);
    passes += 12;
  }
};

std::shared_ptr<Material> BloomMaterial() {
  auto m = std::make_shared<Material>();
  m->shader = Shader::kBloom;
  return m;
}

}  // namespace

using Effects = WindowSuite;

TEST_F(Effects, BloomSpreadsBrightPixelsAndLeavesDarkScenesAlone) {
  auto* cam = MakeCamera({0, 0, -10});
  MakeShape("Cube", {0, 0, 0}, MakeMaterial({1, 1, 1, 1}), {1, 1, 1});
  // Taken before the effect is added, as the reference for the same pixel with bloom.
  auto plain = Frame();
  auto* bloom = cam->gameObject()->AddComponent<TestBloom>();
  bloom->material = BloomMaterial();
  auto glow = Frame();
  EXPECT_EQ(bloom->passes, 12);
  // Just outside the cube: black without bloom, lit by the glow with it.
  int x = kW / 2 + 22, y = kH / 2;
  EXPECT_TRUE(ColorNear(*plain, x, y, {0, 0, 0}, 2));
  EXPECT_GT(Px(*glow, x, y).x, 8) << "glow around the bright cube";
  EXPECT_TRUE(ColorNear(*glow, 3, 3, {0, 0, 0}, 3)) << "far corners stay dark";
  EXPECT_TRUE(ColorNear(*glow, kW / 2, kH / 2, {255, 255, 255}, 2));
  // A threshold above every pixel: the image is unchanged.
  bloom->threshold = 2;
  auto none = Frame();
  EXPECT_TRUE(ColorNear(*none, x, y, {0, 0, 0}, 2));
  // One chain needs 6 + 5 = 11 targets. Two bloom frames have run by now, so without reuse there
  // would be at least 22.
  EXPECT_LE(RenderTexture::PooledCount(), 13u) << "temporaries are reused, not piled up";
}

// The game's bloom component: its pass plan runs on the renderer with the bloom material.
TEST_F(Effects, CustomBloomComponentGlowsThroughTheRenderer) {
  auto* cam = MakeCamera({0, 0, -10});
  MakeShape("Cube", {0, 0, 0}, MakeMaterial({1, 1, 1, 1}));
  auto* bloom = cam->gameObject()->AddComponent<CustomBloom>();
  bloom->material = BloomMaterial();
  bloom->_Intensity = 10;
  bloom->_Threshold = 0.5f;
  Frame();  // Start runs: the renderer supports image effects, so it stays on
  ASSERT_TRUE(bloom->enabled());
  auto glow = Frame();
  // The component must turn its intensity of 10 into 2^(10 / 10) - 1 = 1 for the shader.
  EXPECT_NEAR(bloom->material->GetFloat("_Intensity"), 1.0f, 0.01f);
  EXPECT_GT(Px(*glow, kW / 2 + 22, kH / 2).x, 8);
  EXPECT_TRUE(ColorNear(*glow, kW / 2, kH / 2, {255, 255, 255}, 2));
  EXPECT_FALSE(bloom->material->GetTexture("_BloomTex")) << "no pooled target is kept by the material";
  // Without a material the component switches itself off and the view is drawn plainly.
  auto* cam2 = MakeCamera({0, 0, -10});
  auto* none = cam2->gameObject()->AddComponent<CustomBloom>();
  // The component gets its chance to notice the missing material during this frame, so its state
  // is checked only afterwards.
  Frame();
  EXPECT_FALSE(none->enabled());
}

TEST_F(Effects, ShaderSupportFollowsTheRenderer) {
  EXPECT_TRUE(SystemInfo::supportsImageEffects());
  EXPECT_TRUE(Shader::IsSupported(Shader::kBloom));
  EXPECT_FALSE(Shader::IsSupported(""));
}

TEST_F(Effects, ScreenCaptureRendersTheNamedCamerasInOrder) {
  // Blue background, red cube and yellow quad: the colour of a pixel tells which step drew it.
  auto* main = MakeCamera({0, 0, -5}, {0, 0, 1, 1});
  MakeShape("Cube", {0, 0, 0}, MakeMaterial({1, 0, 0, 1}));
  auto* uiGo = GameObject::Create("UICamera");
  auto* ui = uiGo->AddComponent<Camera>();
  ui->cullingMask = 1 << Camera::kUiLayer;
  // Clears depth but keeps colour. A colour clear here would wipe out the main camera's picture
  // before the quad is drawn over it.
  ui->clearFlags = CameraClearFlags::Depth;
  ui->depth = 1;
  DrawItem quad;
  quad.localRect = {0, 0, 40, 40};
  quad.color = {1, 1, 0, 1};
  // The quad is captured by copy, as the source is called later, while a camera renders.
  RenderSystem::Get().SetUiSource([quad](DrawList& out) { out.push_back(quad); });
  // Looks the cameras up by name, so both must exist before this call.
  ScreenCapture::Init();
  ASSERT_EQ(ScreenCapture::s_camList.size(), 2u);
  auto img = ScreenCapture::StartScreenCapture();
  ASSERT_TRUE(img);
  EXPECT_EQ(img->width, kW);
  EXPECT_EQ(img->height, kH);
  EXPECT_TRUE(ColorNear(*img, kW - 5, kH - 5, {0, 0, 255}, 2)) << "the main camera's clear";
  EXPECT_TRUE(ColorNear(*img, kW / 2, kH / 2, {255, 0, 0}, 2)) << "the scene";
  EXPECT_TRUE(ColorNear(*img, 10, 10, {255, 255, 0}, 2)) << "the UI camera drew over it";
  EXPECT_EQ(img->GetPixel(10, 10) & 0xff, 0xffu);
  EXPECT_FALSE(main->targetTexture) << "cameras are detached again";
  EXPECT_FALSE(ui->targetTexture);
}

TEST_F(Effects, ScreenCaptureLogsMissingCameras) {
  MakeCamera({0, 0, -5});  // "Main Camera" only
  std::vector<std::string> lines;
  // Attached before Init to catch its messages and removed right after, since the lambda refers to
  // a local vector.
  int id = Log::AddListener([&](const LogMessage& m) { lines.push_back(m.text); });
  ScreenCapture::Init();
  Log::RemoveListener(id);
  // A missing camera is logged and left out; the one that was found stays in the list.
  EXPECT_EQ(ScreenCapture::s_camList.size(), 1u);
  bool found = false;
  for (auto& l : lines) found |= l.find("Camera does not exist, name: UICamera") != std::string::npos;
  EXPECT_TRUE(found);
}

TEST_F(Effects, ScreenshotAtFrameWritesAPngOfThatFrame) {
  MakeCamera({0, 0, -5}, {0, 1, 0, 1});
  // The process id keeps test runs going on at the same time out of each other's files. The test
  // never creates the directory, so writing the screenshot has to.
  auto dir = std::filesystem::temp_directory_path() / ("hs_shot_" + std::to_string(::getpid()));
  std::string path = (dir / "frame.png").string();
  // Two frames ahead of the current count: the first Frame below must write nothing and the second
  // must write the file.
  s_window->ScreenshotAtFrame(path, s_window->presentedFrames() + 2);
  Frame();
  EXPECT_FALSE(std::filesystem::exists(path));
  Frame();
  ASSERT_TRUE(std::filesystem::exists(path));
  EXPECT_TRUE(s_window->screenshotWritten());
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  // Decoded again rather than only checked for existence, so that the size and the green clear
  // colour prove the right image was saved.
  auto png = Texture::Decode(ss.str());
  ASSERT_TRUE(png);
  EXPECT_EQ(png->width, kW);
  EXPECT_EQ(png->height, kH);
  EXPECT_TRUE(ColorNear(*png, 5, 5, {0, 255, 0}, 2));
  std::filesystem::remove_all(dir);
}
