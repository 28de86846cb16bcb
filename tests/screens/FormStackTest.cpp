/*
 * Checks how a stack of UI forms creates, covers, closes and releases its forms, and in which
 * order it calls their hooks. Small forms are built from in-memory JSON templates that a replaced
 * loader hands out by name, so no prefab files are read. The recording forms append each hook to
 * one shared list, while a log listener collects error messages; tests clear the list just before
 * the step they look at. Some hooks run inside Push or Pop and others only during a later frame,
 * so where a test steps the engine is part of what it checks.
 */
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/input/Input.h"
#include "engine/ui/Screen.h"
#include "game/screens/UiModel.h"
#include "game/screens/UiStack.h"

using namespace engine;

namespace {

// Shared by all RecForm instances, so the calls of several forms stand in one list in the order
// they happened.
std::vector<std::string> g_calls;

// Records every hook as "<object name>.<Hook>".
struct RecForm : UiModel {
  // Seconds returned from OnCloseAction; with 0 the release comes in the next frame.
  float closeDelay = 0;
  void Rec(const char* hook) { g_calls.push_back(name() + "." + hook); }
  void OnCreate() override {
    Rec("OnCreate");
    // Not bound yet: both do nothing.
    createdPush = PushUI("Other");
    Close();
  }
  void OnOpen() override { Rec("OnOpen"); }
  void OnOpenAction() override { Rec("OnOpenAction"); }
  void OnPause() override { Rec("OnPause"); }
  void OnResume() override { Rec("OnResume"); }
  // Counted instead of recorded: it runs frame after frame and would swamp the exact call lists
  // the tests compare.
  void OnUpdate() override { ++updates; }
  float OnCloseAction() override {
    Rec("OnCloseAction");
    // Sampled during the hook. The field starts as true, so false afterwards proves the stack had
    // already unbound the form when the hook ran.
    boundInClose = bool(_uiStack);
    return closeDelay;
  }
  void OnClose() override { Rec("OnClose"); }
  void OnRelease() override { Rec("OnRelease"); }
  // A non-null marker that must not be dereferenced: a later nullptr can only come from OnCreate
  // having stored PushUI's result.
  UiModel* createdPush = reinterpret_cast<UiModel*>(1);
  int updates = 0;
  bool boundInClose = true;
};
HS_REGISTER_COMPONENT(RecForm, b.Base<UiModel>());

// Records nothing; serves as a form type that is not a RecForm.
struct OtherForm : UiModel {};
HS_REGISTER_COMPONENT(OtherForm, b.Base<UiModel>());

// A form whose OnCreate pushes another form directly through the stack.
struct GreedyForm : UiModel {
  // Runs while the outer Push is still under way, which is the nested case the stack refuses.
  void OnCreate() override { inner = UiStack::Instance->Push("A"); }
  UiModel* inner = reinterpret_cast<UiModel*>(1);
};
HS_REGISTER_COMPONENT(GreedyForm, b.Base<UiModel>());

// Opens another form when it is uncovered.
struct ReopenForm : UiModel {
  // Runs inside the Pop of the form above, so the stack gains an entry while it is still removing
  // one.
  void OnResume() override { reopened = PushUI("B"); }
  UiModel* reopened = nullptr;
};
HS_REGISTER_COMPONENT(ReopenForm, b.Base<UiModel>());

struct ThrowingForm : UiModel {
  void OnPause() override { throw std::runtime_error("pause failed"); }
};
HS_REGISTER_COMPONENT(ThrowingForm, b.Base<UiModel>());

// Position and scale differ from 0 and 1, so the placement test can tell that Push resets them.
// `type` must be a name registered above.
std::shared_ptr<ObjectTemplate> FormTemplate(const std::string& name, const std::string& type) {
  nlohmann::json j = {{"name", name},
                      {"position", {5, 6, 7}},
                      {"scale", {2, 2, 2}},
                      {"components", {{{"type", "RectTransform"}}, {{"type", type}}}},
                      {"children", {{{"name", "bg"}, {"components", {{{"type", "Image"}}}}}}}};
  return LoadTemplate(j, "UIForms/" + name);
}

class FormStackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Engine::ResetForTests();
    Input::Reset();
    g_calls.clear();
    templates["A"] = FormTemplate("A", "RecForm");
    templates["B"] = FormTemplate("B", "RecForm");
    templates["Other"] = FormTemplate("Other", "OtherForm");
    templates["Greedy"] = FormTemplate("Greedy", "GreedyForm");
    templates["Throwing"] = FormTemplate("Throwing", "ThrowingForm");
    templates["Reopen"] = FormTemplate("Reopen", "ReopenForm");
    // Has no UiModel component, so Push must reject it although the template itself loads.
    templates["Plain"] = LoadTemplate({{"name", "Plain"}, {"components", {{{"type", "Image"}}}}}, "Plain");
    loads.clear();
    // Notes each path, then looks it up without its folder: "UIForms/A" finds "A". An unknown name
    // gives null, the missing prefab case.
    UiStack::SetTemplateLoader([this](const std::string& path) -> std::shared_ptr<ObjectTemplate> {
      loads.push_back(path);
      auto it = templates.find(path.substr(std::string("UIForms/").size()));
      return it == templates.end() ? nullptr : it->second;
    });
    canvasGo = GameObject::Create("Canvas");
    canvasGo->AddComponent<Canvas>();
    stack = canvasGo->AddComponent<UiStack>();
    errors.clear();
    listener = Log::AddListener([this](const LogMessage& m) {
      if (m.type == LogType::Error) errors.push_back(m.text);
    });
  }
  void TearDown() override {
    // The listener and the loader both capture this fixture, so neither may outlive it. The
    // listener goes first, so errors logged during the reset are not collected.
    Log::RemoveListener(listener);
    Engine::ResetForTests();
    UiStack::SetTemplateLoader(nullptr);
  }
  static void Frame(int n = 1) {
    for (int i = 0; i < n; ++i) Engine::Frame(1.0f / 30);
  }

  // Keyed by form name without the "UIForms/" folder.
  std::map<std::string, std::shared_ptr<ObjectTemplate>> templates;
  std::vector<std::string> loads;
  std::vector<std::string> errors;
  int listener = 0;
  GameObject* canvasGo = nullptr;
  UiStack* stack = nullptr;
};

TEST_F(FormStackTest, PushPlacesTheFormAndBindsItAfterCreate) {
  EXPECT_EQ(UiStack::Instance.Get(), stack);
  auto* a = dynamic_cast<RecForm*>(stack->Push("A"));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(loads, (std::vector<std::string>{"UIForms/A"}));
  EXPECT_EQ(a->gameObject()->name, "A");
  EXPECT_EQ(a->transform().parent(), &canvasGo->transform());
  EXPECT_EQ(a->transform().localScale(), glm::vec3(1));
  EXPECT_EQ(a->transform().localPosition(), glm::vec3(0));
  EXPECT_EQ(a->_uiStack.Get(), stack);
  EXPECT_EQ(a->createdPush, nullptr);  // PushUI inside OnCreate: not bound yet
  EXPECT_EQ(stack->count(), 1);        // and Close there did nothing
  Frame();
  // Only OnCreate runs inside Push; the two opening hooks come with the first frame.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"A.OnCreate", "A.OnOpen", "A.OnOpenAction"}));
}

TEST_F(FormStackTest, PushAndPopCallOrder) {
  auto* a = dynamic_cast<RecForm*>(stack->Push("A"));
  Frame();
  g_calls.clear();
  auto* b = dynamic_cast<RecForm*>(stack->Push("B"));
  // The covered form is paused before the new one is created.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"A.OnPause", "B.OnCreate"}));
  EXPECT_EQ(b->transform().GetSiblingIndex(), a->transform().GetSiblingIndex() + 1);  // drawn above
  int before = a->updates;
  Frame();
  EXPECT_GT(a->updates, before);  // a covered form keeps updating
  EXPECT_TRUE(a->gameObject()->activeInHierarchy());
  g_calls.clear();
  stack->Pop();
  // The form below resumes between the two close hooks of the popped one. The popped object lives
  // until the next frame, so `b` can still be read on the next line.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"B.OnCloseAction", "A.OnResume", "B.OnClose"}));
  EXPECT_FALSE(b->boundInClose);
  Frame();
  EXPECT_EQ(g_calls.back(), "B.OnRelease");
  EXPECT_EQ(stack->top(), a);
}

TEST_F(FormStackTest, CloseDelayPostponesRelease) {
  stack->Push("A");
  auto* b = dynamic_cast<RecForm*>(stack->Push("B"));
  b->closeDelay = 0.5f;
  Frame();
  g_calls.clear();
  b->Close();
  Frame(10);
  // 10 frames are 0.33 s, short of the 0.5 s delay; 20 frames are 0.67 s, past it.
  EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "B.OnRelease"), 0);
  Frame(10);
  EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "B.OnRelease"), 1);
}

TEST_F(FormStackTest, TypedPushAndSameNameTwice) {
  // The template holds a RecForm, so the typed result is null, but the form is on the stack all
  // the same. Null here does not mean that nothing was pushed.
  auto* asOther = stack->Push<OtherForm>(templates["A"].get());
  EXPECT_EQ(asOther, nullptr);
  EXPECT_EQ(stack->count(), 1);  // pushed anyway, and visible
  auto* r1 = stack->Push<RecForm>(templates["A"].get());
  auto* r2 = stack->Push<RecForm>("A");
  ASSERT_TRUE(r1 && r2);
  EXPECT_NE(r1, r2);
  EXPECT_EQ(stack->top(), r2);
  EXPECT_EQ(r2->transform().GetSiblingIndex(), r1->transform().GetSiblingIndex() + 1);
}

TEST_F(FormStackTest, FailedPushesLeaveTheStackAlone) {
  stack->Push("A");
  Frame();
  g_calls.clear();
  EXPECT_EQ(stack->Push("Missing"), nullptr);
  EXPECT_EQ(stack->Push("Plain"), nullptr);
  EXPECT_EQ(stack->Push(static_cast<const ObjectTemplate*>(nullptr)), nullptr);
  // An unknown name and a null template end in the same message; "Plain" fails later, at the
  // component check.
  EXPECT_EQ(errors, (std::vector<std::string>{"The prefab is null!", "It's not a UiModel object!",
                                              "The prefab is null!"}));
  EXPECT_TRUE(g_calls.empty());  // the top form was not paused
  EXPECT_EQ(stack->count(), 1);
}

TEST_F(FormStackTest, PushFromInsideAPushIsRefused) {
  auto* g = dynamic_cast<GreedyForm*>(stack->Push("Greedy"));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->inner, nullptr);
  EXPECT_EQ(stack->count(), 1);
  EXPECT_EQ(stack->top(), g);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("another form is being pushed"), std::string::npos);
}

TEST_F(FormStackTest, PushFromAResumeHookKeepsListAndDrawingInStep) {
  auto* r = dynamic_cast<ReopenForm*>(stack->Push("Reopen"));
  // A Ref turns false once its object is destroyed, which the check after the last frame relies
  // on; a raw pointer would dangle there.
  Ref<UiModel> b = stack->Push("B");
  Frame();
  stack->Pop();
  ASSERT_NE(r->reopened, nullptr);
  EXPECT_NE(r->reopened, b.Get());
  // "Reopen" and the new B. The popped B has left the list but is destroyed only in the next
  // frame, so the sibling order is checked after that.
  EXPECT_EQ(stack->count(), 2);
  EXPECT_EQ(stack->top(), r->reopened);
  Frame();
  EXPECT_FALSE(b);
  EXPECT_EQ(r->reopened->transform().GetSiblingIndex(), r->transform().GetSiblingIndex() + 1);
}

TEST_F(FormStackTest, FailingHookIsLoggedAndThePushCompletes) {
  stack->Push("Throwing");
  // Covering the first form calls its throwing OnPause; the error is logged and A is still pushed.
  auto* a = stack->Push("A");
  EXPECT_NE(a, nullptr);
  EXPECT_EQ(stack->count(), 2);
  EXPECT_FALSE(errors.empty());
}

TEST_F(FormStackTest, DestroyedFormIsDroppedWithoutHooks) {
  stack->Push("A");
  auto* b = stack->Push("B");
  Frame();
  // Destroyed behind the stack's back: its entry stays until the next Pop, which only drops it,
  // taking the count from 2 to 1.
  DestroyImmediate(b->gameObject());
  g_calls.clear();
  stack->Pop();
  EXPECT_TRUE(g_calls.empty());  // no hook, and A is not resumed
  EXPECT_EQ(stack->count(), 1);
  stack->Pop();
  stack->Pop();  // empty: nothing
  EXPECT_EQ(stack->count(), 0);
}

TEST_F(FormStackTest, SceneUnloadClearsTheStack) {
  stack->Push("A");
  stack->Push("B");
  Frame();
  g_calls.clear();
  Destroy(canvasGo);
  Frame();
  // Forms close from the top down, so A is resumed briefly before it is closed too. The releases
  // follow after all the close hooks, A before B.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"B.OnCloseAction", "A.OnResume", "B.OnClose", "A.OnCloseAction",
                                               "A.OnClose", "A.OnRelease", "B.OnRelease"}));
}

TEST_F(FormStackTest, PauseResumeAndScenePlacedForm) {
  stack->Push("A");
  Frame();
  g_calls.clear();
  stack->Pause();
  stack->Resume();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"A.OnPause", "A.OnResume"}));
  // A form placed in the scene gets the engine hooks but is not bound.
  g_calls.clear();
  auto* go = GameObject::Create("Menu", &canvasGo->transform());
  auto* menu = go->AddComponent<RecForm>();
  menu->Close();
  EXPECT_EQ(menu->PushUI("B"), nullptr);
  Frame();
  DestroyImmediate(go);
  // The opening hooks and the release come without a stack, but OnCloseAction and OnClose are
  // missing: the unbound Close did nothing, and destroying the object does not call them.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"Menu.OnCreate", "Menu.OnOpen", "Menu.OnOpenAction", "Menu.OnRelease"}));
}

TEST(ScaleAdapterTest, FactorFollowsAspectRatio) {
  struct Case {
    int w, h;
    float want;
  };
  // The expected factor is 16:9 divided by the screen's aspect ratio: 2400x1080 is 2.222, and
  // 1.778 / 2.222 = 0.8. Wider screens shrink, narrower ones grow.
  for (Case c : {Case{1920, 1080, 1.0f}, Case{2400, 1080, 0.8f}, Case{2160, 1080, 0.8888889f},
                 Case{1024, 768, 1.3333334f}}) {
    EXPECT_NEAR(UiModel::ScaleFactor(c.w, c.h), c.want, 1e-5) << c.w << "x" << c.h;
  }
  Engine::ResetForTests();
  Screen::SetSize(2400, 1080);
  auto* go = GameObject::Create("bg");
  UiModel::ScaleAdapter(&go->transform());
  EXPECT_NEAR(go->transform().localScale().x, 0.8f, 1e-5);
  EXPECT_NEAR(go->transform().localScale().y, 0.8f, 1e-5);
  // Only x and y are scaled.
  EXPECT_EQ(go->transform().localScale().z, 1);
  // Drops the size set above so that it does not carry over into other tests.
  Screen::ClearSize();
  Engine::ResetForTests();
}

}  // namespace
