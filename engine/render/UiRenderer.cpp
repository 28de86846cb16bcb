/*
 * Turns a draw list into indexed triangles and streams them to GL in batches. Draw walks the items
 * in list order; BuildQuad or Text appends geometry to the shared vertex and index vectors, and
 * Flush sends them off when the texture changes and once at the end. Because m_texture names the
 * texture of the geometry still pending, a change of texture has to flush first and assign
 * afterwards. Init must run before Draw, and Shutdown needs the GL context still alive.
 */
#include "engine/render/UiRenderer.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/Log.h"
#include "engine/render/GlApi.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Shaders.h"

namespace engine {
namespace {
constexpr float kPi = 3.14159265358979f;

// A spotlight material ("_Center" in the element's local space, "_Silder" the radius) clears a
// circle out of the darkened quad.
glm::vec3 Hole(const DrawItem& item) {
  // A radius of -1 means no hole, the same value that Vertex has by default.
  if (!item.material || !item.material->floats.count("_Silder")) return {0, 0, -1};
  glm::vec4 c = item.material->GetColor("_Center", glm::vec4(0));
  glm::vec4 w = item.matrix * glm::vec4(c.x, c.y, 0, 1);
  // The radius is scaled by the length of the matrix's x axis alone, so under uneven scaling the
  // hole stays a circle sized by x.
  float scale = glm::length(glm::vec3(item.matrix[0]));
  return {w.x, w.y, std::max(0.0f, item.material->GetFloat("_Silder")) * scale};
}

// Appends the geometry of one item to the caller's vectors. It holds references, so the item and
// both vectors must outlive it; clip and hole are the same for the whole item and are copied into
// each vertex.
struct Emitter {
  const DrawItem& item;
  std::vector<UiRenderer::Vertex>& out;
  std::vector<std::uint32_t>& idx;
  glm::vec4 clip;
  Rect r;
  glm::vec3 hole = Hole(item);
  // Local point -> vertex, with uv mapped linearly over the item's rectangle.
  void Point(glm::vec2 p, glm::vec2 uv) {
    glm::vec4 w = item.matrix * glm::vec4(p, 0, 1);
    out.push_back({w.x, w.y, uv.x, uv.y, item.color.r, item.color.g, item.color.b, item.color.a, clip.x, clip.y,
                   clip.z, clip.w, hole.x, hole.y, hole.z});
  }
  glm::vec2 UvAt(glm::vec2 p) const {
    // A rectangle without width or height maps to the start of the uv range instead of dividing by
    // zero.
    float tx = r.width != 0 ? (p.x - r.x) / r.width : 0, ty = r.height != 0 ? (p.y - r.y) / r.height : 0;
    return {item.uv.x + (item.uv.z - item.uv.x) * tx, item.uv.y + (item.uv.w - item.uv.y) * ty};
  }
  void Tri(glm::vec2 a, glm::vec2 b, glm::vec2 c) {
    // The base index is read before the points are appended, so the indices stay right when the
    // vectors already hold earlier items.
    std::uint32_t base = std::uint32_t(out.size());
    idx.insert(idx.end(), {base, base + 1, base + 2});
    Point(a, UvAt(a));
    Point(b, UvAt(b));
    Point(c, UvAt(c));
  }
  void Rectangle(glm::vec2 p0, glm::vec2 p1, glm::vec2 uv0, glm::vec2 uv1) {
    // Empty pieces are dropped here, so callers can pass zero-width slices, such as those of a
    // missing border.
    if (p1.x <= p0.x || p1.y <= p0.y) return;
    std::uint32_t base = std::uint32_t(out.size());
    // Corners go bottom left, top left, top right, bottom right; the two triangles share the
    // diagonal from the first to the third.
    idx.insert(idx.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    Point({p0.x, p0.y}, {uv0.x, uv0.y});
    Point({p0.x, p1.y}, {uv0.x, uv1.y});
    Point({p1.x, p1.y}, {uv1.x, uv1.y});
    Point({p1.x, p0.y}, {uv1.x, uv0.y});
  }
};

// Where a ray from `c` (inside the rectangle) leaves it.
glm::vec2 Exit(glm::vec2 c, float angleDeg, glm::vec2 mn, glm::vec2 mx) {
  float a = glm::radians(angleDeg);
  glm::vec2 d{std::cos(a), std::sin(a)};
  // The nearest edge ahead of the ray wins. From (0, 0) in a 100 x 50 rectangle at 45 degrees, the
  // right edge is 141.4 away and the top 70.7, which gives (50, 50).
  float t = 1e30f;
  // The 1e-6 threshold matters when c lies on an edge: the float cosine of 90 degrees is about
  // -4e-8, and taking it as a move to the left would stop the ray at once with t = 0.
  if (d.x > 1e-6f) t = std::min(t, (mx.x - c.x) / d.x);
  if (d.x < -1e-6f) t = std::min(t, (mn.x - c.x) / d.x);
  if (d.y > 1e-6f) t = std::min(t, (mx.y - c.y) / d.y);
  if (d.y < -1e-6f) t = std::min(t, (mn.y - c.y) / d.y);
  if (t > 1e29f) t = 0;
  return c + d * t;
}

// The part of the rectangle inside the wedge from `start` over `sweep` degrees (negative:
// clockwise), as a fan around `c`.
void Wedge(Emitter& e, glm::vec2 c, float start, float sweep) {
  if (std::abs(sweep) < 1e-4f) return;
  glm::vec2 mn{e.r.x, e.r.y}, mx{e.r.x + e.r.width, e.r.y + e.r.height};
  std::vector<std::pair<float, glm::vec2>> pts;
  pts.push_back({0, Exit(c, start, mn, mx)});
  glm::vec2 corners[4] = {mn, {mn.x, mx.y}, mx, {mx.x, mn.y}};
  for (auto& k : corners) {
    glm::vec2 d = k - c;
    // The pivot of a Radial90 fill is itself a corner and has no direction from c.
    if (glm::length(d) < 1e-4f) continue;
    float a = glm::degrees(std::atan2(d.y, d.x));
    float rel = sweep > 0 ? a - start : start - a;
    // Angles are measured along the sweep and brought into 0 to 360. With start 180 and a positive
    // sweep, a corner at -135 gives -315, which becomes 45. Corners that coincide with either end
    // of the sweep are left out below, since the Exit points already cover them.
    rel = std::fmod(std::fmod(rel, 360.0f) + 360.0f, 360.0f);
    if (rel > 1e-3f && rel < std::abs(sweep) - 1e-3f) pts.push_back({rel, k});
  }
  pts.push_back({std::abs(sweep), Exit(c, start + sweep, mn, mx)});
  // Corners were visited in a fixed order, but the fan needs them in sweep order to avoid
  // overlapping triangles.
  std::sort(pts.begin(), pts.end(), [](auto& a, auto& b) { return a.first < b.first; });
  for (size_t i = 0; i + 1 < pts.size(); ++i) e.Tri(c, pts[i].second, pts[i + 1].second);
}
}  // namespace

UiRenderer::UiRenderer() = default;
UiRenderer::~UiRenderer() = default;

bool UiRenderer::Init(ShaderProgram& program, std::string* error) {
  // Only the address is kept, so the program must outlive the drawing.
  m_program = &program;
  gl::GenVertexArrays(1, &m_vao);
  gl::GenBuffers(1, &m_vbo);
  gl::GenBuffers(1, &m_ibo);
  gl::BindVertexArray(m_vao);
  gl::BindBuffer(GL_ARRAY_BUFFER, m_vbo);
  // The vertex array remembers the index buffer binding but not the GL_ARRAY_BUFFER one, which is
  // why Draw binds m_vbo again before Flush uploads to it.
  gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_ibo);
  // The float offsets 0, 2, 4, 8 and 12 below follow the order of Vertex: position, uv, colour,
  // clip, hole. A change to the struct must be matched here.
  const GLsizei stride = sizeof(Vertex);
  gl::EnableVertexAttribArray(0);
  gl::VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, nullptr);
  gl::EnableVertexAttribArray(1);
  gl::VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(2 * sizeof(float)));
  gl::EnableVertexAttribArray(2);
  gl::VertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(4 * sizeof(float)));
  gl::EnableVertexAttribArray(3);
  gl::VertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(8 * sizeof(float)));
  gl::EnableVertexAttribArray(4);
  gl::VertexAttribPointer(4, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(12 * sizeof(float)));
  gl::BindVertexArray(0);
  std::string fontError;
  if (!m_fonts.Init(&fontError)) Log::Error("UI text disabled: " + fontError);  // quads still draw
  (void)error;
  return true;
}

// The destructor does not delete these GL objects, so this has to be called. Handles are zeroed
// afterwards, so a second call does not delete them again.
void UiRenderer::Shutdown() {
  m_fonts.Shutdown();
  if (m_vao) gl::DeleteVertexArrays(1, &m_vao);
  if (m_vbo) gl::DeleteBuffers(1, &m_vbo);
  if (m_ibo) gl::DeleteBuffers(1, &m_ibo);
  m_vao = m_vbo = m_ibo = 0;
}

void UiRenderer::BuildQuad(const DrawItem& item, std::vector<Vertex>& out, std::vector<std::uint32_t>& indices) {
  // An item without clipping gets bounds so wide that the per-vertex clip data needs no special
  // case.
  glm::vec4 clip = item.clipped ? item.clip : glm::vec4(-1e9f, -1e9f, 1e9f, 1e9f);
  Emitter e{item, out, indices, clip, item.localRect};
  const Rect& r = item.localRect;
  glm::vec2 p0{r.x, r.y}, p1{r.x + r.width, r.y + r.height};
  glm::vec2 uv0{item.uv.x, item.uv.y}, uv1{item.uv.z, item.uv.w};
  const float amount = std::clamp(item.fillAmount, 0.0f, 1.0f);
  switch (item.imageType) {
    case ImageType::Sliced: {
      glm::vec4 b = item.border;  // left, bottom, right, top (pixels)
      if (b == glm::vec4(0) || !item.texture || item.texture->width <= 0) {
        e.Rectangle(p0, p1, uv0, uv1);
        break;
      }
      // Borders shrink together when the rectangle is smaller than they are.
      float sx = std::min(1.0f, r.width / std::max(1e-4f, b.x + b.z));
      float sy = std::min(1.0f, r.height / std::max(1e-4f, b.y + b.w));
      float W = float(item.texture->width), H = float(item.texture->height);
      // A 30 wide rectangle with borders of 20 and 20 gets sx = 30 / 40 = 0.75: the side columns
      // shrink to 15 each and the middle one is empty, so Rectangle drops it.
      float xs[4] = {p0.x, p0.x + b.x * sx, p1.x - b.z * sx, p1.x};
      float ys[4] = {p0.y, p0.y + b.y * sy, p1.y - b.w * sy, p1.y};
      // The uv borders are not shrunk by sx: the corners still show their full texels, only
      // smaller.
      float us[4] = {uv0.x, uv0.x + b.x / W, uv1.x - b.z / W, uv1.x};
      float vs[4] = {uv0.y, uv0.y + b.y / H, uv1.y - b.w / H, uv1.y};
      for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) e.Rectangle({xs[i], ys[j]}, {xs[i + 1], ys[j + 1]}, {us[i], vs[j]}, {us[i + 1], vs[j + 1]});
      break;
    }
    case ImageType::Filled: {
      if (amount <= 0) break;
      glm::vec2 c = (p0 + p1) * 0.5f;
      bool cw = item.fillClockwise;
      // The mask keeps the origin within the four-entry tables below.
      int o = item.fillOrigin & 3;
      switch (item.fillMethod) {
        case FillMethod::Horizontal: {
          float w = r.width * amount;
          // Origin 0 grows from the left, the others from the right: 200 wide at 0.25 from the
          // right covers x from 150 to 200. UvAt crops the image to that part instead of squeezing
          // it.
          glm::vec2 a = o == 0 ? p0 : glm::vec2(p1.x - w, p0.y), b = o == 0 ? glm::vec2(p0.x + w, p1.y) : p1;
          e.Rectangle(a, b, e.UvAt(a), e.UvAt(b));
          break;
        }
        case FillMethod::Vertical: {
          float h = r.height * amount;
          glm::vec2 a = o == 0 ? p0 : glm::vec2(p0.x, p1.y - h), b = o == 0 ? glm::vec2(p1.x, p0.y + h) : p1;
          e.Rectangle(a, b, e.UvAt(a), e.UvAt(b));
          break;
        }
        case FillMethod::Radial90: {
          // Origins: bottom left, top left, top right, bottom right.
          glm::vec2 centres[4] = {p0, {p0.x, p1.y}, p1, {p1.x, p0.y}};
          // Each start angle runs along one of the two edges that meet at the pivot. At the bottom
          // left, clockwise goes from 90 down towards 0, so an amount of 0.5 ends at 45.
          float cwStart[4] = {90, 0, -90, 180}, ccwStart[4] = {0, -90, 180, 90};
          Wedge(e, centres[o], cw ? cwStart[o] : ccwStart[o], (cw ? -90.0f : 90.0f) * amount);
          break;
        }
        case FillMethod::Radial180: {
          // Origins: bottom, left, top, right (the centre is that edge's middle).
          glm::vec2 centres[4] = {{c.x, p0.y}, {p0.x, c.y}, {c.x, p1.y}, {p1.x, c.y}};
          // Each sweep starts along the pivot's own edge: from the bottom middle, clockwise runs
          // from 180 over the top to 0.
          float cwStart[4] = {180, 90, 0, -90}, ccwStart[4] = {0, -90, 180, 90};
          Wedge(e, centres[o], cw ? cwStart[o] : ccwStart[o], (cw ? -180.0f : 180.0f) * amount);
          break;
        }
        case FillMethod::Radial360: {
          // Origins: bottom, right, top, left.
          float starts[4] = {-90, 0, 90, 180};
          // A full circle is the whole rectangle, so two triangles replace a fan of five.
          if (amount >= 1)
            e.Rectangle(p0, p1, uv0, uv1);
          else
            Wedge(e, c, starts[o], (cw ? -360.0f : 360.0f) * amount);
          break;
        }
      }
      break;
    }
    case ImageType::Tiled: {
      // The sprite repeats at its pixel size from the lower left; the last row and column are cut.
      float tw = item.texture ? (uv1.x - uv0.x) * float(item.texture->width) : 0;
      float th = item.texture ? (uv1.y - uv0.y) * float(item.texture->height) : 0;
      // The size tests come first because they protect the divisions, and a step of zero would
      // never end the loops. Beyond 4096 tiles the sprite is stretched once instead.
      if (tw < 1 || th < 1 || (r.width / tw) * (r.height / th) > 4096) {
        e.Rectangle(p0, p1, uv0, uv1);
        break;
      }
      // The small tolerance stops rounding error from adding a sliver tile at the far edge.
      for (float y = p0.y; y < p1.y - 1e-3f; y += th)
        for (float x = p0.x; x < p1.x - 1e-3f; x += tw) {
          glm::vec2 a{x, y}, b{std::min(x + tw, p1.x), std::min(y + th, p1.y)};
          // For a 64 wide tile in a 100 wide rectangle, the second tile is 36 wide and takes 36 /
          // 64 = 0.5625 of the u range.
          glm::vec2 t1{uv0.x + (uv1.x - uv0.x) * (b.x - a.x) / tw, uv0.y + (uv1.y - uv0.y) * (b.y - a.y) / th};
          e.Rectangle(a, b, uv0, t1);
        }
      break;
    }
    default:
      e.Rectangle(p0, p1, uv0, uv1);
      break;
  }
}

void UiRenderer::Flush() {
  if (m_indices.empty()) {
    m_verts.clear();
    return;
  }
  // Relies on Draw having bound the vertex array and m_vbo, and uses m_texture as it was when this
  // batch was collected.
  gl::BindTexture(GL_TEXTURE_2D, m_texture);
  gl::BufferData(GL_ARRAY_BUFFER, GLsizeiptr(m_verts.size() * sizeof(Vertex)), m_verts.data(), GL_STREAM_DRAW);
  gl::BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(m_indices.size() * 4), m_indices.data(), GL_STREAM_DRAW);
  // Shared corners: a quad costs four vertices, not six (the software renderer shades each one).
  gl::DrawElements(GL_TRIANGLES, GLsizei(m_indices.size()), GL_UNSIGNED_INT, nullptr);
  RenderSystem::Get().CountDraw(int(m_indices.size() / 3));
  ++m_drawCalls;
  m_verts.clear();
  m_indices.clear();
}

void UiRenderer::Text(const DrawItem& item) {
  if (!m_fonts.ready()) return;
  glm::vec4 clip = item.clipped ? item.clip : glm::vec4(-1e9f, -1e9f, 1e9f, 1e9f);
  const glm::vec4& col = item.color;
  // Glyphs are rasterised at the size they appear on screen (a scaled canvas stays crisp); the
  // pen still advances by the layout's metrics.
  float scale = glm::length(glm::vec3(item.matrix[1]));
  int drawSize = item.fontSize;
  // Scales within 5% of 1 keep the layout size. Font size 20 at scale 1.5 is rasterised at 30 with
  // inv = 20 / 30, so the quad returns to layout units before the matrix enlarges it.
  if (scale > 0 && std::abs(scale - 1) > 0.05f) drawSize = std::max(1, int(std::lround(item.fontSize * scale)));
  const float inv = drawSize == item.fontSize ? 1.0f : float(item.fontSize) / float(drawSize);
  const glm::vec2 o(item.matrix[3]), ax(item.matrix[0]), ay(item.matrix[1]);
  for (const TextLine& line : item.lines) {
    float pen = line.origin.x, top = line.origin.y;
    size_t i = 0;
    while (i < line.text.size()) {
      // NextCodepoint moves i forward; the loop has no other step.
      std::uint32_t cp = NextCodepoint(line.text, i);
      float advance = drawSize == item.fontSize ? 0 : m_fonts.Advance(cp, item.font, item.fontSize);
      const Glyph& g = m_fonts.Get(cp, item.font, drawSize);
      if (drawSize == item.fontSize) advance = g.advance;
      // A glyph with a negative page draws nothing, yet the pen still advances.
      if (g.page >= 0) {
        std::uint32_t tex = m_fonts.PageHandle(g.page);
        if (tex != m_texture) {
          Flush();
          m_texture = tex;
        }
        glm::vec2 a{pen, top - float(g.height) * inv}, b{pen + float(g.width) * inv, top};
        // The matrix is affine in x and y: a corner is the origin plus x and y along two axes.
        glm::vec2 wa = o + ax * a.x + ay * a.y, dx = ax * (b.x - a.x), dy = ay * (b.y - a.y);
        glm::vec2 w[4] = {wa, wa + dy, wa + dx + dy, wa + dx};
        glm::vec2 uv[4] = {{g.u0, g.v0}, {g.u0, g.v1}, {g.u1, g.v1}, {g.u1, g.v0}};
        std::uint32_t base = std::uint32_t(m_verts.size());
        m_indices.insert(m_indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
        // The hole fields keep their defaults, so text is not cut by a spotlight circle.
        for (int k = 0; k < 4; ++k)
          m_verts.push_back({w[k].x, w[k].y, uv[k].x, uv[k].y, col.r, col.g, col.b, col.a, clip.x, clip.y, clip.z, clip.w});
      }
      pen += advance;
    }
  }
}

void UiRenderer::Draw(const DrawList& list, float width, float height) {
  if (list.empty()) return;
  m_drawCalls = 0;
  m_program->Use();
  glm::mat4 proj = glm::ortho(0.0f, width, 0.0f, height, -1.0f, 1.0f);
  gl::UniformMatrix4fv(m_program->Uniform("uProj"), 1, GL_FALSE, &proj[0][0]);
  gl::Uniform1i(m_program->Uniform("uTex"), 0);
  gl::ActiveTexture(GL_TEXTURE0);
  gl::Disable(GL_DEPTH_TEST);
  gl::Disable(GL_CULL_FACE);
  gl::Enable(GL_BLEND);
  // Alpha uses GL_ONE for the source so that coverage adds up in the target: 0.5 over 0.5 gives
  // 0.5 + 0.25 = 0.75.
  gl::BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  gl::BindVertexArray(m_vao);
  gl::BindBuffer(GL_ARRAY_BUFFER, m_vbo);
  m_texture = 0;
  auto& rs = RenderSystem::Get();
  for (const DrawItem& item : list) {
    // Invisible items are skipped before the texture check, so they do not split a batch.
    if (item.color.a <= 0) continue;
    if (item.kind == DrawItem::Text) {
      Text(item);
      continue;
    }
    std::uint32_t tex = rs.TextureHandle(item.texture.get());
    // With depth testing off, list order decides what covers what, so items are not sorted by
    // texture.
    if (tex != m_texture) {
      Flush();
      m_texture = tex;
      gl::BindVertexArray(m_vao);
      gl::BindBuffer(GL_ARRAY_BUFFER, m_vbo);
    }
    BuildQuad(item, m_verts, m_indices);
  }
  Flush();
  gl::BindVertexArray(0);
  gl::Disable(GL_BLEND);
}

}  // namespace engine
