/*
 * Runs one character of the match, hider or hunter, local or computer-driven. Start_Camp1 or
 * Start_Camp2 sets up its camp, and Update then drives a small state machine on playerState:
 * hiders walk, rest as props and change disguise, while hunters choose a target, walk to it, look
 * and strike. A strike comes back through OnStruckBy on the victim, which freezes it, kills it or
 * turns it into a hunter. Model swaps destroy the old body, so the cached animators must be reset
 * with it, and delayed steps run in tween sequences that check the character still exists.
 */
#include "game/match/player/PlayerBase.h"

#include <cmath>

#include "engine/anim/Animator.h"
#include "engine/core/Random.h"
#include "engine/core/Registry.h"
#include "engine/core/Template.h"
#include "engine/core/Time.h"
#include "engine/nav/NavMesh.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/physics/Collider.h"
#include "engine/tween/Tween.h"
#include "game/content/AudioMgr.h"
#include "game/content/ResourceManager.h"
#include "game/match/MatchObjects.h"
#include "game/match/anim/AnimatorMono.h"
#include "game/match/battle/Battle.h"
#include "game/match/config/PropCfgMgr.h"
#include "game/match/fx/ParticleManager.h"
#include "game/match/fx/ParticleTimer.h"
#include "game/match/fx/StrikeFeedback.h"
#include "game/match/hud/BattleForm.h"
#include "game/match/player/ThirdPersonController.h"
#include "game/match/props/Area.h"
#include "game/match/props/Prop.h"
#include "game/match/view/CameraFollow.h"
#include "game/match/view/JoystickController.h"
#include "game/shell/Game.h"
#include "game/shell/GameLogger.h"

using namespace engine;

HS_REGISTER_COMPONENT(PlayerBase, b.Field("Id", &PlayerBase::Id)
                                      .Field("Camp", &PlayerBase::Camp)
                                      .Field("IsAi", &PlayerBase::IsAi)
                                      .Field("camp2Type", &PlayerBase::camp2Type)
                                      .Field("playerState", &PlayerBase::playerState)
                                      .Field("hp", &PlayerBase::hp)
                                      .Field("speed", &PlayerBase::speed)
                                      .Field("IsSuper", &PlayerBase::IsSuper)
                                      .Field("IsHide", &PlayerBase::IsHide)
                                      .Field("emojiTime", &PlayerBase::emojiTime)
                                      .Field("immobilizeTime", &PlayerBase::immobilizeTime)
                                      .Field("AttackRange", &PlayerBase::AttackRange)
                                      .Field("AreaDis", &PlayerBase::AreaDis)
                                      .Field("role_skin", &PlayerBase::role_skin)
                                      .Field("dis_zhui", &PlayerBase::dis_zhui)
                                      .Method("Start_Camp1", &PlayerBase::Start_Camp1)
                                      .Method("Start_Camp2", &PlayerBase::Start_Camp2)
                                      .Method("Attack", &PlayerBase::Attack)
                                      .Method("SetEmoji", &PlayerBase::SetEmoji)
                                      .Method("ChangeWeapon", &PlayerBase::ChangeWeapon));

namespace {
// These helpers return whatever the static reference holds at the moment of the call, which can be
// null, so test the result unless the caller has already done so.
Battle* B() { return Battle::Instance.Get(); }
BattleForm* HUD() { return BattleForm::Instance.Get(); }
CameraFollow* Cam() { return CameraFollow::Instance.Get(); }
bool IsMode(Mode m) { return Game::mode == m; }
float Dist(const Transform& a, const Transform& b) { return glm::length(a.position() - b.position()); }
// Ignores height, so a prop standing on furniture is as near as the floor below it.
float FlatDist(const Transform& a, const Transform& b) {
  glm::vec3 d = a.position() - b.position();
  return glm::length(glm::vec2(d.x, d.z));
}
// A standing prop in play: the disguise of a caught hider goes with its hidden body.
bool Strikeable(const Prop* p) { return p && p->Type == 1 && p->gameObject()->activeInHierarchy(); }
// A computer character kept to one spot this long (seconds) while it means to move is held up.
constexpr float kPressedUpAfter = 1.5f;
// Longer than kPressedUpAfter on purpose of order: between 1.5 and 4 seconds of standing still a
// hunter close to its goal can strike it, and only after that does it give the goal up.
constexpr float kGiveUpAfter = 4.0f;
// How far beyond its reach a hunter pressed up against a body still reaches it: two body radii.
constexpr float kBodyAllowance = 0.8f;
// The longest a hunter chases one target before it looks for another.
constexpr float kChaseFor = 15.0f;
// Longer than any strike, look or laugh animation lasts (seconds).
constexpr float kLongestAnimation = 6.0f;
// Moving less than this is keeping to one spot: wide enough that a character jostled to and fro
// at a doorway or against furniture counts as held up.
constexpr float kStillRadius = 1.0f;
// A path that ends this far (straight line) from the hunter's goal does not reach it.
constexpr float kReachedWithin = 2.5f;
// How long a hunter leaves alone a target it could not reach.
constexpr float kIgnoreFor = 10.0f;

}  // namespace

PlayerBase::PlayerBase() = default;

// ------------------------------------------------------------------ properties

Animator* PlayerBase::animator() {
  // Looked up on first use and then cached. Whoever replaces role_skin must reset this cache and
  // the one in animatorMono, or the next lookup will not be made on the new body.
  if (!m_animator && role_skin) m_animator = role_skin->GetComponentInChildren<Animator>(true);
  return m_animator.Get();
}
void PlayerBase::SetAnimator(Animator* a) { m_animator = a; }

AnimatorMono* PlayerBase::animatorMono() {
  if (!m_animatorMono && animator()) m_animatorMono = animator()->gameObject()->GetComponent<AnimatorMono>();
  return m_animatorMono.Get();
}
void PlayerBase::SetAnimatorMono(AnimatorMono* m) { m_animatorMono = m; }

float PlayerBase::Speed() const { return speed + skill.speed(); }
// Hide mode has 999 seconds between automatic changes, long enough to amount to none in a short
// match; the other modes have 50.
float PlayerBase::ChangeTime() const { return IsMode(Mode::hide) ? 999.0f : 50.0f; }
bool PlayerBase::IsLocal() const { return B() && B()->mPlayer.Get() == this; }

void PlayerBase::StopAgent() {
  // A disabled agent is left alone. Clearing the velocity as well as stopping keeps the character
  // from sliding on, and the destination is not touched here.
  if (!agent || !agent->isActiveAndEnabled()) return;
  agent->SetIsStopped(true);
  agent->SetVelocity({0, 0, 0});
}

void PlayerBase::ResumeAgent() {
  if (agent && agent->isActiveAndEnabled()) agent->SetIsStopped(false);
}

void PlayerBase::ApplySpeed() {
  // The animator and the agent get the same figure, skill bonus included, so the stride matches
  // the pace.
  if (Animator* a = animator()) a->SetFloat("Speed", Speed());
  if (agent) agent->speed = Speed();
}

void PlayerBase::SetDestination(glm::vec3 p) {
  if (agent && agent->isActiveAndEnabled()) agent->SetDestination(p);
}

bool PlayerBase::AgentArrived(float within) const {
  // A disabled agent never counts as arrived, and neither does one whose path is still being
  // computed, because its remaining distance does not describe the new destination yet.
  if (!agent || !agent->isActiveAndEnabled()) return false;
  return !agent->pathPending() && agent->remainingDistance() < within;
}

// ------------------------------------------------------------------ lifecycle

void PlayerBase::Awake() {
  agent = GetComponent<NavMeshAgent>();
  // The agent and the collider start switched off; Start_Camp1 and Start_Camp2 enable them for
  // computer characters only.
  if (agent) agent->SetEnabled(false);
  capsuleCollider = GetComponent<CapsuleCollider>();
  if (capsuleCollider) capsuleCollider->SetEnabled(false);
  if (Transform* wo = transform().Find("wo")) {
    me = wo->gameObject();
    me->SetActive(false);
  }
  if (Transform* e = transform().Find("emoji")) emoji = e->gameObject();
  skill.Init(this);
}

std::string PlayerBase::GetRandomProp() {
  auto& list = PropCfgMgr::Instance().TypeAllList;
  // The random draw comes first so that the HUD's choice can override it for the local player.
  // With an empty table the previous propCfgItem stays in use, and the error is reached only when
  // there was none. Callers rely on propCfgItem being updated here along with the returned path.
  if (!list.empty()) propCfgItem = list[Random::Range(0, static_cast<int>(list.size()))];
  if (IsLocal() && HUD() && HUD()->propCfgItem) propCfgItem = HUD()->propCfgItem;
  if (!propCfgItem) {
    GameLogger::LogError("PlayerBase: the prop table is empty; no disguise to choose");
    return "";
  }
  return Format("3D/Props/{0}.prefab", propCfgItem->name);
}

void PlayerBase::Start_Camp1() {
  Camp = 1;
  IsPause = false;
  speed = 3;
  m_animator.Reset();
  m_animatorMono.Reset();
  animator();
  animatorMono();
  // The character with Id 1 keeps the place it already has; the others are scattered over the
  // first area. A random point is pulled onto the mesh if there is mesh within 5 units, otherwise
  // it is used as it is.
  if (Id != 1 && B() && !B()->AreaList.empty() && B()->AreaList[0]) {
    glm::vec3 p = B()->AreaList[0]->GetRandomPos();
    NavMeshHit hit;
    if (NavMesh::SamplePosition(p, hit, 5, NavMesh::AllAreas)) p = hit.position;
    transform().SetPosition(p);
    if (agent && agent->isActiveAndEnabled()) agent->Warp(p);
  }
  std::string path = GetRandomProp();
  role_skin2 = path.empty() ? nullptr : InstantiateUnder(path, &transform());
  if (role_skin2) {
    // The prop stays hidden while it is set up, and the swap further down hides the body and shows
    // the prop together.
    role_skin2->SetActive(false);
    m_prop = role_skin2->GetComponent<Prop>();
    if (m_prop && propCfgItem) m_prop->Init(propCfgItem->area, propCfgItem->speed);
  }
  if (IsAi) {
    SwitchState(PlayerState::run);
    // The agent has to be enabled before the warp and the destination, because SetDestination
    // ignores an inactive agent. The warp lines it up with the position chosen above.
    if (agent) {
      agent->SetEnabled(true);
      agent->Warp(transform().position());
    }
    SetDestination(GetRandomPos());
    ApplySpeed();
    if (capsuleCollider) capsuleCollider->SetEnabled(true);
  } else if (me) {
    me->SetActive(true);
  }
  if (role_skin) role_skin->SetActive(false);
  if (role_skin2) role_skin2->SetActive(true);
  // The movement effect is created once and kept hidden; SwitchState shows it on the next entry
  // into run and hides it on any other change.
  effect_move = PlayEffectUnder(112, 999, false, &transform());
  if (effect_move) effect_move->SetActive(false);
}

void PlayerBase::Start_Camp2() {
  IsPause = false;
  Camp = 2;
  // The layer follows the camp, so every path that turns a character into a hunter has to set it,
  // as ChangeCamp2 and ChangeCamp also do.
  gameObject()->layer = Layers::NameToLayer("Camp2");
  speed = camp2Type == Camp2Type::mother ? 3.5f : 3.0f;
  m_animator.Reset();
  m_animatorMono.Reset();
  animator();
  animatorMono();
  SwitchState(PlayerState::run);
  if (IsAi) {
    if (agent) {
      agent->SetEnabled(true);
      agent->Warp(transform().position());
    }
    ApplySpeed();
    if (capsuleCollider) capsuleCollider->SetEnabled(true);
  }
}

void PlayerBase::SwitchState(PlayerState state) {
  // Returning early for an unchanged state makes the entry effects below run once per change. Code
  // that assigns playerState directly bypasses them.
  if (playerState == state) return;
  playerState = state;
  if (effect_move) effect_move->SetActive(false);
  if (state == PlayerState::run) {
    speedUpTimer = 0;
    if (effect_move) effect_move->SetActive(true);
  } else if (state == PlayerState::idle) {
    if (m_prop) m_prop->CheckArea();
  }
}

void PlayerBase::Update() {
  // A paused character is frozen as a whole: its states, disguise timer and emoji timer all stand
  // still. ChangeCamp2 depends on this while the body is being swapped.
  if (IsPause || !B() || B()->IsEnd) return;
  if (Camp == 1)
    UpdateCamp1();
  else if (Camp == 2)
    UpdateCamp2();
  // The timer passes below zero once and then rests there, so the emoji is destroyed a single
  // time; SetEmoji arms it again.
  if (emojiTimer >= 0) {
    emojiTimer -= Time::deltaTime;
    if (emojiTimer < 0 && obj_emoji) Destroy(obj_emoji.Get());
  }
}

void PlayerBase::UpdateCamp1() {
  Battle* b = B();
  // Walking, freezing and resting advance only while WeaponCamp is 2 or more. The disguise timer
  // and the distance to the hunters below run regardless.
  if (b->WeaponCamp() >= 2) {
    switch (playerState) {
      case PlayerState::immobilize:
        if (IsAi && agent && agent->isActiveAndEnabled() && !agent->isStopped()) StopAgent();
        immobilizeTimer += Time::deltaTime;
        if (immobilizeTimer >= immobilizeTime) {
          immobilizeTimer = 0;
          if (IsAi) {
            ResumeAgent();
            // A thawed computer hider gets a fresh destination instead of resuming its old route.
            SetDestination(GetRandomPos());
            ApplySpeed();
          }
          SwitchState(PlayerState::run);
        }
        break;
      case PlayerState::run:
        if (IsAi) {
          if (agent && agent->isActiveAndEnabled() && agent->isStopped()) ResumeAgent();
          // Must run before the check on being held up, so that this frame's movement is already
          // counted.
          CountStill(Time::deltaTime);
          if (AgentArrived(0.5f)) {
            // Arriving turns the hider into a resting prop, and the idle case stops its agent on
            // the next update. It then rests until Change sends it off to another spot.
            SwitchState(PlayerState::idle);
          } else if (BlockedFor(kGiveUpAfter)) {
            // Held up on the way (a crowd at a door, a destination it cannot reach): walk elsewhere.
            m_stillTimer = 0;
            SetDestination(GetRandomPos());
          }
        }
        break;
      case PlayerState::idle:
        if (IsAi && agent && agent->isActiveAndEnabled() && !agent->isStopped()) StopAgent();
        break;
      default: break;
    }
  }
  ChangeTimer += Time::deltaTime;
  // The local player is warned five seconds ahead, at 45 of 50 seconds. isChangePrompt limits this
  // to one warning per cycle and is cleared when the change happens.
  if (IsLocal() && ChangeTimer >= ChangeTime() - 5 && !isChangePrompt) {
    isChangePrompt = true;
    if (HUD()) HUD()->ImgPrompt("You will");
    if (GameObject* fx = PlayEffectUnder(85, 5, true, &transform(), {0, 2, 0}))
      if (!fx->GetComponent<LookCamera>()) fx->AddComponent<LookCamera>();
  }
  if (ChangeTimer >= ChangeTime()) {
    ChangeTimer = 0;
    isChangePrompt = false;
    Change(false);
  }
  // Starting at 100 keeps the value far above the warning limit of 6 when there are no hunters.
  dis_zhui = 100;
  for (auto& h : b->Camp2PlayerList)
    if (h) dis_zhui = std::min(dis_zhui, Dist(transform(), h->transform()));
  if (IsLocal() && HUD()) HUD()->Warning(dis_zhui < 6, dis_zhui);
}

void PlayerBase::UpdateCamp2() {
  Battle* b = B();
  // A strike, look or laugh whose animation never reported its end (cut off by another
  // transition) would hold a computer hunter for good: end it after any animation's length.
  if (playerState != m_timedState) {
    m_timedState = playerState;
    m_stateFor = 0;
  }
  // Counts the time in the current state only; the reset above starts it again whenever the state
  // differs from the one last seen.
  m_stateFor += Time::deltaTime;
  if (IsAi && m_stateFor > kLongestAnimation) {
    if (playerState == PlayerState::attack) {
      AttackEnd();
    } else if (playerState == PlayerState::laugh) {
      LaughEnd();
    } else if (playerState == PlayerState::look) {
      // Goes straight back to run instead of through LookEnd, which would roll for a strike on the
      // prop.
      Target_Prop.Reset();
      SwitchState(PlayerState::run);
      ResumeAgent();
    }
  }
  switch (playerState) {
    case PlayerState::look:
      // The examined prop went (a disguise changed, a hider was caught): nothing left to examine.
      if (IsAi && !Target_Prop && !Target) {
        SwitchState(PlayerState::run);
        ResumeAgent();
        break;
      }
      // The hunter keeps watching for hiders while it examines a prop, and a hider that runs or is
      // frozen draws a strike whatever the prop's own odds.
      FindPlayerTarget();
      if (Target) {
        if (Dist(transform(), Target->transform()) > AttackRange) SwitchState(PlayerState::run);
        if (Target && (Target->playerState == PlayerState::run || Target->playerState == PlayerState::immobilize)) Attack(100);
      }
      break;
    case PlayerState::immobilize:
      if (IsAi && agent && agent->isActiveAndEnabled() && !agent->isStopped()) StopAgent();
      immobilizeTimer += Time::deltaTime;
      if (immobilizeTimer >= immobilizeTime) {
        immobilizeTimer = 0;
        if (agent && agent->isActiveAndEnabled() && agent->isStopped()) ResumeAgent();
        SwitchState(PlayerState::run);
      }
      break;
    case PlayerState::run:
      speedUpTimer += Time::deltaTime;
      if (!IsAi) break;
      // While WeaponCamp is 1, computer hunters only wander from one random point to the next and
      // search for nothing.
      if (b->WeaponCamp() == 1) {
        if (AgentArrived(0.5f)) SetDestination(GetRandomPos());
        break;
      }
      // Applied every frame so that a skill bonus takes effect as soon as it begins or ends.
      ApplySpeed();
      // A prop that can no longer be struck must be dropped first, because FindPropTarget keeps
      // any target it already has.
      if (Target_Prop && !Strikeable(Target_Prop.Get())) Target_Prop.Reset();
      // This clock advances only while hunting, so time spent looking, striking or frozen does not
      // use up the period for which a goal is ignored.
      m_huntClock += Time::deltaTime;
      FindPlayerTarget();
      // The search knows nothing of ignored goals, so its result is filtered afterwards. Losing
      // the hider here lets the hunter fall back to a prop in the same frame.
      if (Target && Ignored(Target.Get())) Target.Reset();
      if (Target) {
        SetDestination(Target->transform().position());
      } else {
        FindPropTarget();
        if (Target_Prop && Ignored(Target_Prop.Get())) Target_Prop.Reset();
        if (Target_Prop) SetDestination(Target_Prop->transform().position());
      }
      {
        // Only the address is compared, to notice a change of goal and give each new goal its own
        // chase time.
        const void* chased = Target ? static_cast<const void*>(Target.Get()) : static_cast<const void*>(Target_Prop.Get());
        if (chased != m_chased) {
          m_chased = chased;
          m_chaseTimer = 0;
        }
        m_chaseTimer += Time::deltaTime;
        CountStill(Time::deltaTime);
        // The agent stops short of a body standing in its way; a hunter pressed up against its
        // target for a moment is within reach of it.
        Component* goal = Target ? static_cast<Component*>(Target.Get()) : static_cast<Component*>(Target_Prop.Get());
        float goalDist = goal ? FlatDist(transform(), goal->transform()) : 0;
        // With an AttackRange of 1.5, for example, a hunter stuck for 1.5 seconds may strike from
        // anything under 2.3 units away.
        bool pressedUp = goal && BlockedFor(kPressedUpAfter) && goalDist < AttackRange + kBodyAllowance;
        // A path that cannot reach the goal (an island of the mesh, a spot on furniture) ends
        // short of it: arriving there is not reaching the goal.
        bool arrived = AgentArrived(AttackRange);
        // Suppose the path ends on an island 4 units from the prop: the agent has arrived, but 4
        // is not below 2.5, so the goal goes to the branch below and is ignored instead of struck.
        if (goal && ((arrived && goalDist < kReachedWithin) || pressedUp)) {
          m_stillTimer = 0;
          if (Target)
            Attack(100);
          else if (Target_Prop)
            Look();
        } else if (goal && (arrived || BlockedFor(kGiveUpAfter) || m_chaseTimer >= kChaseFor)) {
          // Out of reach for now: look for something else, as a player would.
          if (Target_Prop && !Target) Target_Prop->IsLooked = true;
          // The entry is needed besides IsLooked, because that flag is consulted only in the
          // search near the local hider, and the wider searches could pick the same prop again at
          // once.
          Ignore(goal);
          Target.Reset();
          Target_Prop.Reset();
          m_stillTimer = 0;
          m_chased = nullptr;
        } else if (!goal && (AgentArrived(0.5f) || BlockedFor(kGiveUpAfter))) {
          // Nothing to go for: walk on rather than stand where the last search ended.
          m_stillTimer = 0;
          SetDestination(GetRandomPos());
        }
      }
      break;
    default: break;
  }
}

void PlayerBase::Ignore(Component* goal) {
  // Expired and destroyed entries are cleared on each addition, which keeps the list short. A goal
  // ignored at clock 30 is free again once the clock reaches 40.
  std::erase_if(m_ignored, [this](const auto& e) { return !e.first || e.second <= m_huntClock; });
  m_ignored.emplace_back(Ref<Component>(goal), m_huntClock + kIgnoreFor);
}

bool PlayerBase::Ignored(const Component* goal) const {
  for (const auto& [g, until] : m_ignored)
    if (g.Get() == goal && until > m_huntClock) return true;
  return false;
}

// Counts the time spent within kStillRadius of one spot.
void PlayerBase::CountStill(float dt) {
  glm::vec3 d = transform().position() - m_stillFrom;
  // The reference spot moves only when the character leaves the circle around it, so small shoves
  // never reset the timer. A free walker at speed 3 leaves it about every third of a second, far
  // below the 1.5 second limit. Height is ignored.
  if (glm::length(glm::vec2(d.x, d.z)) > kStillRadius) {
    m_stillFrom = transform().position();
    m_stillTimer = 0;
  } else {
    m_stillTimer += dt;
  }
}

glm::vec3 PlayerBase::GetRandomPos() {
  NavMeshTriangulation tri = NavMesh::CalculateTriangulation();
  int n = static_cast<int>(tri.indices.size());
  // The exclusive upper bound n - 3 needs at least four indices to leave a choice. With fewer the
  // character's own position is returned, which amounts to staying put.
  if (n < 4 || tri.vertices.empty()) return transform().position();
  int k = Random::Range(0, n - 3);  // an offset in 0 .. count-4
  glm::vec3 a = tri.vertices[tri.indices[k]], bb = tri.vertices[tri.indices[k + 1]], c = tri.vertices[tri.indices[k + 2]];
  float u = Random::value(), w = Random::value();
  // Two blends keep the point between the three chosen vertices. It is not evenly spread: the
  // closer w is to 1, the narrower the strip left for u, so points gather towards the third
  // vertex.
  return glm::mix(glm::mix(a, bb, u), c, w);
}

glm::vec3 PlayerBase::SetRandomAreaPos() {
  Battle* b = B();
  glm::vec3 p = transform().position();
  if (b && !b->AreaList.empty()) {
    Area* area = nullptr;
    // In 40 of 100 cases the hider stays in the area its prop belongs to, with the first area as
    // the fallback. Otherwise any area may come up, its own included, so with four areas it stays
    // home 55 percent of the time.
    if (Random::Range(0, 100) < 40) {
      for (auto& a : b->AreaList)
        if (a && m_prop && a->Num == m_prop->AreaNum) {
          area = a.Get();
          break;
        }
      if (!area) area = b->AreaList[0].Get();
    } else {
      area = b->AreaList[Random::Range(0, static_cast<int>(b->AreaList.size()))].Get();
    }
    if (area) p = area->GetRandomPos();
  }
  glm::vec3 dest = p;
  NavMeshHit hit;
  if (NavMesh::SamplePosition(p, hit, 1, NavMesh::AllAreas)) dest = hit.position;
  SetDestination(dest);
  ApplySpeed();
  SwitchState(PlayerState::run);
  // The caller receives the point as drawn, while the agent walks to the nearest spot on the mesh,
  // which can be up to 1 unit away.
  return p;
}

void PlayerBase::Change(bool) {
  // Update still runs during the 1.5 seconds before DeathRoutine hides a caught hider, so the
  // disguise timer can fire in that time.
  if (playerState == PlayerState::death) return;
  if (role_skin2) Destroy(role_skin2.Get());
  std::string path = GetRandomProp();
  role_skin2 = path.empty() ? nullptr : InstantiateUnder(path, &transform());
  // m_prop must point to the new prop before SetRandomAreaPos, which reads the area number from
  // it.
  m_prop = role_skin2 ? role_skin2->GetComponent<Prop>() : nullptr;
  if (m_prop && propCfgItem) m_prop->Init(propCfgItem->area, propCfgItem->speed);
  if (IsAi) SetRandomAreaPos();
  PlayEffectUnder(26, 2, true, &transform());
  if (IsLocal()) AudioMgr::instance().PlaySound("bianshen.wav");
}

void PlayerBase::SetEmoji(const std::string& url) {
  Transform* anchor = emoji ? &emoji->transform() : &transform();
  GameObject* go = ResourceManager::instance().Instantiate<GameObject>(url);
  if (!go) return;
  go->transform().SetParent(anchor, false);
  go->transform().SetLocalPosition({0, 0, 0});
  go->transform().SetLocalRotation(glm::quat(1, 0, 0, 0));
  go->transform().SetLocalScale({1, 1, 1});
  obj_emoji = go;
  emojiTimer = emojiTime;
}

// ------------------------------------------------------------------ targeting

void PlayerBase::FindPlayerTarget() {
  Battle* b = B();
  if (!b) return;
  // A kept target is checked before any search. A hider that stops to pose as a prop is still
  // remembered within 3 units, so one at 2.5 remains the target and one at 3.5 is lost.
  if (Target) {
    bool drop = Target->Camp == 2 ||
                (Target->playerState == PlayerState::idle && Dist(transform(), Target->transform()) > 3) ||
                Target->IsHide ||
                (camp2Type == Camp2Type::child && playerState == PlayerState::immobilize);
    if (drop) Target.Reset();
  }
  glm::vec3 fwd = transform().forward();
  for (auto& ref : b->PlayerList) {
    PlayerBase* c = ref.Get();
    if (!c) continue;
    if (c->IsHide) return;
    if (c->Camp != 1) continue;
    // Outside hide mode a mother hunter goes for hiders that are already frozen, without any test
    // of its view, and gives up a running target for one.
    bool frozenRule = !IsMode(Mode::hide) && camp2Type == Camp2Type::mother && c->playerState == PlayerState::immobilize;
    if (frozenRule) {
      if (!Target || Target->playerState != PlayerState::immobilize) {
        Target = c;
        return;
      }
    } else {
      // Only a running hider can be noticed; a resting one passes for a prop and is left to the
      // prop search.
      if (c->playerState != PlayerState::run) continue;
      glm::vec3 dir = c->transform().position() - transform().position();
      float len = glm::length(dir);
      dir = len > 1e-5f ? dir / len : glm::vec3(0);
      // The clamp keeps rounding from pushing the cosine past 1, where acos gives no number. The
      // limit of 80 degrees to each side makes a field of view 160 degrees wide. A hider at
      // exactly the same position gives a zero direction, hence 90 degrees, and is not seen.
      float angle = std::acos(std::clamp(glm::dot(fwd, dir), -1.0f, 1.0f)) * 180.0f / 3.14159265f;
      if (!(angle < 80)) continue;
      if (!Target) {
        Target = c;
        return;
      }
    }
    if (c->Id == Target->Id) return;
    // Takes the first closer hider in list order, not the closest of all; later calls can switch
    // again.
    if (Dist(transform(), c->transform()) < Dist(transform(), Target->transform())) {
      Target = c;
      return;
    }
  }
}

void PlayerBase::FindPropTarget() {
  Battle* b = B();
  if (!b || Target_Prop) return;
  std::vector<Prop*> list;
  PlayerBase* local = b->mPlayer.Get();
  // In singleton one hunter searches near the local hider: the character with Id 1 or, when
  // that one is not a hunter (one hider, one hunter: Id 1 is the hider), the first hunter.
  bool oneIsHunter = b->PlayerList.size() > 1 && b->PlayerList[1] && b->PlayerList[1]->Camp == 2;
  bool searcher = Id == 1 || (!oneIsHunter && Id == 0);
  // In multiplay the three hunters would all close in on the local hider: the first one does,
  // the others search the rest of the house.
  bool nearLocal = IsMode(Mode::singleton) ? searcher : !IsMode(Mode::multiplay) || Id == 0;
  // A prop another hunter is already going for is left to it while there is anything else.
  auto taken = [b, this](const Prop* p) {
    for (auto& h : b->PlayerList)
      if (h && h.Get() != this && h->Camp == 2 && h->Target_Prop.Get() == p) return true;
    return false;
  };
  // The first round leaves out props that other hunters are going for. The second allows them, and
  // is reached only when the first found nothing.
  for (int spread = 1; spread >= 0 && list.empty(); --spread) {
    if (nearLocal && local && local->Camp == 1) {
      // Near the local hider, props with IsArea false are preferred, and those with it true are
      // considered only when there are none.
      for (int pass = 0; pass < 2 && list.empty(); ++pass) {
        bool wantInArea = pass == 1;
        for (auto& pr : b->PropList) {
          Prop* p = pr.Get();
          if (!Strikeable(p) || p->IsLooked || p->IsArea != wantInArea || (spread && taken(p))) continue;
          if (Dist(p->transform(), local->transform()) < AreaDis) list.push_back(p);
        }
      }
    }
    // The hunters that do not close in on the local hider keep away from it.
    if (list.empty() && !nearLocal && local && local->Camp == 1)
      for (auto& pr : b->PropList)
        if (Strikeable(pr.Get()) && !(spread && taken(pr.Get())) && Dist(pr->transform(), local->transform()) >= AreaDis)
          list.push_back(pr.Get());
    // The last resort is any standing prop. IsLooked is not tested here, so examined props can be
    // searched again once nothing better is left.
    if (list.empty())
      for (auto& pr : b->PropList)
        if (Strikeable(pr.Get()) && !(spread && taken(pr.Get()))) list.push_back(pr.Get());
  }
  if (list.empty()) return;
  // The choice among the candidates is random rather than by distance, so hunters do not sweep the
  // house in a fixed order.
  Target_Prop = list[Random::Range(0, static_cast<int>(list.size()))];
}

void PlayerBase::FindZombieTarget() {
  Battle* b = B();
  if (!b) return;
  // The starting value of best is never compared, because the first candidate is accepted while
  // Target is still empty.
  float best = 0;
  Target.Reset();
  for (auto& ref : b->PlayerList) {
    PlayerBase* c = ref.Get();
    if (!c || c == this || c->Camp != 2 || c->playerState == PlayerState::death) continue;
    float d = Dist(transform(), c->transform());
    if (!Target || d < best) {
      Target = c;
      best = d;
    }
  }
}

bool PlayerBase::CheckTarget() {
  Battle* b = B();
  if (!b || !agent) return false;
  // Tests the place the agent is heading for, not the character's own position: true when a hider
  // or a standing prop lies within 1 unit of it.
  glm::vec3 end = agent->destination();
  for (auto& ref : b->PlayerList)
    if (ref && ref->Camp == 1 && glm::length(ref->transform().position() - end) <= 1) return true;
  for (auto& pr : b->PropList)
    if (pr && pr->Type == 1 && glm::length(pr->transform().position() - end) <= 1) return true;
  return false;
}

// ------------------------------------------------------------------ combat

void PlayerBase::Attack(int rate) {
  // The rate is a percentage. The roll gives 0 to 99, so 100 always strikes and 0 never does.
  // Success only fires the animation trigger; playerState changes in AttackStart and the targets
  // are released in AttackEnd.
  if (Random::Range(0, 100) < rate) {
    if (Animator* a = animator()) a->SetTrigger("isAttack");
    return;
  }
  // A failed roll marks the prop as examined and lets it go. For a computer hunter it also undoes
  // the stop made by Look.
  if (Target_Prop) Target_Prop->IsLooked = true;
  if (IsAi) {
    SwitchState(PlayerState::run);
    Target.Reset();
    Target_Prop.Reset();
    ResumeAgent();
  }
}

void PlayerBase::Look() {
  if (playerState == PlayerState::look) return;
  StopAgent();
  AnimatorMono* mono = animatorMono();
  // A model without a look animation has nothing that would end the look later, so the outcome is
  // decided immediately.
  if (!mono || !mono->IsLook) {
    LookEnd();
    return;
  }
  playerState = PlayerState::look;
  if (Animator* a = animator()) a->SetTrigger("isLook");
}

void PlayerBase::LookEnd() {
  // The hunter may have been frozen or the prop may have gone while the animation played.
  // Otherwise the prop's Rate sets the odds: with 30, rolls of 0 to 29 strike and the rest move
  // on.
  if (playerState == PlayerState::immobilize || !Target_Prop) return;
  Attack(Target_Prop->Rate);
}

void PlayerBase::AttackStart() {
  if (playerState == PlayerState::attack) return;
  playerState = PlayerState::attack;
  if (IsAi) {
    StopAgent();
    if (Animator* a = animator()) a->SetBool("PressureEnd", true);
  }
}

void PlayerBase::AttackEnd() {
  if (IsAi) {
    ResumeAgent();
    if (animator()) ApplySpeed();
  }
  Target.Reset();
  // A struck prop has been examined: a swing that missed it does not bring the hunter back to it
  // until it moves to another area.
  if (Target_Prop) Target_Prop->IsLooked = true;
  Target_Prop.Reset();
  // A hunter frozen in the middle of its swing stays frozen until the immobilize timer runs out.
  if (playerState != PlayerState::immobilize) SwitchState(PlayerState::run);
}

void PlayerBase::LaughStart() {
  playerState = PlayerState::laugh;
  if (IsAi) StopAgent();
}

void PlayerBase::LaughEnd() {
  SwitchState(PlayerState::run);
  if (IsAi) ResumeAgent();
}

void PlayerBase::OnStruckBy(PlayerBase* attacker) {
  Battle* b = B();
  // Members of the same camp cannot hurt each other. The test on hp also stops further strikes on
  // a hider that is already caught but not yet hidden, which would lower the prop count twice.
  if (!attacker || !b || IsSuper || attacker->Camp == Camp || hp <= 0) return;
  strike_feedback::Struck(gameObject(), transform().position() + glm::vec3(0, 0.9f, 0));
  // A child hunter only freezes its victim and returns before hp or the prop count is touched; the
  // damage below comes from other attackers.
  if (attacker->camp2Type == Camp2Type::child && attacker->Camp == 2) {
    playerState = PlayerState::immobilize;
    // The effect is given the length of the freeze, so that the two end together.
    if (GameObject* fx = ParticleManager::instance().PlayParticle(80, static_cast<float>(immobilizeTime), true))
      fx->transform().SetPosition(transform().position());
    AudioMgr::instance().PlaySound("laolong.wav");
    if (b->PlayerCamp == 2 && Game::Is1Camp2() && Game::Is1AttackedByZombie()) {
      Game::SetIs1AttackedByZombie(false);
      // The match halts while the camera shows the victim. The flag cleared above makes this a
      // one-time scene.
      Time::timeScale = 0;
      if (Cam()) Cam()->SetTarget(this, false, true);
      auto seq = Tweens::Sequence();
      seq->AppendInterval(2)->AppendCallback([] {
        Time::timeScale = 1;
        if (HUD()) HUD()->ImgPrompt("Hurry");
        if (Cam() && B() && B()->mPlayer) Cam()->SetTarget(B()->mPlayer.Get(), true, false);
      });
      // The sequence has to ignore the time scale: at scale 0 its two seconds would never pass and
      // the match would not resume.
      seq->SetUpdate(true);
    }
    return;
  }
  --hp;
  b->SetPropNum(b->PropNum() - 1);
  b->CoseHitCount();
  if (hp > 0) return;
  strike_feedback::Captured(gameObject());
  // In random mode a caught hider changes sides unless it would be the last one. With PlayerNum
  // and PlayerNum2 adding up to 6, it converts while Camp2RoleNum is 4 but dies at 5. Its hp is
  // then set back to 1, because a character at 0 is treated as already caught.
  if (Camp == 1 && IsMode(Mode::random) && b->Camp2RoleNum() < b->PlayerNum + b->PlayerNum2 - 1) {
    ChangeCamp2(attacker);
    hp = 1;
    return;
  }
  Death();
}

void PlayerBase::Death() {
  playerState = PlayerState::death;
  PlayEffectUnder(27, 2, true, &transform());
  StopAgent();
  StartCoroutine(DeathRoutine());
}

Routine PlayerBase::DeathRoutine() {
  // The delay leaves the body in place while the death effect plays.
  co_await WaitForSeconds{1.5f};
  // Hiding the object ends this routine: do the bookkeeping first.
  bool local = IsLocal();
  if (local) {
    if (HUD()) HUD()->GameOver();
  } else if (B()) {
    B()->SetCamp2RoleNum(B()->Camp2RoleNum() + 1);
  }
  gameObject()->SetActive(false);
}

void PlayerBase::Replace_role_skin(const std::string& path) {
  if (role_skin) Destroy(role_skin.Get());
  role_skin = InstantiateUnder(path, &transform());
  // Both caches belong to the body just destroyed, so they are cleared and filled again from the
  // new one.
  m_animator.Reset();
  m_animatorMono.Reset();
  animator();
  animatorMono();
}

void PlayerBase::ChangeCamp2(PlayerBase* attacker) {
  Battle* b = B();
  Battle::SimulateAnimatorTimeline(animator(), true);
  if (attacker) {
    Battle::SimulateAnimatorTimeline(attacker->animator(), true);
    if (attacker->animator()) attacker->animator()->SetTrigger("Laugh");
  }
  // Pausing comes before the change of sides, so no update runs for the half-changed character
  // during the three seconds the sequence takes.
  IsPause = true;
  // The camp changes at once, not at the end: hunters drop this character as a target, and
  // OnStruckBy rejects further strikes from them.
  Camp = 2;
  IsAttackType = true;
  gameObject()->layer = Layers::NameToLayer("Camp2");
  camp2Type = Camp2Type::child;
  bool local = IsLocal();
  if (IsAi) StopAgent();
  if (local && HUD()) {
    HUD()->ImgPrompt2("bianyi");
    HUD()->Warning(false, 0);
    HUD()->AreaWaring(false);
  }
  if (role_skin2) role_skin2->SetActive(false);
  if (effect_move) Destroy(effect_move.Get());
  if (local) {
    if (HUD()) HUD()->CloseCamp();
    if (ThirdPersonController::Instance) ThirdPersonController::Instance->IsPause = true;
  }
  if (GameObject* fx = PlayEffectUnder(27, 3, true, &transform()))
    if (auto* t = fx->GetComponent<ParticleTimer>()) t->IgnoreTimeScale = true;
  // The sequence can outlive the character, so each callback tests this reference before using it.
  Ref<PlayerBase> self(this);
  auto seq = Tweens::Sequence();
  seq->AppendInterval(2.5f)->AppendCallback([self] {
    if (!self) return;
    self->Replace_role_skin(Format("3D/Roles/{0}.prefab", 2));
    self->speed = 2;
  });
  // Runs 3 seconds in, half a second after the new body appears, because Start_Camp2 looks up the
  // animators on that body. The pause is lifted after the setup, and the camp counts move last.
  seq->AppendInterval(0.5f)->AppendCallback([self, b] {
    if (!self || !B()) return;
    PlayerBase* p = self.Get();
    p->Start_Camp2();
    bool isLocal = p->IsLocal();
    if (isLocal) {
      if (HUD()) HUD()->Start_Camp2();
      if (ThirdPersonController::Instance) ThirdPersonController::Instance->Init();
      if (Game::Is1Camp1() && HUD()) {
        HUD()->ImgPrompt("You're mutated！");
        HUD()->ImgPrompt3("Goal_ Capture all props！");
      }
    }
    if (b->PlayerCamp == 2 && Game::Is1Zombie()) {
      Game::SetIs1Zombie(false);
      if (HUD()) HUD()->Tips(6);
    }
    p->IsPause = false;
    if (p->IsAi) p->ResumeAgent();
    // The camera returns to the local player, whoever was converted; the second argument is true
    // unless that player is still a hider.
    if (Cam() && b->mPlayer) Cam()->SetTarget(b->mPlayer.Get(), b->mPlayer->Camp != 1, false);
    b->SetCamp1RoleNum(b->Camp1RoleNum() - 1);
    b->SetCamp2RoleNum(b->Camp2RoleNum() + 1);
  });
  // Keeps the conversion running on real time even if another scene has set the time scale to 0.
  seq->SetUpdate(true);
}

void PlayerBase::ChangeCamp() {
  Battle* b = B();
  Camp = 2;
  // Leaving the value 1 is what lets computer hunters start searching and hiders move through
  // their states. Here the camp, the counts and this value change immediately, and only the new
  // body waits 2.5 seconds, in scaled game time.
  if (b) b->SetWeaponCamp(2);
  IsAttackType = true;
  gameObject()->layer = Layers::NameToLayer("Camp2");
  if (b) {
    b->SetCamp1RoleNum(b->Camp1RoleNum() - 1);
    b->SetCamp2RoleNum(b->Camp2RoleNum() + 1);
  }
  camp2Type = Camp2Type::mother;
  if (IsLocal() && HUD()) HUD()->ImgPrompt2("bianyi");
  speed = 4;
  PlayEffectUnder(27, 3, true, &transform());
  Ref<PlayerBase> self(this);
  Tweens::Sequence()->AppendInterval(2.5f)->AppendCallback([self] {
    if (!self) return;
    self->Replace_role_skin(Format("3D/Roles/{0}.prefab", 1));
    if (self->IsLocal() && HUD()) HUD()->ImgPrompt("zi");
  });
}

void PlayerBase::ChangeWeapon() {
  // Stops the whole match for the three-second scene; the last callback sets the time running
  // again.
  Time::timeScale = 0;
  Battle::SimulateAnimatorTimeline(animator(), true);
  if (Cam()) Cam()->SetTarget(this, false, true);
  bool local = IsLocal();
  if (local && HUD()) {
    HUD()->Warning(false, 0);
    HUD()->CloseCamp();
  }
  if (GameObject* fx = PlayEffectUnder(27, 3, true, &transform()))
    if (auto* t = fx->GetComponent<ParticleTimer>()) t->IgnoreTimeScale = true;
  Ref<PlayerBase> self(this);
  auto seq = Tweens::Sequence();
  seq->AppendInterval(2.5f)->AppendCallback([self] {
    if (!self) return;
    self->Replace_role_skin(Format("3D/Roles/{0}.prefab", 1));
    // Comes after the new body is in place, so the controller is set up with that body and not
    // with the one just destroyed.
    if (self->IsLocal() && ThirdPersonController::Instance) ThirdPersonController::Instance->Init();
    if (self->IsAi) {
      self->SwitchState(PlayerState::run);
      self->ApplySpeed();
    }
  });
  seq->AppendInterval(0.5f)->AppendCallback([self] {
    if (!self || !B()) return;
    if (Cam()) Cam()->SetTarget(self.Get(), true, false);
    // With the value at 1, computer hunters only wander and hiders hold their current state.
    B()->SetWeaponCamp(1);
    if (B()->JiTanMask) B()->JiTanMask->SetActive(false);
    if (self->IsLocal() && HUD()) HUD()->Start_Camp2();
    // Time resumes last, when the camera and the hunter's controls are ready.
    Time::timeScale = 1;
  });
  // Without this the sequence would wait on the clock it has itself stopped.
  seq->SetUpdate(true);
}
