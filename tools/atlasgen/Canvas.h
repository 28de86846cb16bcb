#pragma once
// A tiny software painter over an RGBA texture: filled shapes with alpha blending and
// anti-aliased edges, gradients, and text blitting.  Enough to draw the game's icons.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/assets/Texture.h"

namespace atlasgen {

struct Color {
  float r = 0, g = 0, b = 0, a = 1;
  static Color Parse(const std::string& hex);  // "#rrggbb" or "#rrggbbaa"
  Color Scaled(float k) const { return {r * k, g * k, b * k, a}; }
};

class Canvas {
 public:
  explicit Canvas(engine::Texture& t) : m_t(t) {}
  int width() const { return m_t.width; }
  int height() const { return m_t.height; }

  // Blends `c` at (x, y) with coverage `cov` (0..1).
  void Blend(int x, int y, Color c, float cov);
  void RoundRect(float x, float y, float w, float h, float radius, Color top, Color bottom);
  void Ellipse(float cx, float cy, float rx, float ry, Color c);
  void Triangle(float x1, float y1, float x2, float y2, float x3, float y3, Color c);
  void Ring(float cx, float cy, float r, float thickness, Color c);
  // A filled polygon (any winding, non-zero rule), edges anti-aliased by 4x4 sampling.
  void Polygon(const std::vector<std::pair<float, float>>& points, Color c);
  // A five-pointed star, point up.
  void Star(float cx, float cy, float outer, float inner, Color c);
  // A pie slice between two angles in degrees, clockwise from straight up.
  void Sector(float cx, float cy, float r, float fromDeg, float toDeg, Color c);
  // A thick segment with round ends.
  void Line(float x1, float y1, float x2, float y2, float width, Color c);
  // Draws an RGBA image (straight alpha) with its top-left at (x, y).
  void Blit(const engine::Texture& img, int x, int y);

 private:
  engine::Texture& m_t;
};

}  // namespace atlasgen
