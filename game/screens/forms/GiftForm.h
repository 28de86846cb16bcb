#pragma once
// The prize wheel: a spin costs a watched rewarded video and is decided by the backend; the
// pointer spins freely for 2 seconds, then eases onto the won sector, and the reward shows.
// A cool-down follows.
#include "engine/core/Json.h"
#include "engine/core/Routine.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "game/screens/UiModel.h"
#include "game/shell/EventDispatcher.h"

class GiftForm : public UiModel {
 public:
  engine::Ref<engine::Transform> parent;
  int coolingTime = 900;
  engine::Ref<engine::Text> txt_time;
  engine::Ref<engine::Button> btn_chou;
  engine::Ref<engine::Transform> zhuan;
  bool isZhuan = false;
  float zhuanSpeed = 2000;
  float zhuanTime = 2;
  float zhuanAngle = 0;
  nlohmann::json chou_data;

  void OnCreate() override;
  void OnUpdate() override;
  void OnRelease() override;
  void Refresh(const MyEventHandler::Args& args);

  // Starts a spin that ends on sector `angle` (same formula as a backend draw).
  void ZhuanStart(int angle);
  // Starts the cool-down display.
  void OnlineBoxOnClick();
  // The final angle for sector `winId`: ten sectors of 36 degrees, aiming at the middle.
  static int AngleFor(int winId) { return winId * (-360) / 10 + 18; }

 private:
  engine::Routine Cooling();
  void StartCooling();
  void OnSpinClick();
  void EndStep();
  engine::RoutineHandle m_cooling = 0;
  bool m_coolingRunning = false;
};
