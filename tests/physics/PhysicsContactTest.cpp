/*
 * Steps the engine frame by frame and checks which contact callbacks reach the components on two
 * touching objects. A test places colliders, adds a component that reacts to contacts, moves one
 * object or lets it fall, and runs Frames so that the contacts are reported. ContactProbe turns
 * callbacks into strings, and comparing its whole list makes a repeated callback fail just as a
 * missing one does. Other components destroy objects from inside the callback, to check that the
 * engine copes with colliders vanishing while contacts are being reported.
 */
#include "PhysicsFixture.h"
#include "engine/core/Registry.h"

using namespace engine;

namespace {

// Records the contact callbacks its object receives.
struct ContactProbe : Component {
  // Kept in order of arrival and never cleared, so later checks still see the earlier entries.
  std::vector<std::string> events;
  void OnTriggerEnter(Component* other) override { events.push_back("enter:" + other->gameObject()->name); }
  void OnTriggerExit(Component* other) override { events.push_back("exit:" + other->gameObject()->name); }
  void OnCollisionEnter(Component* other) override { events.push_back("hit:" + other->gameObject()->name); }
  bool WantsFrameCalls() const override { return false; }
};
HS_REGISTER_COMPONENT(ContactProbe);

}  // namespace

TEST_F(PhysicsTest, ATriggerFiresOncePerContactOnBothObjects) {
  auto* weapon = Make<SphereCollider>("weapon", {0, 0, 0});
  weapon->isTrigger = true;
  auto* wprobe = weapon->gameObject()->AddComponent<ContactProbe>();
  auto* hider = Make<CapsuleCollider>("hider", {5, 0, 0}, Layers::NameToLayer("Camp1"));
  auto* hprobe = hider->gameObject()->AddComponent<ContactProbe>();
  Frames(3);
  EXPECT_TRUE(wprobe->events.empty());
  // Walk the hider through the weapon over several frames: one enter, one exit.
  for (int i = 0; i <= 20; ++i) {
    // x runs from 2 to -2 in steps of 0.2. With both radii at 0.5 the two overlap only while x is
    // between -1 and 1, so the hider starts and ends clear of the weapon.
    hider->gameObject()->transform().SetPosition({2.0f - 0.2f * i, 0, 0});
    Frames(1);
  }
  EXPECT_EQ(wprobe->events, (std::vector<std::string>{"enter:hider", "exit:hider"}));
  EXPECT_EQ(hprobe->events, (std::vector<std::string>{"enter:weapon", "exit:weapon"}));
  // Back in again: a new contact, a new enter.
  hider->gameObject()->transform().SetPosition({0.3f, 0, 0});
  Frames(3);
  // Two old entries plus one: staying inside for three frames must not repeat the enter.
  EXPECT_EQ(wprobe->events.size(), 3u);
  EXPECT_EQ(wprobe->events.back(), "enter:hider");
}

TEST_F(PhysicsTest, IgnoredLayersDoNotTrigger) {
  int camp1 = Layers::NameToLayer("Camp1"), camp2 = Layers::NameToLayer("Camp2");
  Physics::IgnoreLayerCollision(camp1, camp2);
  // Set as camp1, camp2 but read the other way round: the order of the pair must not matter.
  EXPECT_TRUE(Physics::GetIgnoreLayerCollision(camp2, camp1));
  auto* trig = Make<SphereCollider>("trig", {0, 0, 0}, camp1);
  trig->isTrigger = true;
  auto* probe = trig->gameObject()->AddComponent<ContactProbe>();
  Make<SphereCollider>("other", {0.2f, 0, 0}, camp2);
  Frames(3);
  EXPECT_TRUE(probe->events.empty());
  // "other" has overlapped the trigger all along, yet the list below holds only "third": lifting
  // the rule does not announce a pair that already touched.
  Physics::IgnoreLayerCollision(camp1, camp2, false);
  Make<SphereCollider>("third", {-0.2f, 0, 0}, camp2);
  Frames(3);
  EXPECT_EQ(probe->events, (std::vector<std::string>{"enter:third"}));
}

TEST_F(PhysicsTest, ABulletThatDestroysItselfOnContactIsCleanedUp) {
  // Static because a local struct cannot use the function's automatic variables; reset by hand
  // because it outlives a single run of the test.
  static int hits;
  hits = 0;
  struct SelfDestruct : Component {
    void OnTriggerEnter(Component*) override {
      ++hits;
      Destroy(gameObject());
    }
    bool WantsFrameCalls() const override { return false; }
  };
  auto* target = Make<CapsuleCollider>("target", {0, 0, 2});
  auto* tprobe = target->gameObject()->AddComponent<ContactProbe>();
  auto* bullet = Make<SphereCollider>("bullet", {0, 0, 0});
  bullet->radius = 0.1f;
  bullet->isTrigger = true;
  bullet->gameObject()->AddComponent<SelfDestruct>();
  Ref<GameObject> ref(bullet->gameObject());
  // The bullet touches at about z = 2 - 0.5 - 0.1 = 1.4, so the sixth step (z = 1.5) should hit.
  // The Ref turns false once the object is gone, which ends the loop before a dead object is
  // moved.
  for (int i = 0; i < 20 && ref; ++i) {
    ref->transform().Translate({0, 0, 0.25f});
    Frames(1);
  }
  EXPECT_FALSE(ref);
  EXPECT_EQ(hits, 1);
  EXPECT_EQ(tprobe->events, (std::vector<std::string>{"enter:bullet"}));
  Frames(3);  // no exit for a destroyed collider, no crash
  EXPECT_EQ(tprobe->events.size(), 1u);
}

TEST_F(PhysicsTest, ABodyLandingOnTheGroundReportsACollisionOnce) {
  Box("ground", {0, -0.5f, 0}, {20, 1, 20});
  auto* ball = Make<SphereCollider>("ball", {0, 2, 0});
  ball->gameObject()->AddComponent<Rigidbody>();
  auto* probe = ball->gameObject()->AddComponent<ContactProbe>();
  Frames(60);
  EXPECT_EQ(probe->events, (std::vector<std::string>{"hit:ground"}));
  EXPECT_NEAR(ball->gameObject()->transform().position().y, 0.5f, 0.05f);
  // Casts see the body where the simulation put it, not where it started.
  RaycastHit hit;
  // The ground's top is at y = 0, so the resting ball spans 0 to 1 and this line meets its top at
  // 1.
  ASSERT_TRUE(Physics::Linecast({0, 3, 0}, {0, 0.8f, 0}, hit));
  EXPECT_EQ(hit.collider, ball);
  EXPECT_NEAR(hit.point.y, 1.0f, 0.06f);
  EXPECT_EQ(hit.rigidbody, ball->gameObject()->GetComponent<Rigidbody>());
  // Ends above the resting ball, but would hit one still at its starting height, which spans 1.5
  // to 2.5.
  EXPECT_FALSE(Physics::Linecast({0, 3, 0}, {0, 1.2f, 0}));
}

TEST_F(PhysicsTest, CallbacksMayDestroyEitherSideAtOnce) {
  // Each trigger removes the other object, and then itself, on its first contact.
  struct Wrecker : Component {
    void OnTriggerEnter(Component* other) override {
      DestroyImmediate(other->gameObject());
      // Must stay last: it removes the object that owns this component.
      DestroyImmediate(gameObject());
    }
    bool WantsFrameCalls() const override { return false; }
  };
  for (int i = 0; i < 3; ++i) {
    auto* a = Make<SphereCollider>("a", {0, 0, 0});
    a->isTrigger = true;
    a->gameObject()->AddComponent<Wrecker>();
    auto* body = GameObject::Create("body");
    body->transform().SetPosition({0.3f, 0, 0});
    body->AddComponent<Rigidbody>()->isKinematic = true;
    // This collider sits on a child of the body, so the callback removes a part while the body's
    // own object is a separate one.
    auto* child = GameObject::Create("part", &body->transform());
    child->AddComponent<SphereCollider>()->isTrigger = true;
    child->AddComponent<Wrecker>();
    Frames(2);
  }
  EXPECT_TRUE(GameObject::Find("a") == nullptr);
  EXPECT_TRUE(GameObject::Find("part") == nullptr);
  // The ray passes through both spots and asks for triggers too, so a collider left behind in the
  // physics world would be hit.
  EXPECT_FALSE(Physics::Raycast({-5, 0, 0}, {1, 0, 0}, 10, Physics::AllLayers, QueryTriggerInteraction::Collide));
}
