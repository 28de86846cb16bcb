#pragma once
// Draws the UI's draw list in screen pixels: quads (simple, nine-sliced, filled horizontally,
// vertically or radially) and text from the glyph atlas, each clipped to its rectangle.
// Consecutive items that sample the same texture go out in one draw call.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/FontCache.h"
#include "engine/ui/DrawList.h"

namespace engine {

class ShaderProgram;

class UiRenderer {
 public:
  UiRenderer();
  ~UiRenderer();
  bool Init(ShaderProgram& program, std::string* error);
  void Shutdown();

  // Draws into the bound target; the canvas spans `width` x `height` units.
  void Draw(const DrawList& list, float width, float height);

  FontCache& fonts() { return m_fonts; }
  bool hasFonts() const { return m_fonts.ready(); }

  // Geometry helpers (public for tests): the indexed triangles of an item, in world space.
  struct Vertex {
    float x, y, u, v, r, g, b, a, cx0, cy0, cx1, cy1;
    float holeX = 0, holeY = 0, holeR = -1;  // a clear circle cut out of the quad (spotlight masks)
  };
  static void BuildQuad(const DrawItem& item, std::vector<Vertex>& out, std::vector<std::uint32_t>& indices);
  int drawCalls() const { return m_drawCalls; }

 private:
  void Flush();
  void Text(const DrawItem& item);
  ShaderProgram* m_program = nullptr;
  std::uint32_t m_vao = 0, m_vbo = 0, m_ibo = 0;
  std::vector<Vertex> m_verts;
  std::vector<std::uint32_t> m_indices;
  std::uint32_t m_texture = 0;
  FontCache m_fonts;
  int m_drawCalls = 0;
};

}  // namespace engine
