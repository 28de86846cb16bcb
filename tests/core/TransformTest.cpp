/*
 * Pins down the conventions of Transform: axis directions, Euler order, parenting, sibling order
 * and LookAt. Positions and directions go through ExpectNear, since rotations leave small float
 * errors. Hierarchy checks compare pointers and indices exactly.
 */
#include <gtest/gtest.h>

#include "TestComponents.h"
#include "engine/core/Transform.h"

using namespace engine;

namespace {
void ExpectNear(glm::vec3 a, glm::vec3 b) {
  EXPECT_NEAR(a.x, b.x, 1e-4f);
  EXPECT_NEAR(a.y, b.y, 1e-4f);
  EXPECT_NEAR(a.z, b.z, 1e-4f);
}
}  // namespace

class Transforms : public ::testing::Test, public EngineFixture {};

TEST_F(Transforms, EulerConventionIsYawPitchRollLeftHanded) {
  ExpectNear(EulerToQuat({0, 90, 0}) * glm::vec3(0, 0, 1), {1, 0, 0});   // yaw right
  ExpectNear(EulerToQuat({90, 0, 0}) * glm::vec3(0, 0, 1), {0, -1, 0});  // pitch down
  ExpectNear(EulerToQuat({0, 0, 90}) * glm::vec3(1, 0, 0), {0, 1, 0});
  // The angles lie within 0 to 360 and none pitches to or past straight up or down, because there
  // a second set of angles describes the same rotation. The pitch of 350 must come back as 350,
  // not -10.
  const glm::vec3 angles[] = {{10, 20, 30}, {0, 270, 0}, {350, 5, 0}, {45, 135, 60}};
  for (auto a : angles) ExpectNear(QuatToEuler(EulerToQuat(a)), a);
}

TEST_F(Transforms, WorldAndLocalPosesFollowTheParent) {
  auto* p = GameObject::Create("p");
  auto* c = GameObject::Create("c", &p->transform());
  p->transform().SetPosition({10, 0, 0});
  p->transform().SetEulerAngles({0, 90, 0});
  c->transform().SetLocalPosition({0, 0, 1});
  // The parent's yaw of 90 turns the local offset (0, 0, 1) into (1, 0, 0), and adding the
  // parent's 10 gives 11.
  ExpectNear(c->transform().position(), {11, 0, 0});
  ExpectNear(c->transform().forward(), {1, 0, 0});
  c->transform().SetParent(nullptr);  // keeps the world pose
  ExpectNear(c->transform().position(), {11, 0, 0});
  // Without a parent, local and world position were both (11, 0, 0). Keeping the local numbers
  // moves the child in the world, to (10, 0, -11).
  c->transform().SetParent(&p->transform(), false);  // keeps the local pose
  ExpectNear(c->transform().localPosition(), {11, 0, 0});
}

TEST_F(Transforms, SiblingOrderAndFind) {
  auto* p = GameObject::Create("p");
  auto* a = GameObject::Create("a", &p->transform());
  auto* b = GameObject::Create("b", &p->transform());
  // New children go to the end, so b starts at index 1, and moving it to the front pushes a from 0
  // to 1.
  EXPECT_EQ(b->transform().GetSiblingIndex(), 1);
  b->transform().SetAsFirstSibling();
  EXPECT_EQ(p->transform().GetChild(0), &b->transform());
  EXPECT_EQ(a->transform().GetSiblingIndex(), 1);
  EXPECT_EQ(p->transform().Find("a"), &a->transform());
  EXPECT_EQ(p->transform().Find(""), &p->transform());
  a->transform().SetParent(&a->transform());  // a cycle is refused
  EXPECT_EQ(a->transform().parent(), &p->transform());
}

TEST_F(Transforms, LookAtFacesTheTarget) {
  auto* go = GameObject::Create("x");
  go->transform().SetPosition({0, 0, 0});
  // The target is level with the object, so the turn is a pure 45 degree yaw and up stays
  // vertical.
  go->transform().LookAt({5, 0, 5});
  ExpectNear(go->transform().forward(), glm::normalize(glm::vec3(1, 0, 1)));
  ExpectNear(go->transform().up(), {0, 1, 0});
}
