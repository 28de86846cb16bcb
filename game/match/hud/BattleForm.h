/*
 * Declares the component through which the rest of the match talks to the screen. Characters reach
 * it by the static Instance: a local hider reports its distance to the nearest hunter as it
 * updates, a change of camp closes one set of controls and later opens another, and the local
 * player's capture ends in GameOver. One choice travels the other way, since PlayerBase reads
 * propCfgItem back when it picks the local disguise.
 */
#pragma once
// The match HUD: clock, wait counter, character icons, prop counter, joystick, strike, jump and
// camera buttons, skills with cool-downs, camp choice, hide-mode disguise draw, emojis,
// warnings, prompts and first-time hints.  Pushes the settlement form at the end.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"

namespace engine {
// Forward declarations are enough because this header holds these types only in Ref handles and
// pointers; a source file that calls into a widget needs the full header.
class Image;
class Text;
class Button;
class UIAnimation;
class Canvas;
}  // namespace engine
class PropCfgItem;

class BattleForm : public engine::Component {
 public:
  // PlayerBase tests this reference for null before it calls through it, so characters keep
  // working while no HUD exists.
  static inline engine::Ref<BattleForm> Instance;
  using Action = std::function<void()>;

  // Controls (found by path on the first frame).
  engine::Ref<engine::GameObject> pingshan;
  engine::Ref<engine::Button> btn_zhu;
  engine::Ref<engine::Text> txt_countdown;
  engine::Ref<engine::Transform> listParent;
  std::vector<engine::Ref<engine::GameObject>> roleList;
  engine::Ref<engine::Transform> jiantouParent;
  std::vector<engine::Ref<engine::GameObject>> jiantouList;
  engine::Ref<engine::GameObject> zhuan;
  engine::Ref<engine::UIAnimation> ani_prompt;
  engine::Ref<engine::Text> txt_prompt;
  engine::Ref<engine::UIAnimation> ani_prompt1;
  engine::Ref<engine::Image> img_prompt;
  engine::Ref<engine::UIAnimation> ani_prompt2;
  engine::Ref<engine::Image> img_prompt2;
  engine::Ref<engine::Image> img_prompt3;
  engine::Ref<engine::Image> img_prompt4;
  engine::Ref<engine::Text> txt_time;
  engine::Ref<engine::UIAnimation> ani_prompt5;
  engine::Ref<engine::Image> img_prompt5;
  engine::Ref<engine::GameObject> prompt6;
  engine::Ref<engine::Button> btn_prompt6;
  engine::Ref<engine::GameObject> tips;
  engine::Ref<engine::Text> txt_content;
  engine::Ref<engine::Button> btn_confirm;
  engine::Ref<engine::GameObject> emoji;
  engine::Ref<engine::Transform> emojiParent;
  engine::Ref<engine::Button> btn_emoji;
  engine::Ref<engine::GameObject> joy;
  engine::Ref<engine::Button> btn_attack;
  engine::Ref<engine::Button> btn_change;
  engine::Ref<engine::Button> btn_changeCam;
  engine::Ref<engine::GameObject> zhun;
  engine::Ref<engine::Text> txt_prop;
  engine::Ref<engine::Text> txt_attack;
  engine::Ref<engine::Button> btn_skill[3];
  engine::Ref<engine::Image> img_skill[3];
  engine::Ref<engine::Text> txt_skill[3];
  engine::Ref<engine::Text> lbl_skill[3];  // the key of the skill, hidden while it cools down
  engine::Ref<engine::GameObject> choose, zhui, tao;
  engine::Ref<engine::GameObject> prop;
  engine::Ref<engine::Text> txt_title;
  engine::Ref<engine::Image> img_prop[3];
  engine::Ref<engine::Button> btn_prop[3];
  engine::Ref<engine::Text> txt_btn1, txt_btn2;
  engine::Ref<engine::GameObject> areaPrompt;
  engine::Ref<engine::GameObject> randomProp;
  engine::Ref<engine::Text> txt_round;
  engine::Ref<engine::Image> randomPropIcon;
  engine::Ref<engine::GameObject> over;
  engine::Ref<engine::Image> img_result;
  engine::Ref<engine::Button> btn_return, btn_next;
  engine::Ref<engine::Text> txt_return, txt_next;

  // State.
  Action ChooseEnd;
  Action PropEnd;
  std::shared_ptr<PropCfgItem> prop1, prop2, prop3;
  // While this is set, PlayerBase::GetRandomProp gives the local player this disguise in place of
  // its random draw, at the start and at each later change; null lets the draw stand.
  std::shared_ptr<PropCfgItem> propCfgItem;
  bool isZhuan = false;
  float zhuanSpeed = 2000, zhuanTime = 2, zhuanAngle = 0;
  float areaPromptTime = 5, areaPromptTimer = 0;
  float xintiaoTime = 0.65f, xintiaoTimer = 0;
  float skillTimer[3] = {0, 0, 0};
  int skillCD = 60;

  void ChooseCamp(Action callback);
  void ChooseCampEnd();
  void Start_Camp1();
  // For a character that turns hunter during the match, this comes three seconds after CloseCamp,
  // once the new model is in place.
  void Start_Camp2();
  void CloseCamp();
  void RefreshTime(int value);
  void RefreshTimeEnd();
  void RefreshPropNum();
  void RefreshAttackCount();
  void RefreshCamp2Num();
  // A local hider calls this on each update, with state true while the nearest hunter is under 6
  // units away: 4.2 gives true, 6 gives false. A change of camp passes false and 0 to end the
  // warning.
  void Warning(bool state, float dis);
  void AreaWaring(bool state);
  void ImgPrompt(const std::string& name);
  void ImgPrompt2(const std::string& name);
  void ImgPrompt3(const std::string& name);
  void ImgPrompt5(const std::string& name);
  void Prompt(const std::string& str);
  void Tips(int key);
  engine::Routine RandomProp();
  void RandomProp(Action callback);
  void ZhuanStart(float angle);
  void RefreshCountdown(const std::string& str);
  // PlayerBase::DeathRoutine calls this only for the local player; the capture of another
  // character just raises Camp2RoleNum.
  void GameOver();
  bool IsOver() const { return m_over; }

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

  // Called once per match when GameOver runs (headless reports, tests).
  static inline std::function<void()> s_onGameOver;

 private:
  void BindControls();
  void OnSkill(int index);
  void OnConfirm();
  void OnPrompt6();
  void OnChangeCam();
  void SetImage(engine::Image* img, const std::string& name, bool nativeSize);
  engine::Routine RefreshTimeEndLater();
  bool m_bound = false;
  bool m_over = false;
 private:
  void FitCanvas();
  void ReadKeys();
  static void LeaveMatch();
  engine::Ref<engine::Canvas> m_canvas;
};
