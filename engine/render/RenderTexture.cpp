/*
 * Manages the GPU lifetime of render targets, reads them back to the CPU and recycles temporary
 * ones. Making and freeing the GPU objects is passed on to the RenderSystem. The pool holds a
 * reference to each temporary target: GetTemporary marks a matching idle entry busy or adds a new
 * one, ReleaseTemporary makes it available again, and ReleaseUnusedTemporaries ages the idle
 * entries and drops the old ones.
 */
#include "engine/render/RenderTexture.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/render/GlApi.h"
#include "engine/render/RenderSystem.h"

namespace engine {
namespace {
struct Pooled {
  std::shared_ptr<RenderTexture> rt;
  bool inUse = false;
  int idleFrames = 0;
};
// Never deleted, so no pooled target's destructor reaches for the renderer during static
// destruction at exit.
std::vector<Pooled>& Pool() {
  static auto* p = new std::vector<Pooled>();
  return *p;
}
}  // namespace

RenderTexture::~RenderTexture() { Release(); }

bool RenderTexture::Create() { return RenderSystem::Get().EnsureTarget(*this); }

void RenderTexture::Release() {
  if (m_fbo || m_color || m_depthRb) RenderSystem::Get().ReleaseTarget(*this);
}

std::shared_ptr<Texture> RenderTexture::ReadPixels(int x, int y, int w, int h, bool rgb) {
  x = std::max(0, x);
  y = std::max(0, y);
  w = std::min(w, width - x);
  h = std::min(h, height - y);
  if (w <= 0 || h <= 0 || !Create()) return nullptr;
  gl::BindFramebuffer(GL_FRAMEBUFFER, m_fbo);
  std::vector<std::uint8_t> raw(size_t(w) * h * 4);
  gl::ReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
  gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
  auto tex = std::make_shared<Texture>(w, h);
  const size_t row = size_t(w) * 4;
  // GL returns the bottom row first, so with h = 3 output row 0 comes from raw row 2.
  for (int r = 0; r < h; ++r) std::memcpy(&tex->pixels[size_t(r) * row], &raw[size_t(h - 1 - r) * row], row);
  if (rgb)
    for (size_t i = 3; i < tex->pixels.size(); i += 4) tex->pixels[i] = 255;
  return tex;
}

std::shared_ptr<RenderTexture> RenderTexture::GetTemporary(int w, int h, int depthBits) {
  w = std::max(1, w);
  h = std::max(1, h);
  bool wantDepth = depthBits > 0;
  for (auto& p : Pool())
    if (!p.inUse && p.rt->width == w && p.rt->height == h && (p.rt->depth > 0) == wantDepth) {
      p.inUse = true;
      p.idleFrames = 0;
      return p.rt;
    }
  Pooled p;
  p.rt = std::make_shared<RenderTexture>(w, h, wantDepth ? 24 : 0);
  p.inUse = true;
  Pool().push_back(p);
  return p.rt;
}

void RenderTexture::ReleaseTemporary(const std::shared_ptr<RenderTexture>& rt) {
  for (auto& p : Pool())
    if (p.rt == rt) p.inUse = false;
}

// Age is counted in calls, not time: with frameAge 3 an idle entry goes on the fourth call after
// its release.
void RenderTexture::ReleaseUnusedTemporaries(int frameAge) {
  auto& pool = Pool();
  for (auto& p : pool)
    if (!p.inUse) ++p.idleFrames;
  std::erase_if(pool, [&](const Pooled& p) { return !p.inUse && p.idleFrames > frameAge; });
}

size_t RenderTexture::PooledCount() { return Pool().size(); }
void RenderTexture::ClearPool() { Pool().clear(); }

}  // namespace engine
