#pragma once
// Placing match objects: templates and effects put under a parent at its origin.
#include <string>

#include <glm/glm.hpp>

#include "engine/core/GameObject.h"

// A copy of the template at `path` under `parent`, at local position zero and identity rotation.
engine::GameObject* InstantiateUnder(const std::string& path, engine::Transform* parent);
// Effect `id` for `duration` seconds (reused from the cache when `cache`), under `parent` at
// `local` with identity rotation; null when the effect is missing.
engine::GameObject* PlayEffectUnder(int id, float duration, bool cache, engine::Transform* parent,
                                    glm::vec3 local = {0, 0, 0});
