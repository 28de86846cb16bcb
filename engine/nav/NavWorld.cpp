/*
 * Owns the navigation mesh, the query on it and the crowd that moves the agents. Each frame,
 * Update places agents that have no slot, warps those whose object was moved by hand, passes on
 * changed parameters and queued targets, steps the crowd, then writes positions, yaw and path
 * status back. An agent's m_index and m_byIndex are two sides of one link and change together. The
 * transform version saved in m_version is how a move by hand is told from the crowd's own.
 */
#include "engine/nav/NavWorld.h"

#include <DetourCommon.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "engine/core/FrameHooks.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/nav/NavMeshAgent.h"

namespace engine {
namespace {

// How far from the mesh an agent or a destination may be and still be snapped onto it.
const glm::vec3 kAgentExtents(2.0f, 4.0f, 2.0f);

// Types other than 0 all behave alike, since every agent uses avoidance set 0.
unsigned char UpdateFlags(const NavMeshAgent* a) {
  unsigned char f = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_SEPARATION | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO;
  if (a->obstacleAvoidanceType != 0) f |= DT_CROWD_OBSTACLE_AVOIDANCE;
  return f;
}

std::string Where(glm::vec3 p) {
  char buf[96];
  snprintf(buf, sizeof buf, "(%.2f, %.2f, %.2f)", p.x, p.y, p.z);
  return buf;
}

}  // namespace

NavWorld& NavWorld::Get() {
  static NavWorld* w = new NavWorld();  // lives for the process, like the world
  return *w;
}

NavWorld::NavWorld() {
  m_query = dtAllocNavMeshQuery();
  // Agents move before Update reads their state.
  FrameHooks::Add(FramePhase::PreUpdate, [this] { Update(Time::deltaTime); });
}

// The crowd and the query refer to the mesh, so the mesh goes last.
NavWorld::~NavWorld() {
  dtFreeCrowd(m_crowd);
  dtFreeNavMeshQuery(m_query);
  dtFreeNavMesh(m_mesh);
}

// Takes ownership of the mesh; null just removes the current one. Agents stay registered and keep
// their targets, and the next Update places them on the new mesh and requests those targets again.
void NavWorld::SetMesh(dtNavMesh* mesh) {
  // Must run while the old crowd still exists, so that the slots are released and no agent keeps
  // an index into a freed crowd.
  for (NavMeshAgent* a : m_agents) RemoveFromCrowd(a);
  dtFreeCrowd(m_crowd);
  m_crowd = nullptr;
  dtFreeNavMesh(m_mesh);
  m_mesh = mesh;
  // Counts removals as well as new meshes. NavMeshSurface compares it to see whether the current
  // mesh is still the one it baked.
  ++m_revision;
  if (!m_mesh) return;
  m_query->init(m_mesh, 4096);
  m_crowd = dtAllocCrowd();
  m_crowd->init(kMaxAgents, kMaxAgentRadius, m_mesh);
  // One avoidance set-up, tuned for many cheap agents.
  dtObstacleAvoidanceParams p;
  p.velBias = 0.5f;
  p.weightDesVel = 2.0f;
  p.weightCurVel = 0.75f;
  p.weightSide = 0.75f;
  p.weightToi = 2.5f;
  p.horizTime = 2.5f;
  p.gridSize = 33;
  p.adaptiveDivs = 5;
  p.adaptiveRings = 2;
  p.adaptiveDepth = 1;
  m_crowd->setObstacleAvoidanceParams(0, &p);
  m_byIndex.assign(kMaxAgents, nullptr);
  // Lets an agent warn once more if it is off the new mesh as well.
  for (NavMeshAgent* a : m_agents) a->m_warnedOffMesh = false;
}

// Returns the one shared filter, which the next call overwrites, so use it at once. Only the low
// 16 bits of the mask count: AllAreas (-1) becomes 0xffff.
const dtQueryFilter* NavWorld::Filter(int areaMask) {
  m_filter.setIncludeFlags(static_cast<unsigned short>(areaMask & 0xffff));
  m_filter.setExcludeFlags(0);
  return &m_filter;
}

bool NavWorld::Nearest(glm::vec3 p, glm::vec3 he, int areaMask, dtPolyRef& ref, glm::vec3& nearest) {
  ref = 0;
  if (!m_mesh) return false;
  float pt[3];
  // The search can succeed and still find no polygon in the box, which leaves ref at 0. On failure
  // nearest is not written.
  if (dtStatusFailed(m_query->findNearestPoly(&p.x, &he.x, Filter(areaMask), &ref, pt)) || !ref) return false;
  nearest = ToGlm3(pt);
  return true;
}

void NavWorld::Register(NavMeshAgent* a) {
  if (std::find(m_agents.begin(), m_agents.end(), a) == m_agents.end()) m_agents.push_back(a);
}

void NavWorld::Unregister(NavMeshAgent* a) {
  RemoveFromCrowd(a);
  std::erase(m_agents, a);
}

bool NavWorld::AddToCrowd(NavMeshAgent* a, glm::vec3 at) {
  if (!m_crowd) return false;
  dtPolyRef ref;
  glm::vec3 p;
  if (!Nearest(at, kAgentExtents, a->areaMask, ref, p)) {
    if (!a->m_warnedOffMesh)
      Log::Warning("NavMeshAgent on \"" + a->gameObject()->name + "\" is not close enough to the navigation mesh at " +
                   Where(at));
    a->m_warnedOffMesh = true;
    return false;
  }
  dtCrowdAgentParams params{};
  params.radius = std::clamp(a->radius, 0.01f, kMaxAgentRadius);
  params.height = std::max(a->height, 0.01f);
  params.maxAcceleration = std::max(a->acceleration, 0.0f);
  params.maxSpeed = a->isStopped() ? 0.0f : std::max(a->speed, 0.0f);
  // The ranges grow with the agent: radius 0.5 looks 6 units round for neighbours and walls, and
  // up to 15 units ahead when shortening its path. ApplyParams must use the same factors.
  params.collisionQueryRange = params.radius * 12;
  params.pathOptimizationRange = params.radius * 30;
  params.separationWeight = 2.0f;
  params.updateFlags = UpdateFlags(a);
  params.obstacleAvoidanceType = 0;
  params.queryFilterType = 0;
  params.userData = a;
  m_crowd->getEditableFilter(0)->setIncludeFlags(static_cast<unsigned short>(a->areaMask & 0xffff));
  int idx = m_crowd->addAgent(&p.x, &params);
  if (idx < 0) {
    Log::Error("NavMeshAgent on \"" + a->gameObject()->name + "\": too many agents");
    return false;
  }
  a->m_index = idx;
  m_byIndex[idx] = a;
  Transform& t = a->gameObject()->transform();
  if (a->updatePosition) t.SetPosition(p + glm::vec3(0, a->baseOffset, 0));
  // Read after SetPosition, otherwise the next Update would take this placement for a move by
  // hand.
  a->m_version = t.version();
  // A newly added crowd agent has no target, so one the agent already had is queued again.
  if (a->m_hasTarget) a->m_requestQueued = true;
  return true;
}

void NavWorld::RemoveFromCrowd(NavMeshAgent* a) {
  if (a->m_index >= 0 && m_crowd) {
    m_crowd->removeAgent(a->m_index);
    m_byIndex[a->m_index] = nullptr;
  }
  a->m_index = -1;
}

void NavWorld::ApplyParams(NavMeshAgent* a) {
  const dtCrowdAgent* ag = m_crowd->getAgent(a->m_index);
  // Starting from the crowd's own copy keeps what is not set here, such as userData and the
  // separation weight.
  dtCrowdAgentParams p = ag->params;
  // Within its stopping distance of the end the agent stands (its path is kept).
  bool arrived = a->stoppingDistance > 0 && a->hasPath() && !SurelyFartherThan(a, a->stoppingDistance) &&
                 PathLength(a) <= a->stoppingDistance;
  float maxSpeed = a->isStopped() || arrived ? 0.0f : std::max(a->speed, 0.0f);
  // The crowd still holds the old speed limit on the frame of arrival, so the velocity is zeroed
  // then and not again while the agent stands.
  if (arrived && ag->params.maxSpeed > 0) a->SetVelocity(glm::vec3(0));
  float r = std::clamp(a->radius, 0.01f, kMaxAgentRadius);
  unsigned char flags = UpdateFlags(a);
  if (p.maxSpeed == maxSpeed && p.maxAcceleration == a->acceleration && p.radius == r && p.updateFlags == flags &&
      p.height == a->height)
    return;
  p.maxSpeed = maxSpeed;
  p.maxAcceleration = std::max(a->acceleration, 0.0f);
  p.radius = r;
  p.height = std::max(a->height, 0.01f);
  p.updateFlags = flags;
  p.collisionQueryRange = r * 12;
  p.pathOptimizationRange = r * 30;
  m_crowd->updateAgentParameters(a->m_index, &p);
}

bool NavWorld::RequestTarget(NavMeshAgent* a) {
  // Cleared before the checks, so a request that cannot be made is not repeated every frame.
  a->m_requestQueued = false;
  if (a->m_index < 0) return false;
  dtPolyRef ref;
  glm::vec3 p;
  if (!Nearest(a->m_destination, kAgentExtents, a->areaMask, ref, p)) return false;
  if (!m_crowd->requestMoveTarget(a->m_index, ref, &p.x)) return false;
  a->m_distFrame = -1;
  return true;
}

// A cheap test that spares ApplyParams the full measure while the agent is far off. False means
// undecided, not near. For distance 2 the straight line must exceed 2 * 1.001 + 0.001 = 2.003.
bool NavWorld::SurelyFartherThan(const NavMeshAgent* a, float distance) const {
  // A path is never shorter than the straight line to its end; the slack covers rounding in the
  // sum of its legs.
  const dtCrowdAgent* ag = m_crowd->getAgent(a->m_index);
  const dtPathCorridor& c = ag->corridor;
  // Polygons no longer valid make the measured length 0: leave those to the measure.
  if (c.getPathCount() <= 0 || !m_mesh->isValidPolyRef(c.getFirstPoly()) || !m_mesh->isValidPolyRef(c.getLastPoly()))
    return false;
  float straight = glm::length(ToGlm3(ag->corridor.getTarget()) - ToGlm3(ag->npos));
  return straight > distance * 1.001f + 1e-3f;
}

// Adds up the legs from the agent through the corners of its straightened path. An agent at
// (0,0,0) with corners (0,0,0), (3,0,0) and (3,0,4) gets 0 + 3 + 4 = 7. Without a corridor the
// result is 0.
float NavWorld::PathLength(const NavMeshAgent* a) {
  const dtCrowdAgent* ag = m_crowd->getAgent(a->m_index);
  const dtPathCorridor& c = ag->corridor;
  if (c.getPathCount() <= 0) return 0;
  constexpr int kMaxCorners = 128;
  float corners[kMaxCorners * 3];
  unsigned char flags[kMaxCorners];
  dtPolyRef refs[kMaxCorners];
  int n = 0;
  m_query->findStraightPath(ag->npos, c.getTarget(), c.getPath(), c.getPathCount(), corners, flags, refs, &n,
                            kMaxCorners);
  float len = 0;
  glm::vec3 prev = ToGlm3(ag->npos);
  for (int i = 0; i < n; ++i) {
    glm::vec3 p = ToGlm3(corners + 3 * i);
    len += glm::length(p - prev);
    prev = p;
  }
  if (n == kMaxCorners) len += glm::length(ToGlm3(c.getTarget()) - prev);  // very long path: estimate the rest
  return len;
}

void NavWorld::Update(float dt) {
  if (!m_crowd) return;
  for (NavMeshAgent* a : m_agents) {
    Transform& t = a->gameObject()->transform();
    if (a->m_index < 0) {
      // Tried again each frame until the agent is near enough to the mesh.
      if (!AddToCrowd(a, t.position())) continue;
    } else if (t.version() != a->m_version) {
      // Moved by hand: the agent goes where its object went.
      a->Warp(t.position());
    }
    ApplyParams(a);
    if (a->m_requestQueued) RequestTarget(a);
  }
  // At zero time step, agents have still been placed and given targets above, but none moves.
  // Written this way round, the test also stops on NaN.
  if (!(dt > 0)) return;
  m_crowd->update(dt, nullptr);
  for (NavMeshAgent* a : m_agents) {
    if (a->m_index < 0) continue;
    const dtCrowdAgent* ag = m_crowd->getAgent(a->m_index);
    Transform& t = a->gameObject()->transform();
    if (a->updatePosition) t.SetPosition(ToGlm3(ag->npos) + glm::vec3(0, a->baseOffset, 0));
    glm::vec3 v = ToGlm3(ag->vel);
    v.y = 0;
    if (a->updateRotation && glm::length(v) > 0.1f) {
      // Yaw 0 faces +Z, hence x before z: moving along +X gives 90 degrees.
      float want = glm::degrees(std::atan2(v.x, v.z));
      float have = t.eulerAngles().y;
      // The remainder picks the shorter way round. From 350 to 10 the difference of -340 becomes
      // 20; at 120 degrees per second and dt 0.02 the step is 2.4, giving 352.4.
      float delta = std::remainder(want - have, 360.0f);
      float step = a->angularSpeed * dt;
      have += std::clamp(delta, -step, step);
      t.SetRotation(glm::angleAxis(glm::radians(have), glm::vec3(0, 1, 0)));
    }
    // Taken after both writes, so the next Update does not mistake them for a move by hand.
    a->m_version = t.version();
    if (ag->targetState == DT_CROWDAGENT_TARGET_VALID && a->m_hasTarget) {
      a->m_status = ag->partial ? NavMeshPathStatus::PathPartial : NavMeshPathStatus::PathComplete;
    } else if (ag->targetState == DT_CROWDAGENT_TARGET_FAILED) {
      a->m_status = NavMeshPathStatus::PathInvalid;
      // Dropping the target makes hasPath false and remainingDistance 0 after a failed search.
      a->m_hasTarget = false;
    }
  }
}

}  // namespace engine
