/*
 * Runs the match HUD: it binds the controls, turns taps and keys into actions of the local player,
 * and shows prompts, counters and cool-downs. Start binds everything before hiding panels and
 * adding listeners. The match flow then goes through the camp choice, the start of a camp's
 * controls, the waiting countdown and finally GameOver. Several hints and the prop draw stop the
 * game clock, and each has a matching step that starts it again.
 */
#include "game/match/hud/BattleForm.h"

#include "engine/core/Random.h"
#include "engine/core/Registry.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Template.h"
#include "engine/core/Time.h"
#include "engine/tween/Tween.h"
#include "engine/input/Input.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Screen.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UIAnimation.h"
#include "game/content/AudioMgr.h"
#include "game/content/I18N.h"
#include "game/content/ResourceManager.h"
#include "game/content/SpriteManager.h"
#include "game/match/battle/Battle.h"
#include "game/match/config/PropCfgMgr.h"
#include "game/match/player/PlayerBase.h"
#include "game/match/player/ThirdPersonController.h"
#include "game/match/view/CameraFollow.h"
#include "game/screens/ConfirmDialog.h"
#include "game/screens/UiStack.h"
#include "game/shell/Game.h"
#include "game/shell/GameLogger.h"

using namespace engine;

HS_REGISTER_COMPONENT(BattleForm, b.Field("skillCD", &BattleForm::skillCD)
                                      .Method("ChooseCampEnd", &BattleForm::ChooseCampEnd)
                                      .Method("GameOver", &BattleForm::GameOver));

namespace {
// Null when no battle exists, so callers test it before use.
Battle* B() { return Battle::Instance.Get(); }

// A missing control is logged and yields null instead of stopping the match. The rest of the HUD
// therefore tests its references before using them.
template <class T>
T* FindAt(Transform& root, const std::string& path) {
  Transform* t = root.Find(path);
  if (!t) {
    GameLogger::LogError("BattleForm: missing control \"" + path + "\"");
    return nullptr;
  }
  if constexpr (std::is_same_v<T, GameObject>)
    return t->gameObject();
  else if constexpr (std::is_same_v<T, Transform>)
    return t;
  else {
    T* c = t->gameObject()->GetComponent<T>();
    if (!c) GameLogger::LogError("BattleForm: control \"" + path + "\" has no " + typeid(T).name());
    return c;
  }
}

template <class C>
void Show(const Ref<C>& c, bool on) {
  if (c) c->gameObject()->SetActive(on);
}
void Show(const Ref<GameObject>& g, bool on) {
  if (g) g->SetActive(on);
}

void Click(const Ref<Button>& b, std::function<void()> fn) {
  if (b) b->onClick.AddListener(std::move(fn));
}
}  // namespace

void BattleForm::Awake() { Instance = this; }

void BattleForm::OnDestroy() {
  // Only the current HUD cleans up. If another one has already taken over Instance, its
  // registration and back handler stay in place.
  if (Instance.Raw() == this) {
    Instance.Reset();
    ConfirmDialog::SetBackHandler(nullptr);
  }
}

void BattleForm::LeaveMatch() {
  AudioMgr::instance().StopAll();
  SceneManager::LoadScene(0);
}

namespace {
// A key press as a tap on the HUD button: only a button the player could tap now answers.
void PressIfShown(Button* b) {
  // activeInHierarchy also rejects a button whose parent panel is hidden, and a skill that is
  // cooling down fails the interactable test.
  if (b && b->gameObject()->activeInHierarchy() && b->IsInteractable()) b->Press();
}
}  // namespace

// The desktop controls: strike F or J, jump Space, camera C, skills 1 2 3, emoji E.
void BattleForm::ReadKeys() {
  // Keys must not reach the match behind an open dialog or after the result is decided.
  if (ConfirmDialog::Current() || m_over) return;
  if (Input::GetKeyDown(KeyCode::F) || Input::GetKeyDown(KeyCode::J)) PressIfShown(btn_attack.Get());
  if (Input::GetKeyDown(KeyCode::Space)) PressIfShown(btn_change.Get());
  if (Input::GetKeyDown(KeyCode::C)) PressIfShown(btn_changeCam.Get());
  const KeyCode skills[] = {KeyCode::Alpha1, KeyCode::Alpha2, KeyCode::Alpha3};
  for (int i = 0; i < 3; ++i)
    if (Input::GetKeyDown(skills[i])) PressIfShown(btn_skill[i].Get());
  if (Input::GetKeyDown(KeyCode::E)) PressIfShown(btn_emoji.Get());
}

// The name goes through I18N first, so the picture can depend on the language. With nativeSize the
// control takes the size of the new sprite.
void BattleForm::SetImage(Image* img, const std::string& name, bool nativeSize) {
  if (!img) return;
  SpriteManager::instance().SetSprite(img, I18N::GetImg(name));
  if (nativeSize) img->SetNativeSize();
}

// Paths are relative to the HUD's root and must match the layout exactly. It has to run before
// anything shows, hides or listens to a control, since unbound references are skipped silently.
void BattleForm::BindControls() {
  Transform& r = transform();
  pingshan = FindAt<GameObject>(r, "pingshan");
  btn_zhu = FindAt<Button>(r, "btn_zhu");
  txt_countdown = FindAt<Text>(r, "Countdown/Text");
  listParent = FindAt<Transform>(r, "list");
  jiantouParent = FindAt<Transform>(r, "jiantouList");
  if (jiantouParent)
    for (Transform* t : jiantouParent->children()) jiantouList.emplace_back(t->gameObject());
  zhuan = FindAt<GameObject>(r, "zhuan");
  txt_prompt = FindAt<Text>(r, "txt_prompt");
  ani_prompt = FindAt<UIAnimation>(r, "txt_prompt");
  ani_prompt1 = FindAt<UIAnimation>(r, "img_prompt");
  img_prompt = FindAt<Image>(r, "img_prompt/Image");
  ani_prompt2 = FindAt<UIAnimation>(r, "img_prompt2");
  img_prompt2 = FindAt<Image>(r, "img_prompt2");
  img_prompt3 = FindAt<Image>(r, "img_prompt3");
  img_prompt4 = FindAt<Image>(r, "img_prompt4");
  txt_time = FindAt<Text>(r, "txt_time");
  ani_prompt5 = FindAt<UIAnimation>(r, "img_prompt5");
  img_prompt5 = FindAt<Image>(r, "img_prompt5");
  prompt6 = FindAt<GameObject>(r, "prompt6");
  btn_prompt6 = FindAt<Button>(r, "prompt6/btn_changeCam");
  tips = FindAt<GameObject>(r, "tips");
  txt_content = FindAt<Text>(r, "tips/content");
  btn_confirm = FindAt<Button>(r, "tips/btn_confirm");
  emoji = FindAt<GameObject>(r, "emojiList");
  emojiParent = FindAt<Transform>(r, "emojiList/Viewport/Content");
  btn_emoji = FindAt<Button>(r, "btn_emoji");
  joy = FindAt<GameObject>(r, "joy");
  btn_attack = FindAt<Button>(r, "xia/btn_attack");
  btn_change = FindAt<Button>(r, "xia/btn_change");
  btn_changeCam = FindAt<Button>(r, "xia/btn_changeCam");
  zhun = FindAt<GameObject>(r, "xia/zhun");
  txt_prop = FindAt<Text>(r, "txt_prop");
  txt_attack = FindAt<Text>(r, "txt_attack");
  for (int i = 0; i < 3; ++i) {
    // Layout names count from 1 and arrays from 0: i = 0 binds "xia/btn_skill1" and its children.
    std::string p = "xia/btn_skill" + std::to_string(i + 1);
    btn_skill[i] = FindAt<Button>(r, p);
    img_skill[i] = FindAt<Image>(r, p + "/Image");
    if (img_skill[i]) img_skill[i]->type = ImageType::Filled;  // the cool-down sweeps radially
    txt_skill[i] = FindAt<Text>(r, p + "/Image/Text");
    lbl_skill[i] = FindAt<Text>(r, p + "/label");
  }
  choose = FindAt<GameObject>(r, "choose");
  zhui = FindAt<GameObject>(r, "choose/zhui");
  tao = FindAt<GameObject>(r, "choose/Tao");
  prop = FindAt<GameObject>(r, "prop");
  txt_title = FindAt<Text>(r, "prop/bg/Text");
  for (int i = 0; i < 3; ++i) {
    img_prop[i] = FindAt<Image>(r, "prop/bg/img_prop" + std::to_string(i + 1) + "/Image");
    btn_prop[i] = FindAt<Button>(r, "prop/bg/btn" + std::to_string(i + 1));
  }
  txt_btn1 = FindAt<Text>(r, "prop/bg/btn1/Text");
  txt_btn2 = FindAt<Text>(r, "prop/bg/btn2/Text");
  areaPrompt = FindAt<GameObject>(r, "areaPrompt");
  randomProp = FindAt<GameObject>(r, "RandomProp");
  txt_round = FindAt<Text>(r, "RandomProp/Text");
  randomPropIcon = FindAt<Image>(r, "RandomProp/Image/icon");
  over = FindAt<GameObject>(r, "over");
  img_result = FindAt<Image>(r, "over/Image");
  btn_return = FindAt<Button>(r, "over/btn_return");
  txt_return = FindAt<Text>(r, "over/btn_return/Text");
  btn_next = FindAt<Button>(r, "over/btn_next");
  txt_next = FindAt<Text>(r, "over/btn_next/Text");
  m_bound = true;
}

void BattleForm::Start() {
  AudioMgr::instance().PlayMusic("bg2.wav", true, false, true);
  BindControls();
  // Everything that belongs to a later moment of the match starts hidden; the method that needs it
  // turns it on.
  Show(pingshan, false);
  Show(img_prompt3, false);
  Show(img_prompt4, false);
  Show(txt_time, false);
  Show(prompt6, false);
  Show(tips, false);
  Show(choose, false);
  Show(zhui, false);
  Show(tao, false);
  Show(areaPrompt, false);
  Show(zhuan, false);
  Show(prop, false);
  Show(randomProp, false);
  Show(over, false);
  Show(emoji, false);
  for (int i = 0; i < 3; ++i) Show(img_skill[i], false);

  Click(btn_zhu, [] { LeaveMatch(); });
  // The back key asks before it leaves the match.
  ConfirmDialog::SetBackHandler([] {
    ConfirmDialog::Open(ConfirmDialog::LeaveMatchQuestion(), [] { LeaveMatch(); });
    return true;
  });
  Click(btn_attack, [] {
    if (B() && B()->mPlayer) B()->mPlayer->Attack(100);
  });
  Click(btn_change, [] {
    AudioMgr::instance().PlaySound("btn.wav");
    if (ThirdPersonController::Instance) ThirdPersonController::Instance->Jump();
  });
  Click(btn_changeCam, [this] { OnChangeCam(); });
  // The index is captured by value, as the loop variable is gone when the button is pressed.
  for (int i = 0; i < 3; ++i) Click(btn_skill[i], [this, i] { OnSkill(i); });
  Click(btn_emoji, [this] { Show(emoji, !(emoji && emoji->activeSelf())); });
  Click(btn_prompt6, [this] { OnPrompt6(); });
  Click(btn_confirm, [this] { OnConfirm(); });
  for (int i = 0; i < 3; ++i)
    Click(btn_prop[i], [this, i] {
      // The choice is stored before PropEnd runs, so the callback can already read propCfgItem.
      propCfgItem = i == 0 ? prop1 : i == 1 ? prop2 : prop3;
      Show(prop, false);
      if (PropEnd) PropEnd();
    });
  Click(btn_return, [] {
    // The time scale is global and may be 0 from a hint, so it is reset before the next scene
    // loads.
    Time::timeScale = 1;
    AudioMgr::instance().StopAll();
    SceneManager::LoadScene(0);
  });
  Click(btn_next, [] {
    Time::timeScale = 1;
    AudioMgr::instance().StopAll();
    SceneManager::LoadScene(1);
  });

  // One icon per character.
  if (listParent && listParent->childCount() > 0 && B()) {
    // Icons placed in the layout are used first and the rest are copies of the first one. With 8
    // characters and 5 placed items, items 0 to 4 are reused and three are copied.
    int total = B()->PlayerNum + B()->PlayerNum2;
    for (int i = 0; i < total; ++i) {
      Transform* item = listParent->GetChild(i);
      if (!item) {
        GameObject* copy = Instantiate(listParent->GetChild(0)->gameObject(), listParent.Get());
        copy->transform().SetLocalPosition({0, 0, 0});
        copy->transform().SetLocalScale({1, 1, 1});
        item = &copy->transform();
      }
      Transform* icon = item->Find("Image/icon");
      if (icon) {
        // Icons start dark; RefreshCamp2Num lights them one by one through roleList.
        icon->gameObject()->SetActive(false);
        roleList.emplace_back(icon->gameObject());
      }
    }
  }
  // Emoji menu.
  if (emojiParent) {
    for (int i = 0; i < 2; ++i) {
      std::string path = Format("UIPrefabs/Emoji/emoji{0}.prefab", i);
      GameObject* e = ResourceManager::instance().Instantiate<GameObject>(path);
      // An emoji that cannot be created is left out of the menu and the other is still added.
      if (!e) continue;
      e->transform().SetParent(emojiParent.Get(), false);
      e->transform().SetLocalPosition({0, 0, 0});
      e->transform().SetLocalScale({100, 100, 100});
      if (auto* btn = e->GetComponent<Button>())
        btn->onClick.AddListener([this, path] {
          Show(emoji, false);
          if (B() && B()->mPlayer) B()->mPlayer->SetEmoji(path);
        });
    }
  }
  // The controls stay off until Start_Camp1 or Start_Camp2 turns on those of the player's camp.
  CloseCamp();
  if (txt_title) txt_title->text = I18N::GetStr(1);
  if (txt_btn1) txt_btn1->text = I18N::GetStr(2);
  if (Transform* t = transform().Find("tips/Text"))
    if (auto* tx = t->gameObject()->GetComponent<Text>()) tx->text = I18N::GetStr(16);
  if (txt_return) txt_return->text = I18N::GetStr(3);
  for (const char* p : {"choose/zhui/tao/Image", "choose/Tao/tao/Image"})
    if (Transform* t = transform().Find(p)) SetImage(t->gameObject()->GetComponent<Image>(), "tao", false);
  for (const char* p : {"choose/zhui/zhui/Image", "choose/Tao/zhui/Image"})
    if (Transform* t = transform().Find(p)) SetImage(t->gameObject()->GetComponent<Image>(), "zhui", false);
}

// The HUD is laid out for 16:9.  Wider screens (most phones are 19.5:9 to 20:9) match the
// height and narrower ones (4:3 tablets) the width, so the whole layout is always on screen.
void BattleForm::FitCanvas() {
  Canvas* c = m_canvas.Get();
  if (!c) m_canvas = c = gameObject()->GetComponentInParent<Canvas>();
  // Leaves the canvas alone when it does not scale with the screen, and avoids dividing by a zero
  // height.
  if (!c || !c->scaleWithScreenSize || c->referenceResolution.y <= 0 || Screen::height() <= 0) return;
  // Against a 1920 by 1080 reference (1.78), a 2400 by 1080 screen gives 2.22 and matches height,
  // while 1024 by 768 gives 1.33 and matches width. Running every frame, it follows a resize or
  // rotation.
  float screen = float(Screen::width()) / float(Screen::height());
  float reference = c->referenceResolution.x / c->referenceResolution.y;
  c->matchWidthOrHeight = screen > reference ? 1.0f : 0.0f;
}

void BattleForm::Update() {
  FitCanvas();
  ReadKeys();
  // Scaled time: the timers below stand still while a hint holds the time scale at 0.
  float dt = Time::deltaTime;
  if (isZhuan && zhuan) {
    zhuanTime -= dt;
    if (zhuanTime > 0) {
      zhuan->transform().Rotate({0, 0, zhuanSpeed * dt});
    } else {
      // The extra 360 adds a full turn before the pointer settles at zhuanAngle; FastBeyond360
      // keeps the tween from taking the short way round.
      Tweens::LocalRotate(&zhuan->transform(), {0, 0, zhuanAngle + 360}, 1, RotateMode::FastBeyond360);
      isZhuan = false;
      // A weak reference, so the delayed callback does nothing if the HUD was destroyed in the
      // meantime.
      Ref<GameObject> z(zhuan.Get());
      Tweens::Sequence()->AppendInterval(1.5f)->AppendCallback([z] {
        if (z) z->SetActive(false);
      });
    }
  }
  if (areaPrompt && areaPrompt->activeSelf()) {
    areaPromptTimer += dt;
    if (areaPromptTimer >= areaPromptTime) {
      // Restarted at each limit, so the hint returns after another full interval if the prompt is
      // still showing.
      areaPromptTimer = 0;
      if (B() && B()->PlayerCamp == 1 && Game::Is1Camp1()) Tips(7);
    }
  }
  for (int i = 0; i < 3; ++i) {
    // A negative timer means the skill is ready, so the step that re-enables the button runs once
    // per cool-down.
    if (skillTimer[i] < 0) continue;
    skillTimer[i] -= dt;
    // With a cool-down of 10 and 2.5 seconds left, the fill is 0.25 and the text reads "2";
    // fractions are cut off, so the last second shows "0".
    if (img_skill[i]) img_skill[i]->SetFillAmount(skillTimer[i] / static_cast<float>(skillCD));
    if (txt_skill[i]) txt_skill[i]->SetText(std::to_string(static_cast<int>(skillTimer[i])));
    if (skillTimer[i] < 0) {
      Show(img_skill[i], false);
      Show(lbl_skill[i], true);
      if (btn_skill[i]) btn_skill[i]->SetInteractable(true);
    }
  }
}

void BattleForm::OnSkill(int i) {
  AudioMgr::instance().PlaySound("btn.wav");
  // Disabling the button is what blocks a second use during the cool-down, for taps and for keys
  // alike. Update enables it again.
  if (btn_skill[i]) btn_skill[i]->SetInteractable(false);
  Show(img_skill[i], true);
  Show(lbl_skill[i], false);  // the cool-down's number takes the label's place
  skillTimer[i] = static_cast<float>(skillCD);
  // Skills are numbered from 1, button slots from 0.
  if (B() && B()->mPlayer) B()->mPlayer->skill.ReleaseSkill(i + 1);
}

void BattleForm::OnChangeCam() {
  AudioMgr::instance().PlaySound("btn.wav");
  CameraFollow* cf = CameraFollow::Instance.Get();
  Battle* b = B();
  if (!cf || !b) return;
  // Works as a toggle: while looking at a hunter it returns to the local player, otherwise it goes
  // to the first hunter. In hide mode it refuses the second step during stage 1.
  if (cf->IsLook) {
    cf->SetTarget(b->mPlayer.Get(), false, false);
  } else if (!(Game::mode == Mode::hide && b->Stage == 1) && !b->Camp2PlayerList.empty()) {
    cf->SetTarget(b->Camp2PlayerList[0].Get(), true, true);
  }
}

void BattleForm::OnPrompt6() {
  Show(prompt6, false);
  if (CameraFollow::Instance && B()) CameraFollow::Instance->SetTarget(B()->mPlayer.Get(), false, false);
  SetImage(img_prompt3.Get(), "Goal_ Avoid", true);
  Show(img_prompt3, true);
  // Ends the pause that RefreshTimeEndLater began when it showed this prompt.
  Time::timeScale = 1;
}

void BattleForm::OnConfirm() {
  Show(tips, false);
  // Ends the pause that Tips began.
  Time::timeScale = 1;
  if (CameraFollow::Instance && B() && B()->mPlayer)
    CameraFollow::Instance->SetTarget(B()->mPlayer.Get(), B()->mPlayer->Camp != 1, false);
}

void BattleForm::ChooseCamp(Action callback) {
  // Stored before any branch, because ChooseCampEnd may run at once and needs it.
  ChooseEnd = std::move(callback);
  Battle* b = B();
  if (!b) return;
  if (Game::mode == Mode::random || Game::mode == Mode::multiplay) {
    // The upper bound is exclusive, so this gives camp 1 or 2.
    b->PlayerCamp = Random::Range(1, 3);
    Show(b->PlayerCamp == 1 ? tao : zhui, true);
    Show(choose, true);
    // The animation's end (CampChoose.ModeEnd) completes the choice; without one it completes now.
    GameObject* shown = b->PlayerCamp == 1 ? tao.Get() : zhui.Get();
    UIAnimation* anim = shown ? shown->GetComponentInChildren<UIAnimation>() : nullptr;
    if (anim) {
      anim->Play();
    } else {
      ChooseCampEnd();
    }
    return;
  }
  // The remaining modes have a fixed side: hunter in butcher, hider otherwise.
  b->PlayerCamp = Game::mode == Mode::butcher ? 2 : 1;
  ChooseCampEnd();
}

void BattleForm::ChooseCampEnd() {
  Show(choose, false);
  if (ChooseEnd) {
    // Moved out and cleared before the call, so a second ChooseCampEnd cannot run it again and the
    // callback may store a new one.
    Action fn = std::move(ChooseEnd);
    ChooseEnd = nullptr;
    fn();
  }
  Battle* b = B();
  if (!b) return;
  bool firstHider = Game::Is1Camp1() && b->PlayerCamp == 1;
  bool firstHunter = Game::Is1Camp2() && b->PlayerCamp == 2;
  if (firstHider) {
    SetImage(img_prompt3.Get(), "prop", true);
    SetImage(img_prompt4.Get(), "The hunter", true);
  } else if (firstHunter) {
    SetImage(img_prompt3.Get(), "hunter", true);
    SetImage(img_prompt4.Get(), "Please", true);
  }
  if (firstHider || firstHunter) {
    Show(img_prompt3, true);
    Show(img_prompt4, true);
    // Shows the counter with the full waiting time at once, without waiting for the first tick.
    RefreshTime(b->WaitTime());
  }
}

// Hiders get the jump and camera buttons. The strike button stays hidden, as CloseCamp left it.
void BattleForm::Start_Camp1() {
  if (listParent) listParent->gameObject()->SetActive(true);
  Show(joy, true);
  Show(btn_change, true);
  Show(btn_changeCam, true);
  if (!Game::Is1Camp1()) ImgPrompt("zi2");
}

// Hunters get the strike button instead of the jump and camera buttons.
void BattleForm::Start_Camp2() {
  if (listParent) listParent->gameObject()->SetActive(true);
  Show(joy, true);
  Show(btn_attack, true);
  Show(zhun, true);
}

void BattleForm::CloseCamp() {
  if (listParent) listParent->gameObject()->SetActive(false);
  Show(joy, false);
  Show(btn_attack, false);
  Show(btn_change, false);
  Show(btn_changeCam, false);
  Show(zhun, false);
  Show(areaPrompt, false);
}

void BattleForm::RefreshTime(int value) {
  if (!txt_time) return;
  // The hidden text marks the first tick of a countdown, so the extra work below happens once per
  // countdown.
  if (!txt_time->gameObject()->activeSelf()) {
    txt_time->gameObject()->SetActive(true);
    // A new hiding stage of `hide`: the first-time hider's "hunter is coming" line comes back
    // with its counter.
    if (Game::mode == Mode::hide && B() && Game::Is1Camp1() && B()->PlayerCamp == 1) Show(img_prompt4, true);
  }
  txt_time->text = std::to_string(value);
}

void BattleForm::RefreshTimeEnd() {
  if (Game::mode == Mode::hide) {
    // The hunters are out: "the hunter is coming" no longer holds (the goal line stays).
    Show(txt_time, false);
    Show(img_prompt4, false);
    return;
  }
  Show(img_prompt3, false);
  Show(img_prompt4, false);
  Show(txt_time, false);
  // Modes other than hide go on to the first-match hints after a short delay.
  StartCoroutine(RefreshTimeEndLater());
}

Routine BattleForm::RefreshTimeEndLater() {
  co_await WaitForSeconds{0.5f};
  // Looked up after the wait, since the battle may have ended during it.
  Battle* b = B();
  if (!b) co_return;
  if (Game::Is1Camp1() && b->PlayerCamp == 1) {
    Time::timeScale = 0;
    Show(prompt6, true);
    if (prompt6)
      if (Transform* dj = prompt6->transform().Find("DJ"))
        if (auto* a = dj->gameObject()->GetComponent<UIAnimation>()) {
          // The time scale is 0 here, so the animation would stand still on scaled time.
          a->unscaledTime = true;
          a->Play();
        }
  } else if (Game::Is1Camp2() && b->PlayerCamp == 2) {
    SetImage(img_prompt3.Get(), "Goal_ Capture all props！", true);
    Show(img_prompt3, true);
  }
}

void BattleForm::RefreshPropNum() {
  if (txt_prop && B()) txt_prop->text = Format("{0}/29", B()->PropNum() + 4);
}

void BattleForm::RefreshAttackCount() {
  if (txt_attack && B()) txt_attack->text = Format("{0}/8", B()->HitCount());
}

void BattleForm::RefreshCamp2Num() {
  Battle* b = B();
  if (!b) return;
  int n = b->Camp2RoleNum();
  // Lights only the icon of the newest member, so it has to be called after each addition to camp
  // 2.
  if (n >= 1 && n <= static_cast<int>(roleList.size()) && roleList[n - 1]) roleList[n - 1]->SetActive(true);
  if (b->PlayerCamp == 2 && n > b->PlayerNum2) {
    // Captures are the members beyond the starting hunters, capped at 5. With 1 starting hunter
    // and 4 members now, k is 3 and "3.wav" plays.
    int k = std::min(n - b->PlayerNum2, 5);
    ImgPrompt5(std::to_string(k));
    AudioMgr::instance().PlaySound(Format("{0}.wav", k));
  }
}

// Adds one frame's time per call, so it must be called every frame while the danger lasts. The
// nearer the hunter, the shorter the gap between beats and the louder the sound.
void BattleForm::Warning(bool state, float dis) {
  if (pingshan && pingshan->activeSelf() != state) pingshan->SetActive(state);
  if (!state) return;
  // At distance 5, d is 0.5: half a second is added to the gap and the volume is 0.5. Distances
  // under 1 count as 1, giving 0.1 and 0.9.
  float d = std::max(dis, 1.0f) * 0.1f;
  xintiaoTimer += Time::deltaTime;
  if (xintiaoTimer >= xintiaoTime + d) {
    xintiaoTimer = 0;
    AudioMgr::instance().PlaySoundSize("xintiao.wav", 1 - d);
  }
}

void BattleForm::AreaWaring(bool state) {
  // A repeated state is ignored, so the timer in Update keeps running while the player stays in
  // the area; leaving resets it.
  if (!areaPrompt || areaPrompt->activeSelf() == state) return;
  areaPrompt->SetActive(state);
  if (!state) areaPromptTimer = 0;
}

void BattleForm::ImgPrompt(const std::string& name) {
  // Stopped first so that Play starts the animation from its beginning even if the last prompt is
  // still running.
  if (ani_prompt1) ani_prompt1->Stop();
  SetImage(img_prompt.Get(), name, true);
  if (ani_prompt1) ani_prompt1->Play();
}

void BattleForm::ImgPrompt2(const std::string& name) {
  SetImage(img_prompt2.Get(), name, false);
  if (ani_prompt2) ani_prompt2->Play();
}

void BattleForm::ImgPrompt3(const std::string& name) { SetImage(img_prompt3.Get(), name, false); }

void BattleForm::ImgPrompt5(const std::string& name) {
  if (ani_prompt5) ani_prompt5->Stop();
  SetImage(img_prompt5.Get(), name, true);
  if (ani_prompt5) ani_prompt5->Play();
}

void BattleForm::Prompt(const std::string& str) {
  if (ani_prompt) ani_prompt->Stop();
  if (txt_prompt) txt_prompt->text = str;
  if (ani_prompt) ani_prompt->Play();
}

void BattleForm::Tips(int key) {
  // The match stays paused until the player presses the confirm button, which calls OnConfirm.
  Time::timeScale = 0;
  if (txt_content) txt_content->text = I18N::GetStr(key);
  Show(tips, true);
}

// Draws one prop for all hiders of a round while the match is paused. Its waits use real time
// because scaled ones would never finish at time scale 0.
Routine BattleForm::RandomProp() {
  Time::timeScale = 0;
  Show(randomProp, true);
  if (txt_round && B()) txt_round->text = Format("Round:{0}", B()->Round);
  co_await WaitForSecondsRealtime{0.1f};
  auto& rows = PropCfgMgr::Instance().TypeAllList;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (randomPropIcon) SpriteManager::instance().SetSprite(randomPropIcon.Get(), rows[i]->name);
    // No wait after the last row, as the drawn prop replaces it directly. With 20 rows the roll
    // takes about 2 seconds, then the result stays for 2 more.
    if (i + 1 < rows.size()) co_await WaitForSecondsRealtime{0.1f};
  }
  if (!rows.empty()) {
    // Drawn separately from the roll, so any row can win whichever was shown last.
    propCfgItem = rows[Random::Range(0, static_cast<int>(rows.size()))];
    if (randomPropIcon) SpriteManager::instance().SetSprite(randomPropIcon.Get(), propCfgItem->name);
  }
  co_await WaitForSecondsRealtime{2};
  Show(randomProp, false);
  if (B()) {
    // A copy, so the loop is not disturbed if Change alters the battle's own list.
    auto list = B()->PlayerList;
    for (auto& p : list)
      if (p && p->Camp == 1) p->Change(true);
  }
  Time::timeScale = 1;
}

// Offers one random prop from each choice group and returns at once; the callback runs when the
// player presses one of the three buttons.
void BattleForm::RandomProp(Action callback) {
  PropEnd = std::move(callback);
  Show(prop, true);
  auto pick = [](std::vector<std::shared_ptr<PropCfgItem>>& l) -> std::shared_ptr<PropCfgItem> {
    // An empty group gives null, and its picture is then left as it was.
    return l.empty() ? nullptr : l[Random::Range(0, static_cast<int>(l.size()))];
  };
  auto& m = PropCfgMgr::Instance();
  prop1 = pick(m.Type1List);
  prop2 = pick(m.Type2List);
  prop3 = pick(m.Type3List);
  std::shared_ptr<PropCfgItem> rows[3] = {prop1, prop2, prop3};
  for (int i = 0; i < 3; ++i)
    if (img_prop[i] && rows[i]) SpriteManager::instance().SetSprite(img_prop[i].Get(), rows[i]->name);
}

void BattleForm::ZhuanStart(float angle) {
  isZhuan = true;
  // Divides the circle into five steps of 72 degrees, offset by half a turn: 2 gives 144 + 180 =
  // 324.
  zhuanAngle = angle * 360 / 5 + 180;
}

void BattleForm::RefreshCountdown(const std::string& str) {
  if (txt_countdown) txt_countdown->text = str;
}

void BattleForm::GameOver() {
  if (m_over) return;  // the result is decided once
  // Also silences the keyboard, since ReadKeys tests it.
  m_over = true;
  GameLogger::Log("GameOver");
  // The hook runs before the result screen opens, so a listener sees the match as it ended.
  if (s_onGameOver) s_onGameOver();
  if (UiStack::Instance) UiStack::Instance->Push("SettleForm");
}
