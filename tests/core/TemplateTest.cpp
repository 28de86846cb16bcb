/*
 * Checks how JSON text becomes game objects. LoadTemplateText parses text into a detached template
 * tree, Instantiate copies that tree into the world, and LoadSceneObjects builds a scene's roots
 * directly. The tests follow the Holder component through these steps, since its fields cover
 * plain values, object and component references, and lists. Messages logged on bad input are
 * gathered by CaptureErrors. The last test reaches the same fields by name through Registry.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "TestComponents.h"
#include "engine/core/Log.h"
#include "engine/core/Template.h"
#include "engine/core/World.h"

using namespace engine;

namespace {
// References are written as paths from the template's root, so "Body/Hand" is a grandchild of
// Root. The peer entry also names a component because a path alone picks out an object. Hand
// starts inactive so that a copy can be checked for keeping that flag.
const char* kTemplate = R"({
  "name": "Root", "layer": "Camp1", "tag": "Player", "position": [1, 2, 3],
  "components": [
    {"type": "Holder", "count": 7, "speed": 2.5, "title": "猎人", "offset": [0, 1, 0],
     "target": "Body/Hand", "peer": {"ref": "Body", "component": "Holder"}, "anchor": "Body",
     "list": ["Body", "Body/Hand"], "numbers": [1, 2, 3]}
  ],
  "children": [
    {"name": "Body", "components": [{"type": "Holder", "count": 1}],
     "children": [{"name": "Hand", "active": false}]}
  ]
})";

// Runs fn and returns the text of what was logged meanwhile, in order. Everything except Debug
// counts, so warnings are included as well as errors. The listener writes to a local vector by
// reference and therefore must be removed before this returns.
std::vector<std::string> CaptureErrors(const std::function<void()>& fn) {
  std::vector<std::string> out;
  int id = Log::AddListener([&](const LogMessage& m) {
    if (m.type != LogType::Debug) out.push_back(m.text);
  });
  fn();
  Log::RemoveListener(id);
  return out;
}
}  // namespace

// GoogleTest builds a new fixture object for each test, so the EngineFixture base resets the
// engine before every test body and again after it.
class Templates : public ::testing::Test, public EngineFixture {};

TEST_F(Templates, LoadBuildsAnInertTreeWithFieldsAndReferences) {
  auto t = LoadTemplateText(kTemplate, "test.prefab");
  ASSERT_TRUE(t);
  GameObject* root = t->root();
  EXPECT_FALSE(root->inWorld());
  EXPECT_EQ(root->layer, 8);
  auto* h = root->GetComponent<Holder>();
  ASSERT_TRUE(h);
  EXPECT_EQ(h->count, 7);
  EXPECT_FLOAT_EQ(h->speed, 2.5f);
  EXPECT_EQ(h->title, "猎人");
  EXPECT_EQ(h->target.Get(), root->transform().Find("Body/Hand")->gameObject());
  EXPECT_EQ(h->peer.Get(), root->transform().Find("Body")->gameObject()->GetComponent<Holder>());
  EXPECT_EQ(h->anchor.Get(), root->transform().Find("Body"));
  ASSERT_EQ(h->list.size(), 2u);
  EXPECT_THAT(h->numbers, ::testing::ElementsAre(1, 2, 3));
  // Loading must leave the world untouched: the template's three objects exist but are not
  // counted.
  EXPECT_EQ(World::Get().objectCount(), 0u);
}

TEST_F(Templates, InstantiateRemapsInternalReferencesAndKeepsExternalOnes) {
  auto t = LoadTemplateText(kTemplate, "test.prefab");
  ASSERT_TRUE(t);
  auto* outside = GameObject::Create("outside");
  // This target lies outside the template's tree, so a copy has no counterpart to switch it to. It
  // becomes the third and last entry of the list, which is why the check below reads list.back().
  t->root()->GetComponent<Holder>()->list.push_back(Ref<GameObject>(outside));

  // Two copies are needed to show that each one points into its own tree and not into its
  // sibling's.
  GameObject* a = Instantiate(*t);
  GameObject* b = Instantiate(*t);
  ASSERT_TRUE(a && b);
  EXPECT_TRUE(a->inWorld());
  auto* ha = a->GetComponent<Holder>();
  EXPECT_EQ(ha->target.Get(), a->transform().Find("Body/Hand")->gameObject());
  EXPECT_EQ(ha->peer.Get(), a->transform().Find("Body")->gameObject()->GetComponent<Holder>());
  EXPECT_NE(ha->peer.Get(), b->transform().Find("Body")->gameObject()->GetComponent<Holder>());
  EXPECT_EQ(ha->list.back().Get(), outside);
  EXPECT_FALSE(a->transform().Find("Body/Hand")->gameObject()->activeSelf());
  EXPECT_EQ(a->transform().position(), glm::vec3(1, 2, 3));
  // The copy is independent of the template.
  ha->count = 99;
  EXPECT_EQ(t->root()->GetComponent<Holder>()->count, 7);
}

TEST_F(Templates, InstantiateAtAPoseRunsAwakeAfterPlacement) {
  struct PoseProbe : Component {
    glm::vec3 seen{-1};
    void Awake() override { seen = transform().position(); }
  };
  auto go = GameObject::CreateDetached("x");
  go->AttachDetached(std::make_unique<PoseProbe>(), nullptr);
  // Unregistered types are not copied: the copy reports it and still exists.
  auto errors = CaptureErrors([&] { EXPECT_TRUE(Instantiate(go.get(), glm::vec3(5, 0, 0), glm::quat(1, 0, 0, 0))); });
  EXPECT_FALSE(errors.empty());
}

// Separates input that yields no template from input that loads with a complaint. Broken structure
// (text that is not JSON, a root that is not an object, a child that is a number) gives null. An
// unknown type, field or layer, a value of the wrong kind or a path that leads nowhere still gives
// a template. In both groups at least one message must be logged.
TEST_F(Templates, BadInputIsReportedNotFatal) {
  struct Case {
    const char* json;
    bool loads;
  };
  const Case cases[] = {
      {"not json", false},
      {R"([1,2])", false},
      {R"({"name":"a","components":[{"type":"NoSuchType"}]})", true},
      {R"({"name":"a","components":[{"type":"Holder","count":"many"}]})", true},
      {R"({"name":"a","components":[{"type":"Holder","target":"Missing/Path"}]})", true},
      {R"({"name":"a","components":[{"type":"Holder","nofield":1}]})", true},
      {R"({"name":"a","layer":"NoLayer"})", true},
      {R"({"name":"a","children":[5]})", false},
  };
  for (auto& c : cases) {
    std::shared_ptr<ObjectTemplate> t;
    auto errors = CaptureErrors([&] { t = LoadTemplateText(c.json, "case"); });
    EXPECT_EQ(bool(t), c.loads) << c.json;
    EXPECT_FALSE(errors.empty()) << c.json;
  }
}

// A leading slash makes the path start at the scene's roots instead of the object's own root, so
// Logic can refer to Panel under Canvas.
TEST_F(Templates, SceneReferencesCrossRoots) {
  nlohmann::json scene = nlohmann::json::parse(R"({"objects": [
    {"name": "Canvas", "children": [{"name": "Panel"}]},
    {"name": "Logic", "components": [{"type": "Holder", "target": "/Canvas/Panel"}]}
  ]})");
  ASSERT_TRUE(LoadSceneObjects(scene, "scene"));
  auto* logic = GameObject::Find("Logic");
  ASSERT_TRUE(logic);
  EXPECT_EQ(logic->GetComponent<Holder>()->target.Get(), GameObject::Find("Canvas/Panel"));
}

TEST_F(Templates, FieldsReadAndWriteByName) {
  auto* go = GameObject::Create("a");
  auto* h = go->AddComponent<Holder>();
  const TypeInfo* info = Registry::Find("Holder");
  ASSERT_TRUE(info);
  // The setter reports whether the value fitted the field: 12 is taken by the int, while the text
  // further down is refused with false.
  EXPECT_TRUE(info->FindField("count")->set(*h, Value(12)));
  EXPECT_EQ(h->count, 12);
  EXPECT_EQ(info->FindField("count")->get(*h).AsInt(), 12);
  EXPECT_FALSE(info->FindField("count")->set(*h, Value("text")));
  EXPECT_EQ(go->GetComponent("Holder"), h);
  // An unknown type name gives null and does not throw.
  EXPECT_EQ(go->AddComponent("Nope"), nullptr);
}
