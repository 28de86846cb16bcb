/*
 * Places the active child rectangles at distance Radius from their anchors, at evenly stepped
 * angles. Start lays them out once; Update does so again when the child count differs from the one
 * RefreshAll stored, or when IsChanged is set.
 */
#include "game/screens/MySimpleCricleGrid.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Registry.h"

HS_REGISTER_COMPONENT(MySimpleCricleGrid, b.Field("IsAutoRefresh", &MySimpleCricleGrid::IsAutoRefresh)
                                              .Field("CellSize", &MySimpleCricleGrid::CellSize)
                                              .Field("Radius", &MySimpleCricleGrid::Radius)
                                              .Field("StartAngle", &MySimpleCricleGrid::m_StartAngle)
                                              .Field("Angle", &MySimpleCricleGrid::m_Angle)
                                              .Method("RefreshAll", &MySimpleCricleGrid::RefreshAll));

void MySimpleCricleGrid::Start() { RefreshAll(); }

void MySimpleCricleGrid::Update() {
  if (IsAutoRefresh && (transform().childCount() != LastCheckCount || IsChanged)) RefreshAll();
}

void MySimpleCricleGrid::RefreshAll() {
  ListRect.clear();
  for (engine::Transform* t : transform().children()) {
    engine::GameObject* go = t->gameObject();
    if (!go->activeSelf()) continue;
    if (auto* rt = go->GetComponent<engine::RectTransform>()) ListRect.emplace_back(rt);
  }
  // Taken from childCount, as in Update's test, and not from ListRect, which leaves out inactive
  // children and would never match while one exists.
  LastCheckCount = transform().childCount();
  const float kRad = 3.14159265358979323846f / 180.0f;
  int n = static_cast<int>(ListRect.size());
  for (int i = 0; i < n; ++i) {
    engine::RectTransform* rt = ListRect[i].Get();
    // Half the total spread is taken off so the arc is centred: three children with both angles at
    // 30 land at 0, 30 and 60 degrees, and a single child sits at m_StartAngle.
    float a = (m_Angle * float(i) + m_StartAngle - m_Angle * float(n - 1) / 2.0f) * kRad;
    rt->SetSizeDelta(CellSize);
    rt->SetAnchoredPosition({Radius * std::cos(a), Radius * std::sin(a)});
  }
}
