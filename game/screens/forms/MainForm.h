#pragma once
// The main screen of scene 0: six mode buttons that start a match, the online reward with its
// countdown, free gold for a rewarded video, and the buttons that open the other forms.  A
// plain component placed in the scene: set up on its first frame, cleaned up when destroyed.
#include "engine/core/Component.h"
#include "engine/core/Routine.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "game/shell/EventDispatcher.h"
#include "game/shell/Game.h"

class MainForm : public engine::Component {
 public:
  engine::Ref<engine::Transform> roleParent;
  engine::Ref<engine::Button> btn_award;
  engine::Ref<engine::Text> txt_award;
  engine::Ref<engine::Button> btn_glod;
  engine::Ref<engine::Button> btn_task, btn_sign;
  int coolingTime = 10;

  void Start() override;
  void OnDestroy() override;

  void RefreshOnline(const MyEventHandler::Args& args);
  // The localised pictures and texts set from code (the mode buttons, the reward tiles), again
  // whenever the language changes.
  void ShowLocalised(const MyEventHandler::Args& args);
  // Sets the mode and loads the match scene; `tabLog` < 0 sends no usage counter.
  static void StartMatch(Mode mode, int tabLog);
  // The same aspect fit as UiModel::ScaleAdapter.
  static void ScaleAdapter(engine::Transform* obj);

  // Whether a countdown routine is running (there is never more than one).
  bool countingDown() const { return m_counting; }

 private:
  engine::Routine Countdown();
  void ShowAwardText(int key);
  void OnAward();
  void OnGold();
  engine::RoutineHandle m_countdown = 0;
  bool m_counting = false;
  int m_awardText = -1;  // text key the reward's state shows (10 claimable, 11 none left); -1: numbers
};
