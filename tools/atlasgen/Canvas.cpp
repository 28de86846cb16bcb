/*
 * Draws antialiased shapes into a texture of four bytes per pixel. Most shapes measure a signed
 * distance from each pixel centre to their outline and turn it into coverage; Polygon counts
 * sample points instead, and Star and Sector only build point lists for it. All drawing ends in
 * Blend, which alone writes pixels and drops those outside the image, so shapes may reach past the
 * edges. Later shapes are composited over earlier ones, so call order matters.
 */
#include "tools/atlasgen/Canvas.h"

#include <algorithm>
#include <cmath>

namespace atlasgen {

// Reads "#RRGGBB" with optional alpha digits: "#FF800040" gives r 1, g 0.50, b 0, a 0.25. Text
// that is too short or lacks the '#' returns the default colour, while a pair that does not start
// with a hex digit makes std::stoi throw.
Color Color::Parse(const std::string& hex) {
  Color c;
  if (hex.size() < 7 || hex[0] != '#') return c;
  auto byte = [&](std::size_t at) { return float(std::stoi(hex.substr(at, 2), nullptr, 16)) / 255.0f; };
  c.r = byte(1);
  c.g = byte(3);
  c.b = byte(5);
  c.a = hex.size() >= 9 ? byte(7) : 1.0f;
  return c;
}

// Source-over blending with colours not premultiplied by alpha. Dividing by the resulting alpha
// keeps edges from darkening: opaque white at half coverage over an empty pixel stays 255 in
// colour and gets alpha 128.
void Canvas::Blend(int x, int y, Color c, float cov) {
  if (x < 0 || y < 0 || x >= m_t.width || y >= m_t.height) return;
  const float a = std::clamp(c.a * cov, 0.0f, 1.0f);
  if (a <= 0) return;
  std::uint8_t* p = &m_t.pixels[(std::size_t(y) * m_t.width + x) * 4];
  const float da = p[3] / 255.0f;
  const float oa = a + da * (1 - a);
  auto mix = [&](std::uint8_t dst, float src) {
    const float d = dst / 255.0f;
    const float v = oa > 0 ? (src * a + d * da * (1 - a)) / oa : 0;
    return std::uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
  };
  p[0] = mix(p[0], c.r);
  p[1] = mix(p[1], c.g);
  p[2] = mix(p[2], c.b);
  p[3] = std::uint8_t(std::lround(oa * 255));
}

namespace {
// Coverage of a pixel by a shape given a signed distance (negative inside), one pixel of ramp.
float Coverage(float dist) { return std::clamp(0.5f - dist, 0.0f, 1.0f); }
}  // namespace

void Canvas::RoundRect(float x, float y, float w, float h, float radius, Color top, Color bottom) {
  // Capped at half the shorter side so that opposite corners cannot overlap; a 40 x 20 box asked
  // for radius 50 gets 10 and becomes a capsule.
  radius = std::min({radius, w / 2, h / 2});
  const int x0 = int(std::floor(x)), x1 = int(std::ceil(x + w));
  const int y0 = int(std::floor(y)), y1 = int(std::ceil(y + h));
  for (int py = y0; py < y1; ++py) {
    const float t = h > 0 ? std::clamp((py + 0.5f - y) / h, 0.0f, 1.0f) : 0;
    Color c{top.r + (bottom.r - top.r) * t, top.g + (bottom.g - top.g) * t, top.b + (bottom.b - top.b) * t,
            top.a + (bottom.a - top.a) * t};
    for (int px = x0; px < x1; ++px) {
      // Distance to a rounded box.
      const float cx = px + 0.5f - (x + w / 2), cy = py + 0.5f - (y + h / 2);
      // Folds all four corners into one and measures from the box shrunk by the radius. For a 20 x
      // 20 box at the origin with radius 4, pixel (0,0) has q = 3.5 on both axes and d = 4.95 - 4
      // = 0.95, so it stays empty; pixel (1,1) gets d = -0.46 and coverage 0.96.
      const float qx = std::fabs(cx) - (w / 2 - radius), qy = std::fabs(cy) - (h / 2 - radius);
      const float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
      const float d = outside + std::min(std::max(qx, qy), 0.0f) - radius;
      Blend(px, py, c, Coverage(d));
    }
  }
}

void Canvas::Ellipse(float cx, float cy, float rx, float ry, Color c) {
  // Both radii are divisors below.
  if (rx <= 0 || ry <= 0) return;
  for (int py = int(cy - ry - 1); py <= int(cy + ry + 1); ++py)
    for (int px = int(cx - rx - 1); px <= int(cx + rx + 1); ++px) {
      const float dx = (px + 0.5f - cx) / rx, dy = (py + 0.5f - cy) / ry;
      const float k = std::sqrt(dx * dx + dy * dy);
      // k is 1 on the outline; scaling by the shorter radius gives an exact distance for circles
      // and an approximation otherwise. With radii 20 and 10, a point one pixel beyond the long
      // end gets 0.5 instead of 1.
      const float d = (k - 1) * std::min(rx, ry);
      Blend(px, py, c, Coverage(d));
    }
}

void Canvas::Ring(float cx, float cy, float r, float thickness, Color c) {
  for (int py = int(cy - r - 1); py <= int(cy + r + 1); ++py)
    for (int px = int(cx - r - 1); px <= int(cx + r + 1); ++px) {
      // r is the outer radius. With r 10 and thickness 4 the band is centred on 8, so distance 8
      // gives -2 and distances 6 and 10 lie on the edges.
      const float d = std::fabs(std::hypot(px + 0.5f - cx, py + 0.5f - cy) - (r - thickness / 2)) - thickness / 2;
      Blend(px, py, c, Coverage(d));
    }
}

void Canvas::Triangle(float x1, float y1, float x2, float y2, float x3, float y3, Color c) {
  const int minX = int(std::floor(std::min({x1, x2, x3}))), maxX = int(std::ceil(std::max({x1, x2, x3})));
  const int minY = int(std::floor(std::min({y1, y2, y3}))), maxY = int(std::ceil(std::max({y1, y2, y3})));
  const float area = (x2 - x1) * (y3 - y1) - (x3 - x1) * (y2 - y1);
  // Three points on a line enclose nothing and have no winding direction to take a sign from.
  if (std::fabs(area) < 1e-6f) return;
  // Makes the edge distances positive inside for either order of the corners.
  const float sign = area > 0 ? 1.0f : -1.0f;
  auto edge = [&](float ax, float ay, float bx, float by, float px, float py) {
    const float len = std::hypot(bx - ax, by - ay);
    return sign * ((bx - ax) * (py - ay) - (by - ay) * (px - ax)) / (len > 0 ? len : 1);
  };
  for (int py = minY; py < maxY; ++py)
    for (int px = minX; px < maxX; ++px) {
      const float sx = px + 0.5f, sy = py + 0.5f;
      // The smallest of the three decides, as a pixel is inside only if it is inside all edges;
      // negated to match Coverage, where inside is negative.
      const float d = -std::min({edge(x1, y1, x2, y2, sx, sy), edge(x2, y2, x3, y3, sx, sy), edge(x3, y3, x1, y1, sx, sy)});
      Blend(px, py, c, Coverage(d));
    }
}

void Canvas::Polygon(const std::vector<std::pair<float, float>>& pts, Color c) {
  if (pts.size() < 3) return;
  float minX = pts[0].first, maxX = minX, minY = pts[0].second, maxY = minY;
  for (const auto& [x, y] : pts) {
    minX = std::min(minX, x), maxX = std::max(maxX, x);
    minY = std::min(minY, y), maxY = std::max(maxY, y);
  }
  // Nonzero winding rule, so self-overlapping outlines are filled throughout. j trails i and
  // starts at the last point, which closes the outline. Each edge includes its lower y and
  // excludes its upper one, so a vertex shared by two edges is not counted twice.
  auto inside = [&](float px, float py) {
    int winding = 0;
    for (std::size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
      const auto [xi, yi] = pts[i];
      const auto [xj, yj] = pts[j];
      const float side = (xi - xj) * (py - yj) - (px - xj) * (yi - yj);
      if (yj <= py) {
        if (yi > py && side > 0) ++winding;
      } else if (yi <= py && side < 0) {
        --winding;
      }
    }
    return winding != 0;
  };
  // 4 x 4 samples per pixel at offsets 0.125 to 0.875; 8 hits out of 16 give coverage 0.5.
  constexpr int kSub = 4;
  for (int py = int(std::floor(minY)); py < int(std::ceil(maxY)); ++py)
    for (int px = int(std::floor(minX)); px < int(std::ceil(maxX)); ++px) {
      int hits = 0;
      for (int sy = 0; sy < kSub; ++sy)
        for (int sx = 0; sx < kSub; ++sx) hits += inside(px + (sx + 0.5f) / kSub, py + (sy + 0.5f) / kSub);
      if (hits) Blend(px, py, c, float(hits) / (kSub * kSub));
    }
}

void Canvas::Star(float cx, float cy, float outer, float inner, Color c) {
  std::vector<std::pair<float, float>> pts;
  for (int i = 0; i < 10; ++i) {
    // Steps of 36 degrees, alternating outer and inner radius. Angle 0 points towards smaller y,
    // so the first tip is there.
    const float a = float(i) * 3.14159265f / 5.0f;
    const float r = i % 2 ? inner : outer;
    pts.emplace_back(cx + r * std::sin(a), cy - r * std::cos(a));
  }
  Polygon(pts, c);
}

void Canvas::Sector(float cx, float cy, float r, float fromDeg, float toDeg, Color c) {
  std::vector<std::pair<float, float>> pts{{cx, cy}};
  // About one segment per 3 degrees and at least 2: a 90 degree sector gets 30 steps, so 31 rim
  // points plus the centre. Angle 0 points to smaller y and 90 to larger x.
  const int steps = std::max(2, int(std::fabs(toDeg - fromDeg) / 3.0f));
  for (int i = 0; i <= steps; ++i) {
    const float a = (fromDeg + (toDeg - fromDeg) * float(i) / float(steps)) * 3.14159265f / 180.0f;
    pts.emplace_back(cx + r * std::sin(a), cy - r * std::cos(a));
  }
  Polygon(pts, c);
}

void Canvas::Line(float x1, float y1, float x2, float y2, float width, Color c) {
  const float h = width / 2;
  const float dx = x2 - x1, dy = y2 - y1, len2 = dx * dx + dy * dy;
  for (int py = int(std::floor(std::min(y1, y2) - h)); py <= int(std::ceil(std::max(y1, y2) + h)); ++py)
    for (int px = int(std::floor(std::min(x1, x2) - h)); px <= int(std::ceil(std::max(x1, x2) + h)); ++px) {
      const float sx = px + 0.5f - x1, sy = py + 0.5f - y1;
      // Position of the nearest point along the segment. Clamping it to the ends gives round caps,
      // and a line of zero length becomes a disc.
      const float t = len2 > 0 ? std::clamp((sx * dx + sy * dy) / len2, 0.0f, 1.0f) : 0;
      Blend(px, py, c, Coverage(std::hypot(sx - t * dx, sy - t * dy) - h));
    }
}

void Canvas::Blit(const engine::Texture& img, int x, int y) {
  for (int py = 0; py < img.height; ++py)
    for (int px = 0; px < img.width; ++px) {
      const std::uint8_t* s = &img.pixels[(std::size_t(py) * img.width + px) * 4];
      if (!s[3]) continue;
      // The image's alpha is passed as coverage with an opaque colour; Blend multiplies the two,
      // so it counts once.
      Blend(x + px, y + py, {s[0] / 255.0f, s[1] / 255.0f, s[2] / 255.0f, 1.0f}, s[3] / 255.0f);
    }
}

}  // namespace atlasgen
