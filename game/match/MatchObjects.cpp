/*
 * Instantiates templates or starts effects, then parents them and resets their local pose.
 */
#include "game/match/MatchObjects.h"

#include "game/content/ResourceManager.h"
#include "game/match/fx/ParticleManager.h"

using namespace engine;

namespace {
// The parent is set first, since the local values are relative to it. The quaternion takes w
// first, so this is identity.
void PlaceUnder(GameObject* go, Transform* parent, glm::vec3 local) {
  go->transform().SetParent(parent, false);
  go->transform().SetLocalPosition(local);
  go->transform().SetLocalRotation(glm::quat(1, 0, 0, 0));
}
}  // namespace

GameObject* InstantiateUnder(const std::string& path, Transform* parent) {
  GameObject* go = ResourceManager::instance().Instantiate<GameObject>(path);
  if (go) PlaceUnder(go, parent, {0, 0, 0});
  return go;
}

// Without a parent the effect stays where ParticleManager left it and `local` is ignored.
GameObject* PlayEffectUnder(int id, float duration, bool cache, Transform* parent, glm::vec3 local) {
  GameObject* fx = ParticleManager::instance().PlayParticle(id, duration, cache);
  if (fx && parent) PlaceUnder(fx, parent, local);
  return fx;
}
