/*
 * Checks CoreDistance for box and capsule pairs in two ways: against distances worked out by hand,
 * and against Bullet's GJK solver run on the same shapes and poses. Pose builds the transforms and
 * GjkDistance supplies the reference value. A second test pins down which pairs give an empty
 * result, so that a caller has to measure them by other means.
 */
#include <gtest/gtest.h>

#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>

#include <cmath>
#include <memory>
#include <string>

#include "engine/physics/CoreDistance.h"

using engine::CoreDistance;

namespace {

// Bullet divides by the axis length, so {1, 0, 1} works unnormalised, but a zero axis would not.
btTransform Pose(btVector3 at, btVector3 axis = {0, 1, 0}, float degrees = 0) {
  return btTransform(btQuaternion(axis, btRadians(degrees)), at);
}

// GJK's distance between the cores, as the trigger pass measured it before.
double GjkDistance(const btConvexShape* a, const btTransform& ta, const btConvexShape* b, const btTransform& tb) {
  btGjkEpaSolver2::sResults r;
  btVector3 guess = tb.getOrigin() - ta.getOrigin();
  // Shapes with coinciding origins give a zero vector, which is no direction to start the search
  // from, so any unit axis is used.
  if (guess.fuzzyZero()) guess = btVector3(1, 0, 0);
  // Distance returns false when the cores overlap, which counts here as distance 0.
  return btGjkEpaSolver2::Distance(a, ta, b, tb, guess, r) ? r.distance : 0.0;
}

}  // namespace

TEST(CoreDistanceTest, KnownDistancesAndAgreementWithGjk) {
  btBoxShape floor(btVector3(10, 0.5f, 10));  // cores: the box less its margin, the capsule's segment
  btBoxShape crate(btVector3(0.5f, 0.5f, 0.5f));
  btCapsuleShape standing(0.3f, 1.0f);         // segment y in [-0.5, 0.5]
  btCapsuleShapeX lying(0.2f, 2.0f);           // segment x in [-1, 1]
  btCapsuleShapeZ along(0.25f, 0.5f);
  // The capsule's segment ends at 1.3 - 0.5 = 0.8 and the floor's core at 0.5 - m, so a margin of
  // 0.04 leaves 0.34. The crate has the same smallest half extent and so shares m.
  const double m = floor.getMargin();
  struct Case {
    const char* what;
    const btConvexShape* a;
    btTransform ta;
    const btConvexShape* b;
    btTransform tb;
    double expected;  // negative: only compared with GJK
  } cases[] = {
      {"capsule standing on the floor", &floor, Pose({0, 0, 0}), &standing, Pose({0, 1.3f, 0}), 1.3 - 0.5 - (0.5 - m)},
      {"the same pair the other way round", &standing, Pose({0, 1.3f, 0}), &floor, Pose({0, 0, 0}), 1.3 - 0.5 - (0.5 - m)},
      {"capsule sunk into the floor", &floor, Pose({0, 0, 0}), &standing, Pose({3, 0.2f, -2}), 0},
      {"beside the crate, past its corner", &crate, Pose({0, 0, 0}), &standing, Pose({2, 0, 2}), -1},
      {"above a turned crate", &crate, Pose({0, 0, 0}, {0, 1, 0}, 45), &lying, Pose({0, 2, 0}), 2 - (0.5 - m)},
      {"tilted capsule over a tilted crate", &crate, Pose({0.3f, 0, 0}, {1, 0, 1}, 30), &standing,
       Pose({0, 1.6f, 0.4f}, {1, 0, 0}, 70), -1},
      {"capsule through the crate", &crate, Pose({0, 0, 0}), &lying, Pose({0, 0.1f, 0}), 0},
      {"parallel capsules side by side", &standing, Pose({0, 0, 0}), &standing, Pose({1, 0.2f, 0}), 1},
      {"crossed capsules", &lying, Pose({0, 0, 0}), &along, Pose({0.5f, 0.7f, 0}), 0.7},
      {"capsules end to end", &standing, Pose({0, 0, 0}), &standing, Pose({0, 2.5f, 0}), 1.5},
      {"skew capsules", &lying, Pose({0, 0, 0}, {0, 0, 1}, 20), &along, Pose({0.4f, 0.3f, 0.9f}, {0, 1, 0}, 35), -1},
      {"crossing capsules", &lying, Pose({0, 0, 0}), &standing, Pose({0.2f, 0, 0}), 0},
  };
  for (const Case& c : cases) {
    std::optional<double> d = CoreDistance(c.a, c.ta, c.b, c.tb);
    // An empty result must stop the test here, before d is dereferenced.
    ASSERT_TRUE(d) << c.what;
    if (c.expected >= 0) {
      EXPECT_NEAR(*d, c.expected, 1e-5) << c.what;
    }
    // The tolerance grows with distance, 5e-4 at 1.5, because GJK iterates towards its answer.
    EXPECT_NEAR(*d, GjkDistance(c.a, c.ta, c.b, c.tb), 2e-4 * (1 + *d)) << c.what;
  }
}

TEST(CoreDistanceTest, OtherShapesAreLeftToGjk) {
  btSphereShape ball(0.5f);
  btBoxShape crate(btVector3(0.5f, 0.5f, 0.5f));
  btCapsuleShape standing(0.3f, 1.0f);
  btTransform at = Pose({0, 0, 0});
  EXPECT_FALSE(CoreDistance(&ball, at, &crate, at));
  EXPECT_FALSE(CoreDistance(&standing, at, &ball, at));
  EXPECT_FALSE(CoreDistance(&crate, at, &crate, at));
}
