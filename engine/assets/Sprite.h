#pragma once
// Sprites and texture atlases.  A sprite is a rectangle of an atlas texture with a pivot and a
// nine-slice border; an atlas is one texture and its named sprites.
//
// Atlas file (".spriteatlas", JSON):
//   { "texture": "icons_0.png",              // entry next to the atlas file (same folder)
//     "sprites": [ { "name": "gold", "rect": [x, y, w, h],       // pixels, top-left origin
//                    "pivot": [0.5, 0.5],                       // optional, normalised
//                    "border": [left, bottom, right, top] } ] } // optional, pixels
#include <glm/glm.hpp>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/Texture.h"
#include "engine/core/Asset.h"

namespace engine {

struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};

class Sprite : public Asset {
 public:
  std::string name;
  std::shared_ptr<Texture> texture;  // the atlas texture (shared by every sprite of the atlas)
  Rect rect;                          // pixels within `texture`, top-left origin
  glm::vec2 pivot{0.5f, 0.5f};        // normalised within rect
  glm::vec4 border{0, 0, 0, 0};       // left, bottom, right, top, pixels (nine-slice)
  float pixelsPerUnit = 100.0f;
};

class SpriteAtlas : public Asset {
 public:
  std::string name;
  std::shared_ptr<Texture> texture;
  std::vector<std::shared_ptr<Sprite>> sprites;  // file order

  // Null when the atlas has no sprite of that name.
  std::shared_ptr<Sprite> GetSprite(const std::string& spriteName) const;
  int spriteCount() const { return int(sprites.size()); }

  // Builds the name index; called by the loader after filling `sprites`.
  void Index();

 private:
  std::map<std::string, std::size_t> m_byName;
};

}  // namespace engine
