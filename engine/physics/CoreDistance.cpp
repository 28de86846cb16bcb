#include "engine/physics/CoreDistance.h"

#include <algorithm>
#include <array>
#include <utility>
#include <cmath>

namespace engine {
namespace {

struct V3 {
  double x, y, z;
  double operator[](int i) const { return i == 0 ? x : i == 1 ? y : z; }
};
V3 Of(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator*(V3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

struct Segment {
  V3 p, q;
};

bool IsCapsule(const btCollisionShape* s) { return s->getShapeType() == CAPSULE_SHAPE_PROXYTYPE; }

// The capsule's core: the segment between its two sphere centres.
Segment CoreOf(const btCapsuleShape* c, const btTransform& t) {
  btVector3 half(0, 0, 0);
  half[c->getUpAxis()] = c->getHalfHeight();
  return {Of(t * half), Of(t * -half)};
}

// Squared distance from the segment to the box [-h, h] (both in the box's frame).  Along the
// segment each axis is below, inside or above its slab on intervals split at the slab faces;
// on each interval the squared distance is one quadratic, minimised exactly.
double SegmentBoxDistance2(Segment s, V3 h) {
  V3 u = s.q - s.p;
  std::array<double, 8> cuts{};
  int n = 0;
  cuts[n++] = 0;
  cuts[n++] = 1;
  for (int i = 0; i < 3; ++i) {
    if (u[i] == 0) continue;
    for (double face : {-h[i], h[i]}) {
      double t = (face - s.p[i]) / u[i];
      if (t > 0 && t < 1) cuts[n++] = t;
    }
  }
  for (int i = 1; i < n; ++i)  // at most eight: insertion order
    for (int j = i; j > 0 && cuts[j] < cuts[j - 1]; --j) std::swap(cuts[j], cuts[j - 1]);
  double best = INFINITY;
  for (int k = 0; k + 1 < n; ++k) {
    double t0 = cuts[k], t1 = cuts[k + 1], mid = 0.5 * (t0 + t1);
    double a = 0, b = 0, c = 0;  // a t^2 + b t + c
    for (int i = 0; i < 3; ++i) {
      double x = s.p[i] + mid * u[i];
      double alpha, beta;  // the excess beyond the slab, alpha + beta t
      if (x > h[i]) {
        alpha = s.p[i] - h[i];
        beta = u[i];
      } else if (x < -h[i]) {
        alpha = -h[i] - s.p[i];
        beta = -u[i];
      } else {
        continue;
      }
      a += beta * beta;
      b += 2 * alpha * beta;
      c += alpha * alpha;
    }
    double t = a > 0 ? std::clamp(-b / (2 * a), t0, t1) : t0;
    double f = (a * t + b) * t + c;
    best = std::min(best, std::max(0.0, f));
  }
  return best;
}

// Squared distance between two segments (closest points by clamped parameters).
double SegmentSegmentDistance2(Segment s1, Segment s2) {
  V3 d1 = s1.q - s1.p, d2 = s2.q - s2.p, r = s1.p - s2.p;
  double a = Dot(d1, d1), e = Dot(d2, d2), f = Dot(d2, r);
  double s = 0, t = 0;
  constexpr double kEps = 1e-12;
  if (a <= kEps && e <= kEps) {
    s = t = 0;
  } else if (a <= kEps) {
    t = std::clamp(f / e, 0.0, 1.0);
  } else {
    double c = Dot(d1, r);
    if (e <= kEps) {
      s = std::clamp(-c / a, 0.0, 1.0);
    } else {
      double b = Dot(d1, d2), denom = a * e - b * b;
      s = denom > kEps ? std::clamp((b * f - c * e) / denom, 0.0, 1.0) : 0.0;
      t = (b * s + f) / e;
      if (t < 0) {
        t = 0;
        s = std::clamp(-c / a, 0.0, 1.0);
      } else if (t > 1) {
        t = 1;
        s = std::clamp((b - c) / a, 0.0, 1.0);
      }
    }
  }
  V3 diff = (s1.p + d1 * s) - (s2.p + d2 * t);
  return Dot(diff, diff);
}

std::optional<double> CapsuleBox(const btCapsuleShape* c, const btTransform& tc, const btBoxShape* box,
                                 const btTransform& tb) {
  btVector3 he = box->getHalfExtentsWithoutMargin();
  if (he.x() < 0 || he.y() < 0 || he.z() < 0) return std::nullopt;
  Segment world = CoreOf(c, tc);
  btTransform inv = tb.inverse();
  auto local = [&](V3 v) { return Of(inv * btVector3(btScalar(v.x), btScalar(v.y), btScalar(v.z))); };
  return std::sqrt(SegmentBoxDistance2({local(world.p), local(world.q)}, Of(he)));
}

}  // namespace

std::optional<double> CoreDistance(const btCollisionShape* a, const btTransform& ta, const btCollisionShape* b,
                                   const btTransform& tb) {
  if (IsCapsule(a) && IsCapsule(b))
    return std::sqrt(SegmentSegmentDistance2(CoreOf(static_cast<const btCapsuleShape*>(a), ta),
                                             CoreOf(static_cast<const btCapsuleShape*>(b), tb)));
  if (IsCapsule(a) && b->getShapeType() == BOX_SHAPE_PROXYTYPE)
    return CapsuleBox(static_cast<const btCapsuleShape*>(a), ta, static_cast<const btBoxShape*>(b), tb);
  if (a->getShapeType() == BOX_SHAPE_PROXYTYPE && IsCapsule(b))
    return CapsuleBox(static_cast<const btCapsuleShape*>(b), tb, static_cast<const btBoxShape*>(a), ta);
  return std::nullopt;
}

}  // namespace engine
