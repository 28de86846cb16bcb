#include "game/match/bot/MatchBot.h"
#include "game/match/bot/MatchTrace.h"

#include <cmath>

#include "engine/core/Random.h"
#include "engine/core/Registry.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/nav/NavMesh.h"
#include "engine/ui/Selectable.h"
#include "game/match/battle/Battle.h"
#include "game/match/hud/BattleForm.h"
#include "game/match/player/PlayerBase.h"
#include "game/match/player/ThirdPersonController.h"
#include "game/match/props/Area.h"
#include "game/match/props/Prop.h"
#include "game/match/view/CameraFollow.h"
#include "game/shell/Game.h"

using namespace engine;

HS_REGISTER_COMPONENT(MatchBot);

namespace {
constexpr float kPi = 3.14159265358979f;
// The bot's skill as a hunter: how long it looks a prop over, and how often it strikes one.
constexpr float kLookOver = 1.5f;
constexpr int kStrikePercent = 35;
// Kept within kSpotRadius of one spot for kLeaveSpotAfter seconds, the hunter walks elsewhere for
// kEscapeFor seconds.
constexpr float kSpotRadius = 1.5f;
constexpr float kLeaveSpotAfter = 9.0f;
constexpr float kEscapeFor = 6.0f;
// A hider bot reacts to a hunter heading for its disguise from this near.
constexpr float kSeekerNear = 4.0f;
// A hunter bot sees a moving hider within this half-angle of its view, or hears it this near.
constexpr float kViewHalfAngle = 50.0f;
constexpr float kHeardWithin = 2.0f;
// What a full hunter goes for, or stands this near, a hunter bot in a team leaves to it.
constexpr float kTeammateNear = 6.0f;
// Standing this high, the hunter bot is up on furniture (the house's floors lie below 0.3).
constexpr float kOnFurniture = 0.45f;
// A hunter bot boxed in strikes a prop this near (flat) out of its way.
constexpr float kStrikeOutWithin = 1.8f;
// Another full hunter already goes for it: a team player takes something else.  (A mutated hunter
// only cages what it catches, so what it chases is still worth a strike.)
bool TeammateOn(const engine::Component* c, const PlayerBase* me) {
  for (auto& h : Battle::Instance->PlayerList)
    if (h && h.Get() != me && h->Camp == 2 && h->camp2Type == Camp2Type::mother &&
        (h->Target.Get() == c || h->Target_Prop.Get() == c ||
         glm::length(h->transform().position() - c->transform().position()) < kTeammateNear))
      return true;
  return false;
}
// The direction the view looks along (flat), from the camera's yaw.
glm::vec2 ViewDir() {
  float yaw = 0;
  if (engine::GameObject* cam = engine::GameObject::FindWithTag("MainCamera")) yaw = cam->transform().eulerAngles().y;
  return {std::sin(yaw * kPi / 180.0f), std::cos(yaw * kPi / 180.0f)};
}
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
  // Pitch down (positive) towards the point, as a player lowers the view onto what it strikes.
  float flat = glm::length(glm::vec2(d.x, d.z));
  float pitch = std::atan2(-d.y, std::max(flat, 0.1f)) * 180.0f / kPi;
  float pitchDiff = pitch - cf->mY;
  // A drag that turns the view by `diff` (and tilts it by `pitchDiff`) this frame.
  float per = 50.0f / Time::deltaTime;
  cf->Rota({diff * per / cf->SpeedX, -pitchDiff * per / cf->SpeedY});
}

void MatchBot::WalkTo(glm::vec3 goal, float dt) {
  glm::vec3 pos = Self()->transform().position();
  // Pressed against a wall or a piece of furniture the path runs past: step aside a moment, and
  // tell the caller, which may choose another goal.
  if (m_clock - m_walkedAt > 0.2f) m_walkStill.seconds = 0;  // it stood by choice in between
  m_walkedAt = m_clock;
  m_walkStill.Count(pos, 0.3f, dt);
  if (m_walkSideTimer > 0) {
    m_walkSideTimer -= dt;
    Steer(m_walkSide);
    return;
  }
  if (m_walkStill.seconds > 1.5f) {
    m_walkStill.seconds = 0;
    m_walkBlocked = true;
    m_pathTimer = 0;
    m_walkSide = glm::vec3(Random::Range(-1.0f, 1.0f), 0, Random::Range(-1.0f, 1.0f));
    m_walkSideTimer = 0.6f;
    Steer(m_walkSide);
    return;
  }
  m_pathTimer -= dt;
  if (m_pathTimer <= 0 || glm::length(goal - m_pathGoal) > 0.5f) {
    m_pathTimer = 0.5f;
    m_pathGoal = goal;
    NavMeshPath path;
    m_corners.clear();
    NavMeshHit from, to;
    glm::vec3 a = NavMesh::SamplePosition(pos, from, 2, NavMesh::AllAreas) ? from.position : pos;
    glm::vec3 b = NavMesh::SamplePosition(goal, to, 2, NavMesh::AllAreas) ? to.position : goal;
    if (NavMesh::CalculatePath(a, b, NavMesh::AllAreas, path) && path.status != NavMeshPathStatus::PathInvalid)
      m_corners = path.corners;
    m_corners.push_back(goal);
    m_corner = 0;
  }
  // The next corner that is not already reached.
  while (m_corner + 1 < m_corners.size()) {
    glm::vec3 c = m_corners[m_corner] - pos;
    if (glm::length(glm::vec2(c.x, c.z)) > 0.4f) break;
    ++m_corner;
  }
  glm::vec3 next = m_corners.empty() ? goal : m_corners[m_corner];
  Steer(next - pos);
}

void MatchBot::Roam(glm::vec3 pos, float dt) {
  Battle* b = Battle::Instance.Get();
  m_roamTimer -= dt;
  glm::vec3 to = m_roam - pos;
  if (m_roamTimer <= 0 || glm::length(glm::vec2(to.x, to.z)) < 1) {
    if (b && !b->AreaList.empty())
      if (Area* a = b->AreaList[Random::Range(0, static_cast<int>(b->AreaList.size()))].Get()) m_roam = a->GetRandomPos();
    m_roamTimer = 10;
  }
  WalkTo(m_roam, dt);
}

glm::vec3 MatchBot::CrowdedSpot(Area& area) {
  Battle* b = Battle::Instance.Get();
  glm::vec3 best = area.GetRandomPos();
  int most = -1;
  for (int i = 0; i < 16; ++i) {
    glm::vec3 g = area.GetRandomPos();
    int n = 0;
    bool clear = true;  // a swing at a prop next to the disguise would catch it too
    for (auto& p : b->PropList) {
      if (!p || p->Type != 1 || p->player) continue;
      float d = glm::length(p->transform().position() - g);
      if (d < 8) ++n;
      if (d < 1.5f) clear = false;
    }
    if (clear && n > most) most = n, best = g;
  }
  return best;
}

bool MatchBot::GivenUp(const Component* c) const {
  auto it = m_givenUp.find(c);
  return it != m_givenUp.end() && it->second > m_clock;
}

void MatchBot::PlayHider(PlayerBase* me, float dt) {
  // Seen when it moves in front of a hunter; a disguise that stops outside its home area is
  // marked for good (searched first, struck more readily): never stop outside the home area,
  // inside it stand still while a hunter is near or looking this way, run when one is upon it.
  Battle* b = Battle::Instance.Get();
  glm::vec3 pos = me->transform().position();
  PlayerBase* threat = nullptr;
  float threatD = 1e9f;
  bool watched = false;  // a hunter faces this way: moving now would be seen
  for (auto& p : b->PlayerList) {
    if (!p || p->Camp != 2 || p->IsPause || !p->gameObject()->activeInHierarchy()) continue;
    glm::vec3 d = pos - p->transform().position();
    float len = glm::length(d);
    if (len < threatD) threat = p.Get(), threatD = len;
    if (len > 1e-3f && glm::dot(p->transform().forward(), d / len) > std::cos(85.0f * kPi / 180.0f)) watched = true;
  }
  Area* home = nullptr;
  for (auto& a : b->AreaList)
    if (a && me->m_prop && a->Num == me->m_prop->AreaNum) home = a.Get();
  bool inside = home && home->GetAreaNum(pos) == home->Num;
  m_goalTimer -= dt;
  if (m_walkBlocked) m_goalTimer = 0;  // the way there is blocked: choose again
  m_walkBlocked = false;
  // Chased and about to be reached: run; a chaser farther off loses a hider that stands still.
  bool chased = threat && threat->Target.Get() == me && threatD < 3;
  // A hunter walking straight at the disguise is about to examine it: a player sees it come.
  PlayerBase* seeker = nullptr;
  for (auto& p : b->PlayerList)
    if (p && p->Camp == 2 && !p->IsPause && me->m_prop && p->Target_Prop.Get() == me->m_prop.Get() &&
        glm::length(p->transform().position() - pos) < kSeekerNear)
      seeker = p.Get();
  if (seeker && !chased) {
    chased = true;
    threat = seeker;
    threatD = glm::length(seeker->transform().position() - pos);
    if (!b->Camp2PlayerList.empty() && b->Camp2PlayerList[0].Get() == seeker) Press("xia/btn_skill3");
    Press("xia/btn_skill2");
  }
  if (chased) {
    // Away from the hunter: the farthest of a few points of the areas.
    if (m_goalTimer <= 0 || glm::length(m_goal - pos) < 1) {
      float best = -1;
      for (int i = 0; i < 6 && !b->AreaList.empty(); ++i) {
        Area* a = b->AreaList[Random::Range(0, static_cast<int>(b->AreaList.size()))].Get();
        if (!a) continue;
        glm::vec3 g = a->GetRandomPos();
        float away = glm::length(g - threat->transform().position()) - 0.5f * glm::length(g - pos);
        if (away > best) best = away, m_goal = g;
      }
      m_goalTimer = 4;
    }
    WalkTo(m_goal, dt);
  } else if (inside && (watched || (threat && threatD < 6))) {
    Steer({0, 0, 0});  // a standing disguise is found only by chance
  } else {
    // A spot in the home area among many props, so the disguise is one of many to search; once
    // there, stand: a disguise that stops again is unexamined again.
    if (home && (!inside || m_goalArea != home) && m_goalTimer <= 0) {
      m_goal = CrowdedSpot(*home);
      m_goalArea = home;
      m_goalTimer = 6;
    }
    glm::vec3 to = m_goal - pos;
    to.y = 0;
    if (glm::length(to) > 0.8f)
      WalkTo(m_goal, dt);
    else
      Steer({0, 0, 0});
  }
  if (threat && me->dis_zhui < 2.5f) {
    static const char* skills[] = {"xia/btn_skill1", "xia/btn_skill2", "xia/btn_skill3"};
    Press(skills[Random::Range(0, 3)]);
  }
}

void MatchBot::PlayHunter(PlayerBase* me, float dt) {
  Battle* b = Battle::Instance.Get();
  glm::vec3 pos = me->transform().position();
  // Up on a piece of furniture (pushed up there among props): no path leads down from there,
  // so try one direction after another until it steps off.
  if (pos.y > kOnFurniture) {
    m_upTimer += dt;
    if (m_upTimer > 0.5f) {
      m_offTimer -= dt;
      if (m_offTimer <= 0) {
        m_offDir = (m_offDir + 3) % 8;  // every direction in turn, each far from the last
        m_offTimer = 0.6f;
      }
      float a = m_offDir * kPi / 4;
      Steer({std::sin(a), 0, std::cos(a)});
      return;
    }
  } else {
    if (m_upTimer > 0.5f && m_target) {
      // Down again: what it went for took it up there; leave that a while.
      m_givenUp[m_target.Get()] = m_clock + 30;
      m_target.Reset();
    }
    m_upTimer = 0;
  }
  // Kept to one spot too long -- pinned on furniture, or working through a cluster of props
  // that all stand within reach: leave what it was after and walk to another room a while.
  m_spot.Count(pos, kSpotRadius, dt);
  if (m_spot.seconds > kLeaveSpotAfter && m_escapeTimer <= 0) {
    if (m_target) m_givenUp[m_target.Get()] = m_clock + 30;
    m_target.Reset();
    m_escapeTimer = kEscapeFor;
    m_roamTimer = 0;  // a fresh point elsewhere
    m_spot.seconds = 0;
    m_still.seconds = 0;
  }
  if (m_escapeTimer > 0) {
    m_escapeTimer -= dt;
    m_still.Count(pos, 0.3f, dt);
    if (m_still.seconds > 0.5f) {
      // Boxed in by props it has pushed together: strike the nearest one out of the way (a
      // struck prop is gone a second later).
      Prop* box = nullptr;
      float boxD = kStrikeOutWithin;
      for (auto& p : b->PropList) {
        if (!p || p->Type != 1 || !p->gameObject()->activeInHierarchy()) continue;
        glm::vec3 d = p->transform().position() - pos;
        float flat = glm::length(glm::vec2(d.x, d.z));
        if (flat < boxD) box = p.Get(), boxD = flat;
      }
      if (box) {
        TurnTowards(box->transform().position() + glm::vec3(0, 0.7f, 0));
        Press("xia/btn_attack");
      }
    }
    if (m_still.seconds > 0.5f) {
      // Not getting anywhere on the path either (wedged between props and a fence): another
      // point, and every direction in turn until one leads out.
      m_roamTimer = 0;
      m_still.seconds = 0;
      m_offDir = (m_offDir + 3) % 8;
      float a = m_offDir * kPi / 4;
      m_sidestep = glm::vec3(std::sin(a), 0, std::cos(a));
      m_sidestepTimer = 0.5f;
    }
    if (m_sidestepTimer > 0) {
      m_sidestepTimer -= dt;
      Steer(m_sidestep);
    } else {
      Roam(pos, dt);
    }
    return;
  }
  // The nearest hider seen in the open, else a standing prop near by; one it has given up on
  // waits a while.
  Component* best = nullptr;
  float bestD = 1e9f;
  for (auto& p : b->PlayerList) {
    if (!p || p.Get() == me || p->Camp != 1 || p->playerState == PlayerState::death || p->IsHide) continue;
    if (p->playerState != PlayerState::run && p->playerState != PlayerState::immobilize) continue;
    if (GivenUp(p.Get()) || !p->gameObject()->activeInHierarchy()) continue;
    if (TeammateOn(p.Get(), me)) continue;
    float d = glm::length(p->transform().position() - pos);
    if (d > kHeardWithin) {
      // Seen only in front of the view, as on the screen.
      glm::vec3 to = p->transform().position() - pos;
      if (glm::dot(glm::normalize(glm::vec2(to.x, to.z)), ViewDir()) < std::cos(kViewHalfAngle * kPi / 180.0f)) continue;
    }
    if (d < bestD && d < 8) best = p.Get(), bestD = d;
  }
  if (!best) {
    auto* curProp = dynamic_cast<Prop*>(m_target.Get());
    if (curProp && curProp->Type == 1 && curProp->gameObject()->activeInHierarchy() && !GivenUp(curProp)) {
      best = curProp;
    } else {
      for (auto& p : b->PropList) {
        if (!p || p->Type != 1 || !p->gameObject()->activeInHierarchy() || GivenUp(p.Get())) continue;
        if (TeammateOn(p.Get(), me)) continue;
        float d = glm::length(p->transform().position() - pos) + Random::Range(0.0f, 6.0f);
        if (d < bestD) best = p.Get(), bestD = d;
      }
    }
  }
  if (best != m_target.Get()) {
    m_wiggles = 0;
    m_target = best;
    m_targetTimer = 0;
    m_lookTimer = 0;
    m_swings = 0;
    m_suspicious = Random::Range(0, 100) < kStrikePercent;
  }
  if (!best) {
    Roam(pos, dt);  // nothing left worth a look here: walk on elsewhere
    return;
  }
  m_targetTimer += dt;
  glm::vec3 at = best->transform().position();
  glm::vec3 to = at - pos;
  to.y = 0;
  float flat = glm::length(to);
  // Aim at the middle of the body or prop (a prop's hit capsule stands 1.5 high).
  TurnTowards(at + glm::vec3(0, 0.7f, 0));
  bool grounded = !ThirdPersonController::Instance || ThirdPersonController::Instance->Grounded;
  bool level = pos.y < at.y + 0.3f;  // not standing on something above it
  m_still.Count(pos, 0.3f, dt);
  if (m_still.seconds > 2 && (flat > 0.9f || !level)) {
    // Caught on something: step aside a moment, as a player wiggles free; caught again and
    // again, leave this target for another.
    // Off to open floor a few steps away (the nearest walkable point), else any direction.
    glm::vec3 off(Random::Range(-3.0f, 3.0f), 0, Random::Range(-3.0f, 3.0f));
    NavMeshHit hit;
    m_sidestep = NavMesh::SamplePosition(pos + off, hit, 3, NavMesh::AllAreas) ? hit.position - pos : off;
    m_sidestepTimer = 1.2f;
    m_still.seconds = 0;
    if (++m_wiggles >= 3) {
      m_wiggles = 0;
      m_givenUp[best] = m_clock + 30;
      m_target.Reset();
      return;
    }
  }
  if (m_sidestepTimer > 0) {
    m_sidestepTimer -= dt;
    Steer(m_sidestep);
  } else if (flat > 0.9f || !level) {
    WalkTo(at, dt);
  } else {
    Steer({0, 0, 0});
  }
  bool isProp = dynamic_cast<Prop*>(best) != nullptr;
  if (flat < 1.3f && level && grounded && me->playerState == PlayerState::run) {
    // A moving hider is struck at once; a prop is looked over first and struck only when it
    // looks suspicious -- a player cannot tell a disguise from a prop.
    m_lookTimer += dt;
    if (!isProp || (m_lookTimer >= kLookOver && m_suspicious)) {
      if (Press("xia/btn_attack")) ++m_swings;
    } else if (m_lookTimer >= kLookOver) {
      m_givenUp[best] = m_clock + 60;
      m_target.Reset();
      return;
    }
  }
  // Out of reach, or struck at and still standing: look elsewhere for a while.
  if (m_targetTimer > 12 || m_swings >= 3) {
    m_givenUp[best] = m_clock + 30;
    m_target.Reset();
  }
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
  m_clock += Time::deltaTime;
  if (me->Camp == 1)
    PlayHider(me, Time::deltaTime);
  else
    PlayHunter(me, Time::deltaTime);
}

float MatchBot::SpotClock::Count(glm::vec3 pos, float radius, float dt) {
  glm::vec3 d = pos - from;
  if (glm::length(glm::vec2(d.x, d.z)) > radius) {
    from = pos;
    seconds = 0;
  } else {
    seconds += dt;
  }
  return seconds;
}

PlayerBase* MatchBot::Self() const {
  Battle* b = Battle::Instance.Get();
  return b ? b->mPlayer.Get() : nullptr;
}
