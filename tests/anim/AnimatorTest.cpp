/*
 * Drives an Animator frame by frame over small in-memory scenes and checks what it does to
 * transforms, state callbacks, clip events, parameters and log messages. The fixture builds a body
 * with an arm and two sample points, gives it a two-state controller parsed from JSON, and
 * advances the engine in steps of 0.1 s. Results come back by three paths: state behaviours append
 * to a global call list, clip events land in a receiver component, and a log listener gathers
 * messages. The engine is reset before and after each test, so those records start empty. Frame
 * counts matter throughout, because a trigger's transition uses up one frame before the new clip
 * starts to move.
 */
#include "engine/anim/Animator.h"

#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/Time.h"

using namespace engine;

namespace {

// Global because the animator creates the RecordingState instances itself from JSON, which leaves
// a test no chance to hand them a destination. SetUp empties it.
std::vector<std::string> g_calls;

// Records its state callbacks; `tag` tells instances apart.
struct RecordingState : StateMachineBehaviour {
  std::string tag;
  // Counts per instance and is not reset on enter, so a state that is entered again records no
  // second ":update".
  int updates = 0;
  void OnStateEnter(Animator*, const AnimatorStateInfo& info, int) override { g_calls.push_back(tag + ":enter:" + info.name); }
  void OnStateUpdate(Animator*, const AnimatorStateInfo&, int) override {
    if (updates++ == 0) g_calls.push_back(tag + ":update");
  }
  void OnStateExit(Animator*, const AnimatorStateInfo& info, int) override { g_calls.push_back(tag + ":exit:" + info.name); }
};
// Registration makes the type name usable in a controller's "behaviours" list and lets the JSON
// "tag" reach the member. `updates` is not registered, so JSON cannot set it.
HS_REGISTER_COMPONENT(RecordingState, b.Base<StateMachineBehaviour>().Field("tag", &RecordingState::tag));

// Receives clip events by name.
struct EventReceiver : Component {
  std::vector<std::string> got;
  void Walk() { got.push_back("Walk"); }
  void Say(std::string s) { got.push_back("Say:" + s); }
  bool WantsFrameCalls() const override { return false; }
};
// Clip events find their target by these registered names. "Nobody", which the attack clip also
// calls, is left out on purpose so that the missing-receiver path runs.
HS_REGISTER_COMPONENT(EventReceiver, b.Method("Walk", &EventReceiver::Walk).Method("Say", &EventReceiver::Say));

std::shared_ptr<AnimationClip> Clip(const char* json) {
  std::string err;
  auto c = AnimationClip::FromJson(nlohmann::json::parse(json), &err);
  // EXPECT rather than ASSERT, since gtest's ASSERT macros only work in functions returning void.
  // After bad JSON the caller therefore still gets the null pointer.
  EXPECT_TRUE(c) << err;
  return c;
}

// Idle -> Attack on "isAttack"; Attack -> Idle at its end.  The attack swings "Arm" 90 degrees.
std::shared_ptr<AnimatorController> AttackController() {
  // Each call parses a new controller, so a test may change its states without affecting another
  // body.
  std::string err;
  auto ctl = AnimatorController::FromJson(nlohmann::json::parse(R"({
    "parameters": [{"name":"isAttack","type":"trigger"}, {"name":"Speed","type":"float"},
                   {"name":"PressureEnd","type":"bool"}],
    "defaultState": "Idle",
    "states": [
      {"name":"Idle", "behaviours":[{"type":"RecordingState","tag":"idle"}],
       "transitions":[{"to":"Attack","conditions":[{"parameter":"isAttack","mode":"if"}]}]},
      {"name":"Attack", "behaviours":[{"type":"RecordingState","tag":"attack"}],
       "transitions":[{"to":"Idle","hasExitTime":true,"exitTime":1.0}]}
    ]})"), &err);
  EXPECT_TRUE(ctl) << err;
  // Index 1 is "Attack", by the order of the states in the JSON above. With a length of 1.0 s and
  // an exit time of 1.0, the state lasts about ten 0.1 s frames after the one that enters it.
  ctl->states[1].motion = Clip(R"({"length":1.0,
    "curves":[{"path":"Arm","property":"localEulerAngles","keys":[{"t":0,"v":[0,0,0]},{"t":1,"v":[0,90,0]}]}],
    "events":[{"time":0.5,"function":"Walk"},{"time":0.75,"function":"Say","string":"hit"},
              {"time":0.9,"function":"Nobody"}]})");
  return ctl;
}

class AnimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Engine::ResetForTests();
    g_calls.clear();
    // Added after the reset, so messages from the reset itself are not collected. The lambda
    // captures the fixture, so TearDown must remove the listener before the fixture goes away.
    m_log = Log::AddListener([this](const LogMessage& m) {
      if (m.type != LogType::Debug) logs.push_back(m.text);
    });
  }
  void TearDown() override {
    Log::RemoveListener(m_log);
    // The time scale is global; a test that left it at 0 would freeze the ones after it.
    Time::timeScale = 1;
    Engine::ResetForTests();
  }
  // A body with an arm and two sample points along a weapon.
  Animator* Body() {
    // Builds body/Arm/P1 and body/Arm/P2. The clip's curve path "Arm" is resolved below the
    // animator's own object, so renaming the child would leave the curve without a target.
    auto* root = GameObject::Create("body");
    auto* arm = GameObject::Create("Arm", &root->transform());
    arm->transform().SetLocalPosition({0, 1, 0});
    for (int i = 1; i <= 2; ++i) {
      auto* p = GameObject::Create("P" + std::to_string(i), &arm->transform());
      p->transform().SetLocalPosition({0, 0, float(i)});
    }
    // Sits on the same object as the animator, where clip events look for their methods. Each call
    // to Body() overwrites the pointer, so it refers to the newest body only.
    receiver = root->AddComponent<EventReceiver>();
    auto* a = root->AddComponent<Animator>();
    a->runtimeAnimatorController = AttackController();
    return a;
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Engine::Frame(0.1f);
  }
  EventReceiver* receiver = nullptr;
  std::vector<std::string> logs;

 private:
  int m_log = 0;
};

}  // namespace

TEST_F(AnimTest, AnAttackClipMovesItsSamplePoints) {
  Animator* a = Body();
  Transform* p2 = a->transform().Find("Arm/P2");
  ASSERT_TRUE(p2);
  Frames(1);
  EXPECT_NEAR(p2->position().z, 2.0f, 1e-4f);
  a->SetTrigger("isAttack");
  Frames(1);  // transition taken this frame: the clip starts at 0
  EXPECT_EQ(a->GetCurrentAnimatorStateInfo().name, "Attack");
  // Five steps of 0.1 s reach 0.5 of the clip, so the 0 to 90 degree curve gives 45. P2 lies 2
  // units along z from the arm, which puts it near x = 1.414 and z = 1.414, with y still at the
  // arm's height of 1.
  Frames(5);  // half way: the arm has turned 45 degrees about y
  glm::vec3 p = p2->position();
  EXPECT_NEAR(p.x, 2 * std::sin(glm::radians(45.0f)), 0.02f);
  EXPECT_NEAR(p.z, 2 * std::cos(glm::radians(45.0f)), 0.02f);
  EXPECT_NEAR(p.y, 1.0f, 1e-4f);
  // Five more frames would land right on 1.0; the sixth keeps float rounding from deciding whether
  // the exit has happened.
  Frames(6);  // past its end: back to Idle, the arm stays where the clip left it
  EXPECT_EQ(a->GetCurrentAnimatorStateInfo().name, "Idle");
  EXPECT_NEAR(p2->position().x, 2.0f, 0.02f);
}

TEST_F(AnimTest, BehavioursGetEnterUpdateAndExitInOrder) {
  Animator* a = Body();
  Frames(2);
  a->SetTrigger("isAttack");
  // One frame enters Attack, ten play it, and two are to spare, enough for Idle to be entered
  // again. The list ends at that enter because the idle instance has already recorded its only
  // ":update".
  Frames(13);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"idle:enter:Idle", "idle:update", "idle:exit:Idle",
                                                "attack:enter:Attack", "attack:update", "attack:exit:Attack",
                                                "idle:enter:Idle"}));
  // Each animator has its own behaviour instances.
  auto* again = Body();
  EXPECT_NE(again->GetBehaviour<RecordingState>(), a->GetBehaviour<RecordingState>());
  EXPECT_EQ(a->GetBehaviours("Attack").size(), 1u);
}

TEST_F(AnimTest, ClipEventsCallMethodsByNameAndMissingReceiversAreLoggedOnce) {
  Animator* a = Body();
  Frames(1);
  for (int round = 0; round < 2; ++round) {
    a->SetTrigger("isAttack");
    // One frame for the transition and eleven for a clip of ten, so each round passes all three
    // events and is back in Idle before the next trigger is set.
    Frames(12);
  }
  EXPECT_EQ(receiver->got, (std::vector<std::string>{"Walk", "Say:hit", "Walk", "Say:hit"}));
  int missing = 0;
  // The comparison adds 0 or 1. The "Nobody" event is passed in both rounds, yet its message must
  // appear once.
  for (auto& l : logs) missing += l.find("'Nobody' has no receiver") != std::string::npos;
  EXPECT_EQ(missing, 1);
}

TEST_F(AnimTest, UnscaledControllersRunWhileTimeIsFrozenAndNormalOnesDoNot) {
  struct Case {
    AnimatorUpdateMode mode;
    bool advances;
  } cases[] = {{AnimatorUpdateMode::UnscaledTime, true}, {AnimatorUpdateMode::Normal, false}};
  for (auto& c : cases) {
    Animator* a = Body();
    a->updateMode = c.mode;
    Frames(1);
    Time::timeScale = 0;
    a->SetTrigger("isAttack");
    // With unscaled time the first frame takes the transition and the other two advance 0.2 s of a
    // 1 s clip, hence 0.2. With normal time the trigger stays set but the state does not leave
    // Idle.
    Frames(3);
    auto info = a->GetCurrentAnimatorStateInfo();
    if (c.advances) {
      EXPECT_EQ(info.name, "Attack");
      EXPECT_NEAR(info.normalizedTime, 0.2f, 1e-3f);
    } else {
      EXPECT_EQ(info.name, "Idle");
    }
    // Restored inside the loop because the next case needs a running frame before it freezes time
    // again.
    Time::timeScale = 1;
    DestroyImmediate(a->gameObject());
  }
}

TEST_F(AnimTest, ParametersAreFoundByNameAndUnknownOnesAreIgnored) {
  Animator* a = Body();
  a->SetFloat("Speed", 2.5f);
  EXPECT_FLOAT_EQ(a->GetFloat("Speed"), 2.5f);
  EXPECT_FLOAT_EQ(a->GetFloat(Animator::StringToHash("Speed")), 2.5f);
  a->SetBool("PressureEnd", true);
  EXPECT_TRUE(a->GetBool("PressureEnd"));
  ASSERT_TRUE(a->FindParameter("isAttack"));
  EXPECT_EQ(a->FindParameter("isAttack")->type, AnimatorParameterType::Trigger);
  EXPECT_EQ(a->FindParameter("Nope"), nullptr);
  a->SetFloat("Nope", 1);
  a->SetFloat("Nope", 2);
  a->SetBool("Speed", true);  // wrong kind
  EXPECT_FLOAT_EQ(a->GetFloat("Speed"), 2.5f);
  EXPECT_EQ(a->GetFloat("Nope"), 0.0f);
  int unknown = 0, kind = 0;
  for (auto& l : logs) {
    // "Nope" was written twice, and one message is expected for it, not one per call.
    unknown += l.find("'Nope' does not exist") != std::string::npos;
    kind += l.find("'Speed' is a float") != std::string::npos;
  }
  EXPECT_EQ(unknown, 1);
  EXPECT_EQ(kind, 1);
  // A trigger is consumed by the transition it fires.
  a->SetTrigger("isAttack");
  Frames(1);
  EXPECT_FALSE(a->FindParameter("isAttack")->boolValue);
}

TEST_F(AnimTest, ReEnablingStartsOverUnlessKept) {
  Animator* a = Body();
  Frames(1);
  a->SetTrigger("isAttack");
  Frames(2);
  ASSERT_EQ(a->GetCurrentAnimatorStateInfo().name, "Attack");
  auto* behaviour = a->GetBehaviour<RecordingState>();
  a->SetFloat("Speed", 3);
  a->gameObject()->SetActive(false);
  a->gameObject()->SetActive(true);
  // The disable dropped the state and the parameter values, so Speed reads 0 again rather than 3.
  // The behaviour objects are not rebuilt.
  Frames(1);
  EXPECT_EQ(a->GetCurrentAnimatorStateInfo().name, "Idle");
  EXPECT_EQ(a->GetFloat("Speed"), 0.0f);
  EXPECT_EQ(a->GetBehaviour<RecordingState>(), behaviour);  // the same instances
  // Kept state survives a hide and show.
  a->keepAnimatorStateOnDisable = true;
  a->SetTrigger("isAttack");
  Frames(2);
  a->gameObject()->SetActive(false);
  a->gameObject()->SetActive(true);
  Frames(1);
  EXPECT_EQ(a->GetCurrentAnimatorStateInfo().name, "Attack");
}

TEST_F(AnimTest, UnknownBehaviourTypesAreLoggedAndSkipped) {
  std::string err;
  auto ctl = AnimatorController::FromJson(nlohmann::json::parse(
      R"({"states":[{"name":"A","behaviours":[{"type":"NoSuchBehaviour"},{"type":"RecordingState","tag":"a","bogus":1}]}]})"),
      &err);
  ASSERT_TRUE(ctl) << err;
  auto* a = GameObject::Create("x")->AddComponent<Animator>();
  a->runtimeAnimatorController = ctl;
  // No defaultState is given, so the first state, "A", is entered. The unknown type is skipped,
  // and the unknown "bogus" field does not stop the second behaviour from running.
  Frames(1);
  EXPECT_EQ(g_calls.front(), "a:enter:A");
  bool unknown = false, field = false;
  for (auto& l : logs) {
    unknown = unknown || l.find("unknown behaviour \"NoSuchBehaviour\"") != std::string::npos;
    field = field || l.find("no field \"bogus\"") != std::string::npos;
  }
  EXPECT_TRUE(unknown);
  EXPECT_TRUE(field);
}

TEST_F(AnimTest, CrossFadesBlendTheTwoStates) {
  Animator* a = Body();
  // Both clips hold a constant height, 1 for Idle and 3 for Attack, so the arm's y directly shows
  // the blend weight.
  a->runtimeAnimatorController->states[0].motion = Clip(
      R"({"length":1,"loop":true,"curves":[{"path":"Arm","property":"localPosition","keys":[{"t":0,"v":[0,1,0]},{"t":1,"v":[0,1,0]}]}]})");
  a->runtimeAnimatorController->states[1].motion = Clip(
      R"({"length":1,"curves":[{"path":"Arm","property":"localPosition","keys":[{"t":0,"v":[0,3,0]},{"t":1,"v":[0,3,0]}]}]})");
  Frames(1);
  a->CrossFade("Attack", 0.4f);
  // Unlike a trigger's transition, the fade advances in the first frame after the call: 0.2 s of
  // 0.4 s gives a weight of 0.5 and y = 1 + 0.5 * 2 = 2. Three more frames reach 0.5 s, past the
  // end.
  Frames(2);  // half way through the fade
  EXPECT_TRUE(a->IsInTransition());
  EXPECT_NEAR(a->transform().Find("Arm")->localPosition().y, 2.0f, 1e-3f);
  Frames(3);
  EXPECT_FALSE(a->IsInTransition());
  EXPECT_NEAR(a->transform().Find("Arm")->localPosition().y, 3.0f, 1e-3f);
}
