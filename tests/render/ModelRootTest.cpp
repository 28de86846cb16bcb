// A model's nodes under its holder, its skin following the animator: poses checked against
// joint matrices worked out by hand for the skinned fixture (tools/art/fixtures.py).
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>
#include <fstream>
#include <sstream>

#include "engine/anim/Animator.h"
#include "engine/assets/Model.h"
#include "engine/assets/Resources.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Registry.h"
#include "engine/core/Template.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ModelRoot.h"

using namespace engine;

namespace {

struct PingReceiver : Component {
  std::vector<std::string> got;
  void Ping(std::string s) { got.push_back(s); }
  bool WantsFrameCalls() const override { return false; }
};
HS_REGISTER_COMPONENT(PingReceiver, b.Method("Ping", &PingReceiver::Ping));

std::shared_ptr<Model> Fixture(const std::string& name) {
  std::ifstream f(std::string(HS_TEST_DATA_DIR) + "/models/" + name, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  std::string error;
  auto m = Model::FromGlb(ss.str(), "fixtures/" + name, &error);
  EXPECT_TRUE(m) << error;
  if (m) m->uri = "fixtures/" + name;
  return m;
}

// Joint matrix of "Tip" with the bar's root moved by `root` and the tip turned `degrees` about z.
glm::mat4 TipMatrix(glm::vec3 root, float degrees) {
  glm::mat4 world = glm::translate(glm::mat4(1), root + glm::vec3(0, 1, 0)) *
                    glm::rotate(glm::mat4(1), glm::radians(degrees), glm::vec3(0, 0, 1));
  return world * glm::translate(glm::mat4(1), glm::vec3(0, -1, 0));
}

void ExpectMatrix(const glm::mat4& got, const glm::mat4& want) {
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) EXPECT_NEAR(got[c][r], want[c][r], 1e-4f) << "column " << c << " row " << r;
}

class ModelRootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Engine::ResetForTests();
    model = Fixture("skinned.glb");
    ASSERT_TRUE(model);
    auto m = model;
    AssetResolver::Set([m](const std::string& uri, std::type_index) -> std::shared_ptr<Asset> {
      return uri == m->uri ? m : nullptr;
    });
  }
  void TearDown() override {
    Engine::ResetForTests();
    Resources::InstallResolver();
  }

  GameObject* Holder() {
    auto* go = GameObject::Create("holder");
    auto* root = go->AddComponent<ModelRoot>();
    root->model = model->uri;
    root->Build();
    return go;
  }

  // Idle plays "Bend"; "Still" holds the bar straight.
  std::shared_ptr<AnimatorController> Controller() {
    auto ctl = std::make_shared<AnimatorController>();
    AnimatorState bend, still;
    bend.name = "Bend";
    bend.motion = model->FindClip("Bend");
    still.name = "Still";
    still.motion = model->FindClip("Still");
    ctl->states = {bend, still};
    return ctl;
  }

  std::shared_ptr<Model> model;
};

TEST_F(ModelRootTest, NodesBecomeChildrenAndTheSkinBindsToThem) {
  // A template child named like a node is reused, keeping what the template hung on it.
  auto* go = GameObject::Create("holder");
  auto* mine = GameObject::Create("Skeleton", &go->transform());
  GameObject::Create("marker", &mine->transform());
  auto* root = go->AddComponent<ModelRoot>();
  root->model = model->uri;
  root->castShadows = false;
  ASSERT_TRUE(root->Build());
  ASSERT_TRUE(root->Build());  // again: nothing doubles
  EXPECT_EQ(go->transform().childCount(), 2);
  EXPECT_EQ(go->transform().Find("Skeleton")->gameObject(), mine);
  EXPECT_TRUE(go->transform().Find("Skeleton/marker"));
  Transform* tip = go->transform().Find("Skeleton/Root/Tip");
  ASSERT_TRUE(tip);
  EXPECT_NEAR(tip->position().y, 1, 1e-6f);
  auto* skin = go->transform().Find("Bar")->gameObject()->GetComponent<SkinnedMeshRenderer>();
  ASSERT_TRUE(skin);
  ASSERT_EQ(skin->bones.size(), 2u);
  EXPECT_EQ(skin->bones[1].Get(), tip);
  EXPECT_TRUE(skin->skinning());
  EXPECT_FALSE(skin->castShadows);
  ASSERT_EQ(skin->sharedMaterials.size(), 1u);
  EXPECT_EQ(skin->sharedMaterials[0]->name, "grey");
  // Bind pose: every joint matrix is the identity.
  std::vector<glm::mat4> joints;
  skin->ComputeJointMatrices(joints);
  for (auto& j : joints) ExpectMatrix(j, glm::mat4(1));
}

// A copy of a live holder gets its own nodes and a skin bound to them, not to the original's.
TEST_F(ModelRootTest, CopiesBindTheirOwnBones) {
  GameObject* go = Holder();
  GameObject* copy = Instantiate(go);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->transform().childCount(), 2);
  auto* skin = copy->transform().Find("Bar")->gameObject()->GetComponent<SkinnedMeshRenderer>();
  ASSERT_TRUE(skin);
  ASSERT_EQ(skin->bones.size(), 2u);
  EXPECT_EQ(skin->bones[1].Get(), copy->transform().Find("Skeleton/Root/Tip"));
}

// Building a textured model (as a headless match does) decodes none of its images; a static
// holder's renderers are static.
TEST_F(ModelRootTest, BuildingDecodesNoTexture) {
  auto textured = Fixture("textured.glb");
  ASSERT_TRUE(textured);
  AssetResolver::Set([textured](const std::string&, std::type_index) -> std::shared_ptr<Asset> { return textured; });
  auto* go = GameObject::Create("holder");
  auto* root = go->AddComponent<ModelRoot>();
  root->model = textured->uri;
  root->isStatic = true;
  ASSERT_TRUE(root->Build());
  auto* r = go->transform().Find("Quad")->gameObject()->GetComponent<MeshRenderer>();
  ASSERT_TRUE(r && r->sharedMaterial());
  EXPECT_TRUE(r->isStatic);
  auto tex = r->sharedMaterial()->GetTexture("_MainTex");
  ASSERT_TRUE(tex);
  EXPECT_TRUE(tex->encoded);
  EXPECT_TRUE(tex->pixels.empty());
  auto* filter = r->gameObject()->GetComponent<MeshFilter>();
  ASSERT_TRUE(filter && filter->mesh);
  EXPECT_EQ(filter->mesh->gpuVao, 0u);
  EXPECT_EQ(filter->mesh->colors.size(), 4u);
}

TEST_F(ModelRootTest, MissingModelIsReportedAndBuildsNothing) {
  auto* go = GameObject::Create("holder");
  auto* root = go->AddComponent<ModelRoot>();
  root->model = "nowhere.glb";
  EXPECT_FALSE(root->Build());
  EXPECT_EQ(go->transform().childCount(), 0);
}

// The animator plays the model's clip: linear rotation, a step in translation, the event by
// name, and the skin's joint matrices follow.
TEST_F(ModelRootTest, AnimatorPosesTheSkin) {
  GameObject* go = Holder();
  auto* rx = go->AddComponent<PingReceiver>();
  auto* anim = go->AddComponent<Animator>();
  anim->runtimeAnimatorController = Controller();
  auto* skin = go->transform().Find("Bar")->gameObject()->GetComponent<SkinnedMeshRenderer>();
  std::vector<glm::mat4> joints;

  struct Step {
    float dt;
    glm::vec3 root;
    float degrees;
    size_t pings;
  } steps[] = {
      {0.4f, {0, 0, 0}, 36, 1},       // before the step key: the root stays
      {0.35f, {1, 0, 0}, 67.5f, 1},   // past 0.5 s it has jumped
      {0.5f, {0, 0, 0}, 22.5f, 2},    // looped to 0.25 s: the event again
  };
  for (const Step& s : steps) {
    anim->Update(s.dt);
    skin->ComputeJointMatrices(joints);
    ASSERT_EQ(joints.size(), 2u);
    ExpectMatrix(joints[0], glm::translate(glm::mat4(1), s.root));
    ExpectMatrix(joints[1], TipMatrix(s.root, s.degrees));
    EXPECT_EQ(rx->got.size(), s.pings);
  }
  EXPECT_EQ(rx->got.front(), "hello");
  // The skinned top corner of the bar (weighted to the tip) lands where the matrix says.
  glm::vec4 corner = joints[1] * glm::vec4(0.1f, 2, 0.1f, 1);
  glm::vec3 want = glm::vec3(0, 1, 0) + glm::vec3(glm::rotate(glm::mat4(1), glm::radians(22.5f), glm::vec3(0, 0, 1)) *
                                                  glm::vec4(0.1f, 1, 0.1f, 0));
  EXPECT_NEAR(corner.x, want.x, 1e-4f);
  EXPECT_NEAR(corner.y, want.y, 1e-4f);
}

// A cross-fade blends the two clips' poses by the fade's progress.
TEST_F(ModelRootTest, CrossFadeBlendsTwoPoses) {
  GameObject* go = Holder();
  auto* anim = go->AddComponent<Animator>();
  anim->runtimeAnimatorController = Controller();
  anim->Update(0.5f);  // Bend at 45 degrees
  anim->CrossFade("Still", 0.5f);
  anim->Update(0.25f);  // Bend at 67.5, Still at 0, half way through the fade
  Transform* tip = go->transform().Find("Skeleton/Root/Tip");
  float angle = glm::degrees(glm::angle(tip->localRotation()));
  EXPECT_NEAR(angle, 33.75f, 0.05f);
  anim->Update(0.3f);  // the fade is over
  EXPECT_NEAR(glm::degrees(glm::angle(tip->localRotation())), 0, 0.05f);
}

// The hunter as shipped: its controller's strike swings the club's four sample points from the
// character's left through the front to its right, at striking height.
TEST(HunterContent, StrikeSweepsTheSamplePoints) {
  Engine::ResetForTests();
  const std::string res = std::string(HS_SOURCE_DIR) + "/assets/GameRes/";
  auto read = [&](const std::string& uri) {
    std::ifstream f(res + uri, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  };
  auto hunter = Model::FromGlb(read("3D/Models/Roles/hunter.glb"), "3D/Models/Roles/hunter.glb", nullptr);
  ASSERT_TRUE(hunter);
  hunter->uri = "3D/Models/Roles/hunter.glb";
  AssetResolver::Set([hunter](const std::string& uri, std::type_index) -> std::shared_ptr<Asset> {
    return uri == hunter->uri ? hunter : nullptr;
  });
  std::string error;
  auto ctl = AnimatorController::FromJson(nlohmann::json::parse(read("3D/Anims/hunter.controller")), &error);
  ASSERT_TRUE(ctl) << error;
  for (auto& st : ctl->states) {
    EXPECT_TRUE(st.motion) << st.name << " has no clip";
    st.behaviours.clear();  // the match's state behaviours are not linked here
  }
  auto* go = GameObject::Create("hunter");
  auto* root = go->AddComponent<ModelRoot>();
  root->model = hunter->uri;
  ASSERT_TRUE(root->Build());
  auto* anim = go->AddComponent<Animator>();
  anim->runtimeAnimatorController = ctl;
  anim->fireEvents = false;
  std::vector<Transform*> points;
  for (int i = 0; i < 4; ++i) {
    Transform* p = go->transform().Find("Armature/Hips/Spine/Chest/Shoulder_R/UpperArm_R/LowerArm_R/Hand_R/Weapon/p" +
                                        std::to_string(i));
    ASSERT_TRUE(p) << "sample point " << i;
    points.push_back(p);
  }
  anim->Update(0.1f);
  anim->SetTrigger("isAttack");
  for (int i = 0; i < 6; ++i) anim->Update(0.05f);  // wound up, charging
  EXPECT_EQ(anim->GetCurrentAnimatorStateInfo().name, "Charge");
  glm::vec3 start = points[3]->position();
  anim->SetBool("PressureEnd", true);
  anim->Update(0.01f);
  EXPECT_EQ(anim->GetCurrentAnimatorStateInfo().name, "Attack");
  float maxX = -1e9f, maxZ = -1e9f;
  for (int i = 0; i < 6; ++i) {
    anim->Update(0.04f);
    glm::vec3 p = points[3]->position();
    maxX = std::max(maxX, p.x);
    maxZ = std::max(maxZ, p.z);
    EXPECT_GT(p.y, 0.5f);
    EXPECT_LT(p.y, 2.0f);
  }
  EXPECT_LT(start.x, -0.3f) << "wound up on the left";
  EXPECT_GT(maxX, 0.5f) << "swung out to the right";
  EXPECT_GT(maxZ, 0.8f) << "through the front of the body";
  // The inner points travel less than the tip: they lie along the club.
  EXPECT_LT(glm::distance(points[0]->position(), go->transform().position()),
            glm::distance(points[3]->position(), go->transform().position()));
  AssetResolver::Set(nullptr);
  Resources::InstallResolver();
  Engine::ResetForTests();
}

}  // namespace
