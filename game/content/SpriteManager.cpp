/*
 * Resolves a sprite name in two steps: the table row gives an atlas id, and ResourceManager turns
 * that id into the loaded atlas, which is asked for the sprite by the same name. The sprite table
 * and the resource catalogue must both be initialised first.
 */
#include "game/content/SpriteManager.h"

#include <cmath>

#include "game/content/ResourceManager.h"
#include "game/shell/GameLogger.h"

SpriteManager& SpriteManager::instance() {
  if (!s_instance) s_instance = new SpriteManager();
  return *s_instance;
}

void SpriteManager::ResetForTests() {
  delete s_instance;
  s_instance = nullptr;
}

void SpriteManager::Init() { m_cfg.Init(); }

std::shared_ptr<engine::Sprite> SpriteManager::GetSprite(const std::string& spriteName) {
  auto row = m_cfg.GetCfg(spriteName);
  if (!row) {
    GameLogger::LogError("SpriteManager GetSprite Error, null == cfgItem, name: " + spriteName);
    return nullptr;
  }
  auto atlas = ResourceManager::instance().Instantiate<engine::SpriteAtlas>(row->resId);
  if (!atlas) {
    GameLogger::LogError("SpriteManager GetSprite Error, null == atlas, name: " + spriteName);
    return nullptr;
  }
  return atlas->GetSprite(spriteName);
}

std::shared_ptr<engine::Texture> SpriteManager::CopySpriteTexture(const engine::Sprite& sprite) {
  // A 31.9 by 16.2 rectangle at x 4.7 gives a 31 by 16 texture, copied from x 4.
  const int w = int(std::trunc(sprite.rect.width));
  const int h = int(std::trunc(sprite.rect.height));
  auto tex = std::make_shared<engine::Texture>(w, h);
  tex->name = sprite.name;
  if (sprite.texture)
    tex->CopyFrom(*sprite.texture, int(std::trunc(sprite.rect.x)), int(std::trunc(sprite.rect.y)), w, h);
  tex->Apply();
  return tex;
}
