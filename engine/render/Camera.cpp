/*
 * Keeps the list of enabled cameras and converts points between world, viewport and screen space.
 * The enable, disable and destroy callbacks maintain one static list that the lookups read. The
 * point conversions share the same view and projection matrices, so picking a ray is the inverse
 * of projecting a point. Sizes are worked out on each call from the target texture, or from the
 * render system's screen when there is none.
 */
#include "engine/render/Camera.h"

#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/GameObject.h"
#include "engine/core/Registry.h"
#include "engine/render/RenderSystem.h"

namespace engine {
namespace {
// A function-local static is built on first use, so it exists however early a camera is enabled.
std::vector<Camera*>& Cameras() {
  static std::vector<Camera*> list;
  return list;
}
// The engine is left-handed (z forward); GL looks down -z.
const glm::mat4 kFlipZ = glm::scale(glm::mat4(1), glm::vec3(1, 1, -1));
}  // namespace

// The search keeps a camera from being listed twice if it is enabled again without a disable in
// between.
void Camera::OnEnable() {
  auto& l = Cameras();
  if (std::find(l.begin(), l.end(), this) == l.end()) l.push_back(this);
}

void Camera::OnDisable() { std::erase(Cameras(), this); }
void Camera::OnDestroy() { std::erase(Cameras(), this); }

Camera* Camera::main() {
  for (Camera* c : Cameras())
    if (c->gameObject() && c->gameObject()->CompareTag("MainCamera") && c->isActiveAndEnabled()) return c;
  return nullptr;
}

// This is the live list: enabling or disabling a camera while iterating over it can invalidate the
// iterators.
const std::vector<Camera*>& Camera::allCameras() { return Cameras(); }

int Camera::pixelWidth() const {
  int w = targetTexture ? targetTexture->width : RenderSystem::Get().screenWidth();
  // Rounds to the nearest pixel: 1281 * 0.5 + 0.5 gives 641. The minimum of 1 keeps aspect() from
  // dividing by zero.
  return std::max(1, int(w * rect.z + 0.5f));
}

int Camera::pixelHeight() const {
  int h = targetTexture ? targetTexture->height : RenderSystem::Get().screenHeight();
  return std::max(1, int(h * rect.w + 0.5f));
}

float Camera::aspect() const { return float(pixelWidth()) / float(pixelHeight()); }

glm::mat4 Camera::worldToCameraMatrix() const {
  const Transform& t = transform();
  // Scale is left out, so a scaled object does not distort the view. A point 5 units ahead has z =
  // 5 after the inverse and -5 after the flip.
  glm::mat4 pose = glm::translate(glm::mat4(1), t.position()) * glm::mat4_cast(t.rotation());
  return kFlipZ * glm::inverse(pose);
}

glm::mat4 Camera::projectionMatrix() const {
  float a = aspect();
  if (orthographic)
    return glm::ortho(-orthographicSize * a, orthographicSize * a, -orthographicSize, orthographicSize, nearClipPlane,
                      farClipPlane);
  return glm::perspective(glm::radians(fieldOfView), a, nearClipPlane, farClipPlane);
}

glm::vec3 Camera::WorldToViewportPoint(glm::vec3 world) const {
  glm::vec4 view = worldToCameraMatrix() * glm::vec4(world, 1);
  glm::vec4 clip = projectionMatrix() * view;
  // In perspective, w is the distance ahead of the camera, so it is zero in the camera's own
  // plane. Behind the camera it is negative and x and y come out mirrored, so check that z is
  // positive before using them.
  if (std::abs(clip.w) < 1e-12f) return {0, 0, -view.z};
  glm::vec3 ndc = glm::vec3(clip) / clip.w;
  return {ndc.x * 0.5f + 0.5f, ndc.y * 0.5f + 0.5f, -view.z};
}

glm::vec3 Camera::WorldToScreenPoint(glm::vec3 world) const {
  glm::vec3 v = WorldToViewportPoint(world);
  int fullW = targetTexture ? targetTexture->width : RenderSystem::Get().screenWidth();
  int fullH = targetTexture ? targetTexture->height : RenderSystem::Get().screenHeight();
  // With rect (0.5, 0, 0.5, 1) on a 1280 pixel wide screen, viewport x 0.5 lands at (0.5 + 0.25) *
  // 1280 = 960.
  return {(rect.x + v.x * rect.z) * fullW, (rect.y + v.y * rect.w) * fullH, v.z};
}

void Camera::ScreenPointToRay(glm::vec2 screen, glm::vec3& origin, glm::vec3& direction) const {
  int fullW = targetTexture ? targetTexture->width : RenderSystem::Get().screenWidth();
  int fullH = targetTexture ? targetTexture->height : RenderSystem::Get().screenHeight();
  glm::vec2 vp{(screen.x / float(fullW) - rect.x) / rect.z, (screen.y / float(fullH) - rect.y) / rect.w};
  glm::mat4 inv = glm::inverse(projectionMatrix() * worldToCameraMatrix());
  // Unprojects the same point at NDC depths -1 (near plane) and 1 (far plane); the results are
  // homogeneous and need the division by w.
  glm::vec4 n = inv * glm::vec4(vp * 2.0f - 1.0f, -1, 1);
  glm::vec4 f = inv * glm::vec4(vp * 2.0f - 1.0f, 1, 1);
  origin = glm::vec3(n) / n.w;
  direction = glm::normalize(glm::vec3(f) / f.w - origin);
}

void Camera::Render() { RenderSystem::Get().RenderCamera(*this, targetTexture.get()); }

HS_REGISTER_COMPONENT(Camera, b.Field("fieldOfView", &Camera::fieldOfView)
                                          .Field("nearClipPlane", &Camera::nearClipPlane)
                                          .Field("farClipPlane", &Camera::farClipPlane)
                                          .Field("orthographic", &Camera::orthographic)
                                          .Field("orthographicSize", &Camera::orthographicSize)
                                          .Field("clearFlags", &Camera::clearFlags)
                                          .Field("backgroundColor", &Camera::backgroundColor)
                                          .Field("depth", &Camera::depth)
                                          .Field("cullingMask", &Camera::cullingMask)
                                          .Field("rect", &Camera::rect)
                                          .Method("Render", &Camera::Render));

}  // namespace engine
