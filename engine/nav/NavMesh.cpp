/*
 * Builds a walkable navigation mesh from scene colliders with Recast and answers position, path
 * and triangulation queries on it through Detour. CollectSceneGeometry gathers triangles, and Bake
 * turns them into Detour data, or takes that data from the cache, and installs it in the shared
 * NavWorld. The queries read whatever mesh is installed there, so they find nothing before a
 * successful bake. Everything baked gets area 0, which ties the polygon flags to the area masks
 * callers pass.
 */
#include "engine/nav/NavMesh.h"

#include <DetourNavMeshBuilder.h>
#include <Recast.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/nav/NavMeshCache.h"
#include "engine/nav/NavWorld.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"

namespace engine {
namespace {

// Polygon flags: bit i = area i.  Everything baked here is area 0 ("walkable").
constexpr unsigned short kWalkableFlag = 1;

// One overload per Recast type, so the early returns in Bake free whatever has been allocated so
// far.
struct RecastDeleter {
  void operator()(rcHeightfield* p) const { rcFreeHeightField(p); }
  void operator()(rcCompactHeightfield* p) const { rcFreeCompactHeightfield(p); }
  void operator()(rcContourSet* p) const { rcFreeContourSet(p); }
  void operator()(rcPolyMesh* p) const { rcFreePolyMesh(p); }
  void operator()(rcPolyMeshDetail* p) const { rcFreePolyMeshDetail(p); }
};
template <class T>
using RcPtr = std::unique_ptr<T, RecastDeleter>;

// Returns false so a caller can log and leave in one statement. It doesn't touch the installed
// mesh: after a failed step the previous one stays in use, whereas a bake without walkable
// geometry removes it.
bool Fail(const char* step) {
  Log::Error(std::string("NavMesh bake failed: ") + step);
  return false;
}

const glm::vec3 kSampleUp(0, 1, 0);

}  // namespace

NavMeshSource NavMesh::CollectSceneGeometry(int layerMask) {
  NavMeshSource src;
  for (GameObject* root : World::Get().roots()) {
    for (Collider* c : root->GetComponentsInChildren<Collider>()) {
      if (!c->enabled() || c->isTrigger || dynamic_cast<CharacterController*>(c)) continue;
      // The mask has one bit per layer: layer 3 needs bit value 8. Masking with 31 keeps the shift
      // within range.
      if (!((1 << (c->gameObject()->layer & 31)) & layerMask)) continue;
      // Moving bodies are not part of the map.
      Rigidbody* rb = c->gameObject()->GetComponentInParent<Rigidbody>();
      // Only an enabled, non-kinematic body excludes its colliders, including those on child
      // objects; kinematic ones are baked in where they stand.
      if (rb && rb->enabled() && !rb->isKinematic) continue;
      c->AppendWorldTriangles(src.vertices, src.indices);
    }
  }
  return src;
}

namespace {
// Installs baked navigation data (copied: the mesh frees its own buffer).
bool Install(const unsigned char* bytes, int size) {
  auto* data = static_cast<unsigned char*>(dtAlloc(size, DT_ALLOC_PERM));
  if (!data) return Fail("navigation data");
  std::memcpy(data, bytes, size);
  dtNavMesh* mesh = dtAllocNavMesh();
  // With this flag the mesh owns the buffer, but only once init has succeeded; on failure both
  // have to be freed here.
  if (!mesh || dtStatusFailed(mesh->init(data, size, DT_TILE_FREE_DATA))) {
    dtFree(data);
    dtFreeNavMesh(mesh);
    return Fail("navigation mesh");
  }
  NavWorld::Get().SetMesh(mesh);
  return true;
}
}  // namespace

// Checks the input, converts the settings to voxels, runs the Recast stages, each feeding on the
// one before, and packs the result for Detour. Returns true only if a mesh was installed.
bool NavMesh::Bake(const NavMeshSource& source, const NavMeshBuildSettings& s) {
  int nv = int(source.vertices.size()), nt = int(source.indices.size() / 3);
  if (nv == 0 || nt == 0) {
    Log::Warning("NavMesh bake: no walkable geometry");
    NavWorld::Get().SetMesh(nullptr);
    return false;
  }
  const uint64_t key = NavMeshCache::Key(source, s);
  // A hit skips the whole bake. An entry that can't be installed is not fatal and falls through to
  // a fresh bake, which stores its result under the same key.
  if (auto cached = NavMeshCache::Find(key)) {
    if (Install(cached->data(), int(cached->size()))) return true;
    Log::Warning("NavMesh cache: unreadable entry, baking again");
  }
  // Has to come before the slope test below, which uses these indices to read vertices directly.
  for (int i : source.indices)
    if (i < 0 || i >= nv) return Fail("triangle index out of range");
  std::vector<float> verts(size_t(nv) * 3);
  glm::vec3 bmin(INFINITY), bmax(-INFINITY);
  for (int i = 0; i < nv; ++i) {
    glm::vec3 v = source.vertices[i];
    // One test covers all three coordinates, since an infinity or NaN in any of them makes the sum
    // non-finite.
    if (!std::isfinite(v.x + v.y + v.z)) return Fail("non-finite vertex");
    verts[3 * i] = v.x;
    verts[3 * i + 1] = v.y;
    verts[3 * i + 2] = v.z;
    bmin = glm::min(bmin, v);
    bmax = glm::max(bmax, v);
  }
  rcContext ctx(false);
  rcConfig cfg{};
  // The lower limits keep the divisions below away from zero.
  cfg.cs = std::max(s.voxelSize, 0.01f);
  cfg.ch = std::max(s.voxelHeight, 0.01f);
  cfg.walkableSlopeAngle = std::clamp(s.agentSlope, 0.0f, 89.0f);
  // Recast wants these in voxels. Height and radius round up and climb rounds down, so the agent
  // is never treated as smaller or more able than asked: with 0.25 voxel height, 1.8 tall becomes
  // 8 voxels and a climb of 0.4 becomes 1.
  cfg.walkableHeight = int(std::ceil(s.agentHeight / cfg.ch));
  cfg.walkableClimb = int(std::floor(s.agentClimb / cfg.ch));
  cfg.walkableRadius = int(std::ceil(s.agentRadius / cfg.cs));
  cfg.maxEdgeLen = int(12.0f / cfg.cs);
  cfg.maxSimplificationError = 1.3f;
  // Areas are converted to cell counts by dividing by the area of one cell: at cell size 0.5, the
  // merge area of 20 becomes 80 cells.
  cfg.minRegionArea = int(s.minRegionArea / (cfg.cs * cfg.cs));
  cfg.mergeRegionArea = int(20.0f / (cfg.cs * cfg.cs));
  cfg.maxVertsPerPoly = 6;
  cfg.detailSampleDist = cfg.cs * 6;
  cfg.detailSampleMaxError = cfg.ch;
  rcVcopy(cfg.bmin, &bmin.x);
  rcVcopy(cfg.bmax, &bmax.x);
  // Leaves room in the grid for an agent standing on the highest surface.
  cfg.bmax[1] += s.agentHeight;
  rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);
  // Multiplied as double because the product of two large ints could overflow before the
  // comparison.
  if (cfg.width <= 0 || cfg.height <= 0 || double(cfg.width) * cfg.height > 64e6) return Fail("map too large");

  RcPtr<rcHeightfield> hf(rcAllocHeightfield());
  if (!hf || !rcCreateHeightfield(&ctx, *hf, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
    return Fail("heightfield");
  // Walkable by slope whichever way a triangle is wound: content winding is not trusted.
  std::vector<unsigned char> areas(nt, RC_NULL_AREA);
  float thr = std::cos(glm::radians(cfg.walkableSlopeAngle));
  for (int t = 0; t < nt; ++t) {
    glm::vec3 a = source.vertices[source.indices[3 * t]], b = source.vertices[source.indices[3 * t + 1]],
              c = source.vertices[source.indices[3 * t + 2]];
    glm::vec3 n = glm::cross(b - a, c - a);
    float len = glm::length(n);
    // The normal's vertical share is the cosine of the slope, so a larger value means flatter: at
    // a 60 degree limit it must exceed 0.5. Triangles without area keep the null area, which also
    // avoids dividing by zero.
    if (len > 0 && std::fabs(n.y) / len > thr) areas[t] = RC_WALKABLE_AREA;
  }
  if (!rcRasterizeTriangles(&ctx, verts.data(), nv, source.indices.data(), areas.data(), nt, *hf, cfg.walkableClimb))
    return Fail("rasterize");
  // Low obstacles within climbing height are made walkable first, then ledges and places without
  // headroom are taken out. All this must happen before the compact heightfield, which keeps only
  // walkable spans.
  rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *hf);
  rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *hf);
  rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *hf);
  RcPtr<rcCompactHeightfield> chf(rcAllocCompactHeightfield());
  if (!chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *hf, *chf))
    return Fail("compact heightfield");
  // Shrinks the walkable area by the agent's radius, so paths can treat the agent as a point and
  // still keep it off the walls.
  if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf)) return Fail("erode");
  // rcBuildRegions grows its regions from this distance field, so the order is fixed.
  if (!rcBuildDistanceField(&ctx, *chf)) return Fail("distance field");
  if (!rcBuildRegions(&ctx, *chf, 0, cfg.minRegionArea, cfg.mergeRegionArea)) return Fail("regions");
  RcPtr<rcContourSet> cset(rcAllocContourSet());
  if (!cset || !rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset))
    return Fail("contours");
  RcPtr<rcPolyMesh> pmesh(rcAllocPolyMesh());
  if (!pmesh || !rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pmesh)) return Fail("polygons");
  RcPtr<rcPolyMeshDetail> dmesh(rcAllocPolyMeshDetail());
  if (!dmesh || !rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *dmesh))
    return Fail("detail mesh");
  if (pmesh->npolys == 0) {
    Log::Warning("NavMesh bake: no walkable geometry");
    NavWorld::Get().SetMesh(nullptr);
    return false;
  }
  for (int i = 0; i < pmesh->npolys; ++i) {
    // Recast's own walkable value is replaced by 0 so that the area matches the flag for bit 0,
    // and SamplePosition reports a mask of 1.
    if (pmesh->areas[i] == RC_WALKABLE_AREA) pmesh->areas[i] = 0;
    pmesh->flags[i] = kWalkableFlag;
  }
  dtNavMeshCreateParams p{};
  p.verts = pmesh->verts;
  p.vertCount = pmesh->nverts;
  p.polys = pmesh->polys;
  p.polyAreas = pmesh->areas;
  p.polyFlags = pmesh->flags;
  p.polyCount = pmesh->npolys;
  p.nvp = pmesh->nvp;
  p.detailMeshes = dmesh->meshes;
  p.detailVerts = dmesh->verts;
  p.detailVertsCount = dmesh->nverts;
  p.detailTris = dmesh->tris;
  p.detailTriCount = dmesh->ntris;
  // Detour takes the agent's size in world units, unlike the voxel counts in cfg.
  p.walkableHeight = s.agentHeight;
  p.walkableRadius = s.agentRadius;
  p.walkableClimb = s.agentClimb;
  rcVcopy(p.bmin, pmesh->bmin);
  rcVcopy(p.bmax, pmesh->bmax);
  p.cs = cfg.cs;
  p.ch = cfg.ch;
  p.buildBvTree = true;
  unsigned char* data = nullptr;
  int size = 0;
  if (!dtCreateNavMeshData(&p, &data, &size)) return Fail("navigation data");
  NavMeshCache::Store(key, data, size);
  bool ok = Install(data, size);
  // Install made its own copy, so this buffer is released whether or not that worked.
  dtFree(data);
  return ok;
}

bool NavMesh::IsBaked() { return NavWorld::Get().mesh() != nullptr; }

void NavMesh::RemoveAllNavMeshData() { NavWorld::Get().SetMesh(nullptr); }

bool NavMesh::SamplePosition(glm::vec3 sourcePosition, NavMeshHit& hit, float maxDistance, int areaMask) {
  hit = NavMeshHit{};
  // Written as a negation so that a NaN distance is refused along with zero and negative ones.
  if (!(maxDistance > 0) || !std::isfinite(sourcePosition.x + sourcePosition.y + sourcePosition.z)) return false;
  dtPolyRef ref;
  glm::vec3 p;
  // Caps the search box, so even an infinite maxDistance gives finite extents.
  float d = std::min(maxDistance, 1e4f);
  if (!NavWorld::Get().Nearest(sourcePosition, glm::vec3(d), areaMask, ref, p)) return false;
  float dist = glm::length(p - sourcePosition);
  // The search area is a box but the limit is a radius: with a limit of 1, a point off by 0.9 in
  // both x and z is about 1.27 away and is refused.
  if (dist > maxDistance) return false;
  unsigned char area = 0;
  NavWorld::Get().mesh()->getPolyArea(ref, &area);
  hit.position = p;
  hit.normal = kSampleUp;
  hit.distance = dist;
  hit.mask = 1 << area;
  hit.hit = true;
  return true;
}

// Snaps both ends to the mesh, finds the chain of polygons between them and pulls it straight into
// corners. False doesn't always mean an empty path: a partial one is filled in with its status
// set, so callers who accept partial paths must look at the status.
bool NavMesh::CalculatePath(glm::vec3 source, glm::vec3 target, int areaMask, NavMeshPath& path) {
  path = NavMeshPath{};
  NavWorld& w = NavWorld::Get();
  dtPolyRef startRef, endRef;
  glm::vec3 s, e;
  const glm::vec3 ext(2.0f, 4.0f, 2.0f);
  if (!w.Nearest(source, ext, areaMask, startRef, s) || !w.Nearest(target, ext, areaMask, endRef, e)) return false;
  constexpr int kMaxPolys = 256;
  dtPolyRef polys[kMaxPolys];
  int npolys = 0;
  const dtQueryFilter* filter = w.Filter(areaMask);
  if (dtStatusFailed(w.query()->findPath(startRef, endRef, &s.x, &e.x, filter, polys, &npolys, kMaxPolys)) || !npolys)
    return false;
  glm::vec3 end = e;
  // The chain stops at another polygon when the target can't be reached, or when the route needs
  // more than kMaxPolys polygons.
  bool partial = polys[npolys - 1] != endRef;
  // The end must lie on the last polygon reached, so it moves to the point there closest to the
  // wanted target.
  if (partial) w.query()->closestPointOnPoly(polys[npolys - 1], &e.x, &end.x, nullptr);
  float corners[kMaxPolys * 3];
  int n = 0;
  w.query()->findStraightPath(&s.x, &end.x, polys, npolys, corners, nullptr, nullptr, &n, kMaxPolys);
  for (int i = 0; i < n; ++i) path.corners.push_back(ToGlm3(corners + 3 * i));
  path.status = partial ? NavMeshPathStatus::PathPartial : NavMeshPathStatus::PathComplete;
  return !partial;
}

// Flattens all tiles into one list of triangles, using the detail mesh so heights follow the
// ground more closely than the polygons do. The cache is reused until NavWorld reports another
// mesh revision, and callers get their own copy.
NavMeshTriangulation NavMesh::CalculateTriangulation() {
  // Random points are drawn from this often: keep it until the mesh changes.
  static NavMeshTriangulation cache;
  static uint64_t cachedFor = 0;
  NavWorld& w = NavWorld::Get();
  if (!w.mesh()) return {};
  if (cachedFor == w.meshRevision()) return cache;
  NavMeshTriangulation out;
  const dtNavMesh* mesh = w.mesh();
  for (int ti = 0; ti < mesh->getMaxTiles(); ++ti) {
    const dtMeshTile* tile = mesh->getTile(ti);
    // Slots without a loaded tile have no header.
    if (!tile || !tile->header) continue;
    // Neighbouring polygons refer to the same corner, so each corner is output once per tile and
    // the triangles stay connected across polygon borders.
    std::map<int, int> shared;  // polygon vertex -> output index
    for (int pi = 0; pi < tile->header->polyCount; ++pi) {
      const dtPoly& poly = tile->polys[pi];
      if (poly.getType() == DT_POLYTYPE_OFFMESH_CONNECTION) continue;
      const dtPolyDetail& pd = tile->detailMeshes[pi];
      // Extra detail vertices belong to a single polygon, so they are added without looking for
      // duplicates.
      std::vector<int> local(pd.vertCount);
      for (int k = 0; k < pd.vertCount; ++k) {
        local[k] = int(out.vertices.size());
        out.vertices.push_back(ToGlm3(&tile->detailVerts[(pd.vertBase + k) * 3]));
      }
      for (int j = 0; j < pd.triCount; ++j) {
        // Each detail triangle takes four bytes: three vertex indices, then edge flags, which
        // aren't needed here.
        const unsigned char* t = &tile->detailTris[(pd.triBase + j) * 4];
        for (int k = 0; k < 3; ++k) {
          // Indices below the polygon's vertex count mean its corners, higher ones its detail
          // vertices: with 5 corners, 3 is a corner and 6 is local[1].
          if (t[k] < poly.vertCount) {
            int v = poly.verts[t[k]];
            auto it = shared.find(v);
            if (it == shared.end()) {
              it = shared.emplace(v, int(out.vertices.size())).first;
              out.vertices.push_back(ToGlm3(&tile->verts[v * 3]));
            }
            out.indices.push_back(it->second);
          } else {
            out.indices.push_back(local[t[k] - poly.vertCount]);
          }
        }
        // One area per triangle, so entry i belongs to the indices from 3 * i on.
        out.areas.push_back(poly.getArea());
      }
    }
  }
  cache = out;
  cachedFor = w.meshRevision();
  return out;
}

}  // namespace engine
