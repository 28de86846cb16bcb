/*
 * Drives a camera rig with follow, third-person and noise stages through engine frames and checks
 * where the main camera ends up. The fixture builds a target, a tagged main camera and one rig. A
 * test then changes a stage or moves the target, calls Frames, and reads the main camera's
 * transform. The Perlin test samples the noise function directly, and the template test reads
 * stage fields without running a frame.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/camera/VirtualCamera.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Template.h"
#include "engine/core/Time.h"
#include "engine/physics/Collider.h"

using namespace engine;

class CameraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Engine::ResetForTests();
    target = GameObject::Create("CameraFollow");
    main = GameObject::Create("Main Camera");
    main->tag = "MainCamera";
    auto* rigObj = GameObject::Create("vcam");
    rig = rigObj->AddComponent<VirtualCamera>();
    rig->follow = &target->transform();
    tpf = rigObj->AddComponent<ThirdPersonFollow>();
    tpf->cameraDistance = 3;
    noise = rigObj->AddComponent<PerlinNoise>();
    // With the shake off, tests that compare exact positions and directions see only the follow
    // logic.
    noise->amplitudeGain = 0;
  }
  void TearDown() override {
    // The time scale is global and one test sets it to zero, so it must be restored or later tests
    // would inherit it.
    Time::timeScale = 1;
    Engine::ResetForTests();
  }
  // Each frame is 1/30 s, so Frames(60) covers two seconds.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Engine::Frame(1.0f / 30);
  }
  glm::vec3 CamPos() const { return main->transform().position(); }
  GameObject* target = nullptr;
  GameObject* main = nullptr;
  VirtualCamera* rig = nullptr;
  ThirdPersonFollow* tpf = nullptr;
  PerlinNoise* noise = nullptr;
};

TEST_F(CameraTest, CameraDistancePlacesTheCameraBehindOrAtTheTarget) {
  target->transform().SetPosition({1, 0.85f, 2});
  target->transform().SetEulerAngles({0, 90, 0});  // facing +x
  // Facing +x, the camera's x is the target's x minus the distance: 1 - 3 = -2, 1 - 0 = 1, 1 -
  // (-1) = 2. A negative distance puts it in front of the target, still looking the same way.
  struct Case {
    float distance;
    glm::vec3 expected;
  } cases[] = {{3, {-2, 0.85f, 2}}, {0, {1, 0.85f, 2}}, {-1, {2, 0.85f, 2}}};
  for (auto& c : cases) {
    tpf->cameraDistance = c.distance;
    rig->previousStateIsValid = false;  // snap, no damping
    Frames(1);
    glm::vec3 p = CamPos();
    EXPECT_NEAR(p.x, c.expected.x, 1e-3f) << c.distance;
    EXPECT_NEAR(p.y, c.expected.y, 1e-3f);
    EXPECT_NEAR(p.z, c.expected.z, 1e-3f);
    // The view looks along the target's facing.
    glm::vec3 f = main->transform().forward();
    EXPECT_NEAR(f.x, 1, 1e-3f);
  }
}

TEST_F(CameraTest, DampingLagsAndThenCatchesUp) {
  tpf->cameraDistance = 0;
  // Lets the rig settle at the origin, so the jump below is damped as a move and not taken as a
  // first placement.
  Frames(2);
  target->transform().SetPosition({0, 0, 10});
  Frames(1);
  float lag = CamPos().z;
  // After a jump of 10 units, one frame must cover part of the way: the bounds rule out both a
  // frozen camera and a snap.
  EXPECT_GT(lag, 0.1f);
  EXPECT_LT(lag, 9.0f);
  Frames(60);
  EXPECT_NEAR(CamPos().z, 10.0f, 0.05f);
}

TEST_F(CameraTest, TheRigMovesWhileTheTimeScaleIsZero) {
  tpf->cameraDistance = 0;
  // Without damping one frame is enough to arrive, so a camera left behind could only be due to
  // the zero time scale.
  tpf->damping = glm::vec3(0);
  Frames(1);
  Time::timeScale = 0;
  target->transform().SetPosition({4, 0, 0});
  Frames(1);
  EXPECT_NEAR(CamPos().x, 4.0f, 1e-3f);
}

// The shake's source: smooth, bounded, repeatable, and a different series per axis seed.
TEST(CameraNoise, PerlinIsSmoothBoundedAndSeeded) {
  std::vector<std::vector<float>> rows;
  for (int seed : {0, 1, 2, 10, 11, 12}) {
    std::vector<float> row;
    float lo = 1, hi = -1;
    for (int i = 0; i <= 2000; ++i) {
      // The samples run from 0 to 50 in steps of 0.025. The 0.15 limit between neighbours
      // therefore allows a slope of at most 6 per unit.
      float x = i * 0.025f;
      float v = CameraRig::Perlin(x, seed);
      ASSERT_GE(v, -1.0f);
      ASSERT_LE(v, 1.0f);
      ASSERT_EQ(v, CameraRig::Perlin(x, seed));
      if (!row.empty()) ASSERT_LT(std::fabs(v - row.back()), 0.15f) << "a jump at x=" << x << " seed " << seed;
      lo = std::min(lo, v);
      hi = std::max(hi, v);
      row.push_back(v);
    }
    EXPECT_GT(hi - lo, 0.6f) << "seed " << seed;  // it really moves
    rows.push_back(row);
  }
  for (size_t a = 0; a < rows.size(); ++a)
    for (size_t b = a + 1; b < rows.size(); ++b) EXPECT_NE(rows[a], rows[b]) << a << " and " << b;
}

TEST_F(CameraTest, NoiseGainsScaleTheShake) {
  tpf->cameraDistance = 0;
  // Returns the largest angle in degrees between the view and +z over 60 frames. The target is
  // unrotated, so without shake the view is +z and f.z is the cosine of that angle.
  auto shake = [&](float amp, float freq) {
    noise->amplitudeGain = amp;
    noise->frequencyGain = freq;
    float most = 0;
    for (int i = 0; i < 60; ++i) {
      Frames(1);
      glm::vec3 f = main->transform().forward();
      // Rounding can push f.z slightly past 1, where acos gives NaN; the clamp prevents that.
      most = std::max(most, glm::degrees(std::acos(std::clamp(f.z, -1.0f, 1.0f))));
    }
    return most;
  };
  EXPECT_LT(shake(0, 1), 1e-3f);
  float strong = shake(1, 2), calm = shake(0.5f, 0.3f);
  EXPECT_GT(strong, 0.2f);
  EXPECT_LT(strong, 2.0f);  // amplitudes of about a degree
  EXPECT_LT(calm, strong);
  EXPECT_GT(calm, 0.0f);
}

TEST_F(CameraTest, TheHighestPriorityRigDrivesTheCamera) {
  auto* other = GameObject::Create("vcam2")->AddComponent<VirtualCamera>();
  other->gameObject()->transform().SetPosition({0, 50, 0});
  // The fixture's rig keeps its default priority, which has to beat 5 here and lose to 20 below.
  other->priority = 5;
  Frames(1);
  EXPECT_EQ(CameraRig::Live(), rig);
  other->priority = 20;
  Frames(1);
  EXPECT_EQ(CameraRig::Live(), other);
  EXPECT_NEAR(CamPos().y, 50.0f, 1e-3f);  // no follow target: the rig's own pose
}

TEST_F(CameraTest, WallsBetweenTargetAndCameraPullItIn) {
  auto* wall = GameObject::Create("wall");
  wall->layer = Layers::NameToLayer("Map");
  wall->transform().SetPosition({0, 0, -1.5f});
  wall->AddComponent<BoxCollider>()->size = {4, 4, 0.2f};
  tpf->cameraCollisionFilter = Layers::GetMask({"Map"});
  tpf->cameraRadius = 0.2f;
  Frames(1);
  // The wall is centred at -1.5 and 0.2 thick, so its near face is at -1.4. The camera would sit
  // at -3 without it, and instead stops one camera radius in front of that face, at -1.2.
  EXPECT_NEAR(CamPos().z, -1.4f + 0.2f, 1e-2f);
}

TEST_F(CameraTest, TemplatesConfigureTheStages) {
  auto tpl = LoadTemplateText(R"({"name":"rig","components":[{"type":"VirtualCamera","priority":30},
      {"type":"ThirdPersonFollow","cameraDistance":4},{"type":"PerlinNoise","amplitudeGain":0.5,"frequencyGain":0.3}]})", "rig");
  ASSERT_TRUE(tpl);
  GameObject* go = Instantiate(*tpl);
  auto* vc = go->GetComponent<VirtualCamera>();
  ASSERT_TRUE(vc && vc->thirdPersonFollow() && vc->noise());
  EXPECT_FLOAT_EQ(vc->GetStage<ThirdPersonFollow>()->cameraDistance, 4);
  EXPECT_FLOAT_EQ(vc->noise()->frequencyGain, 0.3f);
}
