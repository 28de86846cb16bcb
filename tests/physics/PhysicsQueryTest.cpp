/*
 * Checks what casts and overlap queries report: which collider, at what distance, and under which
 * layer mask or trigger setting. The tests place shapes at round coordinates, so the expected
 * distances follow from position minus half size or radius. Most of them run no frames at all: a
 * query must see newly made colliders directly, while later moves are passed on with
 * SyncTransforms. The log gathered by the fixture serves to check how unusable shapes are
 * reported.
 */
#include "PhysicsFixture.h"

using namespace engine;

TEST_F(PhysicsTest, LinecastReportsTheClosestColliderOfTheMask) {
  int camp1 = Layers::NameToLayer("Camp1"), camp2 = Layers::NameToLayer("Camp2"), map = Layers::NameToLayer("Map");
  auto* wall = Box("wall", {0, 1, 2}, {4, 2, 0.2f}, map);
  auto* hider = Make<CapsuleCollider>("hider", {0, 1, 4}, camp1);
  auto* hunter = Make<SphereCollider>("hunter", {0, 1, 6}, camp2);
  // The line starts at z = 0, so each distance is the near surface's z: 2 - 0.1 = 1.9 for the
  // wall, 4 - 0.5 = 3.5 for the hider and 6 - 0.5 = 5.5 for the hunter. A mask that leaves out the
  // wall must look straight through it; the last mask matches no object here.
  struct Case {
    int mask;
    Collider* expected;
    float distance;
  } cases[] = {
      {1 << map | 1 << camp1, wall, 1.9f},
      {1 << camp1, hider, 3.5f},
      {1 << camp2, hunter, 5.5f},
      {Layers::GetMask({"Camp1", "Camp2"}), hider, 3.5f},
      {1 << 0, nullptr, 0},
  };
  for (auto& c : cases) {
    RaycastHit hit;
    bool got = Physics::Linecast({0, 1, 0}, {0, 1, 10}, hit, c.mask);
    EXPECT_EQ(got, c.expected != nullptr) << c.mask;
    if (!got) continue;
    EXPECT_EQ(hit.collider, c.expected);
    EXPECT_EQ(hit.transform, &c.expected->gameObject()->transform());
    // curved shapes are cast with a small tolerance
    EXPECT_NEAR(hit.distance, c.distance, 5e-3f);
    // Equal to the distance because the line starts at z = 0 and runs along +z.
    EXPECT_NEAR(hit.point.z, c.distance, 5e-3f);
    EXPECT_NEAR(hit.normal.z, -1, 1e-2f);
  }
  // A line that stops short of everything hits nothing.
  EXPECT_FALSE(Physics::Linecast({0, 1, 0}, {0, 1, 1.5f}, Physics::AllLayers));
}

TEST_F(PhysicsTest, CastsFollowMovedAndDisabledColliders) {
  auto* target = Box("target", {0, 0, 5}, {1, 1, 1});
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, 100));
  EXPECT_NEAR(hit.distance, 4.5f, 1e-3f);
  target->gameObject()->transform().SetPosition({0, 0, 8});
  // No frame runs in this test, so the move is handed to physics explicitly before the next cast.
  Physics::SyncTransforms();
  ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, 100));
  EXPECT_NEAR(hit.distance, 7.5f, 1e-3f);
  // The near face is now at 8 - 0.5 = 7.5, just out of reach.
  EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, 7.0f));
  // Unlike the move above, switching the collider or its object on and off must show in the very
  // next cast, with no sync between.
  target->SetEnabled(false);
  EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, 100));
  target->SetEnabled(true);
  EXPECT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, 100));
  target->gameObject()->SetActive(false);
  EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, 100));
}

TEST_F(PhysicsTest, TriggersAreSeenOnlyWhenAsked) {
  auto* trig = Make<SphereCollider>("trigger", {0, 0, 3});
  trig->isTrigger = true;
  RaycastHit hit;
  EXPECT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, 10, Physics::AllLayers, QueryTriggerInteraction::Collide));
  EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, 10, Physics::AllLayers, QueryTriggerInteraction::Ignore));
}

TEST_F(PhysicsTest, CollidersUnderABodyReportTheBodyAsTheHitObject) {
  auto* root = GameObject::Create("prop");
  root->transform().SetPosition({0, 0, 5});
  auto* rb = root->AddComponent<Rigidbody>();
  rb->isKinematic = true;
  auto* part = GameObject::Create("lid", &root->transform());
  // World position (0, 2, 5): the ray at height 2 meets the lid and the ray at height 0 meets the
  // base.
  part->transform().SetLocalPosition({0, 2, 0});
  auto* lid = part->AddComponent<BoxCollider>();
  auto* base = root->AddComponent<BoxCollider>();
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast({0, 2, 0}, {0, 0, 1}, hit, 20));
  EXPECT_EQ(hit.collider, lid);
  EXPECT_EQ(&hit.collider->transform(), &part->transform());
  EXPECT_EQ(hit.transform, &root->transform());  // the prop, not its part
  EXPECT_EQ(hit.rigidbody, rb);
  ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, 20));
  EXPECT_EQ(hit.collider, base);
  // A mesh collider (made convex) works the same way.
  auto* meshObj = GameObject::Create("mesh");
  meshObj->transform().SetPosition({3, 0, 5});
  auto* mesh = meshObj->AddComponent<MeshCollider>();
  // A tetrahedron with its first triangle facing the ray at local z = -0.5 and the fourth point
  // behind it. The ray passes through the inside of that triangle, not along an edge.
  mesh->SetMesh({{-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {0, 0.5f, -0.5f}, {0, 0, 0.5f}}, {0, 1, 2, 0, 1, 3, 1, 2, 3, 2, 0, 3});
  mesh->convex = true;
  ASSERT_TRUE(Physics::Raycast({3, 0, 0}, {0, 0, 1}, hit, 20));
  EXPECT_EQ(hit.collider, mesh);
}

TEST_F(PhysicsTest, MeshCollidersHitTheirTriangles) {
  auto* floorObj = GameObject::Create("floor");
  auto* floor = floorObj->AddComponent<MeshCollider>();
  // Two triangles sharing the diagonal from corner 0 to corner 2, both wound so that their
  // right-hand normals point up, towards the ray.
  floor->SetMesh({{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}}, {0, 2, 1, 0, 3, 2});
  RaycastHit hit;
  // x = z = 1 lies exactly on the shared diagonal, so a gap between the triangles would show here.
  ASSERT_TRUE(Physics::Raycast({1, 3, 1}, {0, -1, 0}, hit, 10));
  EXPECT_EQ(hit.collider, floor);
  EXPECT_NEAR(hit.point.y, 0, 1e-3f);
  EXPECT_FALSE(Physics::Raycast({6, 3, 1}, {0, -1, 0}, hit, 10));
}

TEST_F(PhysicsTest, DegenerateCollidersAreLoggedAndInert) {
  auto* zeroSphere = Make<SphereCollider>("zero", {0, 0, 2});
  zeroSphere->radius = 0;
  // Placed behind the two unusable shapes: the ray reaches it at 6 - 0.5 = 5.5 only if neither of
  // them blocks the way.
  auto* flipped = Box("flipped", {0, 0, 6}, {-1, -1, -1});
  auto* empty = Make<MeshCollider>("empty", {0, 0, 4});
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, 20));
  EXPECT_EQ(hit.collider, flipped);  // negative size: its absolute value
  EXPECT_NEAR(hit.distance, 5.5f, 1e-3f);
  (void)empty;
  int errors = 0;
  for (auto& l : logs)
    if (l.find("takes no part in physics") != std::string::npos) ++errors;
  // Exactly two: one message per unusable collider, not repeated by later work, and none for the
  // flipped box.
  EXPECT_EQ(errors, 2) << "zero radius and empty mesh";
  // Fixing the radius brings the sphere in.
  zeroSphere->radius = 0.5f;
  // The repaired sphere now begins at 2 - 0.5 = 1.5, in front of the box.
  Physics::SyncTransforms();
  ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, 20));
  EXPECT_EQ(hit.collider, zeroSphere);
}

TEST_F(PhysicsTest, OverlapSphereAndRaycastAllListEveryTouchedCollider) {
  auto* a = Box("a", {0, 0, 2}, {1, 1, 1});
  auto* b = Box("b", {0, 0, 4}, {1, 1, 1});
  Box("far", {10, 0, 0}, {1, 1, 1});
  auto all = Physics::RaycastAll({0, 0, 0}, {0, 0, 1}, 10);
  ASSERT_EQ(all.size(), 2u);
  // The order is checked as well: nearest first.
  EXPECT_EQ(all[0].collider, a);
  EXPECT_EQ(all[1].collider, b);
  // The sphere spans z from 2.4 to 3.6 and so dips 0.1 into each box, whose facing sides are at
  // 2.5 and 3.5.
  auto near = Physics::OverlapSphere({0, 0, 3}, 0.6f);
  EXPECT_EQ(near.size(), 2u);
}

TEST_F(PhysicsTest, TemplatesBuildColliders) {
  auto tpl = LoadTemplateText(R"({"name":"crate","layer":"Map","position":[0,0,3],
    "components":[{"type":"BoxCollider","size":[2,2,2],"center":[0,1,0]}]})", "crate");
  ASSERT_TRUE(tpl);
  GameObject* go = Instantiate(*tpl);
  ASSERT_TRUE(go);
  RaycastHit hit;
  // The centre offset lifts the box to y 0 to 2, with its near face at z = 3 - 1 = 2. Were the
  // offset ignored, the box would end at y = 1 and this ray would miss.
  ASSERT_TRUE(Physics::Raycast({0, 1.5f, 0}, {0, 0, 1}, hit, 10, Layers::GetMask({"Map"})));
  EXPECT_NEAR(hit.distance, 2.0f, 1e-3f);
  EXPECT_FALSE(Physics::Raycast({0, 2.5f, 0}, {0, 0, 1}, hit, 10));
}

TEST_F(PhysicsTest, WorldBoundsFollowTheObject) {
  auto* area = Box("area", {10, 0, -4}, {1, 1, 1});
  area->isTrigger = true;
  area->gameObject()->transform().SetLocalScale({6, 1, 2});
  // Read right after scaling, with no sync or frame between. Half the width is 1 * 6 / 2 = 3,
  // giving x from 7 to 13; half the depth is 1, giving z from -5 to -3.
  Bounds b = area->bounds();
  EXPECT_NEAR(b.min.x, 7, 1e-4f);
  EXPECT_NEAR(b.max.x, 13, 1e-4f);
  EXPECT_NEAR(b.min.z, -5, 1e-4f);
  EXPECT_NEAR(b.max.z, -3, 1e-4f);
  EXPECT_TRUE(b.Contains({12.9f, 0.2f, -3.1f}));
  EXPECT_FALSE(b.Contains({13.1f, 0, -4}));
  // Each axis is clamped on its own: x drops from 20 to 13, while y and z are already inside.
  EXPECT_EQ(area->ClosestPointOnBounds({20, 0, -4}), glm::vec3(13, 0, -4));
}
