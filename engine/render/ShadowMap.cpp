/*
 * Keeps a depth-only framebuffer together with the light's view-projection matrix. Ensure must
 * succeed before BeginCasters has a target to bind, and must run before Fit, which takes its texel
 * size from m_size. textureMatrix builds on whatever matrix Fit stored last.
 */
#include "engine/render/ShadowMap.h"

#include <glm/gtc/matrix_transform.hpp>
#include <cmath>

#include "engine/render/GlApi.h"

namespace engine {

ShadowMap::~ShadowMap() { Release(); }

void ShadowMap::Release() {
  if (!gl::Loaded()) return;
  if (m_fbo) gl::DeleteFramebuffers(1, &m_fbo);
  if (m_depth) gl::DeleteTextures(1, &m_depth);
  m_fbo = m_depth = 0;
  m_size = 0;
}

bool ShadowMap::Ensure(int size, std::string* error) {
  if (m_fbo && m_size == size) return true;
  Release();
  gl::GenTextures(1, &m_depth);
  gl::BindTexture(GL_TEXTURE_2D, m_depth);
  gl::TexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
  gl::LinearClampParameters();
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  gl::GenFramebuffers(1, &m_fbo);
  gl::BindFramebuffer(GL_FRAMEBUFFER, m_fbo);
  gl::FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, m_depth, 0);
  const GLenum none = GL_NONE;
  gl::DrawBuffers(1, &none);
  gl::ReadBuffer(GL_NONE);
  bool ok = gl::CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
  if (!ok) {
    if (error) *error = "shadow map framebuffer incomplete";
    Release();
    return false;
  }
  m_size = size;
  return true;
}

void ShadowMap::Fit(glm::vec3 lightDirection, glm::vec3 focus, float radius, float depth) {
  glm::vec3 dir = glm::normalize(lightDirection);
  // lookAt breaks down when up is parallel to the view direction, so a light within about 8
  // degrees of vertical uses z instead.
  glm::vec3 up = std::abs(dir.y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
  glm::mat4 view = glm::lookAt(glm::vec3(0), dir, up);
  // Snap the box centre to whole texels in light space.
  glm::vec3 c = glm::vec3(view * glm::vec4(focus, 1));
  float unit = 2 * radius / float(m_size > 0 ? m_size : 1);
  // With radius 32 and size 2048 a texel covers 64 / 2048 = 0.03125 units, so a centre at 0.05
  // drops to 0.03125.
  c.x = std::floor(c.x / unit) * unit;
  c.y = std::floor(c.y / unit) * unit;
  // The view looks along negative z, so the focus sits at distance -c.z, midway between near and
  // far.
  glm::mat4 proj = glm::ortho(c.x - radius, c.x + radius, c.y - radius, c.y + radius, -c.z - depth, -c.z + depth);
  m_viewProj = proj * view;
}

glm::mat4 ShadowMap::textureMatrix() const {
  glm::mat4 bias = glm::translate(glm::mat4(1), glm::vec3(0.5f)) * glm::scale(glm::mat4(1), glm::vec3(0.5f));
  return bias * m_viewProj;
}

void ShadowMap::BeginCasters() {
  gl::BindFramebuffer(GL_FRAMEBUFFER, m_fbo);
  gl::Viewport(0, 0, m_size, m_size);
  gl::Disable(GL_SCISSOR_TEST);
  // glClear obeys the depth mask and the scissor test, so both are set before it.
  gl::DepthMask(GL_TRUE);
  gl::Clear(GL_DEPTH_BUFFER_BIT);
}

}  // namespace engine
