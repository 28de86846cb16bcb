#pragma once
// The result screen of a match: victory or defeat, the won level posted, and three ways out
// (back to the main scene, the next match, or a doubled reward for a rewarded video).  Leaving
// always records the match on the backend first.  No button plays a click sound.
#include "engine/ui/Graphic.h"
#include "game/screens/UiModel.h"

class SettleForm : public UiModel {
 public:
  engine::Ref<engine::Text> dan_txt_name;
  engine::Ref<engine::Image> img_result;
  engine::Ref<engine::Text> txt_next;
  bool isDouble = false;
  bool isReturn = false;

  void OnCreate() override;
  void OnOpen() override;

  // Posts the result (3000, or 6000 when doubled) and leaves when the reply comes.
  void SetRecord();

  // The money and result of the record requests sent so far (the autoplay reports them).
  static inline int s_lastMoney = 0;
  static inline int s_lastWin = 0;

 private:
  bool m_win = false;
};
