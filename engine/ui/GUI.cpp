/*
 * Runs immediate-mode controls in one pass over a single static state. BeginFrame resets the
 * per-frame part and reads the primary pointer, each control call then records itself and queues
 * draw items, and EndFrame moves those items to the caller's list. Buttons and scroll views are
 * known between frames only by a number from a counter that restarts each frame, so a press meets
 * its release only if the calls come in the same order. Rectangles stay y down until MakeItem
 * flips them.
 */
#include "engine/ui/GUI.h"

#include <algorithm>
#include <map>

#include "engine/input/Input.h"
#include "engine/ui/Screen.h"
#include "engine/ui/TextLayout.h"

namespace engine {
namespace {

struct ScrollFrame {
  int id;
  Rect rect;          // screen rectangle
  glm::vec2 offset;   // previous offset, restored at the end
  Rect clip;          // previous clip
  // Found when the view begins but used when it ends, so that controls inside the view get the
  // first chance at the press.
  bool pressInside;
};

struct LayoutGroup {
  glm::vec2 origin;  // in the current GUI coordinates
  // The height matters only to a scroll view without a Height option, which takes what is left of
  // it; rows are not cut off at it.
  float width, height;
  float cursor = 0;
  int scrollId = 0;  // set for a scroll view's content group
};

struct State {
  bool inFrame = false;
  // Buttons and scroll views take numbers from here; boxes and labels do not.
  int nextId = 0;
  // Number of the control that took the press, kept across frames until the release. 0 means none,
  // as numbering starts at 1.
  int hot = 0;
  bool claimed = false;  // a control took this frame's press
  glm::vec2 pointer{-1e9f};
  glm::vec2 delta{0};
  bool pressed = false, released = false, held = false;
  // Added to a control's rectangle to get its screen position; scroll views shift it.
  glm::vec2 offset{0};
  Rect clip;
  std::vector<ScrollFrame> scrolls;
  std::vector<LayoutGroup> groups;
  std::map<int, glm::vec2> contentSize;  // measured by layout scroll views, kept across frames
  std::vector<GUIControl> current, last;
  DrawList items;
};

State& S() {
  static State s;
  return s;
}

Rect Intersect(Rect a, Rect b) {
  float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  float x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
  // Rectangles that don't meet give size 0, not a negative one: x spans 0 to 10 and 20 to 25 give
  // x0 = 20, x1 = 10 and width 0.
  return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

// Edges count as inside, so a point on a shared border is in both controls; the claimed flag then
// gives the press to one.
bool Contains(Rect r, glm::vec2 p) { return p.x >= r.x && p.x <= r.x + r.width && p.y >= r.y && p.y <= r.y + r.height; }

Rect ToScreen(Rect r) { return {r.x + S().offset.x, r.y + S().offset.y, r.width, r.height}; }

// Screen (top-left, y down) to world (bottom-left, y up).
DrawItem MakeItem(Rect screen, glm::vec4 color) {
  float H = float(Screen::height());
  DrawItem it;
  // On a screen 1080 high, a rectangle at y = 100 with height 50 gets y0 = 930 and reaches up to
  // 980.
  float y0 = H - (screen.y + screen.height);
  it.localRect = {0, 0, screen.width, screen.height};
  it.matrix = glm::mat4(1);
  it.matrix[3] = glm::vec4(screen.x, y0, 0, 1);
  it.corners[0] = {screen.x, y0, 0};
  it.corners[1] = {screen.x, y0 + screen.height, 0};
  it.corners[2] = {screen.x + screen.width, y0 + screen.height, 0};
  it.corners[3] = {screen.x + screen.width, y0, 0};
  it.color = color;
  const Rect& c = S().clip;
  it.clipped = true;
  // The flip swaps the edges: the clip's bottom becomes yMin and its top becomes yMax.
  it.clip = {c.x, H - (c.y + c.height), c.x + c.width, H - c.y};
  return it;
}

void AddText(Rect screen, const std::string& text, const GUIStyle& style) {
  if (text.empty()) return;
  DrawItem it = MakeItem(screen, style.textColor);
  TextLayoutResult lay = LayoutText(text, style.font, style.fontSize, style.wordWrap, screen.width);
  int a = static_cast<int>(style.alignment);
  // The anchors are numbered row by row, three to a row: LowerCenter is 7, giving column 1 and row
  // 2.
  int col = a % 3, row = a / 3;
  float vOff = row == 0 ? 0 : row == 1 ? (screen.height - lay.height) * 0.5f : screen.height - lay.height;
  for (size_t i = 0; i < lay.lines.size(); ++i) {
    TextLine& l = lay.lines[i];
    float hOff = col == 0 ? 0 : col == 1 ? (screen.width - l.width) * 0.5f : screen.width - l.width;
    // Local y runs up, so lines step down from the top. Text 16 high centred in a height of 40 has
    // vOff 12, and its first line starts at 28.
    l.origin = {hOff, screen.height - vOff - lay.lineHeight * float(i)};
  }
  it.kind = DrawItem::Text;
  it.font = style.font;
  it.fontSize = style.fontSize;
  it.lineHeight = lay.lineHeight;
  it.alignment = style.alignment;
  it.lines = std::move(lay.lines);
  S().items.push_back(std::move(it));
}

void Record(GUIControl::Kind kind, Rect screen, const std::string& text) {
  Rect vis = Intersect(screen, S().clip);
  S().current.push_back({kind, screen, text, vis.width > 0 && vis.height > 0});
}

glm::vec2 BeginScroll(Rect position, glm::vec2 scroll, glm::vec2 content, int id) {
  State& s = S();
  Rect screen = ToScreen(position);
  Record(GUIControl::ScrollView, screen, {});
  bool inside = Contains(Intersect(screen, s.clip), s.pointer);
  // Moving the finger up gives a negative y delta, so subtracting it raises the scroll: 20 with a
  // delta of -5 becomes 25.
  if (s.hot == id && s.held) scroll -= s.delta;  // drag the content with the finger
  // Content 300 high in a view of 100 scrolls from 0 to 200; content smaller than the view stays
  // at 0.
  glm::vec2 maxScroll = glm::max(glm::vec2(0), content - glm::vec2(position.width, position.height));
  scroll = glm::clamp(scroll, glm::vec2(0), maxScroll);
  // Saves the outer offset and clip before the next lines replace them; EndScroll puts them back.
  s.scrolls.push_back({id, screen, s.offset, s.clip, s.pressed && inside});
  // With the view at y = 100 and a scroll of 30, content y = 0 lands at screen y = 70.
  s.offset = glm::vec2(screen.x, screen.y) - scroll;
  s.clip = Intersect(s.clip, screen);
  return scroll;
}

void EndScroll() {
  State& s = S();
  if (s.scrolls.empty()) return;
  ScrollFrame f = s.scrolls.back();
  s.scrolls.pop_back();
  s.offset = f.offset;
  s.clip = f.clip;
  // Inner views end before outer ones, so in nested views the innermost under the pointer takes
  // the press.
  if (f.pressInside && !s.claimed) {
    s.hot = f.id;
    s.claimed = true;
  }
}

// Needs a non-empty list: BeginFrame pushes a group for the whole screen, and the End calls never
// pop the last one.
LayoutGroup& Group() { return S().groups.back(); }

float OptionOr(std::initializer_list<GUILayoutOption> opts, GUILayoutOption::Kind k, float fallback) {
  for (auto& o : opts)
    if (o.kind == k) return o.value;
  return fallback;
}

Rect NextRect(float w, float h) {
  LayoutGroup& g = Group();
  Rect r{g.origin.x, g.origin.y + g.cursor, w, h};
  g.cursor += h;
  return r;
}

}  // namespace

void GUI::BeginFrame() {
  State& s = S();
  s.inFrame = true;
  s.nextId = 0;
  s.claimed = false;
  s.current.clear();
  s.items.clear();
  s.scrolls.clear();
  s.offset = glm::vec2(0);
  float W = float(Screen::width()), H = float(Screen::height());
  s.clip = {0, 0, W, H};
  s.groups.clear();
  s.groups.push_back({{0, 0}, W, H});
  // The primary pointer: finger 0, else the lowest finger.
  const Touch* p = nullptr;
  // Fingers 3 and 1 give 1; fingers 3, 0 and 1 give 0, which is never replaced once found.
  for (const Touch& t : Input::touches())
    if (!p || t.fingerId == 0 || (p->fingerId != 0 && t.fingerId < p->fingerId)) p = &t;
  s.pressed = s.released = s.held = false;
  s.delta = glm::vec2(0);
  if (p) {
    s.pointer = {p->position.x, H - p->position.y};
    s.delta = {p->deltaPosition.x, -p->deltaPosition.y};
    s.pressed = p->phase == TouchPhase::Began;
    s.released = p->phase == TouchPhase::Ended || p->phase == TouchPhase::Canceled;
    s.held = !s.released;
  } else {
    glm::vec2 m = Input::mousePosition();
    s.pointer = {m.x, H - m.y};
    // A touch that vanished without an end leaves no control holding the press, so a later release
    // can't click it.
    s.hot = 0;
  }
}

void GUI::EndFrame(DrawList& out) {
  State& s = S();
  while (!s.scrolls.empty()) EndScroll();  // unbalanced Begin calls end here
  // Cleared only after the controls have run, since Button compares it in the frame of the
  // release.
  if (s.released) s.hot = 0;
  s.last = s.current;
  for (auto& it : s.items) out.push_back(std::move(it));
  s.items.clear();
  s.inFrame = false;
}

const std::vector<GUIControl>& GUI::controls() { return S().last; }
bool GUI::inFrame() { return S().inFrame; }

void GUI::Box(Rect position, const std::string& text) {
  Rect screen = ToScreen(position);
  Record(GUIControl::Box, screen, text);
  S().items.push_back(MakeItem(screen, {0, 0, 0, 0.6f}));
  GUIStyle st;
  st.alignment = TextAnchor::UpperCenter;
  AddText(screen, text, st);
}

void GUI::Label(Rect position, const std::string& text, const GUIStyle& style) {
  Rect screen = ToScreen(position);
  Record(GUIControl::Label, screen, text);
  AddText(screen, text, style);
}

bool GUI::Button(Rect position, const std::string& text) {
  State& s = S();
  // Taken even when the button is clipped away, so scrolling doesn't shift the numbers of later
  // controls.
  int id = ++s.nextId;
  Rect screen = ToScreen(position);
  Record(GUIControl::Button, screen, text);
  bool inside = Contains(Intersect(screen, s.clip), s.pointer);
  if (s.pressed && inside && !s.claimed) {
    s.hot = id;
    s.claimed = true;
  }
  // Sliding off while held keeps the press, so coming back before the release still clicks. Only
  // the part inside the clip counts.
  bool clicked = s.released && s.hot == id && inside;
  s.items.push_back(MakeItem(screen, s.hot == id && s.held ? glm::vec4(0.5f, 0.5f, 0.5f, 0.9f)
                                                            : glm::vec4(0.3f, 0.3f, 0.3f, 0.9f)));
  GUIStyle st;
  st.alignment = TextAnchor::MiddleCenter;
  AddText(screen, text, st);
  return clicked;
}

glm::vec2 GUI::BeginScrollView(Rect position, glm::vec2 scrollPosition, Rect viewRect) {
  int id = ++S().nextId;
  return BeginScroll(position, scrollPosition, {viewRect.width, viewRect.height}, id);
}

void GUI::EndScrollView() { EndScroll(); }

// The rectangle is in current GUI coordinates, so an area opened inside a scroll view scrolls with
// it.
void GUILayout::BeginArea(Rect r) { S().groups.push_back({{r.x, r.y}, r.width, r.height}); }

void GUILayout::EndArea() {
  if (S().groups.size() > 1) S().groups.pop_back();
}

glm::vec2 GUILayout::BeginScrollView(glm::vec2 scroll, std::initializer_list<GUILayoutOption> options) {
  LayoutGroup& g = Group();
  float h = OptionOr(options, GUILayoutOption::Height, std::max(0.0f, g.height - g.cursor));
  float w = OptionOr(options, GUILayoutOption::Width, g.width);
  Rect r = NextRect(w, h);
  int id = ++S().nextId;
  // The content is measured only when the view ends, so this uses the last measurement. Before
  // there is one, the height of 0 holds the scroll at 0.
  glm::vec2 content = S().contentSize.count(id) ? S().contentSize[id] : glm::vec2(w, 0);
  glm::vec2 out = BeginScroll(r, scroll, content, id);
  // Content starts at (0, 0) because BeginScroll has already moved the offset. The push may
  // reallocate the list, so g must not be used after it.
  S().groups.push_back({{0, 0}, w, 1e9f, 0, id});
  return out;
}

void GUILayout::EndScrollView() {
  State& s = S();
  if (s.groups.size() > 1 && s.groups.back().scrollId != 0) {
    LayoutGroup g = s.groups.back();
    s.groups.pop_back();
    // The cursor has passed every row by now, so it is the content height for the next frame.
    s.contentSize[g.scrollId] = {g.width, g.cursor};
  }
  EndScroll();
}

void GUILayout::Label(const std::string& text, const GUIStyle& style, std::initializer_list<GUILayoutOption> options) {
  LayoutGroup& g = Group();
  float w = OptionOr(options, GUILayoutOption::Width, g.width);
  // Measured at the same width that AddText wraps to, so the row is as high as the wrapped text.
  float h = OptionOr(options, GUILayoutOption::Height,
                     LayoutText(text, style.font, style.fontSize, style.wordWrap, w).height);
  GUI::Label(NextRect(w, h), text, style);
}

bool GUILayout::Button(const std::string& text, std::initializer_list<GUILayoutOption> options) {
  LayoutGroup& g = Group();
  float w = OptionOr(options, GUILayoutOption::Width, g.width);
  float h = OptionOr(options, GUILayoutOption::Height, 22);
  return GUI::Button(NextRect(w, h), text);
}

// Inside a scroll view the gap also counts towards the measured content height.
void GUILayout::Space(float pixels) { Group().cursor += pixels; }

}  // namespace engine
