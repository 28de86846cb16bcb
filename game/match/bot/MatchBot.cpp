#include "game/match/bot/MatchBot.h"
#include "game/match/bot/MatchTrace.h"

#include <cmath>

#include "engine/core/Random.h"
#include "engine/core/Registry.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/ui/Selectable.h"
#include "game/match/battle/Battle.h"
#include "game/match/hud/BattleForm.h"
#include "game/match/player/PlayerBase.h"
#include "game/match/props/Area.h"
#include "game/match/props/Prop.h"
#include "game/match/view/CameraFollow.h"
#include "game/shell/Game.h"

using namespace engine;

HS_REGISTER_COMPONENT(MatchBot);

namespace {
constexpr float kPi = 3.14159265358979f;
float Yaw(glm::vec3 dir) { return std::atan2(dir.x, dir.z) * 180.0f / kPi; }
}  // namespace

std::string MatchReport::Line(const std::string& mode) const {
  return "match mode=" + mode + " camp=" + std::to_string(camp) + " result=" + (win ? "win" : "loss") +
         " clock=" + std::to_string(clock) + " captures=" + std::to_string(captures);
}

MatchReport& MatchBot::LastReport() {
  static MatchReport r;
  return r;
}

void MatchBot::WatchResults() {
  BattleForm::s_onGameOver = [] {
    Battle* b = Battle::Instance.Get();
    MatchReport& r = LastReport();
    r.ended = true;
    r.win = b && b->WinOrFail;
    r.camp = b ? b->PlayerCamp : 0;
    r.clock = b ? b->clockElapsed() : 0;
    r.captures = b ? std::max(0, b->Camp2RoleNum() - b->PlayerNum2) : 0;
    MatchTrace::Result(r);
  };
}

MatchBot* MatchBot::Install() {
  unsigned long long match = s_matchIndex;
  if (s_seeded) Random::InitState(s_seed * 1000003ULL + s_matchIndex++);
  MatchTrace::Install(s_seed, match);
  LastReport() = MatchReport{};
  WatchResults();
  return GameObject::Create("MatchBot")->AddComponent<MatchBot>();
}

bool MatchBot::Press(const char* path) {
  if (!BattleForm::Instance) return false;
  Transform* t = BattleForm::Instance->transform().Find(path);
  if (!t || !t->gameObject()->activeInHierarchy()) return false;
  auto* b = t->gameObject()->GetComponent<Button>();
  if (!b || !b->IsInteractable()) return false;
  b->Press();
  return true;
}

void MatchBot::Confirm() {
  Press("tips/btn_confirm");
  Press("prompt6/btn_changeCam");
}

void MatchBot::Steer(glm::vec3 dir) {
  dir.y = 0;
  if (glm::length(dir) < 1e-3f) {
    Input::SetAxis("Horizontal", 0);
    Input::SetAxis("Vertical", 0);
    return;
  }
  dir = glm::normalize(dir);
  // The joystick works relative to the view: turn the wanted direction into view space.
  float camYaw = 0;
  if (GameObject* cam = GameObject::FindWithTag("MainCamera")) camYaw = cam->transform().eulerAngles().y;
  float rel = (Yaw(dir) - camYaw) * kPi / 180.0f;
  Input::SetAxis("Horizontal", std::sin(rel));
  Input::SetAxis("Vertical", std::cos(rel));
}

void MatchBot::TurnTowards(glm::vec3 point) {
  CameraFollow* cf = CameraFollow::Instance.Get();
  if (!cf || cf->IsLook || Time::deltaTime <= 0) return;
  glm::vec3 d = point - cf->transform().position();
  float want = Yaw(d);
  float diff = std::fmod(want - cf->mX + 540.0f, 360.0f) - 180.0f;
  // A drag that turns the view by `diff` this frame.
  cf->Rota({diff * 50.0f / (cf->SpeedX * Time::deltaTime), 0});
}

void MatchBot::PlayHider(PlayerBase* me) {
  // A hider is seen when it moves in front of a hunter, and a disguise standing outside its home
  // area is struck more readily: walk into the disguise's own area early, then stand still.
  Battle* b = Battle::Instance.Get();
  glm::vec3 pos = me->transform().position();
  bool huntersHere = false;
  for (auto& h : b->Camp2PlayerList) huntersHere = huntersHere || (h && h->Camp == 2 && !h->IsPause);
  Area* home = nullptr;
  for (auto& a : b->AreaList)
    if (a && me->m_prop && a->Num == me->m_prop->AreaNum) home = a.Get();
  bool inside = home && home->GetAreaNum(pos) == home->Num;
  if (!huntersHere && home && (!inside || m_goalTimer <= 0)) {
    if (m_goalTimer <= 0 || !inside) {
      if (m_goalTimer <= 0) m_goal = home->GetRandomPos();
      m_goalTimer = 20;
    }
  }
  glm::vec3 to = m_goal - pos;
  to.y = 0;
  bool walking = !huntersHere && m_goalTimer > 0 && glm::length(to) > 0.8f;
  Steer(walking ? to : glm::vec3(0));
  if (huntersHere && me->dis_zhui < 2.5f) {
    static const char* skills[] = {"xia/btn_skill1", "xia/btn_skill2", "xia/btn_skill3"};
    Press(skills[Random::Range(0, 3)]);
  }
}

void MatchBot::PlayHunter(PlayerBase* me) {
  Battle* b = Battle::Instance.Get();
  glm::vec3 pos = me->transform().position();
  // The nearest hider in the open, else the nearest standing prop.
  Component* best = nullptr;
  float bestD = 1e9f;
  for (auto& p : b->PlayerList) {
    if (!p || p.Get() == me || p->Camp != 1 || p->playerState == PlayerState::death || p->IsHide) continue;
    if (p->playerState != PlayerState::run && p->playerState != PlayerState::immobilize) continue;
    float d = glm::length(p->transform().position() - pos);
    if (d < bestD && d < 8) best = p.Get(), bestD = d;
  }
  if (!best) {
    Component* cur = m_target.Get();
    auto* curProp = dynamic_cast<Prop*>(cur);
    if (curProp && curProp->Type == 1 && curProp->gameObject()->activeInHierarchy()) {
      best = curProp;
    } else {
      for (auto& p : b->PropList) {
        if (!p || p->Type != 1 || !p->gameObject()->activeInHierarchy()) continue;
        float d = glm::length(p->transform().position() - pos) + Random::Range(0.0f, 6.0f);
        if (d < bestD) best = p.Get(), bestD = d;
      }
    }
  }
  m_target = best;
  if (!best) {
    Steer({0, 0, 0});
    return;
  }
  glm::vec3 at = best->transform().position();
  TurnTowards(at);
  glm::vec3 to = at - pos;
  to.y = 0;
  if (glm::length(to) > 1.0f)
    Steer(to);
  else
    Steer({0, 0, 0});
  if (glm::length(to) < 1.4f && me->playerState == PlayerState::run) Press("xia/btn_attack");
}

void MatchBot::Update() {
  Confirm();
  Battle* b = Battle::Instance.Get();
  if (!b || b->IsEnd || !b->mPlayer) return;
  PlayerBase* me = b->mPlayer.Get();
  if (me->IsPause || me->playerState == PlayerState::death) {
    Steer({0, 0, 0});
    return;
  }
  if (me->Camp == 1)
    PlayHider(me);
  else
    PlayHunter(me);
}
