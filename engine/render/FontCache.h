#pragma once
// Glyphs rasterised once with SDL2_ttf into atlas pages (one byte of coverage per pixel), then
// drawn from the atlas every frame.  Also the UI's text metrics, so layout and drawing agree.
// The default font is the CJK-capable WenQuanYi Micro Hei; other names map onto it unless they
// are a path to a font file.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/ui/TextLayout.h"

typedef struct _TTF_Font TTF_Font;

namespace engine {

struct Glyph {
  int page = -1;         // atlas page; -1 for glyphs with no pixels (spaces)
  float u0, v0, u1, v1;  // texture coordinates (v = 0 at the page's bottom)
  int width = 0, height = 0;  // pixel box, top-aligned with the line's top
  float advance = 0;
  bool missing = false;  // the font has no glyph for this code point
};

class FontCache : public TextMetrics {
 public:
  static constexpr int kPageSize = 1024;
  static const char* DefaultFontPath();

  FontCache();
  ~FontCache() override;

  // False (with `error`) when SDL_ttf cannot start or the default font cannot be opened.
  bool Init(std::string* error);
  void Shutdown();
  bool ready() const { return m_ready; }

  // The glyph of a code point, rasterised on first use.
  const Glyph& Get(std::uint32_t codepoint, const std::string& font, int size);
  float Advance(std::uint32_t codepoint, const std::string& font, int size) const override;
  float LineHeight(const std::string& font, int size) const override;

  // GPU pages (the renderer uploads the dirty rows before drawing).
  int pageCount() const { return int(m_pages.size()); }
  std::uint32_t PageHandle(int page);
  // How many glyphs have been rasterised so far (a redraw of known text adds none).
  std::size_t rasterisedCount() const { return m_rasterised; }

 private:
  struct Page {
    std::vector<std::uint8_t> pixels;  // kPageSize^2 coverage, row 0 at the bottom
    int shelfX = 0, shelfY = 0, shelfH = 0;
    std::uint32_t gl = 0;
    std::uint64_t context = 0;
    int dirtyMin = kPageSize, dirtyMax = -1;  // rows to upload
  };
  TTF_Font* Font(const std::string& name, int size) const;
  bool Place(int w, int h, int& page, int& x, int& y);

  bool m_ready = false;
  bool m_ownTtf = false;
  mutable std::unordered_map<std::string, TTF_Font*> m_fonts;  // "path|size"
  std::unordered_map<std::uint64_t, Glyph> m_glyphs;
  mutable std::unordered_map<std::uint64_t, float> m_advances;
  std::unordered_map<std::string, std::uint32_t> m_fontIds;
  std::vector<Page> m_pages;
  std::string m_lastFont;
  std::uint32_t m_lastFontId = 0;
  bool m_lastFontValid = false;
  std::size_t m_rasterised = 0;
};

}  // namespace engine
