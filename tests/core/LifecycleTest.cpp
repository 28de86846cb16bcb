/*
 * Drives small recording components through whole engine frames and compares the order of their
 * callbacks with what the engine promises. Components append "label.Callback" to the shared list
 * behind Calls(), and Frames(n) advances the engine by n steps of about 1/30 s. Tests clear the
 * list after setup so that only the calls under test remain. The cases cover activation, deferred
 * and immediate destruction, failing callbacks, scene changes, calls by name, shutdown and lookup.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "TestComponents.h"
#include "engine/core/Log.h"
#include "engine/core/SceneManager.h"
#include "engine/core/World.h"

using namespace engine;
using ::testing::ElementsAre;

// The names given here are the ones that SendMessage, Invoke and FindMethod look up below, so
// renaming "Ping" or "Add" breaks those tests.
HS_REGISTER_COMPONENT(Recorder, b.Field("label", &Recorder::label).Method("Ping", &Recorder::Ping).Method("Add", &Recorder::Add));
HS_REGISTER_COMPONENT(Holder, b.Field("count", &Holder::count)
                                  .Field("speed", &Holder::speed)
                                  .Field("title", &Holder::title)
                                  .Field("offset", &Holder::offset)
                                  .Field("target", &Holder::target)
                                  .Field("peer", &Holder::peer)
                                  .Field("anchor", &Holder::anchor)
                                  .Field("list", &Holder::list)
                                  .Field("numbers", &Holder::numbers));
HS_REGISTER_COMPONENT(Counter);
HS_REGISTER_COMPONENT(Thrower);

// Calls() and Frames() come in through EngineFixture. GoogleTest builds a new fixture object for
// each test.
class Lifecycle : public ::testing::Test, public EngineFixture {};

// Awake and OnEnable run inside AddComponent, before any frame. Start waits for the next frame and
// comes ahead of that frame's FixedUpdate.
TEST_F(Lifecycle, FirstFramesRunInEngineOrder) {
  auto* go = GameObject::Create("a");
  go->AddComponent<Recorder>();
  EXPECT_THAT(Calls(), ElementsAre("r.Awake", "r.OnEnable"));
  Calls().clear();
  Frames(1);
  EXPECT_THAT(Calls(), ElementsAre("r.Start", "r.FixedUpdate", "r.Update", "r.LateUpdate"));
}

// Awake is held back as long as the object is inactive. Once it has run, switching the component
// off and on repeats only OnDisable and OnEnable.
TEST_F(Lifecycle, ComponentOnInactiveObjectWaitsForActivation) {
  auto* go = GameObject::Create("a");
  go->SetActive(false);
  auto* r = go->AddComponent<Recorder>();
  Frames(2);
  EXPECT_TRUE(Calls().empty());
  go->SetActive(true);
  EXPECT_THAT(Calls(), ElementsAre("r.Awake", "r.OnEnable"));
  Calls().clear();
  r->SetEnabled(false);
  r->SetEnabled(true);
  EXPECT_THAT(Calls(), ElementsAre("r.OnDisable", "r.OnEnable"));
}

TEST_F(Lifecycle, ParentDeactivationReachesChildren) {
  auto* parent = GameObject::Create("p");
  auto* child = GameObject::Create("c", &parent->transform());
  // The label is set after AddComponent has already logged Awake and OnEnable under the default
  // label, which is why the list is cleared next.
  child->AddComponent<Recorder>()->label = "c";
  Calls().clear();
  parent->SetActive(false);
  // Deactivating the parent changes the child's effective state but not its own flag, so the child
  // comes back by itself when the parent does.
  EXPECT_FALSE(child->activeInHierarchy());
  EXPECT_TRUE(child->activeSelf());
  EXPECT_THAT(Calls(), ElementsAre("c.OnDisable"));
  Frames(1);
  EXPECT_THAT(Calls(), ElementsAre("c.OnDisable"));  // no Start/Update while inactive
  parent->SetActive(true);
  Frames(1);
  EXPECT_THAT(Calls(), ElementsAre("c.OnDisable", "c.OnEnable", "c.Start", "c.FixedUpdate", "c.Update", "c.LateUpdate"));
}

// Destroy only marks the object: it still gets all its updates in the current frame, then
// OnDisable and OnDestroy. After that a Ref to the object or to its component reads as null, while
// the raw pointers go and r must no longer be used.
TEST_F(Lifecycle, DestroyHappensAtEndOfFrameAndHandlesReadNull) {
  auto* go = GameObject::Create("a");
  auto* r = go->AddComponent<Recorder>();
  Ref<GameObject> handle(go);
  Ref<Recorder> rh(r);
  Frames(1);
  Calls().clear();
  Destroy(go);
  EXPECT_TRUE(handle);  // still there until the frame ends
  Frames(1);
  EXPECT_FALSE(handle);
  EXPECT_FALSE(rh);
  EXPECT_EQ(handle.Get(), nullptr);
  EXPECT_THAT(Calls(), ElementsAre("r.FixedUpdate", "r.Update", "r.LateUpdate", "r.OnDisable", "r.OnDestroy"));
  EXPECT_EQ(GameObject::Find("a"), nullptr);
}

// The delay counts scaled time. Ten frames give 0.33 s, thirty frames at scale 0 add nothing, and
// six more bring the total to 16/30 = 0.53 s, past the 0.5 s limit.
TEST_F(Lifecycle, DestroyAfterDelayUsesScaledTime) {
  auto* go = GameObject::Create("a");
  Ref<GameObject> h(go);
  Destroy(go, 0.5f);
  Frames(10);  // 0.33 s
  EXPECT_TRUE(h);
  Time::timeScale = 0;
  Frames(30);
  EXPECT_TRUE(h);
  Time::timeScale = 1;
  Frames(6);
  EXPECT_FALSE(h);
}

TEST_F(Lifecycle, DestroyingAComponentKeepsTheObject) {
  auto* go = GameObject::Create("a");
  auto* r = go->AddComponent<Recorder>();
  Ref<Recorder> h(r);
  // Passing the component rather than its object removes just that component, again at the end of
  // the frame.
  Destroy(r);
  Frames(1);
  EXPECT_FALSE(h);
  EXPECT_EQ(go->GetComponent<Recorder>(), nullptr);
  EXPECT_TRUE(GameObject::Find("a"));
}

TEST_F(Lifecycle, ChildrenAreDestroyedWithTheirParent) {
  auto* p = GameObject::Create("p");
  auto* c = GameObject::Create("c", &p->transform());
  Ref<GameObject> ch(c);
  c->AddComponent<Recorder>()->label = "c";
  // No frame is run here: the immediate form has to take the whole subtree down before it returns,
  // leaving the world with zero objects.
  DestroyImmediate(p);
  EXPECT_FALSE(ch);
  EXPECT_EQ(World::Get().objectCount(), 0u);
}

// Each of the two frames must log one exception from Thrower, while Counter on the same object
// goes on counting. Its total of 4 means two counted calls per frame.
TEST_F(Lifecycle, FailingUpdateIsLoggedAndOthersStillRun) {
  std::vector<std::string> errors;
  int id = Log::AddListener([&](const LogMessage& m) {
    if (m.type == LogType::Exception) errors.push_back(m.text);
  });
  auto* go = GameObject::Create("a");
  go->AddComponent<Thrower>();
  auto* c = go->AddComponent<Counter>();
  Frames(2);
  // The listener captures a local vector by reference, so it is removed before an ASSERT can leave
  // the test early.
  Log::RemoveListener(id);
  EXPECT_EQ(c->updates, 4);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_NE(errors[0].find("boom"), std::string::npos);
}

TEST_F(Lifecycle, ComponentAddedDuringUpdateStartsNextFrame) {
  // The done flag limits this to one Recorder. Being added in the middle of Update, it wakes at
  // once but gets neither Start nor LateUpdate in that frame.
  struct Spawner : Component {
    bool done = false;
    void Update() override {
      if (!done) gameObject()->AddComponent<Recorder>();
      done = true;
    }
  };
  auto* go = GameObject::Create("a");
  go->AddComponent<Spawner>();
  Frames(1);
  EXPECT_THAT(Calls(), ElementsAre("r.Awake", "r.OnEnable"));
  Frames(1);
  EXPECT_THAT(Calls(), ElementsAre("r.Awake", "r.OnEnable", "r.Start", "r.FixedUpdate", "r.Update", "r.LateUpdate"));
}

// LoadSceneNow switches at once, whereas LoadScene only queues the change and returns true. At the
// end of the frame, objects made by scene 0 and those added by hand go, except the one marked with
// DontDestroyOnLoad.
TEST_F(Lifecycle, SceneLoadDestroysSceneObjectsButKeepsSurvivors) {
  SceneManager::RegisterScene(0, "zero", [] { GameObject::Create("fromZero"); });
  SceneManager::RegisterScene(1, "one", [] { GameObject::Create("fromOne"); });
  SceneManager::LoadSceneNow(0);
  auto* keep = GameObject::Create("keep");
  keep->AddComponent<Recorder>()->label = "k";
  DontDestroyOnLoad(keep);
  auto* gone = GameObject::Create("gone");
  gone->AddComponent<Recorder>()->label = "g";
  Calls().clear();
  EXPECT_TRUE(SceneManager::LoadScene(1));
  EXPECT_TRUE(GameObject::Find("gone"));  // not before the frame ends
  Frames(1);
  EXPECT_EQ(GameObject::Find("gone"), nullptr);
  EXPECT_EQ(GameObject::Find("fromZero"), nullptr);
  EXPECT_TRUE(GameObject::Find("fromOne"));
  EXPECT_TRUE(GameObject::Find("keep"));
  EXPECT_EQ(SceneManager::ActiveSceneIndex(), 1);
  EXPECT_THAT(Calls(), ::testing::Contains("g.OnDestroy"));
  EXPECT_THAT(Calls(), ::testing::Not(::testing::Contains("k.OnDestroy")));
  // No scene is registered under index 7, so the request is turned down with false.
  EXPECT_FALSE(SceneManager::LoadScene(7));
}

TEST_F(Lifecycle, MethodsAreCalledByNameAndInvokedLater) {
  auto* go = GameObject::Create("a");
  auto* r = go->AddComponent<Recorder>();
  Frames(1);
  Calls().clear();
  r->SendMessage("Ping");
  EXPECT_THAT(Calls(), ElementsAre("r.Ping"));
  // Calls through the type's method table: arguments and result travel as Value, so 2 and 3 come
  // back as a Value holding 5.
  Value sum = r->typeInfo()->FindMethod("Add")->call(*r, {Value(2), Value(3)});
  EXPECT_EQ(sum.AsInt(), 5);
  Calls().clear();
  r->Invoke("Ping", 0.1f);
  EXPECT_TRUE(r->IsInvoking("Ping"));
  // Two frames are about 0.067 s, short of the 0.1 s delay, and four are about 0.133 s. The count
  // of one also shows that Invoke does not repeat.
  Frames(2);
  EXPECT_THAT(Calls(), ::testing::Not(::testing::Contains("r.Ping")));
  Frames(2);
  EXPECT_EQ(std::count(Calls().begin(), Calls().end(), "r.Ping"), 1);
  EXPECT_FALSE(r->IsInvoking());
}

TEST_F(Lifecycle, ApplicationQuitReachesEveryAwakeComponent) {
  GameObject::Create("a")->AddComponent<Recorder>();
  // Shutdown is called without a frame in between, so the component has been awakened but not yet
  // started when the quit call reaches it.
  Engine::Shutdown();
  EXPECT_THAT(Calls(), ::testing::Contains("r.Quit"));
}

// GameObject::Find takes a bare name at any depth or a path from the root. Transform::Find takes a
// path relative to itself and also reaches inactive objects.
TEST_F(Lifecycle, FindByNameAndPath) {
  auto* canvas = GameObject::Create("Canvas");
  auto* panel = GameObject::Create("Panel", &canvas->transform());
  auto* icon = GameObject::Create("icon", &panel->transform());
  EXPECT_EQ(GameObject::Find("icon"), icon);
  EXPECT_EQ(GameObject::Find("Canvas/Panel/icon"), icon);
  EXPECT_EQ(canvas->transform().Find("Panel/icon"), &icon->transform());
  EXPECT_EQ(canvas->transform().Find("Panel/missing"), nullptr);
  // The icon's own flag stays on; it is hidden from GameObject::Find because its parent is
  // inactive.
  panel->SetActive(false);
  EXPECT_EQ(GameObject::Find("icon"), nullptr);  // Find sees active objects only
  EXPECT_EQ(canvas->transform().Find("Panel/icon"), &icon->transform());
}
