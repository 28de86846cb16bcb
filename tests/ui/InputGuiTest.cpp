/*
 * Feeds pointer and key events into Input and checks what a game sees in each frame, then does the
 * same for the immediate-mode GUI. The Input tests reset its shared state first, so that nothing
 * held in an earlier test leaks in. The GUI test uses a component that lays out a scroll view and
 * a button in OnGUI, and reads back the recorded controls, clicks and scroll offset.
 */
#include "engine/core/Component.h"
#include "engine/core/Registry.h"
#include "engine/ui/GUI.h"
#include "engine/ui/UiSystem.h"
#include "tests/ui/UiFixture.h"

using namespace engine;

TEST(InputTest, TouchPhasesFollowTheScript) {
  Engine::ResetForTests();
  Input::Reset();
  Input::QueueFrame({{PointerEvent::Down, 3, {10, 10}}});
  // A frame without events while the finger is down must report Stationary.
  Input::QueueFrame({});
  Input::QueueFrame({{PointerEvent::Move, 3, {15, 12}}});
  Input::QueueFrame({{PointerEvent::Up, 3, {15, 12}}});
  std::vector<TouchPhase> phases;
  // One frame more than was queued: the finger that ended is gone in the fifth, so only four
  // phases are collected.
  for (int i = 0; i < 5; ++i) {
    Engine::Frame(1.0f / 30);
    if (Input::touchCount() == 1) {
      Touch t = Input::GetTouch(0);
      EXPECT_EQ(t.fingerId, 3);
      phases.push_back(t.phase);
      if (t.phase == TouchPhase::Moved) {
        EXPECT_EQ(t.deltaPosition, glm::vec2(5, 2));
      }
    }
  }
  EXPECT_EQ(phases, (std::vector<TouchPhase>{TouchPhase::Began, TouchPhase::Stationary, TouchPhase::Moved,
                                             TouchPhase::Ended}));
  EXPECT_EQ(Input::touchCount(), 0);
  EXPECT_EQ(Input::GetTouch(7).fingerId, 0);  // out of range: a default touch
}

TEST(InputTest, PressAndReleaseInOneFrameStillShowsThePress) {
  Engine::ResetForTests();
  Input::Reset();
  // Both events arrive before the same frame. The release is held back to the next one, so code
  // that polls once a frame sees both the press and the release.
  Input::PushPointer({PointerEvent::Down, 0, {5, 5}});
  Input::PushPointer({PointerEvent::Up, 0, {5, 5}});
  Engine::Frame(1.0f / 30);
  EXPECT_TRUE(Input::GetMouseButtonDown(0));
  Engine::Frame(1.0f / 30);
  EXPECT_TRUE(Input::GetMouseButtonUp(0));
  EXPECT_EQ(Input::mousePosition(), glm::vec2(5, 5));
}

TEST(InputTest, AxesFromKeysAndPad) {
  Input::Reset();
  Input::PushKey(KeyCode::D, true);
  Input::PushKey(KeyCode::UpArrow, true);
  Input::BeginFrame(0.03f);
  EXPECT_FLOAT_EQ(Input::GetAxis("Horizontal"), 1);
  EXPECT_FLOAT_EQ(Input::GetAxis("Vertical"), 1);
  EXPECT_TRUE(Input::GetKeyDown(KeyCode::D));
  // D is still held, so left and right cancel to 0. D is no longer "down" either, as that lasts
  // only for the frame of the press.
  Input::PushKey(KeyCode::A, true);
  Input::BeginFrame(0.03f);
  EXPECT_FLOAT_EQ(Input::GetAxis("Horizontal"), 0);
  EXPECT_FALSE(Input::GetKeyDown(KeyCode::D));
  // A value set directly wins over the keys, which would still give 0.
  Input::SetAxis("Horizontal", -0.5f);
  EXPECT_FLOAT_EQ(Input::GetAxis("Horizontal"), -0.5f);
  EXPECT_FLOAT_EQ(Input::GetAxis("Jump"), 0);
  Input::Reset();
}

namespace {
struct Overlay : Component {
  int clicks = 0;
  int lines = 1;
  glm::vec2 scroll{0};
  void OnGUI() override {
    GUI::Box({0, 0, 400, 300}, "box");
    GUILayout::BeginArea({0, 0, 400, 300});
    // The offset returned must be stored and passed in again on the next call; the component, not
    // the GUI, keeps the scroll position.
    scroll = GUILayout::BeginScrollView(scroll, {GUILayout::Height(200)});
    GUIStyle st;
    st.fontSize = 20;
    st.wordWrap = true;
    GUILayout::Label(std::string(200 * lines, 'x'), st);
    GUILayout::EndScrollView();
    if (GUILayout::Button("ok", {GUILayout::Height(80)})) ++clicks;
    GUILayout::EndArea();
  }
};
HS_REGISTER_COMPONENT(Overlay, (void)0);
}  // namespace

class GuiTest : public UiFixture {};

TEST_F(GuiTest, LayoutPlacesControlsAndButtonsReportClicks) {
  auto* o = GameObject::Create("o")->AddComponent<Overlay>();
  Frame();
  const auto& cs = GUI::controls();
  // Only things that are drawn or clicked are recorded; the area and the End calls add no entry.
  ASSERT_EQ(cs.size(), 4u);
  EXPECT_EQ(cs[0].kind, GUIControl::Box);
  EXPECT_EQ(cs[1].kind, GUIControl::ScrollView);
  EXPECT_EQ(cs[2].kind, GUIControl::Label);
  EXPECT_EQ(cs[3].kind, GUIControl::Button);
  // The button comes right below the scroll view, whose height is fixed at 200 whatever its
  // content measures.
  EXPECT_EQ(cs[3].rect.y, 200);
  EXPECT_EQ(cs[3].rect.height, 80);
  // 200 glyphs of 10 px wrap into 5 lines of 23 px in a 400 px column.
  EXPECT_NEAR(cs[2].rect.height, 5 * 23, 1e-3);
  // Screen y is bottom-up; the button spans GUI y 200..280.
  Tap({200, 1080 - 240});
  EXPECT_EQ(o->clicks, 1);
  Tap({200, 1080 - 100});  // on the label: no click
  EXPECT_EQ(o->clicks, 1);
  // Content shorter than the view: dragging scrolls nothing.
  Script({{PointerEvent::Down, 0, {200, 1080 - 150}}});
  Script({{PointerEvent::Move, 0, {200, 1080 - 100}}});
  Script({{PointerEvent::Up, 0, {200, 1080 - 100}}});
  Frame(4);
  EXPECT_NEAR(o->scroll.y, 0, 1e-3);
  // Longer content: dragging up by 50 scrolls 50; far up is clamped to what is hidden.
  o->lines = 20;  // 20 * 5 lines of 23 px = 2300 px of content in a 200 px view
  Frame();
  Script({{PointerEvent::Down, 0, {200, 1080 - 150}}});
  Script({{PointerEvent::Move, 0, {200, 1080 - 100}}});
  Script({{PointerEvent::Up, 0, {200, 1080 - 100}}});
  Frame(4);
  EXPECT_NEAR(o->scroll.y, 50, 1e-3);
  Script({{PointerEvent::Down, 0, {200, 1080 - 150}}});
  Script({{PointerEvent::Move, 0, {200, 1080 + 5000}}});
  Script({{PointerEvent::Up, 0, {200, 1080 + 5000}}});
  Frame(4);
  // The huge drag stops at the hidden part: 2300 px of content less the 200 px shown.
  EXPECT_NEAR(o->scroll.y, 2300 - 200, 1e-3);
  bool drewText = false;
  for (auto& it : UiSystem::FrameDrawList()) drewText |= it.kind == DrawItem::Text;
  EXPECT_TRUE(drewText);
}
