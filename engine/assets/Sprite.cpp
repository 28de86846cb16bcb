/*
 * Looks up atlas sprites by name through a map of list positions, which Index must rebuild
 * whenever the sprite list changes.
 */
#include "engine/assets/Sprite.h"

namespace engine {

std::shared_ptr<Sprite> SpriteAtlas::GetSprite(const std::string& spriteName) const {
  auto it = m_byName.find(spriteName);
  return it == m_byName.end() ? nullptr : sprites[it->second];
}

void SpriteAtlas::Index() {
  m_byName.clear();
  for (std::size_t i = 0; i < sprites.size(); ++i) m_byName.emplace(sprites[i]->name, i);  // first wins
}

}  // namespace engine
