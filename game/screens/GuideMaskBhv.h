#pragma once
// A darkened full-screen mask with a clear circle that shrinks onto one control; clicks on the
// control pass through the mask (EventPermeate on the same object).
#include <memory>
#include <vector>

#include "engine/assets/Material.h"
#include "engine/core/Component.h"
#include "engine/ui/RectTransform.h"

class GuideMaskBhv : public engine::Component {
 public:
  engine::Ref<engine::RectTransform> target;
  std::shared_ptr<engine::Material> material;  // the mask image's own copy
  float diameter = 0;
  float current = 0;
  std::vector<glm::vec3> corners = std::vector<glm::vec3>(4);
  float yVelocity = 0;

  void Awake() override;
  void Start() override;
  void Update() override;
  void DoGuide(engine::RectTransform* newTarget);
  glm::vec2 center() const { return m_center; }

 private:
  glm::vec2 m_center{0};
};

// Critically damped smoothing towards `target` (the usual spring used for camera and UI easing).
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime);
