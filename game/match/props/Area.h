#pragma once
// A numbered box of the map: props belong to areas and random positions are drawn in them.
#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/physics/Collider.h"

class Area : public engine::Component {
 public:
  engine::Ref<engine::BoxCollider> boxCollider;
  int Num = 0;

  // Num when `pos` lies inside the world bounds of the area's box, else 0.
  int GetAreaNum(glm::vec3 pos);
  // A uniform point of the area's footprint at height 0.
  glm::vec3 GetRandomPos();

  void Start() override;
  bool WantsFrameCalls() const override { return false; }
};
