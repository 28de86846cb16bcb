// The third-person match camera keeps a disguised hider's whole body in view, whether the
// disguise is a bottle or a tree.
#include <algorithm>
#include <string>

#include "engine/camera/VirtualCamera.h"
#include "engine/core/Bounds.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"
#include "game/match/MatchObjects.h"
#include "game/match/player/PlayerBase.h"
#include "game/match/view/CameraFollow.h"
#include "tests/match/HudMatchFixture.h"

using namespace engine;

namespace {
Bounds BoundsOf(GameObject* body) {
  Bounds all;
  bool any = false;
  for (MeshRenderer* r : body->GetComponentsInChildren<MeshRenderer>()) {
    Bounds b = r->worldBounds();
    all = any ? Bounds{glm::min(all.min, b.min), glm::max(all.max, b.max)} : b;
    any = true;
  }
  return all;
}
}  // namespace

TEST_F(HudMatch, ThirdPersonCameraKeepsAnyDisguiseInView) {
  struct Case {
    const char* prop;
    bool large;  // larger than a character: the camera stands further back than 3 m
  };
  const Case cases[] = {{"pingzi", false}, {"zhuozi", false}, {"shu", true}, {"guizi", false}};
  for (const Case& c : cases) {
    ASSERT_TRUE(Load(Mode::escape));
    for (int i = 0; i < 30 * 20 && !(battle->mPlayer && battle->mPlayer->role_skin2 &&
                                      battle->mPlayer->role_skin2->activeSelf());
         ++i)
      Frames(1);
    PlayerBase* me = battle->mPlayer.Get();
    ASSERT_TRUE(me && me->role_skin2) << c.prop;
    CameraFollow* cf = CameraFollow::Instance.Get();
    ASSERT_TRUE(cf);
    Destroy(me->role_skin2.Get());
    me->role_skin2 = InstantiateUnder(std::string("3D/Props/") + c.prop + ".prefab", &me->transform());
    ASSERT_TRUE(me->role_skin2) << c.prop;
    // In the open middle of the house, facing along it: no wall behind pulls the camera in.
    me->transform().SetPosition({0, 0, 3});
    me->transform().SetRotation(glm::quat(1, 0, 0, 0));
    cf->SetTarget(me, false, false);
    Frames(45);  // the rig's damping settles
    const Bounds b = BoundsOf(me->role_skin2.Get());
    Camera* cam = Camera::main();
    ASSERT_TRUE(cam);
    const float away = glm::length(cam->transform().position() - b.center());
    if (c.large)
      EXPECT_GT(away, 3.5f) << c.prop;
    else
      EXPECT_GT(away, 2.5f) << c.prop;
    // Every corner of the body's box lies in front of the camera and inside the picture, and the
    // body leaves room around it (it does not fill the view).
    float top = 0, bottom = 1;
    for (int k = 0; k < 8; ++k) {
      glm::vec3 corner{k & 1 ? b.max.x : b.min.x, k & 2 ? b.max.y : b.min.y, k & 4 ? b.max.z : b.min.z};
      glm::vec3 v = cam->WorldToViewportPoint(corner);
      EXPECT_GT(v.z, 0) << c.prop << " corner " << k;
      EXPECT_TRUE(v.x > 0 && v.x < 1 && v.y > 0 && v.y < 1)
          << c.prop << " corner " << k << " at " << v.x << "," << v.y << " (camera " << away << " m away)";
      top = std::max(top, v.y);
      bottom = std::min(bottom, v.y);
    }
    EXPECT_LT(top - bottom, 0.55f) << c.prop << " spans " << top - bottom << " of the picture's height at " << away << " m, asked " << cf->tpf->cameraDistance;
    TearDown();
  }
}
