/*
 * Files objects under the x/z cells that their broadphase bounds cover. m_ranges remembers where
 * each one was put, so Unfile can take it out again after its bounds have changed.
 */
#include "engine/physics/CastGrid.h"

#include <algorithm>
#include <cmath>

namespace engine {

int CastGrid::Cell(float v) const {
  float c = std::floor(v * m_inv);
  // Clamped while still a float, since converting a value outside the range of int is undefined.
  return int(std::clamp(c, -1e6f, 1e6f));
}

void CastGrid::Unfile(const btCollisionObject* o, const Range& r) {
  if (r.big) {
    std::erase(m_big, o);
    return;
  }
  for (int x = r.x0; x <= r.x1; ++x)
    for (int z = r.z0; z <= r.z1; ++z) {
      auto it = m_cells.find(Key(x, z));
      if (it == m_cells.end()) continue;
      auto& v = it->second;
      auto f = std::find(v.begin(), v.end(), o);
      // Order within a cell does not matter, so the last entry fills the gap.
      if (f != v.end()) {
        *f = v.back();
        v.pop_back();
      }
      if (v.empty()) m_cells.erase(it);
    }
}

void CastGrid::Update(btCollisionObject* o) {
  const btBroadphaseProxy* p = o->getBroadphaseHandle();
  if (!p) return;
  Range r{Cell(p->m_aabbMin.x()), Cell(p->m_aabbMin.z()), Cell(p->m_aabbMax.x()), Cell(p->m_aabbMax.z()), false};
  // A range of 8 by 8 cells (64) is still filed cell by cell; 5 by 13 (65) goes to m_big.
  r.big = (int64_t(r.x1) - r.x0 + 1) * (int64_t(r.z1) - r.z0 + 1) > kBigCells;
  auto it = m_ranges.find(o);
  if (it != m_ranges.end()) {
    const Range& old = it->second;
    if (old.x0 == r.x0 && old.z0 == r.z0 && old.x1 == r.x1 && old.z1 == r.z1) return;  // same cells
    Unfile(o, old);
  }
  m_ranges[o] = r;
  if (r.big) {
    m_big.push_back(o);
    return;
  }
  for (int x = r.x0; x <= r.x1; ++x)
    for (int z = r.z0; z <= r.z1; ++z) m_cells[Key(x, z)].push_back(o);
}

void CastGrid::Remove(const btCollisionObject* o) {
  auto it = m_ranges.find(o);
  if (it == m_ranges.end()) return;
  Unfile(o, it->second);
  m_ranges.erase(it);
}

}  // namespace engine
