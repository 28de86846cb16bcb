/*
 * Checks where things end up: the canvas on the screen, rects from their anchors, rows in a layout
 * group, and text broken into lines. The rect tests change fields or the screen size, call Rebuild
 * on the canvas and then read sizes or world corners. The text tests call LayoutText directly,
 * with widths chosen so that each break can be counted out by hand. Others compare the hit order
 * with the draw order of two canvases.
 */
#include "engine/platform/HeadlessPlatform.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/TextLayout.h"
#include "tests/ui/UiFixture.h"

using namespace engine;

class LayoutTest : public UiFixture {};

TEST_F(LayoutTest, CanvasCoversTheScreenInPixels) {
  canvas->Rebuild();
  // Corner 0 is the bottom left and corner 2 the top right.
  glm::vec3 c[4];
  canvas->rectTransform()->GetWorldCorners(c);
  EXPECT_FLOAT_EQ(c[0].x, 0);
  EXPECT_FLOAT_EQ(c[0].y, 0);
  EXPECT_FLOAT_EQ(c[2].x, 1920);
  EXPECT_FLOAT_EQ(c[2].y, 1080);
}

TEST_F(LayoutTest, ScreenDefaultsTo1080pWithoutPlatform) {
  Screen::ClearSize();
  EXPECT_EQ(Screen::width(), 1920);
  EXPECT_EQ(Screen::height(), 1080);
}

TEST_F(LayoutTest, AnchorsPivotAndSizeGiveTheWorldRect) {
  struct Case {
    glm::vec2 aMin, aMax, pivot, size, pos;
    glm::vec2 wantMin, wantMax;
  };
  // On a 1920x1080 parent the third case puts its top right pivot at (1920 - 10, 1080 - 20) =
  // (1910, 1060), and the 100x50 size extends left and down from there. With stretched anchors
  // sizeDelta is added to the parent's size: 1920 - 40 = 1880 wide, from 20 to 1900.
  const Case cases[] = {
      {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 50}, {0, 0}, {910, 515}, {1010, 565}},
      {{0, 0}, {0, 0}, {0, 0}, {100, 50}, {10, 20}, {10, 20}, {110, 70}},
      {{1, 1}, {1, 1}, {1, 1}, {100, 50}, {-10, -20}, {1810, 1010}, {1910, 1060}},
      {{0, 0}, {1, 1}, {0.5f, 0.5f}, {-40, -20}, {0, 0}, {20, 10}, {1900, 1070}},  // stretched with margins
      {{0, 1}, {1, 1}, {0.5f, 1}, {0, 100}, {0, 0}, {0, 980}, {1920, 1080}},       // top bar
  };
  for (const Case& c : cases) {
    auto* go = GameObject::Create("r", &canvasGo->transform());
    auto* rt = go->AddComponent<RectTransform>();
    rt->anchorMin = c.aMin;
    rt->anchorMax = c.aMax;
    rt->pivot = c.pivot;
    rt->sizeDelta = c.size;
    rt->anchoredPosition = c.pos;
    canvas->Rebuild();
    glm::vec3 w[4];
    rt->GetWorldCorners(w);
    EXPECT_NEAR(w[0].x, c.wantMin.x, 1e-3);
    EXPECT_NEAR(w[0].y, c.wantMin.y, 1e-3);
    EXPECT_NEAR(w[2].x, c.wantMax.x, 1e-3);
    EXPECT_NEAR(w[2].y, c.wantMax.y, 1e-3);
  }
}

TEST_F(LayoutTest, DirectLocalPositionIsAdoptedAsAnchoredPosition) {
  auto* rt = Rect("r", {960, 540}, {10, 10});
  canvas->Rebuild();
  // Bypasses the RectTransform. The new place must be taken over as the anchored position, or the
  // next Rebuild would move the object back.
  rt->transform().SetLocalPosition({100, 50, 0});
  EXPECT_EQ(rt->GetAnchoredPosition(), glm::vec2(100, 50));
  canvas->Rebuild();
  EXPECT_EQ(rt->transform().localPosition(), glm::vec3(100, 50, 0));
  // And a resize of the parent keeps an anchored child where its anchors say.
  rt->SetAnchorMin({0, 0});
  rt->SetAnchorMax({0, 0});
  rt->SetAnchoredPosition({5, 5});
  // Anchored to the bottom left corner, the child stays 5 px from it although the canvas shrinks;
  // a centre anchor would have moved it.
  Screen::SetSize(1000, 500);
  canvas->Rebuild();
  EXPECT_NEAR(rt->transform().position().x, 5, 1e-3);
  EXPECT_NEAR(rt->transform().position().y, 5, 1e-3);
}

TEST_F(LayoutTest, ScaledCanvasKeepsReferenceUnits) {
  canvas->scaleWithScreenSize = true;
  Screen::SetSize(960, 540);
  canvas->Rebuild();
  // 960 / 1920 = 0.5. Layout goes on in 1920x1080 units and only the scale changes.
  EXPECT_FLOAT_EQ(canvas->scaleFactor(), 0.5f);
  EXPECT_EQ(canvas->rectTransform()->size(), glm::vec2(1920, 1080));
}

TEST_F(LayoutTest, VerticalGroupStacksRowsAndFitsContent) {
  auto* list = Rect("list", {960, 540}, {300, 10});
  // With the pivot at the top, the list grows downwards when its height is fitted to the rows.
  list->SetPivot({0.5f, 1});
  auto* group = list->gameObject()->AddComponent<VerticalLayoutGroup>();
  group->spacing = 5;
  group->padding = {0, 0, 10, 10};
  group->fitContent = true;
  for (int i = 0; i < 3; ++i) Rect("row" + std::to_string(i), {0, 0}, {300, 40}, list->gameObject());
  canvas->Rebuild();
  // 150 in all, replacing the initial height of 10. There are only two gaps between three rows.
  EXPECT_FLOAT_EQ(list->size().y, 10 + 40 * 3 + 5 * 2 + 10);
  glm::vec3 top = list->transform().position();
  auto* row1 = list->transform().GetChild(1)->gameObject()->GetComponent<RectTransform>();
  glm::vec3 w[4];
  row1->GetWorldCorners(w);
  // Corner 1 is the top left. The second row begins below the padding, one row and one gap: 55 px
  // under the list's top.
  EXPECT_NEAR(w[1].y, top.y - 10 - 40 - 5, 1e-3);
}

TEST(TextLayoutTest, WrapsLatinAtSpacesAndChineseAnywhere) {
  // Estimated metrics: Latin glyphs are half the size wide, CJK a full em, spaces 0.3.
  auto lat = LayoutText("aaaa bbbb", "", 10, true, 40);
  ASSERT_EQ(lat.lines.size(), 2u);
  EXPECT_EQ(lat.lines[0].text, "aaaa");
  EXPECT_EQ(lat.lines[1].text, "bbbb");
  // Two glyphs of 10 px fit in 25, so five glyphs make lines of 2, 2 and 1.
  auto cjk = LayoutText("捉迷藏游戏", "", 10, true, 25);
  ASSERT_EQ(cjk.lines.size(), 3u);
  EXPECT_EQ(cjk.lines[0].text, "捉迷");
  EXPECT_EQ(cjk.lines[2].text, "戏");
  // A newline splits the text even with wrapping off.
  auto nl = LayoutText("a\nb", "", 10, false, 0);
  EXPECT_EQ(nl.lines.size(), 2u);
  // 40 px without a space in a 20 px column: the word itself is broken.
  auto longWord = LayoutText("abcdefgh", "", 10, true, 20);
  EXPECT_EQ(longWord.lines.size(), 2u);
  EXPECT_EQ(CodepointCount("关卡：3"), 4u);
}

// No line starts with closing punctuation: it goes down with the glyph it closes.
TEST(TextLayoutTest, ClosingPunctuationNeverStartsALine) {
  struct Case {
    const char* text;
    float width;
  };
  // In the first case six of the seven 10 px glyphs fill the 60 px exactly, which would leave the
  // closing mark alone at the start of line two.
  for (Case c : {Case{"抓住所有道具！", 60}, Case{"你是道具，快躲好。", 30}, Case{"捉迷藏」游戏", 30},
                 Case{"hide and seek!", 30}}) {
    auto r = LayoutText(c.text, "", 10, true, c.width);
    // With a single line the loop below would have nothing to check.
    ASSERT_GE(r.lines.size(), 2u) << c.text;
    for (size_t i = 1; i < r.lines.size(); ++i) {
      const std::string& line = r.lines[i].text;
      // rfind with position 0 looks only at the start of the line, and returns 0 when the line
      // begins with the mark.
      for (const char* closing : {"！", "，", "。", "」", "!"})
        EXPECT_NE(line.rfind(closing, 0), 0u) << c.text << ": line " << i << " \"" << line << "\"";
    }
  }
  // The last glyph and its mark move down together; nothing is lost.
  auto r = LayoutText("抓住所有道具！", "", 10, true, 60);
  std::string all;
  for (auto& l : r.lines) all += l.text;
  EXPECT_EQ(all, "抓住所有道具！");
  EXPECT_EQ(r.lines.back().text, "具！");
}

TEST_F(LayoutTest, TextTruncatesLinesThatDoNotFit) {
  // The width takes two glyphs and the height one line, so of the three wrapped lines only the
  // first is drawn.
  auto* t = Control<Text>("t", {960, 540}, {25, 12});
  t->fontSize = 10;
  t->text = "捉迷藏游戏";
  DrawList dl;
  canvas->BuildDrawList(dl);
  ASSERT_EQ(dl.size(), 1u);
  EXPECT_EQ(dl[0].kind, DrawItem::Text);
  ASSERT_EQ(dl[0].lines.size(), 1u);
  EXPECT_EQ(dl[0].lines[0].text, "捉迷");
}

TEST_F(LayoutTest, ScreenFollowsThePlatformUnlessOverridden) {
  Screen::ClearSize();
  HeadlessPlatform p(2400, 1080);
  Platform::SetCurrent(&p);
  EXPECT_EQ(Screen::width(), 2400);
  // A size set by hand wins over the platform until ClearSize is called.
  Screen::SetSize(800, 600);
  EXPECT_EQ(Screen::width(), 800);
  Screen::ClearSize();
  // The platform is a local variable, so the global pointer to it must be cleared before the test
  // returns.
  Platform::SetCurrent(nullptr);
  EXPECT_EQ(Screen::width(), 1920);
}

TEST_F(LayoutTest, HigherSortingOrderCanvasIsHitFirst) {
  auto* lowImg = Control<Image>("low", {960, 540}, {100, 100});
  auto* topGo = GameObject::Create("Top");
  auto* top = topGo->AddComponent<Canvas>();
  top->sortingOrder = 5;
  auto* go = GameObject::Create("high", &topGo->transform());
  go->AddComponent<RectTransform>()->sizeDelta = {100, 100};
  go->AddComponent<Image>();
  // Both images cover the screen centre, so only the sorting order decides. The hit list runs from
  // the top down and the draw list from the bottom up.
  auto hits = Canvas::RaycastAll({960, 540});
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].gameObject, go);
  EXPECT_EQ(hits[1].gameObject, lowImg->gameObject());
  DrawList dl;
  Canvas::BuildFrameDrawList(dl);
  ASSERT_EQ(dl.size(), 2u);
  EXPECT_EQ(dl[1].source, go->GetComponent<Image>());  // drawn last, on top
}

TEST_F(LayoutTest, PlainObjectInTheTreePassesItsParentRectThrough) {
  // Has no RectTransform. The stretched child below it must still get the canvas rect, so a hit
  // near the screen corner finds it.
  auto* plain = GameObject::Create("plain", &canvasGo->transform());
  auto* go = GameObject::Create("full", &plain->transform());
  auto* rt = go->AddComponent<RectTransform>();
  rt->Stretch();
  auto* img = go->AddComponent<Image>();
  canvas->Rebuild();
  EXPECT_EQ(rt->size(), glm::vec2(1920, 1080));
  auto hits = Canvas::RaycastAll({10, 10});
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].graphic, img);
}
