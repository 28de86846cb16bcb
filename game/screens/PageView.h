/*
 * Keeps the pager's state: posList and currentPageIndex say where the pages are and which one is
 * chosen, while targethorizontal, startTime and stopMove carry a snap from OnEndDrag to Update.
 */
#pragma once
// A horizontal pager on a scroll view: dragging snaps to the nearest page, with page dots.
#include <functional>
#include <vector>

#include "engine/core/Component.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Selectable.h"

class PageView : public engine::Component, public engine::IBeginDragHandler, public engine::IEndDragHandler {
 public:
  engine::Ref<engine::ScrollRect> rect;
  engine::Ref<engine::RectTransform> content;
  engine::Ref<engine::Transform> toggleList;
  std::vector<float> posList;
  // Starting at -1 makes the first choice count as a change, even for page 0.
  int currentPageIndex = -1;
  std::function<void(int)> OnPageChanged;
  float smooting = 4;
  float sensitivity = -1000;
  float targethorizontal = 0;
  bool isDrag = false;
  // True at rest: OnEndDrag clears it to start a snap and Update sets it when the snap is done.
  bool stopMove = true;
  float startTime = 0;
  float startDragHorizontal = 0;

  void Start() override;
  void Update() override;
  void OnBeginDrag(engine::PointerEventData& e) override;
  void OnEndDrag(engine::PointerEventData& e) override;
  void pageTo(int index);
  void overIndex(int index);
  void GetIndex(int index);
  int pageCount() const { return static_cast<int>(posList.size()); }

 private:
  engine::Toggle* Dot(int index) const;
};
