#pragma once
// A camera renders the scene objects whose layer is in its culling mask, from its scene
// object's pose, into the screen or its target texture.  Cameras render in order of `depth`
// (lower first); the UI canvas is drawn by the camera that looks only at the UI layer, or, when
// there is none, above everything at the end of the frame.
#include <glm/glm.hpp>
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/render/RenderTexture.h"

namespace engine {

enum class CameraClearFlags { Skybox = 1, SolidColor = 2, Depth = 3, Nothing = 4 };

class RenderTexture;

// A full-screen effect on a camera: the camera renders into `source`, the effect writes the
// final image to `destination` (null: the camera's own target or the screen).
class CameraEffect : public Component {
 public:
  virtual void OnRenderImage(RenderTexture& source, RenderTexture* destination) = 0;
  bool WantsFrameCalls() const override { return false; }
};

class Camera : public Component {
 public:
  static constexpr int kUiLayer = 5;

  float fieldOfView = 60;  // vertical, degrees
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000;
  bool orthographic = false;
  float orthographicSize = 5;  // half the view height in world units
  CameraClearFlags clearFlags = CameraClearFlags::SolidColor;
  glm::vec4 backgroundColor{0.19f, 0.30f, 0.47f, 1};
  float depth = 0;
  int cullingMask = -1;             // bit per layer
  glm::vec4 rect{0, 0, 1, 1};       // normalised viewport (x, y, w, h)
  std::shared_ptr<RenderTexture> targetTexture;

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  bool WantsFrameCalls() const override { return false; }

  // The first enabled camera tagged "MainCamera" (null when there is none).
  static Camera* main();
  // Enabled cameras, in enable order.
  static const std::vector<Camera*>& allCameras();
  static int allCamerasCount() { return int(allCameras().size()); }

  // True for a camera that sees only the UI layer: it draws the canvas.
  bool drawsUi() const { return cullingMask == (1 << kUiLayer); }
  bool SeesLayer(int layer) const { return layer >= 0 && layer < 32 && (cullingMask & (1 << layer)); }

  // Size of what it renders into (the target texture, else the screen), in pixels.
  int pixelWidth() const;
  int pixelHeight() const;
  float aspect() const;

  // GL-convention matrices (the engine's left-handed space is mirrored along z here).
  glm::mat4 worldToCameraMatrix() const;
  glm::mat4 projectionMatrix() const;
  // Screen point (pixels, origin bottom left; z = distance from the camera) of a world point.
  glm::vec3 WorldToScreenPoint(glm::vec3 world) const;
  glm::vec3 WorldToViewportPoint(glm::vec3 world) const;
  // A world ray through a screen point: origin on the near plane, unit direction.
  void ScreenPointToRay(glm::vec2 screen, glm::vec3& origin, glm::vec3& direction) const;

  // Renders this camera now into its target (or the screen); what ScreenCapture and tests use.
  void Render();
};

}  // namespace engine
