#pragma once
// UI sprites by name: the table says which atlas holds a sprite; atlases load once.
#include <memory>
#include <string>

#include "engine/assets/Sprite.h"
#include "game/content/SpriteCfg.h"

namespace engine {
class Image;
class RawImage;
class Button;
}  // namespace engine

class SpriteManager {
 public:
  static SpriteManager& instance();

  // Loads "sprite2atlas.bytes".
  void Init();
  // True once Init has run.
  bool ready() const { return m_cfg.m_cfg != nullptr; }
  // The sprite, or null (with an error line) when the table or its atlas lacks it.
  std::shared_ptr<engine::Sprite> GetSprite(const std::string& spriteName);
  // The image shows the sprite; a missing sprite clears the image.
  void SetSprite(engine::Image* image, const std::string& spriteName);
  // The same for a button's own image.
  void SetSprite(engine::Button* btn, const std::string& spriteName);
  // A new texture holding a copy of the sprite's pixels is given to the raw image; nothing
  // changes when the sprite is missing.
  void SetSprite(engine::RawImage* rawImage, const std::string& spriteName);

  // A new texture holding the pixels of the sprite's rectangle (whole pixels, toward zero).
  static std::shared_ptr<engine::Texture> CopySpriteTexture(const engine::Sprite& sprite);

  SpriteCfg m_cfg;

  static void ResetForTests();

 private:
  SpriteManager() = default;
  static inline SpriteManager* s_instance = nullptr;
};
