#pragma once
// The player's character on the main screen, rendered from its real model: the model stands on
// a stage of its own layer, far from anything else, and a camera of that layer draws it into a
// texture that a raw image beside the object's own picture shows.  The drawn picture of the
// object's image stays when there is no renderer (a headless run) or the model cannot be made.
#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"

namespace engine {
class RenderTexture;
}

class RolePreview : public engine::Component {
 public:
  std::string modelUri = "3D/Roles/2.prefab";
  int layer = 12;             // seen by the preview camera only
  int textureWidth = 320, textureHeight = 480;
  float swayAngle = 30;       // the figure turns this far to either side of facing the player
  float swaySpeed = 0.6f;     // radians per second of the sway
  float cameraDistance = 3.1f, lookHeight = 0.9f, fieldOfView = 32;

  void Start() override;
  void Update() override;
  void OnDestroy() override;
  // The model on its stage (null while the drawn picture shows).
  engine::GameObject* model() const { return m_model.Get(); }
  const std::shared_ptr<engine::RenderTexture>& target() const { return m_target; }

 private:
  engine::Ref<engine::GameObject> m_stage, m_model;
  std::shared_ptr<engine::RenderTexture> m_target;
  float m_time = 0;  // the model's parts are built as it wakes: their layer is set again
};
