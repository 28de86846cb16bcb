#pragma once
// The directional light's shadow map: a depth texture seen from the light through an
// orthographic box that follows the camera, snapped to whole texels so shadows do not crawl
// as the camera moves.  Renderer internal.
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
  // the light both ways.
  void Fit(glm::vec3 lightDirection, glm::vec3 focus, float radius, float depth);
  // Binds the target for drawing casters (viewport and depth cleared).
  void BeginCasters();

  const glm::mat4& lightViewProj() const { return m_viewProj; }
  // World -> [0, 1] texture coordinates and depth of the map.
  glm::mat4 textureMatrix() const;
  std::uint32_t depthTexture() const { return m_depth; }
  int size() const { return m_size; }
  float texel() const { return m_size > 0 ? 1.0f / float(m_size) : 0; }

 private:
  std::uint32_t m_fbo = 0, m_depth = 0;
  int m_size = 0;
  glm::mat4 m_viewProj{1};
};

}  // namespace engine
