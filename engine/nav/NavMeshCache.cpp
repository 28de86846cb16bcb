/*
 * Keeps baked navigation bytes under a 64-bit hash of the geometry and settings that produced
 * them. Find looks in a process-wide map first, then in a file named after the key, and copies a
 * file that passes its checksum into the map. Store fills both places. Without a persistent data
 * path only the map is used.
 */
#include "engine/nav/NavMeshCache.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/WholeFile.h"

namespace engine {
namespace {

// FNV-1a over the raw bytes; a format number first so a changed layout never reads old files.
constexpr uint64_t kFormat = 1;
// The state carries over between calls, so hashing two blocks in turn equals hashing them joined;
// the order of calls is part of the result.
struct Hasher {
  uint64_t h = 1469598103934665603ULL;
  void Bytes(const void* p, size_t n) {
    auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ULL;
  }
};

uint64_t Checksum(const unsigned char* data, size_t n) {
  Hasher h;
  h.Bytes(data, n);
  return h.h;
}

std::map<uint64_t, std::vector<unsigned char>>& Memory() {
  static std::map<uint64_t, std::vector<unsigned char>> m;
  return m;
}

// An empty path tells Find and Store to skip the disk. Names are padded to 16 hex digits: key 255
// gives 00000000000000ff.nav.
std::filesystem::path FileOf(uint64_t key) {
  if (Application::persistentDataPath.empty()) return {};
  char name[32];
  std::snprintf(name, sizeof name, "%016llx.nav", static_cast<unsigned long long>(key));
  return std::filesystem::path(Application::persistentDataPath) / "navcache" / name;
}

}  // namespace

uint64_t NavMeshCache::Key(const NavMeshSource& source, const NavMeshBuildSettings& s) {
  Hasher h;
  h.Bytes(&kFormat, sizeof kFormat);
  // Copied into a plain float array so that only the values are hashed. Adding a build setting
  // means adding it here too, or different bakes would share a key.
  const float settings[] = {s.agentRadius, s.agentHeight, s.agentClimb, s.agentSlope,
                            s.voxelSize,   s.voxelHeight, s.minRegionArea};
  h.Bytes(settings, sizeof settings);
  h.Bytes(source.vertices.data(), source.vertices.size() * sizeof(glm::vec3));
  h.Bytes(source.indices.data(), source.indices.size() * sizeof(int));
  return h.h;
}

std::optional<std::vector<unsigned char>> NavMeshCache::Find(uint64_t key) {
  if (auto it = Memory().find(key); it != Memory().end()) return it->second;
  std::filesystem::path file = FileOf(key);
  if (file.empty()) return std::nullopt;
  auto file_bytes = ReadWholeFile(file);
  // A file is its data's checksum and the data: a cut or damaged file is not handed to the mesh.
  if (!file_bytes || file_bytes->size() <= sizeof(uint64_t)) return std::nullopt;
  uint64_t sum = 0;
  // Copied out with memcpy because the byte buffer need not be aligned for a uint64_t.
  std::memcpy(&sum, file_bytes->data(), sizeof sum);
  std::vector<unsigned char> data(file_bytes->begin() + sizeof sum, file_bytes->end());
  if (Checksum(data.data(), data.size()) != sum) {
    Log::Warning("NavMesh cache: damaged " + file.string() + ", baking again");
    return std::nullopt;
  }
  Memory()[key] = data;
  return data;
}

void NavMeshCache::Store(uint64_t key, const unsigned char* data, int size) {
  if (!data || size <= 0) return;
  // Memory is filled before the disk is tried, so a failed write costs only reuse by later
  // processes.
  Memory()[key].assign(data, data + size);
  std::filesystem::path file = FileOf(key);
  if (file.empty()) return;
  const uint64_t sum = Checksum(data, size_t(size));
  std::string bytes(reinterpret_cast<const char*>(&sum), sizeof sum);
  bytes.append(reinterpret_cast<const char*>(data), size_t(size));
  std::string error;
  if (!WriteWholeFile(file, bytes, &error)) Log::Warning("NavMesh cache: " + error);
}

// Files on disk stay, so Find can still load a key after this.
void NavMeshCache::ClearMemory() { Memory().clear(); }

}  // namespace engine
