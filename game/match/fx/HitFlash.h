#pragma once
// A struck object lights up: every mesh under it glows with a flash colour a few pulses long and
// then gets its own emission back.  Runs in real time, so a flash during a paused hint still ends.
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "engine/assets/Material.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"

class HitFlash : public engine::Component {
 public:
  glm::vec4 flashColor{1, 1, 1, 1};
  float duration = 0.45f;
  int pulses = 2;

  // Flashes `target` (adding the component on first use; a flash in progress starts again).
  static HitFlash* Flash(engine::GameObject* target, glm::vec4 color, float duration, int pulses);

  // How strongly the meshes glow at `t` seconds into a flash (0..1).
  float Strength(float t) const;
  bool flashing() const { return m_time >= 0; }

  void Update() override;
  void OnDisable() override { Restore(); }
  void OnDestroy() override { Restore(); }

 private:
  struct Slot {
    std::shared_ptr<engine::Material> material;
    bool had;            // the material names an emission of its own
    glm::vec4 original;  // that emission
  };
  void Begin();
  void Restore();
  std::vector<Slot> m_slots;
  float m_time = -1;
};
