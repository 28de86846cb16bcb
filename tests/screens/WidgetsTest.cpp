/*
 * Drives UI widgets, a bloom effect plan and an on-screen log without a real display. The fixture
 * fixes the screen at 1920x1080, so the canvas centre lies at (960, 540) and the pointer
 * coordinates in the tests are that centre plus an element's anchored position. Input is queued
 * first and takes effect as Frame advances the engine, so the interactive tests build their
 * objects, run a frame, queue events, run more frames and then check.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/GUI.h"
#include "engine/ui/Screen.h"
#include "engine/ui/Selectable.h"
#include "game/screens/CustomBloom.h"
#include "game/screens/CustomImage.h"
#include "game/screens/Drag.h"
#include "game/screens/EventPermeate.h"
#include "game/screens/GuideMaskBhv.h"
#include "game/screens/MySimpleCricleGrid.h"
#include "game/screens/PageView.h"
#include "game/shell/LogCat.h"

using namespace engine;

namespace {

class WidgetsTest : public ::testing::Test {
 protected:
  // Clears engine and input state before anything is built, and sets the size before the canvas
  // exists, because the literal pointer positions in the tests depend on it.
  void SetUp() override {
    Engine::ResetForTests();
    Input::Reset();
    Screen::SetSize(1920, 1080);
    canvasGo = GameObject::Create("Canvas");
    canvasGo->AddComponent<Canvas>();
  }
  void TearDown() override {
    Engine::ResetForTests();
    Input::Reset();
    // Drops the fixed size so that it does not carry over into other tests.
    Screen::ClearSize();
  }
  // Each step is 1/30 s of engine time, so Frame(60) covers two seconds.
  static void Frame(int n = 1) {
    for (int i = 0; i < n; ++i) Engine::Frame(1.0f / 30);
  }
  // Without a parent the element goes directly under the canvas. With the default anchors, `pos`
  // is the offset from the parent's centre.
  RectTransform* Rect(const std::string& name, glm::vec2 pos, glm::vec2 size, GameObject* parent = nullptr) {
    auto* go = GameObject::Create(name, &(parent ? parent : canvasGo)->transform());
    auto* rt = go->AddComponent<RectTransform>();
    rt->sizeDelta = size;
    rt->SetAnchoredPosition(pos);
    return rt;
  }
  GameObject* canvasGo = nullptr;
};

// The children fan out symmetrically about the start angle: with a step of 30 and a start of 90,
// three children land at 60, 90 and 120 degrees.
TEST_F(WidgetsTest, CircleGridSpreadsChildrenAboutTheStartAngle) {
  auto* grid = Rect("grid", {0, 0}, {10, 10})->gameObject()->AddComponent<MySimpleCricleGrid>();
  grid->Radius = 100;
  grid->SetAngle(30);
  grid->SetStartAngle(90);
  grid->CellSize = {20, 30};
  for (int i = 0; i < 3; ++i) Rect("c" + std::to_string(i), {0, 0}, {1, 1}, grid->gameObject());
  // An inactive child gets no place on the circle, yet it is counted in LastCheckCount, hence 3
  // rectangles but a count of 4 below.
  Rect("hidden", {0, 0}, {1, 1}, grid->gameObject())->gameObject()->SetActive(false);
  grid->RefreshAll();
  const float want[] = {60, 90, 120};
  ASSERT_EQ(grid->ListRect.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    glm::vec2 p = grid->ListRect[i]->GetAnchoredPosition();
    // Recovers the polar angle from the position; the wanted angles all lie within atan2's range
    // of -180 to 180, so no wrapping is needed.
    float deg = std::atan2(p.y, p.x) * 180.0f / 3.14159265f;
    EXPECT_NEAR(deg, want[i], 1e-3);
    EXPECT_NEAR(glm::length(p), 100, 1e-3);
    EXPECT_EQ(grid->ListRect[i]->sizeDelta, glm::vec2(20, 30));
  }
  EXPECT_EQ(grid->LastCheckCount, 4);
}

TEST_F(WidgetsTest, PageViewJumpsToPagesAndIgnoresOutOfRange) {
  auto* view = Rect("pager", {0, 0}, {400, 300});
  auto* sr = view->gameObject()->AddComponent<ScrollRect>();
  sr->vertical = false;
  sr->inertia = false;
  auto* content = Rect("content", {0, 0}, {400, 300}, view->gameObject());
  // Pivot and anchors sit on the left edge, so the content grows to the right when it is widened.
  content->SetPivot({0, 0.5f});
  content->SetAnchorMin({0, 0.5f});
  content->SetAnchorMax({0, 0.5f});
  content->SetAnchoredPosition({-200, 0});
  for (int i = 0; i < 3; ++i) Rect("page" + std::to_string(i), {0, 0}, {400, 300}, content->gameObject());
  sr->content = content;
  auto* dots = Rect("dots", {0, -200}, {100, 20});
  std::vector<Toggle*> toggles;
  for (int i = 0; i < 3; ++i) {
    auto* d = Rect("dot" + std::to_string(i), {0, 0}, {10, 10}, dots->gameObject());
    d->gameObject()->AddComponent<Image>();
    toggles.push_back(d->gameObject()->AddComponent<Toggle>());
    // All dots start off, and without notifying, so a dot found on later was switched by the page
    // view.
    toggles.back()->SetIsOnWithoutNotify(false);
  }
  auto* pv = view->gameObject()->AddComponent<PageView>();
  pv->toggleList = &dots->transform();
  std::vector<int> changes;
  pv->OnPageChanged = [&](int i) { changes.push_back(i); };
  // The page positions are worked out during this frame. Three pages of 400 make the content 1200
  // wide, of which 1200 - 400 = 800 can scroll; page 1 starts at 400 / 800 = 0.5 and page 2 at 800
  // / 800 = 1.
  Frame();
  ASSERT_EQ(pv->posList.size(), 3u);
  EXPECT_FLOAT_EQ(pv->posList[1], 0.5f);
  EXPECT_FLOAT_EQ(pv->posList[2], 1.0f);
  EXPECT_FLOAT_EQ(content->size().x, 1200);
  pv->pageTo(2);
  // No frame runs in between, so the jump takes effect at once rather than being animated.
  EXPECT_NEAR(sr->horizontalNormalizedPosition(), 1.0f, 1e-4);
  EXPECT_EQ(pv->currentPageIndex, 2);
  EXPECT_TRUE(toggles[2]->isOn);
  pv->pageTo(-1);
  pv->pageTo(3);
  EXPECT_EQ(pv->currentPageIndex, 2);
  // The two out-of-range calls neither moved the page nor reported a change.
  EXPECT_EQ(changes, (std::vector<int>{2}));
  pv->overIndex(2);
  EXPECT_FALSE(toggles[2]->isOn);
}

TEST_F(WidgetsTest, DragTurnsTheModelOneDegreePerPixel) {
  auto* area = Rect("area", {0, 0}, {600, 600});
  area->gameObject()->AddComponent<Image>();
  auto* drag = area->gameObject()->AddComponent<Drag>();
  auto* model = GameObject::Create("model");
  model->transform().SetLocalEulerAngles({0, 40, 0});
  drag->model = &model->transform();
  Frame();
  // One queued entry is consumed per frame, so press and move arrive in separate frames and
  // Frame(2) handles both.
  Input::QueueFrame({{PointerEvent::Down, 0, {960, 540}}});
  Input::QueueFrame({{PointerEvent::Move, 0, {990, 540}}});
  Frame(2);
  EXPECT_NEAR(model->transform().localEulerAngles().y, 10, 1e-3);  // 40 + (960 - 990)
  // A drag event where the pointer has not moved since the last one leaves the model alone.
  model->transform().SetLocalEulerAngles({0, 77, 0});
  PointerEventData same;
  same.position = {990, 540};
  // Called directly, bypassing the input queue, with the position where the last move ended.
  drag->OnDrag(same);
  EXPECT_NEAR(model->transform().localEulerAngles().y, 77, 1e-3);
  Input::QueueFrame({{PointerEvent::Up, 0, {990, 540}}});
  Frame();
}

TEST_F(WidgetsTest, BloomPlanAndIntensity) {
  EXPECT_NEAR(CustomBloom::IntensityParameter(10), 1.0f, 1e-3);
  // Halving 960x540 with integer division gives heights 540, 270, 135, 67, 33 and 16, so entry 5
  // is 30x16. The five entries after it lead back up to 960x540, which makes 11 in total; one more
  // step writes the destination, which makes 12.
  auto plan = CustomBloom::MakePlan(1920, 1080);
  ASSERT_EQ(plan.temporaries.size(), 11u);
  EXPECT_EQ(plan.temporaries[0], glm::ivec2(960, 540));
  EXPECT_EQ(plan.temporaries[5], glm::ivec2(30, 16));
  EXPECT_EQ(plan.temporaries[10], glm::ivec2(960, 540));
  ASSERT_EQ(plan.steps.size(), 12u);
  EXPECT_EQ(plan.steps[0].from, CustomBloom::kSource);
  EXPECT_EQ(plan.steps[6].pass, 2);
  // The texture blended in on the way up must match its target in size.
  EXPECT_EQ(plan.temporaries[plan.steps[6].bloomTex], plan.temporaries[plan.steps[6].to]);
  EXPECT_EQ(plan.steps.back().to, CustomBloom::kDestination);
  EXPECT_EQ(plan.steps.back().bloomTex, 10);
  auto* go = GameObject::Create("cam");
  auto* bloom = go->AddComponent<CustomBloom>();
  Frame();
  EXPECT_FALSE(bloom->enabled());  // no material, no image effects headless
  bloom->material = std::make_shared<Material>();
  bloom->_Intensity = 10;
  // Prepare stores the converted intensity in the material: 10 becomes 1, as in the first check.
  bloom->Prepare(100, 100);
  EXPECT_NEAR(bloom->material->GetFloat("_Intensity"), 1.0f, 1e-3);
}

TEST_F(WidgetsTest, CustomImageHitsOnlyInsideItsPolygon) {
  auto* rt = Rect("tri", {0, 0}, {200, 200});
  rt->gameObject()->AddComponent<CustomImage>();
  auto* poly = rt->gameObject()->AddComponent<PolygonCollider2D>();
  // Both probes lie inside the 200x200 rectangle, so the polygon alone decides. Its slanted edge
  // is x + y = 0: (-50, -50) falls inside and (50, 50) outside.
  poly->points = {{-100, -100}, {100, -100}, {-100, 100}};  // lower-left half
  EXPECT_FALSE(Canvas::RaycastAll({960 - 50, 540 - 50}).empty());
  EXPECT_TRUE(Canvas::RaycastAll({960 + 50, 540 + 50}).empty());
}

TEST_F(WidgetsTest, GuideMaskLetsClicksThroughToItsTarget) {
  auto* target = Rect("target", {300, 0}, {100, 100});
  target->gameObject()->AddComponent<Image>();
  auto* button = target->gameObject()->AddComponent<Button>();
  int clicks = 0;
  button->onClick.AddListener([&] { ++clicks; });
  auto* other = Rect("other", {-300, 0}, {100, 100});
  other->gameObject()->AddComponent<Image>();
  int otherClicks = 0;
  other->gameObject()->AddComponent<Button>()->onClick.AddListener([&] { ++otherClicks; });
  // Created last and stretched over the canvas, so it covers both buttons and receives the taps
  // first.
  auto* mask = Rect("mask", {0, 0}, {0, 0});
  mask->Stretch();
  mask->gameObject()->AddComponent<Image>();
  mask->gameObject()->AddComponent<EventPermeate>();
  auto* guide = mask->gameObject()->AddComponent<GuideMaskBhv>();
  Frame();
  guide->DoGuide(target);
  // Half the diagonal of the 100x100 target, about 70.7, which is the radius of a circle around
  // its corners despite the field's name.
  EXPECT_NEAR(guide->diameter, std::sqrt(2.0f) * 100 / 2, 1e-3);
  EXPECT_NEAR(guide->center().x, 300, 1e-3);
  float start = guide->current;
  EXPECT_GT(start, 1000);  // starts large enough to show the whole screen
  EXPECT_NEAR(guide->material->GetFloat("_Silder"), start, 1e-3);
  // The first tap hits the target at 960 + 300, the second the other button at 960 - 300.
  Input::QueueTap({1260, 540});
  Input::QueueTap({660, 540});
  Frame(4);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(otherClicks, 0);  // covered by the mask, not the target
  // Two seconds are enough for the opening to shrink to within one unit of its final size.
  Frame(60);
  EXPECT_NEAR(guide->current, guide->diameter, 1.0f);
}

TEST_F(WidgetsTest, LogCatTogglesWithFourFingersCollectsAndClears) {
  LogCat* cat = LogCat::Init();
  Frame();
  EXPECT_EQ(cat->gameObject()->name, "LogCat");
  EXPECT_FLOAT_EQ(cat->m_scrollViewRect.height, 1080 * 0.9f);
  Log::SetConsole(false);
  // Logs from a second thread while the main thread logs too, so collection has to cope with
  // concurrent callers. The join must come before logStr() is read, or lines could still be
  // missing.
  std::thread t([] {
    for (int i = 0; i < 100; ++i) Log::Debug("bg line");
  });
  Log::Debug("main line");
  t.join();
  Log::SetConsole(true);
  std::string text = cat->logStr();
  size_t n = 0;
  // Searching with the line break included counts only whole lines, so text torn by interleaving
  // would lower the count.
  for (size_t p = text.find("bg line\n"); p != std::string::npos; p = text.find("bg line\n", p + 1)) ++n;
  EXPECT_EQ(n, 100u);
  EXPECT_NE(text.find("main line\n"), std::string::npos);

  // Three fingers and a new press: nothing.  Four: shown.
  Input::QueueFrame({{PointerEvent::Down, 0, {1, 1}}, {PointerEvent::Down, 1, {2, 2}}, {PointerEvent::Down, 2, {3, 3}}});
  Frame();
  EXPECT_FALSE(cat->m_showLog);
  // The first three pointers are still held, so this press is the fourth.
  Input::QueueFrame({{PointerEvent::Down, 3, {4, 4}}});
  Frame();
  EXPECT_TRUE(cat->m_showLog);
  Input::QueueFrame({{PointerEvent::Up, 0, {1, 1}}, {PointerEvent::Up, 1, {2, 2}}, {PointerEvent::Up, 2, {3, 3}},
                     {PointerEvent::Up, 3, {4, 4}}});
  Frame(2);
  // Releasing the fingers does not hide the log again.
  EXPECT_TRUE(cat->m_showLog);
  // The "clear" button sits at the bottom of the rectangle, 80 high.
  bool found = false;
  for (auto& c : GUI::controls())
    if (c.kind == GUIControl::Button && c.text == "clear") {
      found = true;
      EXPECT_FLOAT_EQ(c.rect.height, 80);
      EXPECT_FLOAT_EQ(c.rect.y + c.rect.height, 1080 * 0.9f);
    }
  // Without this check the loop would pass even if no such button had been drawn.
  EXPECT_TRUE(found);
  // GUI rectangles count y from the top, pointers from the bottom. The button spans 892 to 972
  // from the top, so its middle is 1080 - 972 + 40 = 148 from the bottom.
  Input::QueueTap({960, 1080 - 1080 * 0.9f + 40});
  Frame(2);
  EXPECT_TRUE(cat->logStr().empty() || cat->logStr().find("bg line") == std::string::npos);
}

}  // namespace
