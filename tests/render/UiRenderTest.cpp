// The UI over the 3D view: quads, fills, clipping, text from the glyph atlas (CJK included),
// and a real canvas tree drawn through the UI system's frame list.
#include "RenderTestUtil.h"

#include "engine/core/PlayerPrefs.h"
#include "engine/render/UiRenderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/TextLayout.h"

using namespace engine;
using namespace rtest;

namespace {
// Draws UI items through the render system and checks the pixels that come back. Most tests build
// DrawItems with QuadAt or TextAt, hand them over with Show, call Frame for a screenshot and probe
// single pixels or count matching ones; the canvas test builds game objects instead, and the UI
// camera test renders into a texture. Coordinates are pixels counted from the lower left. The
// tests also check batching, glyph reuse and a scene drawn at reduced size under a full-size UI.
const glm::ivec3 kYellow{255, 255, 0}, kBlack{0, 0, 0}, kWhite{255, 255, 255};

DrawItem QuadAt(Rect r, glm::vec4 color) {
  DrawItem it;
  it.kind = DrawItem::Quad;
  it.localRect = r;
  it.color = color;
  return it;
}

// The line hangs down from topLeft: with y counted upwards, size 48 text placed at y = 150 has its
// ink below that.
DrawItem TextAt(const std::string& text, glm::vec2 topLeft, int size, glm::vec4 color = {1, 1, 1, 1}) {
  DrawItem it;
  it.kind = DrawItem::Text;
  it.fontSize = size;
  it.color = color;
  TextLine line;
  line.text = text;
  line.origin = topLeft;
  it.lines.push_back(line);
  return it;
}

void Show(DrawList list) {
  // The source keeps its own copy of the list and hands it out on every request, so further frames
  // draw the same items until the source is replaced.
  RenderSystem::Get().SetUiSource([list](DrawList& out) { out = list; });
}
}  // namespace

using UiRender = WindowSuite;

TEST_F(UiRender, QuadsDrawInOrderAboveTheSceneAndClipToTheirRectangles) {
  MakeCamera({0, 0, -5}, {0, 0, 1, 1});
  DrawItem clipped = QuadAt({0, 0, 300, 200}, {0, 1, 0, 1});
  clipped.clipped = true;
  // Lower left and upper right corners, not a position and size: x from 200 to 260, y from 100 to
  // 160. The probes at x = 190 and y = 170 lie inside the quad but outside this.
  clipped.clip = {200, 100, 260, 160};
  Show({QuadAt({10, 10, 100, 50}, {1, 1, 0, 1}), QuadAt({60, 20, 20, 20}, {1, 0, 0, 1}), clipped});
  auto shot = Frame();
  EXPECT_TRUE(ColorNear(*shot, 20, 20, kYellow, 2));
  EXPECT_TRUE(ColorNear(*shot, 70, 30, {255, 0, 0}, 2)) << "a later item lies above an earlier one";
  EXPECT_TRUE(ColorNear(*shot, 150, 40, {0, 0, 255}, 2)) << "the scene shows outside the quads";
  EXPECT_TRUE(ColorNear(*shot, 230, 130, {0, 255, 0}, 2));
  EXPECT_TRUE(ColorNear(*shot, 190, 130, {0, 0, 255}, 2)) << "outside the clip rectangle";
  EXPECT_TRUE(ColorNear(*shot, 230, 170, {0, 0, 255}, 2));
}

TEST_F(UiRender, SpriteTexturesAndTintMultiply) {
  auto tex = std::make_shared<Texture>(2, 1);
  tex->SetPixel(0, 0, 0xff0000ffu);  // left red
  tex->SetPixel(1, 0, 0x00ff00ffu);  // right green
  // Each texel spans 100 pixels; the probes at 10 and 190 stay far from the seam at x = 100, where
  // filtering may mix the colours.
  DrawItem it = QuadAt({0, 0, 200, 100}, {1, 1, 1, 1});
  it.texture = tex;
  // Without a texture the item shows its plain colour: 0.5 * 255 rounds to 128.
  DrawItem tinted = QuadAt({0, 120, 100, 100}, {0.5f, 0.5f, 0.5f, 1});
  Show({it, tinted});
  auto shot = Frame();
  EXPECT_TRUE(ColorNear(*shot, 10, 50, {255, 0, 0}, 4));
  EXPECT_TRUE(ColorNear(*shot, 190, 50, {0, 255, 0}, 4));
  EXPECT_TRUE(ColorNear(*shot, 50, 170, {128, 128, 128}, 3));
}

// Radial fill: a quarter of a 360 fill from the bottom, clockwise, covers the lower-left quadrant.
TEST_F(UiRender, RadialFillCoversTheSweptPart) {
  // Each row names one point the fill must reach and one it must leave alone. At 0.75 clockwise
  // from the bottom, the sweep passes lower left, upper left and upper right, so only the lower
  // right at {75, 25} stays empty. Vertical with origin 1 fills from the top: 0.3 covers y from 70
  // to 100.
  struct Row {
    FillMethod method;
    float amount;
    int origin;
    bool clockwise;
    glm::ivec2 filled, empty;  // probe points relative to the rectangle's lower left (100 x 100)
  } rows[] = {
      {FillMethod::Radial360, 0.25f, 0, true, {25, 25}, {75, 25}},
      {FillMethod::Radial360, 0.25f, 0, false, {75, 25}, {25, 25}},
      {FillMethod::Radial360, 0.75f, 0, true, {25, 75}, {75, 25}},
      {FillMethod::Radial90, 0.5f, 0, true, {20, 80}, {80, 20}},
      {FillMethod::Radial180, 0.5f, 0, true, {20, 20}, {80, 20}},
      {FillMethod::Horizontal, 0.3f, 0, true, {10, 50}, {50, 50}},
      {FillMethod::Vertical, 0.3f, 1, true, {50, 90}, {50, 50}},
  };
  for (const Row& row : rows) {
    DrawItem it = QuadAt({0, 0, 100, 100}, {1, 1, 1, 1});
    // Moves the rectangle's lower left corner to (50, 50), which is why 50 is added to each probe
    // below.
    it.matrix = glm::translate(glm::mat4(1), glm::vec3(50, 50, 0));
    it.imageType = ImageType::Filled;
    it.fillMethod = row.method;
    it.fillAmount = row.amount;
    it.fillOrigin = row.origin;
    it.fillClockwise = row.clockwise;
    Show({it});
    auto shot = Frame();
    SCOPED_TRACE(::testing::Message() << "method " << int(row.method) << " amount " << row.amount << " cw "
                                      << row.clockwise);
    EXPECT_TRUE(ColorNear(*shot, 50 + row.filled.x, 50 + row.filled.y, kWhite, 2));
    // No camera is made in this test, so unfilled pixels read black.
    EXPECT_TRUE(ColorNear(*shot, 50 + row.empty.x, 50 + row.empty.y, kBlack, 2));
  }
}

TEST_F(UiRender, NineSliceKeepsBordersAtTheirPixelSize) {
  // 3 x 3 texture: a red frame around a green centre; borders of one texel.
  auto tex = std::make_shared<Texture>(3, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) tex->SetPixel(x, y, (x == 1 && y == 1) ? 0x00ff00ffu : 0xff0000ffu);
  DrawItem it = QuadAt({20, 20, 200, 150}, {1, 1, 1, 1});
  it.texture = tex;
  it.imageType = ImageType::Sliced;
  it.border = {1, 1, 1, 1};
  it.uv = {0, 0, 1, 1};
  Show({it});
  auto shot = Frame();
  // (120, 95) is the quad's middle: 20 + 200 / 2 and 20 + 150 / 2.
  EXPECT_TRUE(ColorNear(*shot, 120, 95, {0, 255, 0}, 40)) << "the centre stretches";
  EXPECT_TRUE(ColorNear(*shot, 20, 95, {255, 0, 0}, 80)) << "the border stays one pixel wide";
  // Five pixels in, the centre's green has already taken over. Red and green lie 255 apart in two
  // channels, so even a tolerance of 80 tells them apart.
  EXPECT_FALSE(ColorNear(*shot, 25, 95, {255, 0, 0}, 80));
}

TEST_F(UiRender, ChineseTextDrawsGlyphsNotBoxes) {
  auto& fonts = RenderSystem::Get().ui().fonts();
  ASSERT_TRUE(fonts.ready());
  for (std::uint32_t cp : {0x4F60u /*你*/, 0x597Du /*好*/, 0x5F00u /*开*/, 0x59CBu /*始*/})
    EXPECT_FALSE(fonts.Get(cp, "", 32).missing) << std::hex << cp;
  // Each character on its own, then compare the ink: distinct glyphs differ, and all have ink.
  std::vector<std::vector<bool>> inks;
  for (const char* ch : {"你", "好", "开"}) {
    Show({TextAt(ch, {100, 150}, 48)});
    auto shot = Frame();
    std::vector<bool> ink;
    int count = 0;
    // The same window is scanned for each character, so the masks have equal length, 70 rows of 65
    // pixels, and can be compared index by index.
    for (int y = 90; y < 160; ++y)
      for (int x = 95; x < 160; ++x) {
        bool on = Px(*shot, x, y).x > 128;
        ink.push_back(on);
        count += on;
      }
    EXPECT_GT(count, 100) << ch;
    inks.push_back(ink);
  }
  // Counts the pixels where two masks disagree. It walks the length of a, so b must not be
  // shorter.
  auto differ = [](const std::vector<bool>& a, const std::vector<bool>& b) {
    int d = 0;
    for (size_t i = 0; i < a.size(); ++i) d += a[i] != b[i];
    return d;
  };
  // Placeholder boxes would look alike and differ by almost nothing; real glyphs must disagree in
  // more than 150 of the 4550 pixels.
  EXPECT_GT(differ(inks[0], inks[1]), 150);
  EXPECT_GT(differ(inks[1], inks[2]), 150);
}

TEST_F(UiRender, TextMetricsComeFromTheFontAndRedrawsRasteriseNothingNew) {
  // The renderer installs the font's metrics for layout.
  float wide = TextMetrics::Get().Advance(0x4F60, "", 30), narrow = TextMetrics::Get().Advance('i', "", 30);
  // Layout measures with the same font that draws, so a full-width character has to come out wider
  // than a narrow letter.
  EXPECT_GT(wide, narrow);
  EXPECT_GT(TextMetrics::Get().LineHeight("", 30), 30);
  Show({TextAt("倒计时 12:34 Score", {10, 200}, 24, {1, 1, 0, 1})});
  auto shot = Frame();
  EXPECT_GT(CountNear(*shot, 10, 170, 200, 200, kYellow, 60), 30);
  // Taken after the first frame has rasterised what the text needs. The second frame draws the
  // same text, so an equal count means the glyphs came from the cache.
  size_t before = RenderSystem::Get().ui().fonts().rasterisedCount();
  Frame();
  EXPECT_EQ(RenderSystem::Get().ui().fonts().rasterisedCount(), before);
}

TEST_F(UiRender, ClippedTextStaysInsideTheScrollViewport) {
  DrawItem t = TextAt("ABCDEFGHIJ", {10, 120}, 32);
  t.clipped = true;
  // Ten capitals at size 32 would run well past x = 60, so ink beyond that column could only come
  // from a failed clip.
  t.clip = {0, 0, 60, 240};
  Show({t});
  auto shot = Frame();
  EXPECT_GT(CountNear(*shot, 0, 80, 60, 125, kWhite, 100), 10);
  EXPECT_EQ(CountNear(*shot, 61, 0, kW, kH, kWhite, 100), 0);
}

TEST_F(UiRender, QuadsOfOneTextureBatchIntoOneDrawCall) {
  DrawList list;
  // A grid of 10 by 10: i = 37 gives column 7 and row 3, so the quad starts at (210, 60). With 25
  // x 15 quads on a 30 x 20 step, none overlap.
  for (int i = 0; i < 100; ++i) list.push_back(QuadAt({float(i % 10) * 30, float(i / 10) * 20, 25, 15}, {1, 0, 1, 1}));
  Show(list);
  Frame();
  Frame();
  // Two frames were drawn, yet the figure is 1, so it counts a single frame and does not add up.
  EXPECT_EQ(RenderSystem::Get().lastFrameStats().uiDrawCalls, 1);
}

TEST_F(UiRender, CanvasTreeDrawsThroughTheUiSystem) {
  auto* root = GameObject::Create("Canvas");
  root->AddComponent<Canvas>();
  auto* imgGo = GameObject::Create("Image", &root->transform());
  auto* img = imgGo->AddComponent<Image>();
  img->SetColor({1, 1, 0, 1});
  auto* rt = imgGo->GetComponent<RectTransform>();
  ASSERT_TRUE(rt);
  // With both anchors and the pivot at the parent's lower left, the anchored position is the
  // image's own lower left corner and the size delta its size. It covers x from 20 to 100 and y
  // from 30 to 90, so (95, 85) is just inside and (110, 40) outside.
  rt->SetAnchorMin({0, 0});
  rt->SetAnchorMax({0, 0});
  rt->SetPivot({0, 0});
  rt->SetSizeDelta({80, 60});
  rt->SetAnchoredPosition({20, 30});
  auto shot = Frame();
  EXPECT_TRUE(ColorNear(*shot, 30, 40, kYellow, 2));
  EXPECT_TRUE(ColorNear(*shot, 95, 85, kYellow, 2));
  EXPECT_TRUE(ColorNear(*shot, 110, 40, kBlack, 2));
}

TEST_F(UiRender, UiCameraDrawsTheCanvasIntoItsTarget) {
  auto* ui = GameObject::Create("UICamera");
  auto* cam = ui->AddComponent<Camera>();
  // The mask has the UI layer's bit alone, and drawsUi must then report true.
  cam->cullingMask = 1 << Camera::kUiLayer;
  cam->clearFlags = CameraClearFlags::SolidColor;
  cam->backgroundColor = {0, 0, 0, 1};
  EXPECT_TRUE(cam->drawsUi());
  Show({QuadAt({0, 0, 50, 50}, {1, 1, 0, 1})});
  auto target = std::make_shared<RenderTexture>(kW, kH, 24);
  cam->targetTexture = target;
  // Renders this camera directly, without Frame; the result is read from its target texture and
  // not from the window.
  cam->Render();
  auto img = target->ReadPixels(0, 0, kW, kH);
  ASSERT_TRUE(img);
  EXPECT_TRUE(ColorNear(*img, 10, 10, kYellow, 2));
  EXPECT_TRUE(ColorNear(*img, 100, 100, kBlack, 2));
}

// The guide mask's material: the screen darkened except a clear circle ("_Center", "_Silder").
TEST_F(UiRender, SpotlightMaterialClearsACircle) {
  MakeCamera({0, 0, -5}, {1, 1, 1, 1});
  auto mask = std::make_shared<Material>();
  mask->shader = "UI/GuideMask";
  // The centre is in the quad's local space, whose origin the matrix puts at (160, 120), so the
  // circle sits at (200, 120) on screen. With a radius of 30, the probe 25 pixels away is inside
  // and the one 80 away is outside.
  mask->SetColor("_Center", {40, 0, 0, 0});
  mask->SetFloat("_Silder", 30);
  DrawItem it = QuadAt({-160, -120, 320, 240}, {0, 0, 0, 1});
  it.matrix = glm::translate(glm::mat4(1), glm::vec3(160, 120, 0));
  it.material = mask;
  Show({it});
  auto shot = Frame();
  EXPECT_TRUE(ColorNear(*shot, 200, 120, kWhite, 2)) << "inside the circle";
  EXPECT_TRUE(ColorNear(*shot, 200 + 25, 120, kWhite, 30));
  EXPECT_TRUE(ColorNear(*shot, 120, 120, kBlack, 2)) << "outside";
  EXPECT_TRUE(ColorNear(*shot, 5, 5, kBlack, 2));
}

TEST_F(UiRender, TextOnAScaledCanvasIsRasterisedAtItsScreenSize) {
  DrawItem t = TextAt("HHHH", {0, 0}, 40);
  // Half scale turns size 40 into 20 pixels on screen, the size asked of the glyph cache at the
  // end. Four letters no wider than 20 pixels each, starting at x = 20, end by x = 100.
  t.matrix = glm::translate(glm::mat4(1), glm::vec3(20, 200, 0)) * glm::scale(glm::mat4(1), glm::vec3(0.5f, 0.5f, 1));
  Show({t});
  auto shot = Frame();
  int ink = CountNear(*shot, 20, 170, 120, 201, kWhite, 100);
  EXPECT_GT(ink, 40);
  EXPECT_EQ(CountNear(*shot, 120, 0, kW, kH, kWhite, 100), 0) << "the half-size text ends within half its width";
  EXPECT_FALSE(RenderSystem::Get().ui().fonts().Get('H', "", 20).missing);
}

// Below full size the scene is drawn small and stretched to the whole screen (its edges go soft),
// in the same place as at full size; the UI is drawn afterwards at full size, so its edges stay
// sharp and nothing of it is stretched or covered.
TEST_F(UiRender, ReducedRenderScaleStretchesTheSceneUnderASharpUi) {
  auto& rs = RenderSystem::Get();
  // Works from a destructor so that it also runs when a failed ASSERT leaves the test early;
  // otherwise the changed quality and scale settings would reach later tests.
  struct Restore {
    ~Restore() {
      for (RenderQuality q : {RenderQuality::Low, RenderQuality::High}) PlayerPrefs::DeleteKey(RenderSystem::RenderScaleKey(q));
      RenderSystem::Get().SetQuality(RenderQuality::High);
    }
  } restore;
  const Rect ui{20, 20, 41, 30};
  struct Case {
    RenderQuality quality;
    // Full size has to come first, because the later cases compare their cube's centre with the
    // one stored there.
    float scale;
  } cases[] = {{RenderQuality::High, 1}, {RenderQuality::High, 0.5f}, {RenderQuality::Low, 0.3f}, {RenderQuality::Low, 0.73f}};
  glm::vec2 fullCentre{0};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << c.scale);
    rs.SetQuality(c.quality);
    rs.SetRenderScale(c.scale);
    MakeCamera({0, 0, -10});
    // Placed off the centre, so a picture scaled towards a corner or shifted would move the red
    // pixels' mean position.
    MakeShape("Cube", {0.3f, 0.2f, 0}, MakeMaterial({1, 0, 0, 1}), {3, 2, 1});
    Show({QuadAt(ui, {1, 1, 1, 1})});
    auto shot = Frame();
    glm::vec2 sum{0};
    int red = 0, soft = 0, white = 0, grey = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        glm::ivec3 p = Px(*shot, x, y);
        // Near-pure red counts as the cube's body; darker red, from 40 to 215, counts as a blended
        // edge against the black background.
        if (p.g < 8 && p.b < 8 && p.r > 215) {
          ++red;
          sum += glm::vec2(x, y);
        }
        soft += p.g < 8 && p.b < 8 && p.r >= 40 && p.r <= 215;
        white += Near(p, kWhite, 2);
        grey += p.r == p.g && p.g == p.b && p.r > 8 && p.r < 247;
      }
    // Also keeps the division by red below from dividing by zero.
    ASSERT_GT(red, 2000) << "the cube";
    glm::vec2 centre = sum / float(red);
    if (c.scale == 1) {
      fullCentre = centre;
      EXPECT_EQ(soft, 0) << "full size: the cube's edges are hard";
    } else {
      EXPECT_GT(soft, 20) << "a stretched picture has soft edges";
      EXPECT_LT(glm::distance(centre, fullCentre), 1.5f) << "stretched over the whole screen, not drawn in a corner";
    }
    // 41 * 30 = 1230 pixels exactly: a stretched, shrunken or partly covered quad would change the
    // number.
    EXPECT_EQ(white, int(ui.width * ui.height)) << "the UI quad, whole and at full size";
    EXPECT_EQ(grey, 0) << "no soft UI edge";
    // Each pass makes its own camera and cube, so the engine is reset before the next one.
    Engine::ResetForTests();
  }
}
