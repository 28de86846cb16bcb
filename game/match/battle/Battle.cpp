/*
 * Runs one match from setup to result. Awake sizes the camps and the clock, Start fills the
 * character list, and ChooseCamp leads to CreateCamp1Role, which schedules CreateCamp2Role after
 * the wait. Update ticks the clock and, when it runs out, ends the match or, in hide mode, moves
 * to the next stage. PlayerList holds the camp 2 characters first, at indices below PlayerNum2,
 * and the later steps depend on that order. The entrances of camp 2 freeze the time scale, so
 * their tweens, effects and animators run on unscaled time.
 */
#include "game/match/battle/Battle.h"

#include <cmath>

#include "engine/anim/Animator.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/assets/Material.h"
#include "engine/core/Registry.h"
#include "engine/core/Template.h"
#include "engine/core/Time.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/tween/Tween.h"
#include "game/content/AudioMgr.h"
#include "game/content/ResourceManager.h"
#include "game/match/MatchObjects.h"
#include "game/match/config/LevelCfgMgr.h"
#include "game/match/fx/ParticleManager.h"
#include "game/match/fx/ParticleTimer.h"
#include "game/match/hud/BattleForm.h"
#include "game/match/player/PlayerBase.h"
#include "game/match/player/ThirdPersonController.h"
#include "game/match/props/Area.h"
#include "game/match/props/Prop.h"
#include "game/match/view/CameraFollow.h"
#include "game/shell/Game.h"
#include "game/shell/GameLogger.h"

using namespace engine;

HS_REGISTER_COMPONENT(Battle, b.Field("PlayerParent", &Battle::PlayerParent)
                                  .Field("MaxPos", &Battle::MaxPos)
                                  .Field("JiTanMask", &Battle::JiTanMask)
                                  .Field("areaParent", &Battle::areaParent)
                                  .Field("scenePropParent", &Battle::scenePropParent)
                                  .Field("alphaMaterial", &Battle::alphaMaterial)
                                  .Field("cangTime", &Battle::cangTime)
                                  .Field("zhaoTime", &Battle::zhaoTime)
                                  .Field("IsEnd", &Battle::IsEnd)
                                  .Field("WinOrFail", &Battle::WinOrFail)
                                  .Field("PlayerCamp", &Battle::PlayerCamp)
                                  .Method("ChooseCamp", &Battle::ChooseCamp)
                                  .Method("StartSecondStage", &Battle::StartSecondStage)
                                  .Method("Transition", &Battle::Transition));

namespace {
bool IsHideMode() { return Game::mode == Mode::hide; }

// An effect that plays through frozen time: its timer ignores the time scale and its animator
// runs on unscaled time.
void PlayUnscaledEffect(int id, float duration) {
  GameObject* fx = ParticleManager::instance().PlayParticle(id, duration, true);
  if (!fx) return;
  if (auto* t = fx->GetComponent<ParticleTimer>()) t->IgnoreTimeScale = true;
  if (auto* a = fx->GetComponentInChildren<Animator>(true)) Battle::SimulateAnimatorTimeline(a, true);
}

}  // namespace

// Seconds before camp 2 enters. Outside hide mode it follows PlayerCamp, so its value can change
// once the camp is chosen.
int Battle::WaitTime() const {
  if (IsHideMode()) return Stage == 1 ? cangTime : 0;
  return PlayerCamp == 1 ? 15 : 5;
}

void Battle::SetPropNum(int v) {
  m_PropNum = v;
  if (BattleForm::Instance) BattleForm::Instance->RefreshPropNum();
}

void Battle::SetHitCount(int v) {
  m_HitCount = v;
  if (BattleForm::Instance) BattleForm::Instance->RefreshAttackCount();
}

void Battle::SetCamp2RoleNum(int v) {
  m_Camp2RoleNum = v;
  if (v > 0 && BattleForm::Instance) BattleForm::Instance->RefreshCamp2Num();
  // The camp 2 count decides the match when it falls to zero or takes in everybody: with 4 and 1
  // characters, at 5. Decided() keeps a later change from overwriting the result.
  if (!Decided() && (v <= 0 || v >= PlayerNum + PlayerNum2)) {
    WinOrFail = mPlayer && mPlayer->Camp == 2;
    if (BattleForm::Instance) BattleForm::Instance->GameOver();
  }
}

void Battle::Awake() {
  Instance = this;
  auto row = LevelCfgMgr::Instance().GetLevelCfg(Game::Level());
  if (!row) {
    GameLogger::LogError("Battle: the level table has no row for level " + std::to_string(Game::level) +
                         "; the match cannot be set up");
    PlayerNum = 0;
  } else {
    PlayerNum = row->num;
    PropRate = row->rate;
  }
  PlayerNum2 = 1;
  gameTime = WaitTime() + 180;
  // Runs after the level row is read, so the singleton and hide modes override its PlayerNum.
  switch (Game::mode) {
    case Mode::multiplay: PlayerNum2 = 3; break;
    case Mode::singleton: PlayerNum = 1; PlayerNum2 = 1; break;
    // In hide mode the first stage is the wait itself, so the clock gets no extra 180 seconds.
    case Mode::hide: gameTime = cangTime; PlayerNum = 4; PlayerNum2 = 1; break;
    default: break;
  }
}

void Battle::Start() {
  if (!PlayerParent || PlayerParent->childCount() == 0) {
    GameLogger::LogError("Battle: PlayerParent needs at least one character slot to clone from");
    return;
  }
  if (PlayerNum <= 0) return;  // no level row: nothing to play
  int total = PlayerNum + PlayerNum2;
  // Indices below PlayerNum2 become camp 2, the rest camp 1: with PlayerNum 4 and PlayerNum2 1,
  // index 0 is camp 2 and 1 to 4 are camp 1.
  for (int i = 0; i < total; ++i) {
    Transform* slot = PlayerParent->GetChild(i);
    if (!slot) {
      // The scene may hold fewer slots than characters; the first slot serves as the template for
      // the others.
      GameObject* copy = Instantiate(PlayerParent->GetChild(0)->gameObject(), PlayerParent.Get());
      slot = &copy->transform();
    }
    auto* pb = slot->gameObject()->GetComponent<PlayerBase>();
    if (!pb) pb = slot->gameObject()->AddComponent<PlayerBase>();
    pb->Id = i;
    PlayerList.emplace_back(pb);
    if (i < PlayerNum2) Camp2PlayerList.emplace_back(pb);
  }
  if (areaParent)
    for (Transform* t : areaParent->children())
      if (auto* a = t->gameObject()->GetComponent<Area>()) AreaList.emplace_back(a);
  RandomShowProp();
  Invoke("ChooseCamp", 0.2f);
}

void Battle::OnDestroy() {
  // A newer Battle may already have put itself into Instance, so only the current holder clears
  // it.
  if (Instance.Raw() == this) Instance.Reset();
}

// Draws distinct indices by a partial shuffle. The drawn value is replaced by the last one still
// in play and the range shrinks: from 0 1 2 3, drawing position 1 gives 1 and leaves 0 3 2. Asking
// for more than arrayLength returns each index once.
std::vector<int> Battle::GetRandomSequence(int arrayLength, int count) {
  std::vector<int> values(std::max(0, arrayLength));
  for (int i = 0; i < arrayLength; ++i) values[i] = i;
  std::vector<int> out;
  int left = arrayLength;
  for (int k = 0; k < count && left > 0; ++k) {
    int r = Random::Range(0, left);
    out.push_back(values[r]);
    values[r] = values[left - 1];
    --left;
  }
  return out;
}

void Battle::RandomShowProp() {
  if (!scenePropParent) return;
  // Each slot first hides its variants, then shows one if it has one or two, or two different ones
  // if it has three or more.
  for (Transform* group : scenePropParent->children()) {
    std::vector<GameObject*> chosen;
    for (Transform* slot : group->children()) {
      std::vector<Transform*> variants = slot->children();
      for (Transform* v : variants) v->gameObject()->SetActive(false);
      if (variants.size() == 1) {
        chosen.push_back(variants[0]->gameObject());
      } else if (variants.size() == 2) {
        chosen.push_back(variants[Random::Range(0, 2)]->gameObject());
      } else if (variants.size() >= 3) {
        for (int idx : GetRandomSequence(static_cast<int>(variants.size()), 2)) chosen.push_back(variants[idx]->gameObject());
      }
    }
    for (GameObject* v : chosen) {
      // Set before the body is added, since physics engines commonly don't support concave meshes
      // on moving bodies.
      for (auto* mc : v->GetComponentsInChildren<MeshCollider>(true)) mc->convex = true;
      auto* rb = v->GetComponent<Rigidbody>();
      if (!rb) rb = v->AddComponent<Rigidbody>();
      // With x and z locked the prop stays upright and can turn only about y.
      rb->constraints = RigidbodyConstraints::FreezeRotationX | RigidbodyConstraints::FreezeRotationZ;
      auto* cap = v->GetComponent<CapsuleCollider>();
      if (!cap) cap = v->AddComponent<CapsuleCollider>();
      cap->isTrigger = true;
      // Half the height, so the capsule reaches from the prop's origin up to 1.5.
      cap->center = {0, 0.75f, 0};
      cap->radius = 0.2f;
      cap->height = 1.5f;
      if (!v->GetComponent<Prop>()) v->AddComponent<Prop>();
      // Last, so the prop becomes active with its components already in place.
      v->SetActive(true);
    }
  }
}

void Battle::RemoveProp(int id) {
  for (auto it = PropList.begin(); it != PropList.end(); ++it) {
    if (it->Raw() && it->Get() && (*it)->Id == id) {
      // Erasing invalidates the iterator, so the loop must end here.
      PropList.erase(it);
      return;
    }
  }
}

void Battle::ChooseCamp() {
  if (BattleForm::Instance) {
    // The player may answer after the match is gone; the reference then reads as null and the
    // callback does nothing.
    Ref<Battle> self(this);
    BattleForm::Instance->ChooseCamp([self] {
      if (self) self->CreateCamp1Role();
    });
  } else {
    PlayerCamp = Game::mode == Mode::butcher ? 2 : 1;
    CreateCamp1Role();
  }
  // The clock does not run yet: Update waits for IsStart, which CreateCamp1Role sets.
  Countdown = gameTime;
}

void Battle::CreateCamp1Role() {
  int count = static_cast<int>(PlayerList.size());
  // Picks the local player among the camp 1 indices: 1 to 4 with PlayerNum2 1 and five characters.
  // If the player is in camp 2, mPlayer is set later by CreateCamp2Role.
  if (PlayerCamp == 1 && count > PlayerNum2) mPlayer = PlayerList[Random::Range(PlayerNum2, count)];
  for (int i = PlayerNum2; i < count; ++i) {
    PlayerBase* p = PlayerList[i].Get();
    if (!p) continue;
    p->role_skin = InstantiateUnder("3D/Roles/2.prefab", &p->transform());
    if (p == mPlayer.Get()) {
      p->IsAi = false;
      if (!p->GetComponent<ThirdPersonController>()) p->gameObject()->AddComponent<ThirdPersonController>();
      if (CameraFollow::Instance) CameraFollow::Instance->SetTarget(p, false, false);
      if (BattleForm::Instance) BattleForm::Instance->Start_Camp1();
    } else {
      p->IsAi = true;
    }
    p->Start_Camp1();
  }
  IsStart = true;
  m_waitShown = true;
  // The match may be left before a timed step comes due: each step checks the controller lives.
  Ref<Battle> self(this);
  auto seq = Tweens::Sequence();
  // WaitTime() is read after the camp is known, so outside hide mode the delay is 15 seconds for
  // camp 1 and 5 for camp 2.
  seq->AppendInterval(static_cast<float>(WaitTime()))->AppendCallback([this, self] {
    if (!self) return;
    m_waitShown = false;
    if (BattleForm::Instance) BattleForm::Instance->RefreshTimeEnd();
    if (JiTanMask) JiTanMask->SetActive(false);
    CreateCamp2Role();
  });
}

// Brings camp 2 in while the game is frozen. Measured from the call, the bodies appear at 2 s, the
// laugh and camera shot come at 3 s, and control and normal time return at 5.5 s.
void Battle::CreateCamp2Role() {
  // Stays -1 when the local player is not in camp 2, so no index matches below and the whole camp
  // is run by AI.
  int localIndex = -1;
  if (PlayerCamp == 2 && !Camp2PlayerList.empty()) {
    localIndex = Random::Range(0, static_cast<int>(Camp2PlayerList.size()));
    mPlayer = Camp2PlayerList[localIndex];
  }
  Time::timeScale = 0;
  for (int i = PlayerNum2; i < static_cast<int>(PlayerList.size()); ++i) {
    PlayerBase* p = PlayerList[i].Get();
    if (p && p->IsAi) p->transform().SetPosition(p->SetRandomAreaPos());
  }
  if (IsHideMode() && mPlayer) {
    mPlayer->immobilizeTime = 999;
    mPlayer->playerState = PlayerState::immobilize;
  }
  PlayUnscaledEffect(79, 10);

  Ref<Battle> self(this);
  auto seq = Tweens::Sequence();
  seq->AppendInterval(2)->AppendCallback([this, self] {
    if (!self) return;
    for (int i = 0; i < PlayerNum2 && i < static_cast<int>(PlayerList.size()); ++i) {
      PlayerBase* p = PlayerList[i].Get();
      if (!p) continue;
      // Counts up one by one, so the form is refreshed for each character that enters.
      SetCamp2RoleNum(m_Camp2RoleNum + 1);
      p->role_skin = InstantiateUnder(Format("3D/Roles/{0}.prefab", 1), &p->transform());
    }
  });
  seq->AppendInterval(1)->AppendCallback([this, self] {
    if (!self) return;
    for (auto& h : Camp2PlayerList) {
      if (!h) continue;
      if (Animator* a = h->animator()) {
        a->SetTrigger("Laugh");
        // Without this the laugh would stand still, as the time scale is 0.
        SimulateAnimatorTimeline(a, true);
      }
    }
    if (CameraFollow::Instance && !Camp2PlayerList.empty()) CameraFollow::Instance->SetTargetBefore(Camp2PlayerList[0].Get());
  });
  seq->AppendInterval(2.5f)->AppendCallback([this, self, localIndex] {
    if (!self) return;
    for (int i = 0; i < static_cast<int>(Camp2PlayerList.size()); ++i) {
      PlayerBase* h = Camp2PlayerList[i].Get();
      if (!h) continue;
      if (i == localIndex) {
        // The control flag is settled before Start_Camp2 is called, as with Start_Camp1 for the
        // other camp.
        h->IsAi = false;
        if (!h->GetComponent<ThirdPersonController>()) h->gameObject()->AddComponent<ThirdPersonController>();
        if (CameraFollow::Instance) CameraFollow::Instance->SetTarget(h, true, false);
        if (BattleForm::Instance) BattleForm::Instance->Start_Camp2();
      } else {
        h->IsAi = true;
      }
      h->Start_Camp2();
    }
    if (PlayerCamp == 1 && CameraFollow::Instance && !Camp2PlayerList.empty())
      CameraFollow::Instance->SetTarget(Camp2PlayerList[0].Get(), true, true);
    if (BattleForm::Instance) BattleForm::Instance->ImgPrompt("zi1");
    // Ends the freeze set at the top of this method; it has to come after the staged steps.
    Time::timeScale = 1;
  });
  // Needed because the time scale is 0: on scaled time the sequence would not advance and the
  // freeze would not end.
  SimulateTweenTimeline(seq.get());
}

// Without a form, IsEnd alone tells that the match is over.
bool Battle::Decided() const { return IsEnd || (BattleForm::Instance && BattleForm::Instance->IsOver()); }

void Battle::Update() {
  // The result is decided once: after the end is asked for, the clock stands still.
  if (!IsStart || Decided()) return;
  if (Countdown <= 0) {
    if (IsHideMode()) {
      NextStage();
    } else {
      WinOrFail = mPlayer && mPlayer->Camp == 1;
      if (BattleForm::Instance) BattleForm::Instance->GameOver();
    }
    // NextStage has set a new Countdown by now; ticking resumes on the next frame.
    return;
  }
  timer += Time::deltaTime;
  if (timer >= 1) {
    // Subtracting keeps the fraction: three frames of 0.4 s reach 1.2, count one second and leave
    // 0.2, so the clock doesn't drift.
    timer -= 1;
    --Countdown;
    ++m_clockElapsed;
    // Beeps for the first five seconds and from 9 down: with a gameTime of 195, at 194 to 190 and
    // again at 9 to 0.
    if ((Countdown >= gameTime - 5 && Countdown < gameTime) || Countdown <= 9) Countdown_5();
  }
  if (BattleForm::Instance) {
    // Only while the wait runs: a tick that lands just after its end must not bring the counter back.
    if (m_waitShown && Countdown > gameTime - WaitTime())
      BattleForm::Instance->RefreshTime(WaitTime() + Countdown - gameTime);
    BattleForm::Instance->RefreshCountdown(FormatTime(static_cast<float>(Countdown)));
  }
}

void Battle::Countdown_5() { AudioMgr::instance().PlaySound("countdown.wav"); }

// Rounds to whole seconds and treats negatives as zero: 75.4 gives "1:15", 9 gives "09". An hour
// or more gives an empty string.
std::string Battle::FormatTime(float seconds) {
  long total = std::lround(seconds);
  if (total < 0) total = 0;
  long h = total / 3600, m = (total % 3600) / 60, s = total % 60;
  char buf[32];
  if (h > 0) return "";
  if (m > 0)
    std::snprintf(buf, sizeof buf, "%ld:%02ld", m, s);
  else
    std::snprintf(buf, sizeof buf, "%02ld", s);
  return buf;
}

// Hide mode alternates between stage 1, lasting cangTime, and stage 2, lasting zhaoTime. Going
// back to stage 1 starts a new round, and the match ends when Round passes 3. Both branches set
// gameTime, from which the clock is reloaded at the end.
void Battle::NextStage() {
  if (Stage == 1) {
    Stage = 2;
    gameTime = zhaoTime;
    m_waitShown = false;
    if (BattleForm::Instance) BattleForm::Instance->RefreshTimeEnd();
    for (auto& p : PlayerList) {
      // Living camp 1 characters are frozen where they are for the second stage; dead ones must
      // keep their state.
      if (!p || p->Camp != 1 || p->playerState == PlayerState::death) continue;
      p->playerState = PlayerState::immobilize;
      p->immobilizeTime = 999;
    }
    // In the first round the sequence started by CreateCamp1Role brings camp 2 in, so this
    // entrance is for later rounds.
    if (Round >= 2) HuntersEnterAgain();
  } else {
    gameTime = cangTime;
    ++Round;
    Stage = 1;
    m_waitShown = true;
    if (Round > 3) {
      if (!Decided()) WinOrFail = true;
      if (BattleForm::Instance) BattleForm::Instance->GameOver();
    } else {
      for (auto& p : PlayerList)
        if (p && p->Camp == 1) {
          p->immobilizeTime = 0;
          // A frozen hider thaws on its next frame: its freeze has now run its (zero) length.
        }
      if (CameraFollow::Instance && mPlayer) CameraFollow::Instance->SetTarget(mPlayer.Get(), false, false);
      if (BattleForm::Instance) BattleForm::Instance->StartCoroutine(BattleForm::Instance->RandomProp());
      for (auto& h : Camp2PlayerList) {
        if (!h) continue;
        h->playerState = PlayerState::immobilize;
        h->immobilizeTime = 999;
        // Camp 2 waits switched off and far outside the map until HuntersEnterAgain returns it.
        h->gameObject()->SetActive(false);
        h->transform().SetPosition({999, 999, 0});
      }
    }
  }
  Countdown = gameTime;
}

// Repeats the staging of CreateCamp2Role with the same 2, 3 and 5.5 second marks, but reuses the
// existing characters instead of creating skins.
void Battle::HuntersEnterAgain() {
  Time::timeScale = 0;
  PlayUnscaledEffect(79, 10);
  Ref<Battle> self(this);
  auto seq = Tweens::Sequence();
  seq->AppendInterval(2)->AppendCallback([this, self] {
    if (!self) return;
    for (auto& h : Camp2PlayerList) {
      if (!h) continue;
      // Cancels the 999 set by NextStage, which would otherwise hold the hunters after they
      // return.
      h->immobilizeTime = 0;
      h->transform().SetPosition({0, 1.6f, 0});
      h->transform().SetRotation(glm::quat(1, 0, 0, 0));
      // A navigation agent tracks its own position, so it is moved along with the transform;
      // otherwise it could pull the character back.
      if (auto* agent = h->agent.Get()) agent->Warp({0, 1.6f, 0});
      h->gameObject()->SetActive(true);
    }
  });
  seq->AppendInterval(1)->AppendCallback([this, self] {
    if (!self) return;
    for (auto& h : Camp2PlayerList)
      if (h && h->animator()) {
        h->animator()->SetTrigger("Laugh");
        SimulateAnimatorTimeline(h->animator(), true);
      }
    if (CameraFollow::Instance && !Camp2PlayerList.empty()) CameraFollow::Instance->SetTargetBefore(Camp2PlayerList[0].Get());
  });
  seq->AppendInterval(2.5f)->AppendCallback([this, self] {
    if (!self) return;
    if (CameraFollow::Instance && !Camp2PlayerList.empty()) CameraFollow::Instance->SetTarget(Camp2PlayerList[0].Get(), true, true);
    Time::timeScale = 1;
  });
  SimulateTweenTimeline(seq.get());
}

void Battle::StartSecondStage() {
  SetWeaponCamp(0);
  Weapon = ResourceManager::instance().Instantiate<GameObject>("3D/Props/0-1.prefab");
  if (Weapon) Weapon->transform().SetPosition({0, 2, 0});
  // Switched off again by the callback in CreateCamp1Role once the wait is over.
  if (JiTanMask) JiTanMask->SetActive(true);
}

// Flips the flag on each character, so a second call restores the first state.
void Battle::Transition() {
  for (auto& p : PlayerList)
    if (p) p->IsAttackType = !p->IsAttackType;
}

// Borrows the first character for the search and falls back to the origin when there is none.
glm::vec3 Battle::GetNavRandomPos() {
  if (!PlayerList.empty() && PlayerList[0]) return PlayerList[0]->GetRandomPos();
  return {0, 0, 0};
}

void Battle::SimulateAnimatorTimeline(Animator* animator, bool ignore) {
  if (animator) animator->updateMode = ignore ? AnimatorUpdateMode::UnscaledTime : AnimatorUpdateMode::Normal;
}

void Battle::SimulateTweenTimeline(Sequence* sequence) {
  // True makes the sequence ignore the time scale, which both camp 2 entrances rely on.
  if (sequence) sequence->SetUpdate(true);
}
