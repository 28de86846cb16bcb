#pragma once
// Internal: exact distance between the cores (the shapes without their margins) of a box and a
// capsule, or of two capsules, in closed form.  Trigger pairs of these kinds are the most common
// by far; this answers them without an iterative GJK query.
#include <btBulletCollisionCommon.h>

#include <optional>

namespace engine {

// Distance between the cores of the two shapes at these poses; none for other kinds of shape.
std::optional<double> CoreDistance(const btCollisionShape* a, const btTransform& ta, const btCollisionShape* b,
                                   const btTransform& tb);

}  // namespace engine
