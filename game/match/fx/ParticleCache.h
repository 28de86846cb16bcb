#pragma once
// Hidden effects ready for reuse, by catalogue id, in the order they ended.
#include <list>
#include <map>

#include "game/match/fx/ParticleTimer.h"

class ParticleCache {
 public:
  void Add(int id, ParticleTimer* p);
  // Removes and returns the first entry of `id`; null when there is none.  The entry may have
  // vanished with its scene: `found` tells an empty list from a vanished entry.
  ParticleTimer* Get(int id, bool* found = nullptr);
  void Remove(ParticleTimer* timer);
  // Drops every entry of `id` whose effect no longer exists.
  void RemoveVanished(int id);
  // Destroys the effect of every cached entry and empties every list.
  void Clear();
  std::size_t Count(int id) const;

  std::map<int, std::list<engine::Ref<ParticleTimer>>> m_particleCacheMap;
};
