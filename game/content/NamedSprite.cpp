/*
 * Puts a named sprite on the object's image, or else its raw image, trying again on each update
 * until the sprite table is ready.
 */
#include "game/content/NamedSprite.h"

#include "engine/core/GameObject.h"
#include "engine/core/Registry.h"
#include "engine/ui/Graphic.h"
#include "game/content/SpriteManager.h"

void NamedSprite::Apply() {
  if (spriteName.empty()) {
    // Marks an empty name as done, so Update stops asking.
    m_applied = true;
    return;
  }
  SpriteManager& sprites = SpriteManager::instance();
  if (!sprites.ready()) return;
  if (auto* image = gameObject()->GetComponent<engine::Image>()) {
    sprites.SetSprite(image, spriteName);
    // A sprite drawn with borders stretches by its middle: its corners keep their shape.
    if (image->sprite && image->sprite->border != glm::vec4(0)) image->type = engine::ImageType::Sliced;
  } else if (auto* raw = gameObject()->GetComponent<engine::RawImage>()) sprites.SetSprite(raw, spriteName);
  // Reached even without an image or raw image, so such an object is not tried again.
  m_applied = true;
}

HS_REGISTER_COMPONENT(NamedSprite, b.Field("spriteName", &NamedSprite::spriteName));
