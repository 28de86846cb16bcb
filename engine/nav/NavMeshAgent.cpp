/*
 * Gives game code a handle on one slot of the navigation crowd. Enabling registers the agent with
 * NavWorld, whose per-frame update does the moving; the methods here set or read the state both
 * sides share, chiefly m_index (the crowd slot, -1 while not placed) and the target flags. A
 * destination is accepted only once the agent has been placed. Without a slot, velocities read as
 * zero and the next position is the object's own.
 */
#include "engine/nav/NavMeshAgent.h"

#include <limits>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/nav/NavWorld.h"

namespace engine {

// With no mesh there is no crowd yet. The agent is registered all the same, so NavWorld::Update
// places it once a mesh is set.
void NavMeshAgent::OnEnable() {
  NavWorld& w = NavWorld::Get();
  w.Register(this);
  if (w.crowd()) w.AddToCrowd(this, gameObject()->transform().position());
}

void NavMeshAgent::OnDisable() {
  NavWorld::Get().Unregister(this);
  m_hasTarget = false;
  m_requestQueued = false;
  m_status = NavMeshPathStatus::PathInvalid;
}

namespace {
constexpr float kRetargetSlack = 0.5f;
}  // namespace

bool NavMeshAgent::SetDestination(glm::vec3 target) {
  NavWorld& w = NavWorld::Get();
  if (!isActiveAndEnabled() || m_index < 0) {
    Log::Warning("SetDestination can only be called on an active agent that has been placed on a navigation mesh (\"" +
                 (gameObject() ? gameObject()->name : std::string()) + "\")");
    return false;
  }
  dtPolyRef ref;
  glm::vec3 p;
  // Only tests that the target can be snapped: ref and p are dropped, because RequestTarget snaps
  // m_destination again itself.
  if (!w.Nearest(target, glm::vec3(2.0f, 4.0f, 2.0f), areaMask, ref, p)) {
    Log::Warning("NavMeshAgent on \"" + gameObject()->name + "\": destination is off the navigation mesh");
    return false;
  }
  // Chasing a moving target re-sets the destination every frame: a small move keeps the path
  // being followed, so the agent is not forever "pending" (and never arrives).
  if (m_hasTarget && !pathPending() && glm::length(target - m_destination) < kRetargetSlack) {
    m_destination = target;
    return true;
  }
  // Set before the call below, since RequestTarget reads m_destination and clears m_requestQueued.
  m_destination = target;
  m_hasTarget = true;
  m_requestQueued = true;
  m_distFrame = -1;
  return w.RequestTarget(this);
}

bool NavMeshAgent::pathPending() const {
  if (!m_hasTarget) return false;
  if (m_requestQueued) return true;
  NavWorld& w = NavWorld::Get();
  if (m_index < 0 || !w.crowd()) return false;
  // The crowd resolves a request during its own steps, so a path is still pending right after
  // SetDestination succeeds.
  int s = w.crowd()->getAgent(m_index)->targetState;
  return s == DT_CROWDAGENT_TARGET_REQUESTING || s == DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE ||
         s == DT_CROWDAGENT_TARGET_WAITING_FOR_PATH;
}

bool NavMeshAgent::hasPath() const { return m_hasTarget && !pathPending() && m_index >= 0; }

float NavMeshAgent::remainingDistance() const {
  if (!m_hasTarget || m_index < 0) return 0;
  if (pathPending()) return std::numeric_limits<float>::infinity();
  // Measuring walks the whole path, so it is done once a frame however often callers ask; -1 in
  // m_distFrame forces a new measure.
  if (m_distFrame != Time::frameCount) {
    m_distCache = NavWorld::Get().PathLength(this);
    m_distFrame = Time::frameCount;
  }
  return m_distCache;
}

void NavMeshAgent::SetIsStopped(bool stopped) {
  m_stopped = stopped;
  NavWorld& w = NavWorld::Get();
  if (m_index >= 0 && w.crowd()) w.ApplyParams(this);
}

glm::vec3 NavMeshAgent::velocity() const {
  NavWorld& w = NavWorld::Get();
  if (m_index < 0 || !w.crowd()) return glm::vec3(0);
  return ToGlm3(w.crowd()->getAgent(m_index)->vel);
}

void NavMeshAgent::SetVelocity(glm::vec3 v) {
  NavWorld& w = NavWorld::Get();
  if (m_index < 0 || !w.crowd()) return;
  dtCrowdAgent* ag = w.crowd()->getEditableAgent(m_index);
  // The actual, adjusted and planned velocities are written together, so the next crowd step does
  // not blend from an old value.
  for (int i = 0; i < 3; ++i) ag->vel[i] = ag->nvel[i] = ag->dvel[i] = v[i];
}

glm::vec3 NavMeshAgent::desiredVelocity() const {
  NavWorld& w = NavWorld::Get();
  if (m_index < 0 || !w.crowd()) return glm::vec3(0);
  return ToGlm3(w.crowd()->getAgent(m_index)->dvel);
}

glm::vec3 NavMeshAgent::nextPosition() const {
  NavWorld& w = NavWorld::Get();
  if (m_index < 0 || !w.crowd()) return gameObject()->transform().position();
  return ToGlm3(w.crowd()->getAgent(m_index)->npos);
}

bool NavMeshAgent::Warp(glm::vec3 position) {
  NavWorld& w = NavWorld::Get();
  if (!w.crowd() || !isActiveAndEnabled()) return false;
  dtPolyRef ref;
  glm::vec3 p;
  if (!w.Nearest(position, glm::vec3(2.0f, 4.0f, 2.0f), areaMask, ref, p)) {
    Log::Warning("NavMeshAgent on \"" + gameObject()->name + "\": cannot warp off the navigation mesh");
    m_version = gameObject()->transform().version();  // do not retry every frame
    return false;
  }
  bool target = m_hasTarget;
  // The agent leaves its slot and is added again at p, which drops its old corridor and may change
  // m_index. The target is therefore requested anew below.
  w.RemoveFromCrowd(this);
  bool ok = w.AddToCrowd(this, p);
  m_hasTarget = target;
  if (ok && target) w.RequestTarget(this);
  return ok;
}

void NavMeshAgent::ResetPath() {
  NavWorld& w = NavWorld::Get();
  m_hasTarget = false;
  m_requestQueued = false;
  m_status = NavMeshPathStatus::PathInvalid;
  if (m_index >= 0 && w.crowd()) w.crowd()->resetMoveTarget(m_index);
}

}  // namespace engine
