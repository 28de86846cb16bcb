/*
 * Keeps a first-in, first-out list of finished effects for each id. The entries are weak
 * references, so an effect may be gone while its entry remains; such entries still count until
 * they are taken or dropped.
 */
#include "game/match/fx/ParticleCache.h"

#include "engine/core/GameObject.h"

void ParticleCache::Add(int id, ParticleTimer* p) { m_particleCacheMap[id].emplace_back(p); }

ParticleTimer* ParticleCache::Get(int id, bool* found) {
  if (found) *found = false;
  auto it = m_particleCacheMap.find(id);
  if (it == m_particleCacheMap.end() || it->second.empty()) return nullptr;
  if (found) *found = true;
  // The reference is copied out before the pop destroys the list's entry.
  engine::Ref<ParticleTimer> first = it->second.front();
  it->second.pop_front();
  return first.Get();
}

void ParticleCache::Remove(ParticleTimer* timer) {
  if (!timer) return;
  // Looks only in the list of the timer's current id, so m_id must not change while it is cached.
  auto it = m_particleCacheMap.find(timer->m_id);
  if (it == m_particleCacheMap.end()) return;
  it->second.remove_if([timer](const engine::Ref<ParticleTimer>& r) { return r.Get() == timer; });
}

void ParticleCache::RemoveVanished(int id) {
  auto it = m_particleCacheMap.find(id);
  if (it == m_particleCacheMap.end()) return;
  it->second.remove_if([](const engine::Ref<ParticleTimer>& r) { return !r; });
}

void ParticleCache::Clear() {
  for (auto& [id, list] : m_particleCacheMap) {
    for (auto& r : list)
      if (r && r->gameObject()) engine::Destroy(r->gameObject());
    // The ids stay in the map with empty lists, which Get treats like an unknown id.
    list.clear();
  }
}

std::size_t ParticleCache::Count(int id) const {
  auto it = m_particleCacheMap.find(id);
  return it == m_particleCacheMap.end() ? 0 : it->second.size();
}
