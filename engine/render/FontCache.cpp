/*
 * Turns code points into atlas rectangles and keeps the atlas pages on the GPU up to date. Get()
 * looks a glyph up by font, size and code point; on a miss it rasterises through SDL_ttf, finds
 * room with Place() and copies the coverage into a page's CPU pixels, marking the rows dirty.
 * PageHandle() later uploads those rows, so it must be called after the Get() calls whose glyphs
 * are to be drawn. The CPU pixels are kept, which lets a page be rebuilt when the GL context
 * changes.
 */
#include "engine/render/FontCache.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "engine/core/Log.h"
#include "engine/render/GlApi.h"
#include "engine/render/RenderSystem.h"

namespace engine {
namespace {
std::string PathFor(const std::string& name) {
  // Only a name with one of these lower-case endings is tried as a path, and only if the file
  // exists. The error_code overload reports failure without throwing.
  if (!name.empty() && (name.ends_with(".ttf") || name.ends_with(".ttc") || name.ends_with(".otf"))) {
    std::error_code ec;
    if (std::filesystem::exists(name, ec)) return name;
  }
  return FontCache::DefaultFontPath();
}
}  // namespace

const char* FontCache::DefaultFontPath() { return "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"; }

FontCache::FontCache() = default;
FontCache::~FontCache() { Shutdown(); }

bool FontCache::Init(std::string* error) {
  if (m_ready) return true;
  if (!TTF_WasInit()) {
    if (TTF_Init() != 0) {
      if (error) *error = std::string("TTF_Init: ") + TTF_GetError();
      return false;
    }
    m_ownTtf = true;
  }
  // Font() returns null until this flag is set, so it must be set before the trial open below. On
  // failure the message is built first, then Shutdown() clears the flag again.
  m_ready = true;
  if (!Font("", 14)) {
    if (error) *error = std::string("cannot open ") + DefaultFontPath() + ": " + TTF_GetError();
    Shutdown();
    return false;
  }
  return true;
}

// Fonts are closed before TTF_Quit, which runs only if Init() started SDL_ttf itself. Clearing the
// glyphs ends the life of references handed out by Get().
void FontCache::Shutdown() {
  for (auto& [k, f] : m_fonts)
    if (f) TTF_CloseFont(f);
  m_fonts.clear();
  m_glyphs.clear();
  m_lastFontValid = false;
  m_advances.clear();
  // A texture name means something only in the context that made it, so pages from an earlier
  // context are dropped without a GL delete.
  for (auto& p : m_pages)
    if (p.gl && gl::Loaded() && p.context == RenderSystem::Get().contextGeneration()) gl::DeleteTextures(1, &p.gl);
  m_pages.clear();
  if (m_ownTtf && TTF_WasInit()) TTF_Quit();
  m_ownTtf = false;
  m_ready = false;
}

TTF_Font* FontCache::Font(const std::string& name, int size) const {
  if (!m_ready) return nullptr;
  size = std::clamp(size, 1, 512);
  std::string path = PathFor(name);
  std::string key = path + "|" + std::to_string(size);
  auto it = m_fonts.find(key);
  if (it != m_fonts.end()) return it->second;
  // The CJK font is a collection: face 0 is the regular face.
  TTF_Font* f = TTF_OpenFontIndex(path.c_str(), size, 0);
  if (!f) Log::Error("font " + path + " size " + std::to_string(size) + ": " + TTF_GetError());
  // A failed open is stored as null too, so it is logged once per path and size and not retried
  // for every glyph.
  m_fonts[key] = f;
  return f;
}

float FontCache::LineHeight(const std::string& font, int size) const {
  TTF_Font* f = Font(font, size);
  return f ? float(TTF_FontLineSkip(f)) : TextMetrics::LineHeight(font, size);
}

float FontCache::Advance(std::uint32_t cp, const std::string& font, int size) const {
  std::uint64_t key = (std::uint64_t(std::hash<std::string>{}(PathFor(font)) & 0xffff) << 48) |
                      (std::uint64_t(size & 0xffff) << 32) | cp;
  auto it = m_advances.find(key);
  if (it != m_advances.end()) return it->second;
  TTF_Font* f = Font(font, size);
  // The base class estimate stands when the font is not open or has no metrics for the code point.
  // Nothing is rasterised here, so layout can measure text without filling the atlas.
  float adv = TextMetrics::Advance(cp, font, size);
  int minx, maxx, miny, maxy, a;
  if (f && TTF_GlyphMetrics32(f, cp, &minx, &maxx, &miny, &maxy, &a) == 0) adv = float(a);
  m_advances[key] = adv;
  return adv;
}

// Shelf packing: glyphs go left to right on a shelf as tall as its tallest glyph, with one empty
// pixel after each so linear filtering does not pick up a neighbour. Pages are tried in order and
// a new one is added after the last.
bool FontCache::Place(int w, int h, int& page, int& x, int& y) {
  if (w > kPageSize || h > kPageSize) return false;
  for (int i = 0; i <= int(m_pages.size()); ++i) {
    if (i == int(m_pages.size())) {
      Page p;
      p.pixels.assign(size_t(kPageSize) * kPageSize, 0);
      m_pages.push_back(std::move(p));
    }
    Page& p = m_pages[i];
    // At shelfX 1010 a glyph 20 wide needs 1031 > 1024, so a new shelf starts; if the old one was
    // 18 tall, shelfY grows by 19.
    if (p.shelfX + w + 1 > kPageSize) {  // next shelf
      p.shelfY += p.shelfH + 1;
      p.shelfX = 0;
      p.shelfH = 0;
    }
    if (p.shelfY + h + 1 > kPageSize) continue;
    page = i;
    x = p.shelfX;
    y = p.shelfY;
    p.shelfX += w + 1;
    p.shelfH = std::max(p.shelfH, h);
    return true;
  }
  return false;
}

const Glyph& FontCache::Get(std::uint32_t cp, const std::string& font, int size) {
  // Runs of text use one font: remember the last name's id instead of resolving it per glyph.
  if (!m_lastFontValid || font != m_lastFont) {
    std::string path = PathFor(font);
    auto idIt = m_fontIds.find(path);
    // Ids count up from 0 in order of first use; the size is read before the new entry is
    // inserted.
    m_lastFontId = idIt != m_fontIds.end() ? idIt->second : (m_fontIds[path] = std::uint32_t(m_fontIds.size()));
    m_lastFont = font;
    m_lastFontValid = true;
  }
  const std::uint32_t fontId = m_lastFontId;
  // Font id in the top 16 bits, size in the next 16, code point in the low 32.
  std::uint64_t key = (std::uint64_t(fontId) << 48) | (std::uint64_t(size & 0xffff) << 32) | cp;
  auto it = m_glyphs.find(key);
  if (it != m_glyphs.end()) return it->second;
  Glyph g;
  g.advance = Advance(cp, font, size);
  TTF_Font* f = Font(font, size);
  if (f && !TTF_GlyphIsProvided32(f, cp)) g.missing = true;
  // Spaces, control characters and missing glyphs keep page -1 and carry only their advance.
  if (f && cp > 32 && !g.missing) {
    SDL_Color white{255, 255, 255, 255};
    SDL_Surface* s = TTF_RenderGlyph32_Blended(f, cp, white);
    if (s) {
      // RGBA32 fixes the byte order in memory, so alpha, which holds the coverage, is byte 3 of
      // each pixel on any machine.
      SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
      SDL_FreeSurface(s);
      int px, py, page;
      if (c && Place(c->w, c->h, page, px, py)) {
        ++m_rasterised;
        Page& p = m_pages[page];
        // Page rows run bottom up (GL); the surface's rows run top down.
        for (int r = 0; r < c->h; ++r) {
          const auto* src = static_cast<const std::uint8_t*>(c->pixels) + size_t(r) * c->pitch;
          // For py = 0 the glyph's top row goes to page row 1023, which matches v1 = 1 below.
          int row = kPageSize - 1 - (py + r);
          std::uint8_t* dst = &p.pixels[size_t(row) * kPageSize + px];
          for (int k = 0; k < c->w; ++k) dst[k] = src[k * 4 + 3];
          p.dirtyMin = std::min(p.dirtyMin, row);
          p.dirtyMax = std::max(p.dirtyMax, row);
        }
        g.page = page;
        g.width = c->w;
        g.height = c->h;
        g.u0 = float(px) / kPageSize;
        g.u1 = float(px + c->w) / kPageSize;
        g.v1 = float(kPageSize - py) / kPageSize;
        g.v0 = float(kPageSize - py - c->h) / kPageSize;
      }
      if (c) SDL_FreeSurface(c);
    }
  }
  // References to unordered_map elements survive later insertions, so the result stays valid until
  // Shutdown().
  return m_glyphs.emplace(key, g).first->second;
}

std::uint32_t FontCache::PageHandle(int index) {
  Page& p = m_pages[index];
  std::uint64_t ctx = RenderSystem::Get().contextGeneration();
  // A new page, or one whose texture belonged to an earlier context, is uploaded whole from the
  // CPU pixels, which also covers any dirty rows.
  if (!p.gl || p.context != ctx) {
    gl::GenTextures(1, &p.gl);
    p.context = ctx;
    gl::BindTexture(GL_TEXTURE_2D, p.gl);
    gl::TexImage2D(GL_TEXTURE_2D, 0, GL_R8, kPageSize, kPageSize, 0, GL_RED, GL_UNSIGNED_BYTE, p.pixels.data());
    gl::LinearClampParameters();
    // Coverage becomes alpha over white, so the UI program draws glyphs like any image.
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, GL_ONE);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, GL_ONE);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, GL_ONE);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_RED);
    p.dirtyMin = kPageSize;
    p.dirtyMax = -1;
  } else if (p.dirtyMax >= p.dirtyMin) {
    gl::BindTexture(GL_TEXTURE_2D, p.gl);
    // Whole rows are sent, from the lowest to the highest dirty one, because the pixels are stored
    // in full page-wide rows.
    gl::TexSubImage2D(GL_TEXTURE_2D, 0, 0, p.dirtyMin, kPageSize, p.dirtyMax - p.dirtyMin + 1, GL_RED,
                      GL_UNSIGNED_BYTE, &p.pixels[size_t(p.dirtyMin) * kPageSize]);
    p.dirtyMin = kPageSize;
    p.dirtyMax = -1;
  }
  return p.gl;
}

}  // namespace engine
