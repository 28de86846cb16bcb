#pragma once
// Internal: a flat grid over the ground plane of every Bullet object's bounds, for short casts.
// Swings and steps touch one to four cells; walking Bullet's bounding-volume trees for them costs
// several times more.  Objects covering many cells sit in one list tested by every query.
#include <btBulletCollisionCommon.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace engine {

class CastGrid {
 public:
  explicit CastGrid(float cellSize = 2.0f) : m_cell(cellSize), m_inv(1.0f / cellSize) {}

  // Files the object under its current broadphase bounds (again, when it is filed already).
  void Update(btCollisionObject* o);
  void Remove(const btCollisionObject* o);

  // Calls visit(object) once for each object whose bounds overlap [mn, mx].
  template <class F>
  void Query(const btVector3& mn, const btVector3& mx, F&& visit) {
    ++m_stamp;
    auto test = [&](btCollisionObject* o) {
      if (o->getUserIndex3() == m_stamp) return;
      o->setUserIndex3(m_stamp);
      const btBroadphaseProxy* p = o->getBroadphaseHandle();
      if (!p || p->m_aabbMin.x() > mx.x() || p->m_aabbMax.x() < mn.x() || p->m_aabbMin.y() > mx.y() ||
          p->m_aabbMax.y() < mn.y() || p->m_aabbMin.z() > mx.z() || p->m_aabbMax.z() < mn.z())
        return;
      visit(o);
    };
    for (btCollisionObject* o : m_big) test(o);
    int x0 = Cell(mn.x()), x1 = Cell(mx.x()), z0 = Cell(mn.z()), z1 = Cell(mx.z());
    if ((int64_t(x1) - x0 + 1) * (int64_t(z1) - z0 + 1) > kMaxQueryCells) {
      for (auto& [o, r] : m_ranges) test(const_cast<btCollisionObject*>(o));
      return;
    }
    for (int x = x0; x <= x1; ++x)
      for (int z = z0; z <= z1; ++z) {
        auto it = m_cells.find(Key(x, z));
        if (it == m_cells.end()) continue;
        for (btCollisionObject* o : it->second) test(o);
      }
  }

 private:
  static constexpr int kBigCells = 64;
  static constexpr int64_t kMaxQueryCells = 256;
  struct Range {
    int x0, z0, x1, z1;
    bool big;
  };
  int Cell(float v) const;
  static uint64_t Key(int x, int z) { return (uint64_t(uint32_t(x)) << 32) | uint32_t(z); }
  void Unfile(const btCollisionObject* o, const Range& r);

  float m_cell, m_inv;
  std::unordered_map<uint64_t, std::vector<btCollisionObject*>> m_cells;
  std::unordered_map<const btCollisionObject*, Range> m_ranges;
  std::vector<btCollisionObject*> m_big;
  int m_stamp = 0;
};

}  // namespace engine
