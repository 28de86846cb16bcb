#pragma once
// Baked navigation data kept by the content it was baked from: a level's geometry and build
// settings bake once, later loads of the same level reuse the bytes (in memory, and on disk under
// the persistent data folder so a new process does not bake again).
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/nav/NavMesh.h"

namespace engine {

class NavMeshCache {
 public:
  static uint64_t Key(const NavMeshSource& source, const NavMeshBuildSettings& settings);
  static std::optional<std::vector<unsigned char>> Find(uint64_t key);
  static void Store(uint64_t key, const unsigned char* data, int size);
  static void ClearMemory();  // tests: forget what this process baked
};

}  // namespace engine
