#pragma once
// What a player sees and hears when a strike lands and when a hider is caught: the struck object
// flashes, sparks burst where it was hit and a sound plays; a capture flashes longer, throws a
// bigger burst of gold and white and plays its own fanfare.
#include <glm/glm.hpp>

#include "engine/core/GameObject.h"

namespace strike_feedback {

// Effect ids of the catalogue: sparks of a landed strike, and the capture burst.
constexpr int kHitEffect = 28;
constexpr int kCaptureEffect = 29;

// A strike landed on `struck` (a character or a scene prop); `at` is where the sparks fly.
void Struck(engine::GameObject* struck, glm::vec3 at);
// The character `caught` has lost its last point: it is caught.
void Captured(engine::GameObject* caught);

}  // namespace strike_feedback
