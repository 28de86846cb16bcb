// The 3D view in a real window: cameras, meshes, materials, ordering, culling, effects.
#include "RenderTestUtil.h"

#include "engine/core/PlayerPrefs.h"

#include <fstream>
#include <sstream>

#include "engine/assets/Model.h"
#include "engine/assets/Resources.h"
#include "engine/fx/ParticleSystem.h"
#include "engine/render/ModelRoot.h"

using namespace engine;
using namespace rtest;

namespace {
const glm::ivec3 kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kBlack{0, 0, 0};
}

using SceneRender = WindowSuite;

TEST_F(SceneRender, ContextIsEsOrCoreAndClearsToTheBackground) {
  EXPECT_FALSE(RenderSystem::Get().glVersion().empty());
  MakeCamera({0, 0, -5}, {1, 0, 0, 1});
  auto shot = Frame();
  ASSERT_TRUE(shot);
  EXPECT_EQ(shot->width, kW);
  EXPECT_EQ(shot->height, kH);
  EXPECT_TRUE(ColorNear(*shot, 5, 5, kRed, 2));
  EXPECT_TRUE(ColorNear(*shot, kW - 5, kH - 5, kRed, 2));
}

// Left-handed space: +z is in front of an unrotated camera, +x is to its right, +y up.
TEST_F(SceneRender, AxesMapOntoTheScreenAsInALeftHandedView) {
  MakeCamera({0, 0, -10});
  MakeShape("Cube", {2.5f, 0, 0}, MakeMaterial({1, 0, 0, 1}));
  MakeShape("Cube", {0, 2.5f, 0}, MakeMaterial({0, 1, 0, 1}));
  MakeShape("Cube", {0, 0, -20}, MakeMaterial({0, 0, 1, 1}));  // behind the camera
  auto shot = Frame();
  int cx = kW / 2, cy = kH / 2;
  EXPECT_GT(CountNear(*shot, cx + 20, cy - 20, kW, cy + 20, kRed), 50) << "+x should be on the right";
  EXPECT_EQ(CountNear(*shot, 0, cy - 20, cx - 20, cy + 20, kRed), 0);
  EXPECT_GT(CountNear(*shot, cx - 20, cy + 20, cx + 20, kH, kGreen), 50) << "+y should be up";
  EXPECT_EQ(CountNear(*shot, 0, 0, kW, kH, kBlue), 0) << "objects behind the camera are not drawn";
}

TEST_F(SceneRender, RotatedCameraLooksWhereItsForwardPoints) {
  // Yaw 90: forward is +x.
  MakeCamera({0, 0, 0}, {0, 0, 0, 1}, {0, 90, 0});
  MakeShape("Cube", {5, 0, 0}, MakeMaterial({0, 1, 0, 1}));
  auto shot = Frame();
  EXPECT_TRUE(ColorNear(*shot, kW / 2, kH / 2, kGreen));
}

TEST_F(SceneRender, NearerSurfacesHideFartherOnesWhateverTheDrawOrder) {
  MakeCamera({0, 0, -10});
  MakeShape("Cube", {0, 0, 0}, MakeMaterial({1, 0, 0, 1}), {2, 2, 2});
  MakeShape("Cube", {0, 0, -3}, MakeMaterial({0, 1, 0, 1}));  // nearer, drawn second
  auto shot = Frame();
  EXPECT_TRUE(ColorNear(*shot, kW / 2, kH / 2, kGreen));
}

TEST_F(SceneRender, LitSurfacesAreShadedByTheirFacing) {
  MakeCamera({0, 3, -6}, {0, 0, 0, 1}, {25, 0, 0});
  MakeShape("Sphere", {0, 0.5f, 0}, MakeMaterial({1, 1, 1, 1}, "Standard"), {3, 3, 3});
  auto shot = Frame();
  // The light comes from above: the top of the sphere is brighter than its lower rim.
  glm::ivec3 top = Px(*shot, kW / 2, kH / 2 + 30), low = Px(*shot, kW / 2, kH / 2 - 55);
  EXPECT_GT(top.x, low.x + 20) << top.x << " vs " << low.x;
  EXPECT_GT(top.x, 0);
}

TEST_F(SceneRender, CullingMaskAndInactiveObjectsHideRenderers) {
  auto* cam = MakeCamera({0, 0, -10});
  auto* onMap = MakeShape("Cube", {-2, 0, 0}, MakeMaterial({1, 0, 0, 1}));
  onMap->gameObject()->layer = 10;
  auto* hidden = MakeShape("Cube", {2, 0, 0}, MakeMaterial({0, 1, 0, 1}));
  hidden->gameObject()->SetActive(false);
  cam->cullingMask = ~(1 << 10);
  auto shot = Frame();
  EXPECT_EQ(CountNear(*shot, 0, 0, kW, kH, kRed), 0);
  EXPECT_EQ(CountNear(*shot, 0, 0, kW, kH, kGreen), 0);
  cam->cullingMask = -1;
  shot = Frame();
  EXPECT_GT(CountNear(*shot, 0, 0, kW / 2, kH, kRed), 100);
}

TEST_F(SceneRender, CamerasDrawInDepthOrderAndDepthClearKeepsColour) {
  auto* back = MakeCamera({0, 0, -10}, {0, 0, 1, 1});
  back->depth = -1;
  MakeShape("Cube", {-2, 0, 0}, MakeMaterial({1, 0, 0, 1}));
  auto* frontGo = GameObject::Create("UICamera");
  frontGo->transform().SetPosition({0, 0, -10});
  auto* front = frontGo->AddComponent<Camera>();
  front->depth = 1;
  front->clearFlags = CameraClearFlags::Depth;
  front->cullingMask = 1 << 9;
  auto* g = MakeShape("Cube", {2, 0, 0}, MakeMaterial({0, 1, 0, 1}));
  g->gameObject()->layer = 9;
  back->cullingMask = ~(1 << 9);
  auto shot = Frame();
  EXPECT_TRUE(ColorNear(*shot, 5, 5, kBlue));  // the back camera's clear survives
  EXPECT_GT(CountNear(*shot, 0, 0, kW / 2, kH, kRed), 100);
  EXPECT_GT(CountNear(*shot, kW / 2, 0, kW, kH, kGreen), 100);
}

// "_DisslveAmount": 3 is fully dissolved, -1 fully shown, values between cut part of the surface.
TEST_F(SceneRender, DissolveAmountCutsTheSurface) {
  MakeCamera({0, 0, -5});
  auto* r = MakeShape("Cube", {0, 0, 0}, MakeMaterial({0, 1, 0, 1}, "Unlit/Dissolve"), {3, 3, 3});
  struct Row {
    float amount;
    int minPct, maxPct;
  } rows[] = {{3, 0, 0}, {-1, 99, 100}, {1, 20, 80}};
  const int x0 = kW / 2 - 30, y0 = kH / 2 - 30, x1 = kW / 2 + 30, y1 = kH / 2 + 30;
  for (const Row& row : rows) {
    r->material()->SetFloat("_DisslveAmount", row.amount);
    auto shot = Frame();
    int pct = CountNear(*shot, x0, y0, x1, y1, kGreen, 40) * 100 / ((x1 - x0) * (y1 - y0));
    EXPECT_GE(pct, row.minPct) << "amount " << row.amount;
    EXPECT_LE(pct, row.maxPct) << "amount " << row.amount;
  }
}

TEST_F(SceneRender, MaterialCopiesArePerRenderer) {
  auto shared = MakeMaterial({0, 1, 0, 1}, "Unlit/Dissolve");
  MakeCamera({0, 0, -8});
  auto* a = MakeShape("Cube", {-2, 0, 0}, shared);
  auto* b = MakeShape("Cube", {2, 0, 0}, shared);
  a->material()->SetFloat("_DisslveAmount", 3);  // only a disappears
  auto shot = Frame();
  EXPECT_EQ(CountNear(*shot, 0, 0, kW / 2, kH, kGreen, 40), 0);
  EXPECT_GT(CountNear(*shot, kW / 2, 0, kW, kH, kGreen, 40), 100);
  EXPECT_EQ(b->sharedMaterial(), shared);
  EXPECT_EQ(shared->floats.count("_DisslveAmount"), 0u);
}

// The hide skill's material: see-through, blended over what lies behind.
TEST_F(SceneRender, TransparentMaterialBlendsOverTheScene) {
  MakeCamera({0, 0, -10});
  MakeShape("Cube", {0, 0, 2}, MakeMaterial({0, 0, 1, 1}), {4, 4, 1});
  MakeShape("Cube", {0, 0, 0}, MakeMaterial({1, 0, 0, 0.5f}, "Legacy Shaders/Transparent/Diffuse"), {2, 2, 1});
  auto shot = Frame();
  glm::ivec3 c = Px(*shot, kW / 2, kH / 2);
  EXPECT_GT(c.x, 60);
  EXPECT_GT(c.z, 60);
}

TEST_F(SceneRender, TargetTextureReceivesTheCameraAndReadsBackAsRgb) {
  auto* cam = MakeCamera({0, 0, -5}, {0, 0, 1, 1});
  MakeShape("Cube", {0, 0, 0}, MakeMaterial({1, 0, 0, 1}));
  auto rt = std::make_shared<RenderTexture>(64, 32, 24);
  cam->targetTexture = rt;
  auto shot = Frame();
  EXPECT_FALSE(ColorNear(*shot, 5, 5, kBlue, 2)) << "a camera with a target does not draw on the screen";
  auto img = rt->ReadPixels(0, 0, 64, 32);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->width, 64);
  EXPECT_TRUE(ColorNear(*img, 2, 2, kBlue, 2));
  EXPECT_TRUE(ColorNear(*img, 32, 16, kRed, 2));
  EXPECT_EQ(img->GetPixel(2, 2) & 0xff, 0xffu);
}

TEST_F(SceneRender, StaticPropsShareDrawCallsPerMaterial) {
  MakeCamera({0, 5, -20}, {0, 0, 0, 1}, {10, 0, 0});
  auto wood = MakeMaterial({0.6f, 0.4f, 0.2f, 1}, "Standard");
  std::vector<MeshRenderer*> props;
  for (int i = 0; i < 40; ++i) props.push_back(MakeShape("Cube", {float(i % 8) * 2 - 7, 0, float(i / 8) * 2}, wood));
  Frame();
  Frame();
  int dynamicCalls = RenderSystem::Get().lastFrameStats().drawCalls;
  EXPECT_GE(dynamicCalls, 40);
  for (auto* p : props) p->isStatic = true;
  Renderer::Touch();
  Frame();
  auto shot = Frame();
  const RenderStats& s = RenderSystem::Get().lastFrameStats();
  EXPECT_EQ(s.staticBatches, 1);
  EXPECT_LE(s.drawCalls, 3) << "the batch, its shadow, the stretch of the scene to the screen";
  EXPECT_GT(CountNear(*shot, 0, 0, kW, kH, {0, 0, 0}, 5), 0);
  EXPECT_LT(CountNear(*shot, 0, 0, kW, kH, {0, 0, 0}, 5), kW * kH);
  // Moving a static prop rebuilds its batch: the moved cube shows at its new place.
  props[0]->transform().SetPosition({0, 6, 0});
  shot = Frame();
  EXPECT_EQ(RenderSystem::Get().currentStats().staticBatches, 1);
}

// A static batch too big to draw whole is cut into pieces by ground cell: seen whole, every
// triangle is still drawn once; seen from close by, the pieces out of view are not drawn at all.
TEST_F(SceneRender, BigStaticBatchesAreCutSoTheCameraSkipsPiecesOutOfView) {
  auto& rs = RenderSystem::Get();
  rs.SetQuality(RenderQuality::Low);  // no shadow casters in the counts
  rs.SetRenderScale(1);               // nor the stretch of a smaller picture
  struct Restore {
    ~Restore() {
      PlayerPrefs::DeleteKey(RenderSystem::RenderScaleKey(RenderQuality::Low));
      RenderSystem::Get().SetQuality(RenderQuality::High);
    }
  } restore;
  auto* cam = MakeCamera({0, 40, 0}, {0, 0, 0, 1}, {90, 0, 0});
  auto stone = MakeMaterial({0.2f, 0.9f, 0.3f, 1});
  int triangles = 0;
  for (int i = 0; i < 60; ++i) {
    MeshRenderer* r = MakeShape("Sphere", {float(i % 12) * 5 - 27.5f, 0, float(i / 12) * 5 - 10}, stone, {2, 2, 2});
    r->isStatic = true;
    triangles += int(r->drawMesh()->triangles.size() / 3);
  }
  ASSERT_GT(triangles, RenderSystem::kBatchPieceTriangles) << "the batch must be big enough to be cut";
  Frame();
  auto whole = Frame();
  const int pieces = rs.currentStats().staticBatches;
  EXPECT_GT(pieces, 1);
  EXPECT_EQ(rs.currentStats().triangles, triangles) << "every triangle once, none lost or doubled by the cut";
  EXPECT_GT(CountNear(*whole, 0, 0, kW, kH, {51, 230, 77}, 30), 1000);
  cam->transform().SetPosition({-27.5f, 6, -10});  // right over the first sphere
  auto near = Frame();
  EXPECT_LT(rs.currentStats().staticBatches, pieces);
  EXPECT_LT(rs.currentStats().triangles, triangles / 2);
  EXPECT_TRUE(ColorNear(*near, kW / 2, kH / 2, {51, 230, 77}, 30)) << "the piece in view is drawn";
}

// Low quality: no shadow map, a blob under each character instead; high quality: the shadow
// map alone (the blob would double the shadow).
TEST_F(SceneRender, BlobShadowDarkensTheGroundOnlyAtLowQuality) {
  auto& rs = RenderSystem::Get();
  MakeCamera({0, 6, -6}, {0, 0, 0, 1}, {45, 0, 0});
  MakeShape("Plane", {0, 0, 0}, MakeMaterial({1, 1, 1, 1}));
  auto* ch = GameObject::Create("Role");
  ch->transform().SetPosition({0, 0, 0});
  ch->AddComponent<BlobShadow>()->radius = 1.0f;
  rs.SetQuality(RenderQuality::Low);
  auto low = Frame();
  rs.SetQuality(RenderQuality::High);
  auto high = Frame();
  glm::ivec3 centre = Px(*low, kW / 2, kH / 2), away = Px(*low, 10, 10);
  EXPECT_LT(centre.x, away.x - 60) << centre.x << " vs " << away.x;
  EXPECT_NEAR(Px(*high, kW / 2, kH / 2).x, Px(*high, kW / 2 + 60, kH / 2).x, 8);
}

// A box above a grey lit floor: the floor under it (away from the light) is darker than the floor
// beside it; a box that casts no shadow leaves the floor even.
TEST_F(SceneRender, ShadowMapDarkensTheFloorUnderACaster) {
  auto& rs = RenderSystem::Get();
  rs.SetQuality(RenderQuality::High);
  const glm::vec3 savedLight = rs.lightDirection;
  rs.lightDirection = glm::normalize(glm::vec3(0, -1, 0.0001f));  // straight down: the shadow lies right under
  MakeCamera({0, 8, -8}, {0, 0, 0, 1}, {45, 0, 0});
  MakeShape("Plane", {0, 0, 0}, MakeMaterial({0.7f, 0.7f, 0.7f, 1}, "Standard"));
  MeshRenderer* box = MakeShape("Cube", {2.5f, 1.5f, 0}, MakeMaterial({1, 0, 0, 1}));
  auto shot = Frame();
  // The floor point straight under the box, seen past its side: project it.
  auto* cam = Camera::main();
  glm::vec3 under = cam->WorldToScreenPoint({2.5f, 0, -0.1f}), beside = cam->WorldToScreenPoint({-2.5f, 0, -0.1f});
  int ux = int(under.x), uy = int(under.y), bx = int(beside.x), by = int(beside.y);
  glm::ivec3 u = Px(*shot, ux, uy), b = Px(*shot, bx, by);
  EXPECT_LT(u.x, b.x - 40) << "under " << u.x << " at " << ux << "," << uy << " beside " << b.x;
  EXPECT_GT(rs.lastFrameStats().shadowCasters + rs.currentStats().shadowCasters, 0);
  box->castShadows = false;
  auto bare = Frame();
  EXPECT_NEAR(Px(*bare, ux, uy).x, Px(*bare, bx, by).x, 10);
  rs.lightDirection = savedLight;
}

// The depth of static casters, and of rigid ones that have stood still a while, is kept between
// frames: when such a box moves or is hidden, its shadow must follow, not stay where the kept
// depth had it.
TEST_F(SceneRender, StaticCastersShadowFollowsThemAcrossFrames) {
  auto& rs = RenderSystem::Get();
  rs.SetQuality(RenderQuality::High);
  const glm::vec3 savedLight = rs.lightDirection;
  struct Restore {
    glm::vec3 light;
    ~Restore() { RenderSystem::Get().lightDirection = light; }
  } restore{savedLight};
  rs.lightDirection = glm::normalize(glm::vec3(0, -1, 0.0001f));
  struct Case {
    const char* what;
    bool isStatic;
    int framesStill;  // before the first look
  } cases[] = {{"static box", true, 2}, {"box standing still", false, RenderSystem::kStillCasterFrames + 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeCamera({0, 8, -8}, {0, 0, 0, 1}, {45, 0, 0});
    MakeShape("Plane", {0, 0, 0}, MakeMaterial({0.7f, 0.7f, 0.7f, 1}, "Standard"))->isStatic = true;
    MeshRenderer* box = MakeShape("Cube", {2.5f, 1.5f, 0}, MakeMaterial({1, 0, 0, 1}));
    box->isStatic = c.isStatic;
    auto* cam = Camera::main();
    glm::vec3 right = cam->WorldToScreenPoint({2.5f, 0, -0.1f}), left = cam->WorldToScreenPoint({-2.5f, 0, -0.1f});
    auto shade = [&](const std::shared_ptr<Texture>& shot, glm::vec3 at) { return Px(*shot, int(at.x), int(at.y)).x; };
    for (int i = 1; i < c.framesStill; ++i) Frame();
    auto first = Frame();  // drawn over the kept depth
    EXPECT_LT(shade(first, right), shade(first, left) - 40);
    EXPECT_EQ(rs.currentStats().shadowCasters, 0) << "the box's depth is kept, not drawn again";
    box->transform().SetPosition({-2.5f, 1.5f, 0});
    auto moved = Frame();
    EXPECT_LT(shade(moved, left), shade(moved, right) - 40) << "the shadow stayed where the box was";
    box->gameObject()->SetActive(false);
    auto gone = Frame();
    EXPECT_NEAR(shade(gone, left), shade(gone, right), 10);
    Engine::ResetForTests();
  }
}

// A thin post (a table leg) standing on a lit floor under a slanting light: its shadow starts at
// its foot (no gap of lit floor between them), and the lit floor around is even (no stripes of
// self-shadowing).
TEST_F(SceneRender, ShadowStartsAtTheCastersFootAndLitFloorIsEven) {
  auto& rs = RenderSystem::Get();
  rs.SetQuality(RenderQuality::High);
  const glm::vec3 savedLight = rs.lightDirection;
  struct Case {
    float slant;  // metres sideways per metre down
  };
  const Case cases[] = {{0.8f}, {1.6f}};
  for (const Case& c : cases) {
    Engine::ResetForTests();
    rs.lightDirection = glm::normalize(glm::vec3(-c.slant, -1, 0));  // the shadow falls towards -x
    // Looking along +x from the shadow's side: the floor between the camera and the box is in view.
    MakeCamera({-5, 5, 0}, {0, 0, 0, 1}, {45, 90, 0});
    MakeShape("Plane", {0, 0, 0}, MakeMaterial({0.7f, 0.7f, 0.7f, 1}, "Standard"));
    MakeShape("Cube", {0, 0.5f, 0}, MakeMaterial({1, 0, 0, 1}, "Standard"), {0.06f, 1, 0.06f});
    auto shot = Frame();
    auto* cam = Camera::main();
    auto shade = [&](glm::vec3 at) {
      glm::vec3 p = cam->WorldToScreenPoint(at);
      return Px(*shot, int(p.x), int(p.y)).y;  // green: the floor has it, the red box has none
    };
    const int lit = shade({-2.5f, 0, 1.8f});
    // Along the middle of the post's shadow, from 7 cm off its foot to most of its length.
    for (float x : {-0.1f, -0.2f, -0.3f, -0.03f - 0.8f * c.slant})
      EXPECT_LT(shade({x, 0, 0}), lit - 40) << "slant " << c.slant << ": floor at x " << x << " is lit";
    // The floor in the light beside the shadow: even over a wide patch.
    int lo = 255, hi = 0;
    for (float x = -3.0f; x <= 1.0f; x += 0.1f)
      for (float z = 1.0f; z <= 2.5f; z += 0.25f) {
        int v = shade({x, 0, z});
        lo = std::min(lo, v);
        hi = std::max(hi, v);
      }
    EXPECT_LE(hi - lo, 12) << "slant " << c.slant << ": lit floor from " << lo << " to " << hi;
  }
  rs.lightDirection = savedLight;
}

TEST_F(SceneRender, ParticleBillboardsFaceTheCamera) {
  MakeCamera({0, 0, -10});
  int id = RenderSystem::Get().AddBillboardCollector([](std::vector<BillboardBatch>& out) {
    BillboardBatch b;
    b.texture = std::make_shared<Texture>(2, 2);
    for (int i = 0; i < 4; ++i) b.texture->SetPixel(i % 2, i / 2, 0xffff00ffu);
    b.items.push_back({{0, 0, 0}, {2, 2}, 0, {1, 1, 1, 1}});
    b.items.push_back({{3, 0, 0}, {1, 1}, 45, {0, 1, 0, 1}});
    out.push_back(std::move(b));
  });
  auto shot = Frame();
  RenderSystem::Get().RemoveBillboardCollector(id);
  EXPECT_TRUE(ColorNear(*shot, kW / 2, kH / 2, {255, 255, 0}));
  EXPECT_GT(CountNear(*shot, kW / 2 + 20, 0, kW, kH, kGreen), 20);
}

TEST_F(SceneRender, PlayingParticleSystemsAreDrawnAsSoftDots) {
  MakeCamera({0, 0, -10});
  auto* go = GameObject::Create("fx");
  auto* ps = go->AddComponent<ParticleSystem>();
  ps->playOnAwake = false;
  ps->shape = ParticleShape::Point;
  ps->startSpeed = 0;
  ps->startSize = 3;
  ps->startLifetime = 10;
  ps->rateOverTime = 0;
  ps->startColor = ps->endColor = {0, 1, 0, 1};
  ps->Emit(5);
  ASSERT_EQ(ps->particleCount(), 5);
  auto shot = Frame();
  EXPECT_TRUE(ColorNear(*shot, kW / 2, kH / 2, kGreen, 40));
  EXPECT_TRUE(ColorNear(*shot, 5, 5, kBlack, 2));
  go->SetActive(false);
  shot = Frame();
  EXPECT_TRUE(ColorNear(*shot, kW / 2, kH / 2, kBlack, 2));
}

// A camera that clears to the sky sees the zenith colour overhead and the horizon colour level
// with the eye; behind an object the sky is not drawn.  Far surfaces fade into the horizon
// colour (fog); near ones keep their own.
TEST_F(SceneRender, SkyGradientAndDistanceFog) {
  auto& rs = RenderSystem::Get();
  auto* cam = MakeCamera({0, 0, 0}, {0, 0, 0, 1}, {-30, 0, 0});  // looking up a little
  cam->clearFlags = CameraClearFlags::Skybox;
  cam->farClipPlane = 500;
  MakeShape("Cube", {0, 0, 120}, MakeMaterial({1, 0, 0, 1}), {30, 2, 1});  // far: past the fog end
  MakeShape("Cube", {0, 0.6f, 6}, MakeMaterial({1, 0, 0, 1}), {1, 0.2f, 1});  // near: its own red
  auto shot = Frame();
  auto toColour = [](glm::vec3 c) { return glm::ivec3(glm::round(c * 255.0f)); };
  glm::ivec3 top = Px(*shot, kW / 2, kH - 2);
  EXPECT_TRUE(Near(top, toColour(rs.skyZenith), 40)) << top.x << "," << top.y << "," << top.z;
  EXPECT_GT(top.z, top.x + 40);  // overhead is deep blue
  // The horizon row (30 degrees below the view centre) is the pale horizon colour.
  glm::vec3 h = cam->WorldToScreenPoint({30, 0, 100});
  glm::ivec3 horizon = Px(*shot, int(h.x), int(h.y) + 2);
  EXPECT_TRUE(Near(horizon, toColour(rs.skyHorizon), 30)) << horizon.x << "," << horizon.y << "," << horizon.z;
  glm::vec3 far = cam->WorldToScreenPoint({0, 0, 119.5f}), near = cam->WorldToScreenPoint({0, 0.6f, 5.5f});
  glm::ivec3 farPx = Px(*shot, int(far.x), int(far.y)), nearPx = Px(*shot, int(near.x), int(near.y));
  EXPECT_TRUE(Near(nearPx, {255, 0, 0}, 10)) << nearPx.x << "," << nearPx.y << "," << nearPx.z;
  EXPECT_TRUE(Near(farPx, toColour(rs.skyHorizon), 20)) << farPx.x << "," << farPx.y << "," << farPx.z;
  // Without fog the far box shows red: the colour above was the fog, not sky behind it.
  const float savedEnd = rs.fogEnd;
  rs.fogEnd = 0;
  auto clear = Frame();
  rs.fogEnd = savedEnd;
  EXPECT_TRUE(Near(Px(*clear, int(far.x), int(far.y)), {255, 0, 0}, 10));
}

// A model's embedded texture is decoded when first drawn and lands the right way up: the
// fixture's 2 x 2 image (red, green over blue, white) on a quad facing the camera.
TEST_F(SceneRender, ModelTextureIsDecodedWhenDrawnTheRightWayUp) {
  std::ifstream f(std::string(HS_TEST_DATA_DIR) + "/models/textured.glb", std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  std::string error;
  auto model = Model::FromGlb(ss.str(), "textured.glb", &error);
  ASSERT_TRUE(model) << error;
  model->uri = "textured.glb";
  AssetResolver::Set([model](const std::string&, std::type_index) -> std::shared_ptr<Asset> { return model; });
  MakeCamera({0, 0, 0});
  auto* go = GameObject::Create("holder");
  auto* root = go->AddComponent<ModelRoot>();
  root->model = model->uri;
  ASSERT_TRUE(root->Build());
  auto* r = go->transform().Find("Quad")->gameObject()->GetComponent<MeshRenderer>();
  ASSERT_TRUE(r);
  // Only the texture shows: white, unlit, without the fixture's vertex colours.
  auto tex = r->sharedMaterial()->GetTexture("_MainTex");
  ASSERT_TRUE(tex && tex->encoded);
  auto plain = MakeMaterial({1, 1, 1, 1});
  plain->SetTexture("_MainTex", tex);
  r->SetSharedMaterial(plain);
  auto mesh = go->transform().Find("Quad")->gameObject()->GetComponent<MeshFilter>()->mesh;
  mesh->colors.clear();
  mesh->MarkChanged();
  auto shot = Frame();
  EXPECT_FALSE(tex->encoded);
  auto at = [&](glm::vec3 p) {
    glm::vec3 s = Camera::main()->WorldToScreenPoint(p);
    return Px(*shot, int(s.x), int(s.y));
  };
  EXPECT_TRUE(Near(at({-0.9f, 0.9f, 2}), kRed, 40));
  EXPECT_TRUE(Near(at({0.9f, 0.9f, 2}), kGreen, 40));
  EXPECT_TRUE(Near(at({-0.9f, -0.9f, 2}), kBlue, 40));
  EXPECT_TRUE(Near(at({0.9f, -0.9f, 2}), {255, 255, 255}, 40));
  Resources::InstallResolver();
}
