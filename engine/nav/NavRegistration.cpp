// Registers the navigation components with their template fields.
#include "engine/core/Registry.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/nav/NavMeshSurface.h"

using namespace engine;

// The strings are the names templates use, separate from the C++ members they point to.
// BuildNavMesh reads the fields when it is called, so a changed layerMask or agent size takes
// effect at the next bake, not before. Voxel height is not listed because it is derived from
// voxelSize: 0.1667 * 0.6 gives about 0.1, with a floor of 0.05.
HS_REGISTER_COMPONENT(NavMeshSurface, b.Field("layerMask", &NavMeshSurface::layerMask)
                                          .Field("agentRadius", &NavMeshSurface::agentRadius)
                                          .Field("agentHeight", &NavMeshSurface::agentHeight)
                                          .Field("agentClimb", &NavMeshSurface::agentClimb)
                                          .Field("agentSlope", &NavMeshSurface::agentSlope)
                                          .Field("voxelSize", &NavMeshSurface::voxelSize)
                                          .Field("bakeOnStart", &NavMeshSurface::bakeOnStart)
                                          .Method("BuildNavMesh", &NavMeshSurface::BuildNavMesh));
// These are settings, not the state NavWorld keeps in the m_ members. NavWorld rereads speed,
// acceleration, radius and height each frame for agents in the crowd, so changes made during play
// reach a walking agent. For obstacleAvoidanceType only zero or non-zero matters.
HS_REGISTER_COMPONENT(NavMeshAgent, b.Field("speed", &NavMeshAgent::speed)
                                        .Field("angularSpeed", &NavMeshAgent::angularSpeed)
                                        .Field("acceleration", &NavMeshAgent::acceleration)
                                        .Field("stoppingDistance", &NavMeshAgent::stoppingDistance)
                                        .Field("radius", &NavMeshAgent::radius)
                                        .Field("height", &NavMeshAgent::height)
                                        .Field("baseOffset", &NavMeshAgent::baseOffset)
                                        .Field("obstacleAvoidanceType", &NavMeshAgent::obstacleAvoidanceType)
                                        .Field("areaMask", &NavMeshAgent::areaMask)
                                        .Field("updatePosition", &NavMeshAgent::updatePosition)
                                        .Field("updateRotation", &NavMeshAgent::updateRotation)
                                        .Method("SetDestination", &NavMeshAgent::SetDestination)
                                        .Method("Warp", &NavMeshAgent::Warp)
                                        .Method("ResetPath", &NavMeshAgent::ResetPath));
