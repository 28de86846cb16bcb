/*
 * Arranges child rectangles in a column, a row or a grid by writing their anchors, size and
 * anchored position. Each Arrange collects the eligible children, walks them in order from the
 * padded top left corner, and finally may resize the group itself through Fit. The fields are
 * written directly, without ApplyNow, so transforms move only when ApplyLayout runs on the
 * rectangles afterwards.
 */
#include "engine/ui/LayoutGroup.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Registry.h"

namespace engine {

HS_REGISTER_COMPONENT(LayoutGroup, b.Field("padding", &LayoutGroup::padding)
                                       .Field("childForceExpand", &LayoutGroup::childForceExpand)
                                       .Field("fitContent", &LayoutGroup::fitContent));
HS_REGISTER_COMPONENT(VerticalLayoutGroup, b.Base<LayoutGroup>().Field("spacing", &VerticalLayoutGroup::spacing));
HS_REGISTER_COMPONENT(HorizontalLayoutGroup, b.Base<LayoutGroup>().Field("spacing", &HorizontalLayoutGroup::spacing));
HS_REGISTER_COMPONENT(GridLayoutGroup, b.Base<LayoutGroup>()
                                           .Field("cellSize", &GridLayoutGroup::cellSize)
                                           .Field("spacing", &GridLayoutGroup::spacing)
                                           .Field("constraintCount", &GridLayoutGroup::constraintCount));

std::vector<RectTransform*> LayoutGroup::ArrangedChildren(RectTransform& self) {
  std::vector<RectTransform*> out;
  for (Transform* t : self.transform().children()) {
    GameObject* go = t->gameObject();
    // Tests the child's own active flag, not that of its ancestors. Skipped children leave no gap.
    if (!go->activeSelf() || !go->IsAlive()) continue;
    if (auto* rt = go->GetComponent<RectTransform>()) out.push_back(rt);
  }
  return out;
}

void LayoutGroup::Place(RectTransform& c, glm::vec2 topLeft, glm::vec2 s) {
  // Both anchors on the parent's top left corner make sizeDelta the child's actual size, which is
  // why the Arrange methods can read it back as such.
  c.anchorMin = c.anchorMax = glm::vec2(0, 1);
  c.sizeDelta = s;
  // The anchored position locates the pivot, not the corner. A 100 x 40 child at (10, -20) with a
  // centred pivot gets (60, -40).
  c.anchoredPosition = {topLeft.x + s.x * c.pivot.x, topLeft.y - s.y * (1 - c.pivot.y)};
}

void LayoutGroup::Fit(RectTransform& self, int axis, float needed, glm::vec2 parentSize) {
  float stretch = (self.anchorMax[axis] - self.anchorMin[axis]) * parentSize[axis];
  // Inverts RectTransform::size(): with anchors 0 to 1 in a parent of 300, a needed 450 gives a
  // delta of 150.
  self.sizeDelta[axis] = needed - stretch;
}

void VerticalLayoutGroup::Arrange(RectTransform& self, glm::vec2 size, glm::vec2 parentSize) {
  float y = -padding.z;
  auto kids = ArrangedChildren(self);
  for (size_t i = 0; i < kids.size(); ++i) {
    RectTransform* c = kids[i];
    glm::vec2 cs = c->sizeDelta;
    if (childForceExpand) cs.x = size.x - padding.x - padding.y;
    Place(*c, {padding.x, y}, cs);
    // Spacing goes between children only, so the last one adds none.
    y -= cs.y + (i + 1 < kids.size() ? spacing : 0);
  }
  // y has run negative from the top. Padding of 10 above and below, two children of 40 and spacing
  // 5 end at -95, so the group needs 105. With no children it shrinks to its padding.
  if (fitContent) Fit(self, 1, -y + padding.w, parentSize);
}

void HorizontalLayoutGroup::Arrange(RectTransform& self, glm::vec2 size, glm::vec2 parentSize) {
  float x = padding.x;
  auto kids = ArrangedChildren(self);
  for (size_t i = 0; i < kids.size(); ++i) {
    RectTransform* c = kids[i];
    glm::vec2 cs = c->sizeDelta;
    if (childForceExpand) cs.y = size.y - padding.z - padding.w;
    Place(*c, {x, -padding.z}, cs);
    x += cs.x + (i + 1 < kids.size() ? spacing : 0);
  }
  if (fitContent) Fit(self, 0, x + padding.y, parentSize);
}

void GridLayoutGroup::Arrange(RectTransform& self, glm::vec2 size, glm::vec2 parentSize) {
  int cols = constraintCount;
  if (cols <= 0) {
    // n cells have only n - 1 gaps, so one extra spacing is added before dividing. A width of 320
    // with cells of 100 and spacing 10 gives 330 / 110 = 3 columns.
    float avail = size.x - padding.x - padding.y + spacing.x;
    // The two lower limits keep the divisor positive and leave at least one column, which the
    // modulo below relies on.
    cols = std::max(1, int(std::floor(avail / std::max(1.0f, cellSize.x + spacing.x))));
  }
  auto kids = ArrangedChildren(self);
  for (size_t i = 0; i < kids.size(); ++i) {
    int col = int(i) % cols, row = int(i) / cols;
    Place(*kids[i], {padding.x + col * (cellSize.x + spacing.x), -padding.z - row * (cellSize.y + spacing.y)}, cellSize);
  }
  if (fitContent) {
    // Rounds up so a partly filled row counts: 7 children in 3 columns take 3 rows.
    int rows = kids.empty() ? 0 : (int(kids.size()) + cols - 1) / cols;
    Fit(self, 1, padding.z + padding.w + rows * cellSize.y + std::max(0, rows - 1) * spacing.y, parentSize);
  }
}

}  // namespace engine
