/*
 * Drives rigid bodies and character controllers through small scenes and checks where they end up.
 * Each test builds its scene with the fixture's Box and Make, then advances it with Frames or with
 * direct Move calls, and reads the result back from transforms, velocities or a raycast. Box takes
 * a centre and full sizes, so ground centred at y -0.5 with height 1 has its top at 0.
 */
#include "PhysicsFixture.h"

using namespace engine;

TEST_F(PhysicsTest, FrozenRotationAxesStayPut) {
  Box("ground", {0, -0.5f, 0}, {20, 1, 20});
  struct Case {
    int constraints;
    bool xzFree;
  } cases[] = {{RigidbodyConstraints::FreezeRotationX | RigidbodyConstraints::FreezeRotationZ, false},
               {RigidbodyConstraints::None, true}};
  EXPECT_EQ(RigidbodyConstraints::FreezeRotationX | RigidbodyConstraints::FreezeRotationZ, 80);
  for (auto& c : cases) {
    auto* box = Box("prop", {0, 1, 0}, {0.5f, 2, 0.5f});
    auto* rb = box->gameObject()->AddComponent<Rigidbody>();
    rb->constraints = c.constraints;
    Frames(1);
    // The push lands 0.9 above the box's centre at y 1, so an impulse of 50 along x also gives a
    // turn of 45 about z, enough to topple a free box.
    rb->AddForceAtPosition({50, 0, 0}, {0, 1.9f, 0}, ForceMode::Impulse);
    Frames(10);
    glm::vec3 e = box->gameObject()->transform().eulerAngles();
    // Measures the angle from upright either way round, so 359 degrees counts as a tilt of 1.
    auto tilt = [](float a) { return std::min(std::fabs(a), std::fabs(360 - a)); };
    if (c.xzFree)
      EXPECT_GT(tilt(e.x) + tilt(e.z), 5.0f);
    else
      EXPECT_LT(tilt(e.x) + tilt(e.z), 0.01f);
    // The next case puts its box in the same place, so this one has to be gone first.
    DestroyImmediate(box->gameObject());
  }
}

TEST_F(PhysicsTest, ExplosionForcePushesAwayAndFallsOffWithDistance) {
  // Without gravity the far box has nothing else acting on it, so its velocity can be compared
  // with exactly zero.
  Physics::SetGravity({0, 0, 0});
  auto* nearBox = Box("near", {0, 0, 1}, {0.5f, 0.5f, 0.5f});
  auto* nearRb = nearBox->gameObject()->AddComponent<Rigidbody>();
  auto* farBox = Box("far", {0, 0, -5}, {0.5f, 0.5f, 0.5f});
  auto* farRb = farBox->gameObject()->AddComponent<Rigidbody>();
  Frames(1);
  // The near box's closest face is at z 0.75, 0.25 from the centre of the blast and inside its
  // radius of 0.5. The far box's is at -4.75, well outside.
  nearRb->AddExplosionForce(2000, {0, 0, 0.5f}, 0.5f);
  farRb->AddExplosionForce(2000, {0, 0, 0.5f}, 0.5f);
  Frames(1);
  EXPECT_GT(nearRb->velocity().z, 1.0f);
  EXPECT_EQ(farRb->velocity(), glm::vec3(0));
  EXPECT_GT(nearBox->gameObject()->transform().position().z, 1.0f);
  Physics::SetGravity({0, -9.81f, 0});
}

TEST_F(PhysicsTest, KinematicBodiesFollowTheirTransform) {
  auto* box = Box("lift", {0, 0, 0}, {1, 1, 1});
  auto* rb = box->gameObject()->AddComponent<Rigidbody>();
  rb->isKinematic = true;
  Frames(10);
  EXPECT_EQ(box->gameObject()->transform().position(), glm::vec3(0));
  box->gameObject()->transform().SetPosition({0, 0, 5});
  Frames(1);
  RaycastHit hit;
  // The moved box is 1 deep and centred at z 5, so its near face is at 4.5. A collider left at the
  // origin could not give that distance.
  ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, 10));
  EXPECT_NEAR(hit.distance, 4.5f, 1e-3f);
  // Switching to dynamic lets it fall.
  rb->isKinematic = false;
  Frames(10);
  EXPECT_LT(box->gameObject()->transform().position().y, -0.1f);
}

TEST_F(PhysicsTest, CharacterControllerSlidesAlongWallsAndStandsOnGround) {
  Box("ground", {0, -0.5f, 0}, {40, 1, 40});
  Box("wall", {0, 1, 3}, {10, 2, 1});
  auto* cc = Make<CharacterController>("player", {0, 0.2f, 0});
  cc->center = {0, 1, 0};
  cc->radius = 0.4f;
  cc->height = 1.8f;
  Frames(1);
  // Gravity is the caller's: fall onto the ground.
  for (int i = 0; i < 10; ++i) cc->Move({0, -0.1f, 0});
  EXPECT_TRUE(cc->isGrounded());
  // Bottom of the capsule: the transform's y plus 1 - 0.9, so the feet are 0.1 above the
  // transform. They may rest up to skinWidth off the ground.
  float feet = cc->gameObject()->transform().position().y + cc->center.y - cc->height / 2;
  EXPECT_GT(feet, -0.01f);
  EXPECT_LT(feet, cc->skinWidth + 0.01f);
  // Walk diagonally into the wall: blocked in z, sliding on in x.
  for (int i = 0; i < 40; ++i) {
    // The wall's face is at z 2.5, so a radius of 0.4 stops the centre near 2.1 after about 21
    // moves. In x all 40 moves count, towards 4. The small downward part keeps the capsule on the
    // ground.
    int flags = cc->Move({0.1f, -0.02f, 0.1f});
    if (i == 39) {
      EXPECT_TRUE(flags & CollisionFlags::Sides);
    }
  }
  glm::vec3 p = cc->gameObject()->transform().position();
  EXPECT_LT(p.z, 2.5f - 0.4f + 0.01f);
  EXPECT_GT(p.z, 1.9f);
  EXPECT_GT(p.x, 3.5f);
  EXPECT_TRUE(cc->isGrounded());
  // Off the ground edge nothing holds it.
  cc->gameObject()->transform().SetPosition({30, 0, 0});
  // The ground ends at x 20, so this move at x 30 meets nothing and must clear the grounded state.
  cc->Move({0, -0.1f, 0});
  EXPECT_FALSE(cc->isGrounded());
}

// A shape that ends up inside the capsule (a prop pushed into it, a spawn on furniture) is left
// by the shortest way out, not by a millimetre upwards.
TEST_F(PhysicsTest, CharacterControllerIsPushedOutOfAShapeItOverlaps) {
  Box("ground", {0, -0.5f, 0}, {40, 1, 40});
  struct Case {
    const char* what;
    glm::vec3 box, size;
    float face;  // the box's +x face: the capsule ends a radius beyond it
  } cases[] = {
      {"post beside the axis", {-0.3f, 1, 0}, {0.4f, 2, 2}, -0.1f},
      {"crate half inside", {-0.5f, 0.5f, 0}, {0.6f, 1, 1}, -0.2f},
      {"post around the axis", {-0.15f, 1, 0}, {0.4f, 2, 2}, 0.05f},
  };
  for (auto& c : cases) {
    auto* box = Box("box", c.box, c.size);
    auto* cc = Make<CharacterController>("player", {0, 0.0f, 0});
    cc->center = {0, 1, 0};
    cc->radius = 0.4f;
    cc->height = 1.8f;
    // No frame runs before Move in this test, so the new box and controller are synced explicitly.
    Physics::SyncTransforms();
    cc->Move({0, -0.01f, 0});
    glm::vec3 p = cc->gameObject()->transform().position();
    // For the first post this asks for x above -0.1 + 0.4 - 0.02 = 0.28, with 0.02 as slack.
    EXPECT_GT(p.x, c.face + 0.4f - 0.02f) << c.what;
    EXPECT_LT(p.y, 0.1f) << c.what << ": pushed up instead of out";
    DestroyImmediate(cc->gameObject());
    DestroyImmediate(box->gameObject());
  }
}

TEST_F(PhysicsTest, CharacterControllerStepsOntoLowLedgesOnly) {
  Box("ground", {0, -0.5f, 0}, {40, 1, 40});
  Box("kerb", {0, 0.1f, 3}, {10, 0.2f, 2});   // 0.2 high: stepped onto
  Box("crate", {6, 0.5f, 3}, {2, 1, 2});     // 1.0 high: a wall
  // The kerb spans x -5 to 5 and the crate 5 to 7, so the same walk at x 0 or 6 meets only one of
  // them.
  struct Case {
    float x;
    bool climbs;
  } cases[] = {{0, true}, {6, false}};
  for (auto& c : cases) {
    auto* cc = Make<CharacterController>("player", {c.x, 0.05f, 0});
    cc->center = {0, 1, 0};
    cc->radius = 0.4f;
    cc->height = 1.8f;
    Physics::SyncTransforms();
    cc->Move({0, -0.1f, 0});
    for (int i = 0; i < 40; ++i) cc->Move({0, -0.05f, 0.1f});
    glm::vec3 p = cc->gameObject()->transform().position();
    if (c.climbs) {
      EXPECT_GT(p.z, 2.5f) << c.x;
      // The feet are 0.1 above the transform, so standing on the kerb puts y at about 0.1 plus the
      // skin gap, which the tolerance allows for.
      EXPECT_NEAR(p.y, 0.2f, 0.1f);
    } else {
      // The crate's face is at z 2, so the centre stops near 1.6.
      EXPECT_LT(p.z, 1.7f) << c.x;
      EXPECT_NEAR(p.y, 0.0f, 0.1f);
    }
    EXPECT_TRUE(cc->isGrounded());
    DestroyImmediate(cc->gameObject());
  }
}
