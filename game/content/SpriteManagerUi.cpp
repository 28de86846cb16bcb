// The sprite setters for UI controls (built with the UI module).
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "game/content/SpriteManager.h"

void SpriteManager::SetSprite(engine::Image* image, const std::string& spriteName) {
  if (!image) return;
  image->SetSprite(GetSprite(spriteName));
}

void SpriteManager::SetSprite(engine::Button* btn, const std::string& spriteName) {
  if (!btn) return;
  // The target graphic may be unset or not an Image; the Image on the button's own object is then
  // used. With neither, the call below gets null and does nothing.
  auto* image = dynamic_cast<engine::Image*>(btn->targetGraphic.Get());
  if (!image && btn->gameObject()) image = btn->gameObject()->GetComponent<engine::Image>();
  SetSprite(image, spriteName);
}

void SpriteManager::SetSprite(engine::RawImage* rawImage, const std::string& spriteName) {
  if (!rawImage) return;
  auto sprite = GetSprite(spriteName);
  if (!sprite) return;
  // A raw image takes a texture, not a sprite, so each call cuts out a new copy.
  rawImage->texture = CopySpriteTexture(*sprite);
}
