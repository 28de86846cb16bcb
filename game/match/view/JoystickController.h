#pragma once
// The on-screen joystick: a finger on the left of the screen becomes the local player's
// movement direction.
#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "game/match/view/CameraFollow.h"

class JoystickController : public engine::Component {
 public:
  engine::Ref<engine::Transform> pointer;
  engine::Ref<engine::Transform> center;
  glm::vec3 initialPosition{0};
  float controlRadius = 50;
  NormalizedRect touchArea{0, 0, 0.5f, 0.7f};
  glm::vec3 touchOrigin{0};
  int touchId = -1;
  bool isOnArea = false;
  bool isOriginal = false;
  bool isMove = false;

  void Awake() override;
  void Update() override;

 private:
  bool Accept(glm::vec2 p);
  void MoveKnob(glm::vec2 p);
  void Release();
};

// Keeps an object turned like the main camera (effects above characters).
class LookCamera : public engine::Component {
 public:
  void Update() override;
};

// Turns an object to face away from the camera every frame (labels).
class Billboard : public engine::Component {
 public:
  engine::Ref<engine::Transform> m_cam;
  void Start() override;
  void LateUpdate() override;
};

// A countdown number on a label.
class ChangeTimer : public engine::Component {
 public:
  int time = 5;
  float timer = 0;
  void OnEnable() override;
  void Start() override;
  void Update() override;

 private:
  engine::Ref<engine::Component> m_label;
};

// Bound to the end of the camp-choice animation.
class CampChoose : public engine::Component {
 public:
  void ModeEnd();
  bool WantsFrameCalls() const override { return false; }
};

// Obstacles between the camera and its target turn transparent (when wired in).
class Obstacle2Transparente : public engine::Component {
 public:
  std::shared_ptr<engine::Material> alphaMaterial;
  struct Changed {
    engine::Ref<engine::GameObject> obj;
    std::vector<engine::Ref<engine::Component>> renderers;
    std::vector<std::vector<std::shared_ptr<engine::Material>>> materials;
  };
  std::vector<Changed> changed;
  // Nothing per frame: the match does not run the fading.
  bool WantsFrameCalls() const override { return false; }
  // The fading operation: not run by the match (obstacles stay opaque), works when called.
  void Fade();
};
