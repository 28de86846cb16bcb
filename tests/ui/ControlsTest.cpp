/*
 * Drives the UI controls with simulated taps, drags, typed text and frames, then checks their
 * state, the callbacks they fired and the draw items they give. Each test places its controls on
 * the fixture's canvas by centre and size, so the expected hits and values can be worked out from
 * those numbers. Scripted pointer events take effect as frames run, which is why a Frame call
 * stands between a gesture and the checks on it. Time::timeScale is global, so the test that
 * freezes it also restores it.
 */
#include <stdexcept>

#include "engine/core/Registry.h"
#include "engine/core/Template.h"
#include "engine/core/Time.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UIAnimation.h"
#include "tests/ui/UiFixture.h"

using namespace engine;

class ControlsTest : public UiFixture {};

TEST_F(ControlsTest, RaycastFindsTopmostInDrawOrderAndSkipsHiddenOrClipped) {
  auto* back = Control<Image>("back", {960, 540}, {400, 400});
  auto* front = Control<Image>("front", {960, 540}, {100, 100});
  auto hits = Canvas::RaycastAll({960, 540});
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].gameObject, front->gameObject());  // later sibling draws above
  EXPECT_EQ(hits[1].gameObject, back->gameObject());

  // As first sibling the small image is drawn before the big one and is covered by it, so the
  // order of hits flips without any move or resize.
  front->transform().SetAsFirstSibling();
  Frame();
  EXPECT_EQ(Canvas::RaycastAll({960, 540})[0].gameObject, back->gameObject());

  back->gameObject()->SetActive(false);
  EXPECT_EQ(Canvas::RaycastAll({960, 540})[0].gameObject, front->gameObject());
  front->raycastTarget = false;
  EXPECT_TRUE(Canvas::RaycastAll({960, 540}).empty());

  // A child outside its masked parent is not hit there.
  auto* view = Control<Image>("view", {500, 500}, {100, 100});
  view->gameObject()->AddComponent<RectMask2D>();
  auto* inner = Control<Image>("inner", {50, 0}, {100, 100}, view->gameObject());
  auto h = Canvas::RaycastAll({610, 500});
  EXPECT_TRUE(h.empty());
  // The view spans x 450..550 and the inner image, centred 50 to the right, spans 500..600. 545 is
  // inside both, and the child wins because it draws after its parent.
  h = Canvas::RaycastAll({545, 500});
  ASSERT_FALSE(h.empty());
  EXPECT_EQ(h[0].gameObject, inner->gameObject());

  auto* group = view->gameObject()->AddComponent<CanvasGroup>();
  // The group sits on the view, but the inner image must stop being hit as well: the flag covers
  // the whole subtree.
  group->blocksRaycasts = false;
  UiGeneration::Touch();
  EXPECT_TRUE(Canvas::RaycastAll({545, 500}).empty());
}

TEST_F(ControlsTest, ClickReachesTopmostButtonOnlyWhenReleasedOverIt) {
  auto* under = Control<Button>("under", {960, 540}, {400, 400});
  auto* over = Control<Button>("over", {960, 540}, {100, 100});
  int underClicks = 0, overClicks = 0;
  under->onClick.AddListener([&] { ++underClicks; });
  over->onClick.AddListener([&] { ++overClicks; });
  Frame();
  Tap({960, 540});
  EXPECT_EQ(overClicks, 1);
  EXPECT_EQ(underClicks, 0);
  // 140 px right of the centre: outside the small button (910..1010) but inside the large one
  // (760..1160).
  Tap({1100, 540});
  EXPECT_EQ(underClicks, 1);

  // Pressed on the button, released elsewhere: no click.
  Script({{PointerEvent::Down, 0, {960, 540}}});
  Script({{PointerEvent::Move, 0, {1300, 900}}});
  // This point is outside both buttons. The large one must not take the click either, which the
  // final underClicks check of 1 confirms.
  Script({{PointerEvent::Up, 0, {1300, 900}}});
  Frame(3);
  EXPECT_EQ(overClicks, 1);

  // Pressed and disabled tints on the button's image.
  auto* img = over->gameObject()->GetComponent<Image>();
  // Press and release are scripted apart, with a frame after each, so the pressed tint can be seen
  // before the release restores the normal one.
  Script({{PointerEvent::Down, 0, {960, 540}}});
  Frame();
  EXPECT_EQ(img->tint, over->pressedColor);
  Script({{PointerEvent::Up, 0, {960, 540}}});
  Frame();
  EXPECT_EQ(img->tint, over->normalColor);
  // The press and release used for the tint check are also a full click, hence 2.
  EXPECT_EQ(overClicks, 2);
  // A non-interactable button still covers what is under it.
  over->SetInteractable(false);
  EXPECT_EQ(img->tint, over->disabledColor);
  Tap({960, 540});
  EXPECT_EQ(overClicks, 2);
  EXPECT_EQ(underClicks, 1);
}

TEST_F(ControlsTest, ButtonListenersAddRemoveAndSurviveAFailingOne) {
  auto* b = Control<Button>("b", {960, 540}, {100, 100});
  std::vector<int> order;
  // AddListener returns the id that RemoveListener takes later.
  int first = b->onClick.AddListener([&] { order.push_back(1); });
  // Placed between two working listeners: the result {1, 3} shows that the exception neither
  // leaves Press nor stops the listeners after it.
  b->onClick.AddListener([&] { throw std::runtime_error("boom"); });
  b->onClick.AddListener([&] { order.push_back(3); });
  // An empty listener is accepted, and Press gets past it without a call.
  b->onClick.AddListener(nullptr);
  b->Press();
  EXPECT_EQ(order, (std::vector<int>{1, 3}));
  b->onClick.RemoveListener(first);
  order.clear();
  b->Press();
  EXPECT_EQ(order, (std::vector<int>{3}));
}

TEST_F(ControlsTest, ToggleGroupKeepsOneOnAndReportsChanges) {
  auto* groupGo = GameObject::Create("group", &canvasGo->transform());
  auto* group = groupGo->AddComponent<ToggleGroup>();
  std::vector<Toggle*> ts;
  std::vector<std::pair<int, bool>> log;
  for (int i = 0; i < 3; ++i) {
    auto* t = Control<Toggle>("t" + std::to_string(i), {200.0f + i * 200, 300}, {100, 100});
    // The starting state is set silently and before the listener is added, so the log holds only
    // what the taps cause. Toggle 0 starts on, at x = 200.
    t->SetIsOnWithoutNotify(i == 0);
    t->SetGroup(group);
    t->onValueChanged.AddListener([&log, i](bool on) { log.push_back({i, on}); });
    ts.push_back(t);
  }
  Frame();
  // x = 400 is toggle 1 (200 + 1 * 200).
  Tap({400, 300});
  EXPECT_FALSE(ts[0]->isOn);
  EXPECT_TRUE(ts[1]->isOn);
  // The toggle that was switched on reports first, then the one the group switched off. A handler
  // for the first event can therefore run before the old choice has been reported off.
  EXPECT_EQ(log, (std::vector<std::pair<int, bool>>{{1, true}, {0, false}}));
  log.clear();
  Tap({400, 300});  // the only one on: stays on
  EXPECT_TRUE(ts[1]->isOn);
  EXPECT_TRUE(log.empty());
  // Replacing handlers keeps only the last.
  int a = 0, b = 0;
  // Handlers are cleared before each new one is added, so the logging handler from the loop and
  // the one counting in a are both gone when SetIsOn fires.
  ts[2]->onValueChanged.RemoveAllListeners();
  ts[2]->onValueChanged.AddListener([&](bool) { ++a; });
  ts[2]->onValueChanged.RemoveAllListeners();
  ts[2]->onValueChanged.AddListener([&](bool) { ++b; });
  ts[2]->SetIsOn(true);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
}

TEST_F(ControlsTest, SliderClampsRoundsAndFiresOnlyOnChange) {
  auto* s = Control<Slider>("s", {960, 540}, {1000, 20});
  std::vector<float> got;
  s->onValueChanged.AddListener([&](float v) { got.push_back(v); });
  // Four calls give three events: the repeated 0.5 is silent, 7 is clamped to 1 and -1 to 0.
  // Clamping comes before the comparison, so listeners get the value really stored.
  s->SetValue(0.5f);
  s->SetValue(0.5f);
  s->SetValue(7);
  s->SetValue(-1);
  EXPECT_EQ(got, (std::vector<float>{0.5f, 1.0f, 0.0f}));
  s->maxValue = 10;
  s->wholeNumbers = true;
  // 3.6 rounds to 4, and the normalized value comes from the rounded one: 4 / 10 = 0.4.
  s->SetValue(3.6f);
  EXPECT_FLOAT_EQ(s->value, 4);
  EXPECT_FLOAT_EQ(s->normalizedValue(), 0.4f);
  // Pressing on the slider moves its value under the pointer.
  s->wholeNumbers = false;
  // The slider is 1000 px wide around x = 960, so it starts at 460. A press 750 px in is 0.75 of
  // the range 0..10, or 7.5; with whole numbers still on it could not stay there.
  Frame();
  Tap({460 + 750, 540});
  EXPECT_NEAR(s->value, 7.5f, 1e-3);
}

TEST_F(ControlsTest, InputFieldTypesAndEndsEditingOnReturnOrDeselect) {
  auto* f = Control<InputField>("f", {960, 540}, {400, 60});
  auto* label = Control<Text>("label", {0, 0}, {400, 60}, f->gameObject());
  f->textComponent = label;
  // The limit counts characters, not bytes: the three Chinese characters below already take nine
  // bytes in UTF-8 and still leave room for one more.
  f->characterLimit = 4;
  std::vector<std::string> ends;
  f->onEndEdit.AddListener([&](std::string s) { ends.push_back(s); });
  Frame();
  Tap({960, 540});
  EXPECT_TRUE(f->isFocused());
  // The "a" is the fourth character and fits, the "b" is over the limit and is dropped, and the
  // backspace then removes the "a". Three characters are left.
  Input::PushText("捉迷藏ab\b");
  Frame();
  EXPECT_EQ(f->text, "捉迷藏");
  EXPECT_EQ(label->text, "捉迷藏");
  // The "x" fills the last place. The newline ends editing and does not become part of the text.
  Input::PushText("x\n");
  Frame();
  EXPECT_EQ(ends, (std::vector<std::string>{"捉迷藏x"}));
  EXPECT_FALSE(f->isFocused());
  // Focus the field again and leave it without typing: onEndEdit fires even though the text is
  // unchanged.
  Tap({960, 540});
  Tap({100, 100});  // pressing elsewhere ends editing too
  EXPECT_EQ(ends.size(), 2u);
}

TEST_F(ControlsTest, DropdownClampsValueAndShowsCaption) {
  auto* d = Control<Dropdown>("d", {960, 540}, {200, 40});
  auto* caption = Control<Text>("caption", {0, 0}, {200, 40}, d->gameObject());
  d->captionText = caption;
  d->AddOptions({"简体中文", "繁體中文", "English"});
  std::vector<int> got;
  d->onValueChanged.AddListener([&](int v) { got.push_back(v); });
  // 2 is the last index. 9 is clamped to 2, which is already selected, so it fires nothing; -3 is
  // clamped to 0 and fires. The caption follows to the first option.
  d->SetValue(2);
  d->SetValue(9);
  d->SetValue(-3);
  EXPECT_EQ(got, (std::vector<int>{2, 0}));
  EXPECT_EQ(caption->text, "简体中文");
}

TEST_F(ControlsTest, DraggingInAScrollViewScrollsInsteadOfClicking) {
  auto* view = Control<ScrollRect>("view", {960, 540}, {400, 400});
  view->gameObject()->AddComponent<RectMask2D>();
  view->horizontal = false;
  // Without inertia the content stays where the finger left it, so the positions below can be
  // checked exactly.
  view->inertia = false;
  view->movementType = ScrollRect::MovementType::Clamped;
  auto* content = Rect("content", {0, 0}, {400, 1200}, view->gameObject());
  // With anchors and pivot at the top centre, an anchored y of 0 puts the top of the content at
  // the top of the view, and a positive y is the distance scrolled down.
  content->SetAnchorMin({0.5f, 1});
  content->SetAnchorMax({0.5f, 1});
  content->SetPivot({0.5f, 1});
  content->SetAnchoredPosition({0, 0});
  view->content = content;
  auto* button = Control<Button>("row", {0, 0}, {400, 100}, content->gameObject());
  button->GetComponent<RectTransform>()->SetAnchorMin({0.5f, 1});
  button->GetComponent<RectTransform>()->SetAnchorMax({0.5f, 1});
  button->GetComponent<RectTransform>()->SetAnchoredPosition({0, -100});  // centre 100 below the top
  int clicks = 0;
  button->onClick.AddListener([&] { ++clicks; });
  Frame();
  EXPECT_NEAR(view->verticalNormalizedPosition(), 1, 1e-4);  // top shown
  // The view's top edge is at 540 + 200 = 740, so the row's centre is at 640, where both the drag
  // and the later tap begin.
  ASSERT_FALSE(Canvas::RaycastAll({960, 640}).empty());
  EXPECT_EQ(Canvas::RaycastAll({960, 640})[0].gameObject, button->gameObject());
  Script({{PointerEvent::Down, 0, {960, 640}}});
  Script({{PointerEvent::Move, 0, {960, 700}}});
  Script({{PointerEvent::Move, 0, {960, 840}}});
  Script({{PointerEvent::Up, 0, {960, 840}}});
  Frame(4);
  EXPECT_EQ(clicks, 0);
  // The drag follows the finger from where it began (past the 10 px threshold): 840 - 700.
  EXPECT_NEAR(content->GetAnchoredPosition().y, 140, 1e-3);
  // 1200 px of content in a 400 px view leaves 800 hidden; 140 of them are scrolled, so the
  // position is 1 - 0.175 = 0.825.
  EXPECT_NEAR(view->verticalNormalizedPosition(), 1 - 140.0f / 800, 1e-4);
  // Dragging past the end is clamped.
  Script({{PointerEvent::Down, 0, {960, 350}}});
  // The first 20 px pass the drag threshold. The next move adds 709 to the 140 already scrolled,
  // 849 in all, which is clamped to 800.
  Script({{PointerEvent::Move, 0, {960, 370}}});
  Script({{PointerEvent::Move, 0, {960, 1079}}});
  Script({{PointerEvent::Up, 0, {960, 1079}}});
  Frame(4);
  EXPECT_NEAR(view->verticalNormalizedPosition(), 0, 1e-4);
  view->SetVerticalNormalizedPosition(0.5f);
  EXPECT_NEAR(content->GetAnchoredPosition().y, 400, 1e-3);
  // Back to the top, so that the row lies under y = 640 again for the tap.
  view->SetVerticalNormalizedPosition(1);
  // A plain tap on the row still clicks.
  Tap({960, 640});
  EXPECT_EQ(clicks, 1);
}

TEST_F(ControlsTest, ImageFillAndNativeSize) {
  auto* img = Control<Image>("img", {960, 540}, {10, 10});
  // The setter clamps to 0..1 at both ends.
  img->SetFillAmount(1.5f);
  EXPECT_FLOAT_EQ(img->fillAmount, 1);
  img->SetFillAmount(-2);
  EXPECT_FLOAT_EQ(img->fillAmount, 0);
  auto tex = std::make_shared<Texture>(256, 128);
  auto sp = std::make_shared<Sprite>();
  sp->texture = tex;
  sp->rect = {0, 0, 64, 32};
  img->SetSprite(sp);
  // The size comes from the sprite's 64x32 rect, not from the 256x128 texture that holds it.
  img->SetNativeSize();
  EXPECT_EQ(img->rectTransform()->size(), glm::vec2(64, 32));
  img->type = ImageType::Filled;
  // The fill amount reaches the renderer as a field of its own in the draw item, next to the uv
  // range of the sprite.
  img->SetFillAmount(0.25f);
  DrawList dl;
  canvas->BuildDrawList(dl);
  ASSERT_EQ(dl.size(), 1u);
  EXPECT_EQ(dl[0].texture, tex);
  EXPECT_FLOAT_EQ(dl[0].fillAmount, 0.25f);
  EXPECT_NEAR(dl[0].uv.z, 0.25f, 1e-6);   // 64 of 256 across
  EXPECT_NEAR(dl[0].uv.y, 0.75f, 1e-6);   // top 32 rows of 128, v up
}

TEST_F(ControlsTest, AnimationPlaysStopsAndRunsUnscaled) {
  auto* img = Control<Image>("prompt", {960, 540}, {10, 10});
  auto* anim = img->gameObject()->AddComponent<UIAnimation>();
  UIAnimKey k0, k1;
  k0.time = 0;
  k0.scale = glm::vec3(0);
  // The mask tells which properties a key drives; these two drive scale alone.
  k0.has = UIAnimKey::kScale;
  k1.time = 1;
  k1.scale = glm::vec3(2, 2, 1);
  k1.has = UIAnimKey::kScale;
  anim->keys = {k0, k1};
  anim->unscaledTime = true;
  // Stops scaled time for the whole engine. The animation still moves because it reads unscaled
  // time.
  Time::timeScale = 0;
  anim->Play();
  // Half of the one-second clip lies halfway between scale 0 and 2, so about 1.
  Frame(15);  // half a second of real time
  EXPECT_NEAR(img->transform().localScale().x, 1.0f, 0.05f);
  anim->Stop();
  // Stop keeps the pose it reached: 15 more frames neither move it on nor put it back to the first
  // key.
  Frame(15);
  EXPECT_NEAR(img->transform().localScale().x, 1.0f, 0.05f);
  EXPECT_FALSE(anim->isPlaying());
  anim->unscaledTime = false;
  // Play starts again from the first key, so the scale drops from 1 to 0 and stays there while
  // scaled time stands still.
  anim->Play();
  Frame(30);
  EXPECT_FLOAT_EQ(img->transform().localScale().x, 0);  // scaled time is frozen
  Time::timeScale = 1;
  // 40 frames are about 1.33 s, past the end of the clip: it holds the last key's scale and stops
  // by itself.
  Frame(40);
  EXPECT_FLOAT_EQ(img->transform().localScale().x, 2);
  EXPECT_FALSE(anim->isPlaying());
}

TEST_F(ControlsTest, OverButtonOrScrollViewIgnoresPlainImagesAndIgnoredTags) {
  // Covers the whole screen, so each point below hits at least this image; a hit alone must not
  // count as a control.
  auto* bg = Control<Image>("bg", {960, 540}, {1920, 1080});
  auto* btn = Control<Button>("btn", {200, 200}, {100, 100});
  Control<ScrollRect>("list", {1600, 800}, {200, 200});
  (void)bg;
  EXPECT_FALSE(EventSystem::IsOverButtonOrScrollView({960, 540}));  // only the background image
  EXPECT_TRUE(EventSystem::IsOverButtonOrScrollView({200, 200}));
  EXPECT_TRUE(EventSystem::IsOverButtonOrScrollView({1600, 800}));
  // The tag has an effect only in a call that is given an ignore list naming it. The same point
  // without the list still reports the button.
  btn->gameObject()->tag = "Joystick";
  std::vector<std::string> ignore{"Joystick"};
  EXPECT_FALSE(EventSystem::IsOverButtonOrScrollView({200, 200}, &ignore));
  EXPECT_TRUE(EventSystem::IsOverButtonOrScrollView({200, 200}));
}

namespace {
// Receives the animation event of the template test and counts how often it arrives.
struct AnimListener : Component {
  int ends = 0;
  void OnPromptEnd() { ++ends; }
};
// The event key in the template finds the method by this registered name, so the two strings must
// match.
HS_REGISTER_COMPONENT(AnimListener, b.Method("OnPromptEnd", &AnimListener::OnPromptEnd));
}  // namespace

TEST_F(ControlsTest, TemplatesBuildControlsAndAnimationsByName) {
  nlohmann::json j = {
      {"name", "Prompt"},
      {"components",
       {{{"type", "RectTransform"}, {"sizeDelta", {300, 80}}},
        {{"type", "Text"}, {"text", "你好"}, {"fontSize", 30}, {"alignment", 4}, {"color", {1, 0, 0, 1}}},
        {{"type", "AnimListener"}},
        {{"type", "UIAnimation"},
         {"clip", "prompt"},
         {"keys",
          {{{"time", 0}, {"alpha", 0}, {"scale", 0.5}},
           {{"time", 0.5}, {"alpha", 1}, {"scale", 1}},
           {{"time", 1}, {"event", "OnPromptEnd"}}}}}}},
      {"children",
       {{{"name", "Slider"},
         {"components",
          {{{"type", "Image"}},
           {{"type", "Slider"}, {"minValue", 0}, {"maxValue", 10}, {"value", 42}, {"wholeNumbers", true}}}}}}}};
  auto t = LoadTemplate(j, "test");
  ASSERT_TRUE(t);
  GameObject* go = Instantiate(*t, &canvasGo->transform());
  auto* text = go->GetComponent<Text>();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text, "你好");
  EXPECT_EQ(text->alignment, TextAnchor::MiddleCenter);
  EXPECT_EQ(text->color, glm::vec4(1, 0, 0, 1));
  auto* slider = go->transform().Find("Slider")->gameObject()->GetComponent<Slider>();
  EXPECT_FLOAT_EQ(slider->value, 10);  // clamped when created
  auto* anim = go->GetComponent<UIAnimation>();
  ASSERT_EQ(anim->keys.size(), 3u);
  EXPECT_EQ(anim->keys[2].has, 0u);  // an event-only key animates nothing
  // Play applies the first key at once: alpha 0 and scale 0.5 are in place before any frame runs.
  // The template lists no CanvasGroup, yet one exists here to carry the alpha.
  anim->Play();
  EXPECT_FLOAT_EQ(go->GetComponent<CanvasGroup>()->alpha, 0);
  EXPECT_FLOAT_EQ(go->transform().localScale().x, 0.5f);
  // 45 frames are 1.5 s, past the event at 1 s. It fires once, and alpha keeps the value of its
  // last key at 0.5 s.
  Frame(45);
  EXPECT_FLOAT_EQ(go->GetComponent<CanvasGroup>()->alpha, 1);
  EXPECT_EQ(go->GetComponent<AnimListener>()->ends, 1);
  EXPECT_FALSE(anim->isPlaying());
}

TEST_F(ControlsTest, DropdownListOffersOptionsAndPicksOne) {
  auto* d = Control<Dropdown>("d", {960, 540}, {200, 40});
  // The list template: an inactive panel with one toggle item and its label.
  auto* tmpl = Rect("Template", {0, -100}, {200, 150}, d->gameObject());
  auto* item = Control<Toggle>("Item", {0, 50}, {200, 40}, tmpl->gameObject());
  Control<Text>("Item Label", {0, 0}, {200, 40}, item->gameObject());
  tmpl->gameObject()->SetActive(false);
  d->itemTemplate = tmpl;
  d->AddOptions({"a", "b"});
  std::vector<int> got;
  d->onValueChanged.AddListener([&](int v) { got.push_back(v); });
  Frame();
  // Opening builds "Dropdown List" under the dropdown, with a row for each option named "Item
  // <index>: <text>", which is how the row is found below.
  Tap({960, 540});
  ASSERT_TRUE(d->isShowing());
  Transform* list = d->transform().Find("Dropdown List");
  ASSERT_NE(list, nullptr);
  Transform* row1 = list->Find("Item 1: b");
  ASSERT_NE(row1, nullptr);
  EXPECT_EQ(row1->Find("Item Label")->gameObject()->GetComponent<Text>()->text, "b");
  // The row is clicked through its handler, so its place on screen does not matter. The temporary
  // event data lives until the end of this statement, long enough for the call.
  row1->gameObject()->GetComponent<Toggle>()->OnPointerClick(*std::make_unique<PointerEventData>());
  EXPECT_EQ(got, (std::vector<int>{1}));
  EXPECT_FALSE(d->isShowing());
}

TEST_F(ControlsTest, ElasticScrollGivesWayThenSpringsBack) {
  auto* view = Control<ScrollRect>("view", {960, 540}, {400, 400});
  view->horizontal = false;
  view->inertia = false;
  auto* content = Rect("content", {0, 0}, {400, 1200}, view->gameObject());
  content->SetAnchorMin({0.5f, 1});
  content->SetAnchorMax({0.5f, 1});
  content->SetPivot({0.5f, 1});
  content->SetAnchoredPosition({0, 0});
  view->content = content;
  Frame();
  // Pull the top down by 300: the content follows only part of the way.
  Script({{PointerEvent::Down, 0, {960, 700}}});
  // 20 px to pass the drag threshold; the pull is then counted from 680, and 380 is 300 px below
  // that.
  Script({{PointerEvent::Move, 0, {960, 680}}});
  Script({{PointerEvent::Move, 0, {960, 380}}});
  Frame(3);
  float pulled = content->GetAnchoredPosition().y;
  // Negative means the content's top hangs below the view's top. A value strictly between -300 and
  // 0 shows that the pull was resisted but not blocked.
  EXPECT_LT(pulled, 0);
  EXPECT_GT(pulled, -300);
  Script({{PointerEvent::Up, 0, {960, 380}}});
  // After the release one second of frames brings the content back to rest, within half a pixel.
  Frame(30);
  EXPECT_NEAR(content->GetAnchoredPosition().y, 0, 0.5f);
}
