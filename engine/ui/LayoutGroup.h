#pragma once
// Automatic arrangement of the active children of a rectangle: in a column, in a row, or in a
// grid of equal cells, with padding and spacing; optionally the rectangle grows to fit them
// (scroll contents whose rows are added at run time).  Arranged children are anchored at the
// top left of the group.
#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/ui/RectTransform.h"

namespace engine {

class LayoutGroup : public Component {
 public:
  glm::vec4 padding{0};  // left, right, top, bottom
  bool childForceExpand = false;  // stretch children across the group (width in a column, height in a row)
  bool fitContent = false;        // resize the group along its axis to hold every child

  bool WantsFrameCalls() const override { return false; }
  void OnEnable() override { UiGeneration::Touch(); }
  void OnDisable() override { UiGeneration::Touch(); }
  // Positions the children; `size` is the group's current size.
  virtual void Arrange(RectTransform& self, glm::vec2 size, glm::vec2 parentSize) = 0;

 protected:
  static std::vector<RectTransform*> ArrangedChildren(RectTransform& self);
  static void Place(RectTransform& child, glm::vec2 topLeft, glm::vec2 childSize);
  void Fit(RectTransform& self, int axis, float needed, glm::vec2 parentSize);
};

class VerticalLayoutGroup : public LayoutGroup {
 public:
  float spacing = 0;
  void Arrange(RectTransform& self, glm::vec2 size, glm::vec2 parentSize) override;
};

class HorizontalLayoutGroup : public LayoutGroup {
 public:
  float spacing = 0;
  void Arrange(RectTransform& self, glm::vec2 size, glm::vec2 parentSize) override;
};

class GridLayoutGroup : public LayoutGroup {
 public:
  glm::vec2 cellSize{100, 100};
  glm::vec2 spacing{0, 0};
  int constraintCount = 0;  // columns; 0 fits as many as the width allows
  void Arrange(RectTransform& self, glm::vec2 size, glm::vec2 parentSize) override;
};

}  // namespace engine
