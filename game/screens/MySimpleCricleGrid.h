/*
 * Holds the arc's settings along with the stored child count and change flag that tell Update when
 * to lay out again.
 */
#pragma once
// Lays its active child rectangles out on a circle arc, spread evenly about StartAngle.
#include <glm/glm.hpp>
#include <vector>

#include "engine/core/Component.h"
#include "engine/ui/RectTransform.h"

class MySimpleCricleGrid : public engine::Component {
 public:
  bool IsAutoRefresh = true;
  std::vector<engine::Ref<engine::RectTransform>> ListRect;
  glm::vec2 CellSize{100, 100};
  float Radius = 1;
  int LastCheckCount = 0;
  bool IsChanged = false;
  float m_StartAngle = 30;
  // Degrees between neighbouring children, not the span of the whole arc.
  float m_Angle = 30;

  float StartAngle() const { return m_StartAngle; }
  // Moves nothing by itself: the children follow at the next Update with IsAutoRefresh on, or on a
  // RefreshAll call.
  void SetStartAngle(float v) {
    m_StartAngle = v;
    IsChanged = true;
  }
  float Angle() const { return m_Angle; }
  void SetAngle(float v) {
    m_Angle = v;
    IsChanged = true;
  }

  void Start() override;
  void Update() override;
  void RefreshAll();
};
