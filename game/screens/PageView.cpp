/*
 * Snaps a horizontal scroll view to whole pages and lights the matching page dot. Start sizes the
 * content and fills posList with each page's scroll position. OnEndDrag picks the nearest page and
 * arms the easing that Update carries out, while pageTo jumps there at once. Start must run first,
 * since nothing scrolls until it has set rect.
 */
#include "game/screens/PageView.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Registry.h"
#include "engine/core/Time.h"
#include "engine/ui/Selectable.h"

HS_REGISTER_COMPONENT(PageView, b.Field("content", &PageView::content)
                                    .Field("toggleList", &PageView::toggleList)
                                    .Field("posList", &PageView::posList)
                                    .Field("currentPageIndex", &PageView::currentPageIndex)
                                    .Field("smooting", &PageView::smooting)
                                    .Field("sensitivity", &PageView::sensitivity)
                                    .Method("pageTo", &PageView::pageTo)
                                    .Method("overIndex", &PageView::overIndex));

void PageView::Start() {
  rect = gameObject()->GetComponent<engine::ScrollRect>();
  engine::ScrollRect* sr = rect.Get();
  if (!sr) return;
  if (!content) content = sr->content;
  engine::RectTransform* c = content.Get();
  engine::RectTransform* view = sr->viewRect();
  if (!c || !view) return;
  float w = view->rect().width;
  int n = c->transform().childCount();
  // One viewport width per page, so page i sits at i / (n - 1) of the scroll range.
  c->SetSizeWithCurrentAnchors(engine::RectTransform::Axis::Horizontal, w * float(n));
  c->SetSizeWithCurrentAnchors(engine::RectTransform::Axis::Vertical, view->rect().height);
  float W = c->rect().width;
  posList.clear();
  // Four pages of width 500 give W = 2000 and positions 0, 1/3, 2/3 and 1. A single page leaves no
  // range to scroll, so it gets 0 instead of a division by zero.
  for (int i = 0; i < n; ++i) posList.push_back(W - w > 0 ? w * float(i) / (W - w) : 0.0f);
}

void PageView::Update() {
  engine::ScrollRect* sr = rect.Get();
  if (!sr || isDrag || stopMove) return;
  startTime += engine::Time::deltaTime;
  float t = startTime * smooting;
  float pos = sr->horizontalNormalizedPosition();
  // Each frame covers the fraction t of the distance left, and t grows with time, so the move
  // lands exactly on the target once t reaches 1: with smooting at 4, a quarter of a second after
  // the release.
  sr->SetHorizontalNormalizedPosition(pos + std::clamp(t, 0.0f, 1.0f) * (targethorizontal - pos));
  if (t >= 1) stopMove = true;
}

void PageView::OnBeginDrag(engine::PointerEventData&) {
  isDrag = true;
  if (engine::ScrollRect* sr = rect.Get()) startDragHorizontal = sr->horizontalNormalizedPosition();
}

void PageView::OnEndDrag(engine::PointerEventData&) {
  engine::ScrollRect* sr = rect.Get();
  if (!sr || posList.empty()) {
    isDrag = false;
    return;
  }
  float pos = sr->horizontalNormalizedPosition();
  // The drag's travel is added once more to favour its direction. With sensitivity 0 and four
  // pages, a drag from 0 to 0.15 aims at 0.3 and picks page 1 at 1/3, where 0.15 alone would fall
  // back to page 0.
  float p = std::clamp(pos + (pos - startDragHorizontal + sensitivity), 0.0f, 1.0f);
  int index = 0;
  float best = std::fabs(posList[0] - p);
  for (int i = 1; i < int(posList.size()); ++i) {
    float d = std::fabs(posList[i] - p);
    // Strictly less, so the lower page wins a tie.
    if (d < best) {
      best = d;
      index = i;
    }
  }
  for (int i = 0; i < 3; ++i)
    if (engine::Toggle* t = Dot(i)) t->SetIsOn(false);
  // Listeners hear of real changes only; the steps below run either way, so a drag too short to
  // turn the page still slides back.
  if (index != currentPageIndex) {
    currentPageIndex = index;
    if (OnPageChanged) OnPageChanged(index);
  }
  GetIndex(index);
  targethorizontal = posList[index];
  isDrag = false;
  startTime = 0;
  stopMove = false;
}

void PageView::pageTo(int index) {
  engine::ScrollRect* sr = rect.Get();
  if (index < 0 || index >= pageCount() || !sr) return;
  sr->SetHorizontalNormalizedPosition(posList[index]);
  if (index != currentPageIndex) {
    currentPageIndex = index;
    if (OnPageChanged) OnPageChanged(index);
  }
  GetIndex(index);
}

void PageView::overIndex(int index) {
  if (engine::Toggle* t = Dot(index); t && t->isOn) t->SetIsOn(false);
}

void PageView::GetIndex(int index) {
  if (engine::Toggle* t = Dot(index)) t->SetIsOn(true);
}

// Null when the list, the child or its Toggle is missing; callers test for that, so a pager
// without dots still works.
engine::Toggle* PageView::Dot(int index) const {
  engine::Transform* list = toggleList.Get();
  if (!list) return nullptr;
  engine::Transform* c = list->GetChild(index);
  return c ? c->gameObject()->GetComponent<engine::Toggle>() : nullptr;
}
