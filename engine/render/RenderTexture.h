#pragma once
// An off-screen colour target (RGBA8) with an optional depth buffer.  GPU objects are made on
// first use by the renderer and freed with the texture.  Temporary targets come from a pool so
// per-frame passes (bloom) do not allocate every frame.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/assets/Texture.h"
#include "engine/core/Asset.h"

namespace engine {

// It is a Texture too (without CPU pixels), so a material can sample it by property name.
class RenderTexture : public Texture {
 public:
  RenderTexture(int w, int h, int depthBits = 24) : depth(depthBits) {
    width = w;
    height = h;
  }
  ~RenderTexture() override;
  RenderTexture(const RenderTexture&) = delete;
  RenderTexture& operator=(const RenderTexture&) = delete;

  int depth;  // 0 or 24 (16 and 32 are treated as 24)

  // Makes the GPU objects now (false when the renderer is not running or the target is invalid).
  bool Create();
  void Release();
  bool IsCreated() const { return m_fbo != 0; }

  // Reads a rectangle (origin bottom left, as GL) into a texture whose rows are top first;
  // alpha is forced to 255 when `rgb` (a 24-bit image).  Null when nothing could be read.
  std::shared_ptr<Texture> ReadPixels(int x, int y, int w, int h, bool rgb = true);

  static std::shared_ptr<RenderTexture> GetTemporary(int w, int h, int depthBits = 0);
  static void ReleaseTemporary(const std::shared_ptr<RenderTexture>& rt);
  // Frees pooled targets that have not been used for a few frames (called every frame).
  static void ReleaseUnusedTemporaries(int frameAge = 3);
  static size_t PooledCount();
  static void ClearPool();

  // GPU handles (renderer internals).
  std::uint32_t m_fbo = 0, m_color = 0, m_depthRb = 0;
  std::uint64_t m_context = 0;  // the GL context generation the handles belong to
  int m_lastUsed = 0;
};

}  // namespace engine
