// Casts against primitives are answered by the engine's own intersection code: compare them with
// Bullet's ray test on the same shapes, turned every which way.  Bullet rounds box edges by its
// collision margin (0.04), so boxes are held to that and checked against the exact faces.
#include <btBulletCollisionCommon.h>

#include <random>

#include "PhysicsFixture.h"

using namespace engine;

TEST_F(PhysicsTest, PrimitiveCastsAgreeWithBullet) {
  std::mt19937 rng(21);
  std::uniform_real_distribution<float> u(-1, 1), size(0.3f, 2.0f), ang(0, 360);
  int compared = 0, disagreed = 0;
  for (int shapeNo = 0; shapeNo < 30; ++shapeNo) {
    int kind = shapeNo % 3;
    auto* go = GameObject::Create("shape");
    go->transform().SetEulerAngles({ang(rng), ang(rng), ang(rng)});
    std::unique_ptr<btCollisionShape> ref;
    if (kind == 0) {
      glm::vec3 s(size(rng), size(rng), size(rng));
      go->AddComponent<BoxCollider>()->size = s;
      ref = std::make_unique<btBoxShape>(btVector3(s.x, s.y, s.z) * 0.5f);
    } else if (kind == 1) {
      float r = size(rng) * 0.5f;
      go->AddComponent<SphereCollider>()->radius = r;
      ref = std::make_unique<btSphereShape>(r);
    } else {
      auto* c = go->AddComponent<CapsuleCollider>();
      c->radius = size(rng) * 0.4f;
      c->height = c->radius * 2 + size(rng);
      c->direction = shapeNo % 2 ? 1 : 2;
      if (c->direction == 1)
        ref = std::make_unique<btCapsuleShape>(c->radius, c->height - 2 * c->radius);
      else
        ref = std::make_unique<btCapsuleShapeZ>(c->radius, c->height - 2 * c->radius);
    }
    Physics::SyncTransforms();
    glm::quat q = go->transform().rotation();
    btCollisionObject obj;
    obj.setCollisionShape(ref.get());
    obj.setWorldTransform(btTransform(btQuaternion(q.x, q.y, q.z, q.w), btVector3(0, 0, 0)));
    for (int i = 0; i < 100; ++i) {
      glm::vec3 dir = glm::normalize(glm::vec3(u(rng), u(rng), u(rng)));
      glm::vec3 from = -dir * 4.0f + glm::vec3(u(rng), u(rng), u(rng)) * 0.5f;
      glm::vec3 to = from + dir * (i % 2 ? 8.0f : 30.0f);  // grid and tree paths
      RaycastHit hit;
      bool got = Physics::Linecast(from, to, hit, Physics::AllLayers);
      btVector3 a(from.x, from.y, from.z), b(to.x, to.y, to.z);
      btCollisionWorld::ClosestRayResultCallback cb(a, b);
      btCollisionWorld::rayTestSingle(btTransform(btQuaternion::getIdentity(), a), btTransform(btQuaternion::getIdentity(), b),
                                      &obj, ref.get(), obj.getWorldTransform(), cb);
      ++compared;
      if (got != cb.hasHit()) {
        ++disagreed;  // grazing rays may fall either way within Bullet's tolerance
        continue;
      }
      if (!got) continue;
      float refDist = glm::length(to - from) * cb.m_closestHitFraction;
      // Exact: the point is on the surface, the normal is the surface's, and just before the
      // point the ray is still outside.
      glm::mat3 inv = glm::mat3_cast(glm::inverse(q));
      auto signedDist = [&](glm::vec3 world, glm::vec3* normal) {
        glm::vec3 l = inv * world;
        if (kind == 0) {
          glm::vec3 he = go->GetComponent<BoxCollider>()->size * 0.5f;
          glm::vec3 d = glm::abs(l) - he;
          int ax = d.x > d.y ? (d.x > d.z ? 0 : 2) : (d.y > d.z ? 1 : 2);
          if (normal) {
            *normal = glm::vec3(0);
            (*normal)[ax] = l[ax] > 0 ? 1.0f : -1.0f;
          }
          return glm::length(glm::max(d, glm::vec3(0))) + std::min(std::max(d.x, std::max(d.y, d.z)), 0.0f);
        }
        float r;
        glm::vec3 core(0);
        if (kind == 1) {
          r = go->GetComponent<SphereCollider>()->radius;
        } else {
          auto* c = go->GetComponent<CapsuleCollider>();
          r = c->radius;
          float hh = c->height * 0.5f - r;
          int ax = c->direction;
          core[ax] = std::clamp(l[ax], -hh, hh);
        }
        if (normal) *normal = glm::normalize(l - core);
        return glm::length(l - core) - r;
      };
      // Bullet's own cast is iterative and rounds box edges by its margin: close, not exact; where
      // it is far off, its point is not on the shape at all (a graze it took for a hit).
      if (std::fabs(hit.distance - refDist) > 0.1f) {
        EXPECT_GT(std::fabs(signedDist(from + dir * refDist, nullptr)), 1e-3f) << "shape " << shapeNo << " ray " << i;
        ++disagreed;
      }
      glm::vec3 ln;
      EXPECT_NEAR(signedDist(hit.point, &ln), 0.0f, 2e-3f) << "shape " << shapeNo << " ray " << i;
      EXPECT_GT(glm::dot(inv * hit.normal, ln), 0.999f) << "shape " << shapeNo << " ray " << i;
      EXPECT_GT(signedDist(hit.point - dir * 0.01f, nullptr), 0.0f) << "shape " << shapeNo << " ray " << i;
    }
    DestroyImmediate(go);
  }
  EXPECT_LT(disagreed, compared / 50);
}
