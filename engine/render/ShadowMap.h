#pragma once
// The directional light's shadow map: a depth texture seen from the light through an
// orthographic box that follows the camera, snapped to whole texels so shadows do not crawl
// as the camera moves.  What the static casters leave in it is kept in a second depth buffer
// while the box stays put, so a frame draws only the casters that move.  Renderer internal.
#include <glm/glm.hpp>
#include <cstdint>
#include <string>

namespace engine {

class ShadowMap {
 public:
  ~ShadowMap();
  // Makes (or keeps) a size x size depth target; false with `error` when the driver refuses.
  bool Ensure(int size, std::string* error);
  void Release();
  // Points the light's box at `focus`: `radius` metres around it across, `depth` metres along
  // the light both ways.  The box moves in steps of about `step` metres (whole texels), so it
  // stays put while the focus wanders a little.
  void Fit(glm::vec3 lightDirection, glm::vec3 focus, float radius, float depth, float step = 0);
  // Whether the kept static depth was drawn through the current box for the casters `stamp`
  // names.
  bool StaticCurrent(std::uint64_t stamp) const;
  // Binds the static depth buffer for drawing the static casters (viewport and depth cleared);
  // EndStaticCasters records what it now holds.
  void BeginStaticCasters();
  void EndStaticCasters(std::uint64_t stamp);
  // Binds the target for drawing the moving casters: its depth starts as the kept static depth
  // when `withStatic` (call after StaticCurrent or EndStaticCasters), else cleared.
  void BeginCasters(bool withStatic = false);

  const glm::mat4& lightViewProj() const { return m_viewProj; }
  // World -> [0, 1] texture coordinates and depth of the map.
  glm::mat4 textureMatrix() const;
  std::uint32_t depthTexture() const { return m_depth; }
  int size() const { return m_size; }
  float texel() const { return m_size > 0 ? 1.0f / float(m_size) : 0; }

 private:
  std::uint32_t m_fbo = 0, m_depth = 0;
  std::uint32_t m_staticFbo = 0, m_staticDepth = 0;
  int m_size = 0;
  glm::mat4 m_viewProj{1};
  bool m_staticValid = false;
  std::uint64_t m_staticStamp = 0;
  glm::mat4 m_staticViewProj{1};
};

}  // namespace engine
