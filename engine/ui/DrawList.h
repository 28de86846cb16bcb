#pragma once
// What the UI asks the renderer to draw this frame: quads (sprite, texture or plain colour, with
// an optional fill) and text runs, in back-to-front order, each with an optional clip rectangle.
// World space is screen pixels with the origin at the bottom left, y up.
#include <glm/glm.hpp>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/Material.h"
#include "engine/assets/Sprite.h"
#include "engine/assets/Texture.h"

namespace engine {

class Graphic;

enum class FillMethod { Horizontal = 0, Vertical = 1, Radial90 = 2, Radial180 = 3, Radial360 = 4 };
enum class ImageType { Simple = 0, Sliced = 1, Tiled = 2, Filled = 3 };
// Nine positions of text in its rectangle.
enum class TextAnchor {
  UpperLeft = 0, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight
};

struct TextLine {
  std::string text;       // UTF-8
  glm::vec2 origin{0};    // top left of the line box, in the item's local space (y up)
  float width = 0;
};

struct DrawItem {
  enum Kind { Quad, Text } kind = Quad;
  const Graphic* source = nullptr;  // null for immediate-mode items
  glm::mat4 matrix{1};              // local to world
  Rect localRect;                   // the rectangle in local space
  glm::vec3 corners[4];             // world: bottom-left, top-left, top-right, bottom-right
  glm::vec4 color{1};               // already multiplied by group alpha
  bool clipped = false;
  glm::vec4 clip{0};                // xMin, yMin, xMax, yMax in world space
  // Quads.
  std::shared_ptr<Texture> texture;  // sprite's atlas texture or a raw image's texture; may be null
  glm::vec4 uv{0, 0, 1, 1};          // u0, v0, u1, v1 with v = 0 at the texture's bottom
  glm::vec4 border{0};               // nine-slice border in pixels (left, bottom, right, top)
  ImageType imageType = ImageType::Simple;
  FillMethod fillMethod = FillMethod::Radial360;
  float fillAmount = 1;
  int fillOrigin = 0;
  bool fillClockwise = true;
  std::shared_ptr<Material> material;  // null: the default UI material
  // Text.
  std::string font;
  int fontSize = 14;
  float lineHeight = 0;
  TextAnchor alignment = TextAnchor::UpperLeft;
  std::vector<TextLine> lines;
};

using DrawList = std::vector<DrawItem>;

}  // namespace engine
