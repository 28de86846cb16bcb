/*
 * Checks name lookup in PrefabBinder and the UiTool setters built on top of it, against a form
 * instantiated from an in-memory JSON template. The fixture builds a new form per test and gathers
 * the text of each logged error in `errors`, so the tests compare exact messages as well as
 * returned pointers. The template holds one duplicate item name, which logs an error during SetUp;
 * a test that compares `errors` has to account for it or clear the list first.
 */
#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Template.h"
#include "engine/ui/Canvas.h"
#include "game/screens/PrefabBinder.h"
#include "game/screens/UiTool.h"

using namespace engine;

namespace {

class ToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Engine::ResetForTests();
    // Installed before the form is built, so that errors raised while the binder takes in its
    // items are caught too. The lambda captures `this`, which ties the listener to the fixture's
    // lifetime.
    listener = Log::AddListener([this](const LogMessage& m) {
      if (m.type == LogType::Error) errors.push_back(m.text);
    });
    // The library reads a brace list as an object when every element is a pair starting with a
    // string, and as an array otherwise, so one brace pair fewer would turn a one-component array
    // into a plain object. The two `node` items name no component and point at btn and txt in
    // turn, which lets a test tell which of them was kept.
    nlohmann::json j = {
        {"name", "Form"},
        {"components",
         {{{"type", "RectTransform"}},
          {{"type", "PrefabBinder"},
           {"items",
            {{{"name", "btn"}, {"obj", {{"ref", "btn"}, {"component", "Button"}}}},
             {{"name", "txt"}, {"obj", {{"ref", "txt"}, {"component", "Text"}}}},
             {{"name", "tog"}, {"obj", {{"ref", "tog"}, {"component", "Toggle"}}}},
             {{"name", "sld"}, {"obj", {{"ref", "sld"}, {"component", "Slider"}}}},
             {{"name", "drop"}, {"obj", {{"ref", "drop"}, {"component", "Dropdown"}}}},
             {{"name", "input"}, {"obj", {{"ref", "input"}, {"component", "InputField"}}}},
             {{"name", "node"}, {"obj", {{"ref", "btn"}}}},
             {{"name", "node"}, {"obj", {{"ref", "txt"}}}}}}}}},
        {"children",
         {{{"name", "btn"}, {"components", {{{"type", "Image"}}, {{"type", "Button"}}}}},
          {{"name", "txt"}, {"components", {{{"type", "Text"}}}}},
          {{"name", "tog"}, {"components", {{{"type", "Image"}}, {{"type", "Toggle"}}}}},
          {{"name", "sld"}, {"components", {{{"type", "Image"}}, {{"type", "Slider"}}}}},
          {{"name", "drop"},
           {"components", {{{"type", "Image"}}, {{"type", "Dropdown"}, {"options", {"a", "b", "c"}}}}}},
          {{"name", "input"}, {"components", {{{"type", "Image"}}, {{"type", "InputField"}}}}}}}};
    tmpl = LoadTemplate(j, "UIForms/Form");
    // A fatal failure here ends SetUp and skips the test body, so `*tmpl` below is not reached
    // with a null pointer; TearDown still runs and removes the listener.
    ASSERT_TRUE(tmpl);
    auto* canvas = GameObject::Create("Canvas");
    canvas->AddComponent<Canvas>();
    GameObject* form = Instantiate(*tmpl, &canvas->transform());
    binder = form->GetComponent<PrefabBinder>();
    ASSERT_NE(binder, nullptr);
  }
  void TearDown() override {
    // Goes before the reset, so nothing logged during the reset reaches the fixture.
    Log::RemoveListener(listener);
    Engine::ResetForTests();
  }
  std::shared_ptr<ObjectTemplate> tmpl;
  // Borrowed from the instantiated form; the fixture does not own it.
  PrefabBinder* binder = nullptr;
  std::vector<std::string> errors;
  int listener = 0;
};

// Unknown and empty names give null silently, while an item that exists with another component
// type gives null and logs an error.
TEST_F(ToolsTest, BinderFindsItemsByNameAndChecksKinds) {
  EXPECT_TRUE(binder->items.empty());  // consumed into the dictionary
  EXPECT_NE(binder->GetObj<Button>("btn"), nullptr);
  EXPECT_EQ(binder->GetObj<Button>("btn")->gameObject()->name, "btn");
  EXPECT_EQ(binder->GetObj(""), nullptr);
  EXPECT_EQ(binder->GetObj("nope"), nullptr);
  // The one entry dates from SetUp, so this also proves that the two failed lookups above logged
  // nothing.
  EXPECT_TRUE(errors.size() == 1 && errors[0] == "PrefabBinder duplicate item name = node");
  errors.clear();
  // Without a component in the item, the lookup yields the GameObject itself, hence the cast.
  EXPECT_EQ(dynamic_cast<GameObject*>(binder->GetObj("node"))->name, "btn");  // the first one stays
  EXPECT_EQ(binder->GetObj<Text>("missing"), nullptr);
  EXPECT_TRUE(errors.empty());  // missing: silent
  EXPECT_EQ(binder->GetObj<Text>("btn"), nullptr);
  EXPECT_EQ(errors, (std::vector<std::string>{"PrefabBinder GetObj name = btn"}));
}

// Buttons and input fields accumulate handlers, so both registered ones run. Toggle, slider and
// dropdown keep just the latest, which is why t1, s1 and d1 are absent from the expected list.
TEST_F(ToolsTest, ButtonsAddHandlersOthersReplaceThem) {
  int a = 0, b = 0;
  GameObject* seen = nullptr;
  UiTool::SetButton(binder, "btn", [&](GameObject* go) { ++a, seen = go; });
  UiTool::SetButton(binder, "btn", [&](GameObject*) { ++b; });
  binder->GetObj<Button>("btn")->Press();
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(seen->name, "btn");

  // Collects a tag and value per call, so a single comparison at the end checks which handlers
  // ran, with what, and in which order.
  std::vector<std::string> got;
  UiTool::SetToggle(binder, "tog", [&](bool v) { got.push_back(std::string("t1:") + (v ? "1" : "0")); });
  UiTool::SetToggle(binder, "tog", [&](bool v) { got.push_back(std::string("t2:") + (v ? "1" : "0")); });
  binder->GetObj<Toggle>("tog")->SetIsOn(false);
  UiTool::SetSlider(binder, "sld", [&](float) { got.push_back("s1"); });
  // 0.5 * 10 is exactly 5, so the truncation to int yields "s2:5".
  UiTool::SetSlider(binder, "sld", [&](float v) { got.push_back("s2:" + std::to_string(int(v * 10))); });
  binder->GetObj<Slider>("sld")->SetValue(0.5f);
  UiTool::SetDropDown(binder, "drop", [&](int) { got.push_back("d1"); });
  UiTool::SetDropDown(binder, "drop", [&](int v) { got.push_back("d2:" + std::to_string(v)); });
  binder->GetObj<Dropdown>("drop")->SetValue(2);
  UiTool::SetInputField(binder, "input", [&](std::string s) { got.push_back("i1:" + s); });
  UiTool::SetInputField(binder, "input", [&](std::string s) { got.push_back("i2:" + s); });
  auto* f = binder->GetObj<InputField>("input");
  // Over the whole activate, set, deactivate sequence each handler must run once with the final
  // text, in order of registration.
  f->ActivateInputField();
  f->SetText("hi");
  f->DeactivateInputField();
  EXPECT_EQ(got, (std::vector<std::string>{"t2:0", "s2:5", "d2:2", "i1:hi", "i2:hi"}));

  // Null handlers are allowed.
  EXPECT_NE(UiTool::SetButton(binder, "btn", nullptr), nullptr);
  binder->GetObj<Button>("btn")->Press();
  // The earlier handler ran again, so passing null did not clear the list.
  EXPECT_EQ(a, 2);
}

TEST_F(ToolsTest, MissingOrWrongControlsLogTheirSetterError) {
  EXPECT_NE(UiTool::SetText(binder, "txt", "你好"), nullptr);
  EXPECT_EQ(binder->GetObj<Text>("txt")->text, "你好");
  // Drops the duplicate-name error left by SetUp, so the exact comparison below starts from an
  // empty list.
  errors.clear();
  EXPECT_EQ(UiTool::SetText(binder, "none", "x"), nullptr);
  EXPECT_EQ(UiTool::SetButton(binder, "none", nullptr), nullptr);
  EXPECT_EQ(UiTool::SetInputField(binder, "none", nullptr), nullptr);
  EXPECT_EQ(UiTool::SetDropDown(binder, "none", nullptr), nullptr);
  EXPECT_EQ(UiTool::SetToggle(binder, "none", nullptr), nullptr);
  EXPECT_EQ(UiTool::SetSlider(binder, "none", nullptr), nullptr);
  // A null binder is reported just like a missing item, with the same message.
  EXPECT_EQ(UiTool::SetSlider(nullptr, "none", nullptr), nullptr);
  EXPECT_EQ(errors, (std::vector<std::string>{
                        "SetText Error, obj is null: none", "SetButton Error, obj is null: none",
                        "SetInputField Error, obj is null: none", "SetDropDown Error, obj is null: none",
                        "SetToggle Error, obj is null: none", "SetSlider Error, obj is null: none",
                        "SetSlider Error, obj is null: none"}));
  errors.clear();
  EXPECT_EQ(UiTool::SetSlider(binder, "btn", nullptr), nullptr);  // present but not a slider
  // Two messages in a fixed order: the binder reports the type mismatch first, then the setter
  // reports the null it got back.
  EXPECT_EQ(errors, (std::vector<std::string>{"PrefabBinder GetObj name = btn", "SetSlider Error, obj is null: btn"}));
}

}  // namespace
