#pragma once
// Measuring and wrapping UTF-8 text.  Without a font engine the metrics are estimates (Latin
// glyphs half the font size wide, CJK glyphs a full em); the renderer installs real metrics from
// its font so layout and drawing agree.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ui/DrawList.h"

namespace engine {

class TextMetrics {
 public:
  virtual ~TextMetrics() = default;
  virtual float Advance(uint32_t codepoint, const std::string& font, int size) const;
  virtual float LineHeight(const std::string& font, int size) const;

  static const TextMetrics& Get();
  // Null puts the estimates back.
  static void Set(std::shared_ptr<TextMetrics> metrics);
};

// Next code point of `s` at `i` (advancing `i`); invalid bytes read as U+FFFD.
uint32_t NextCodepoint(std::string_view s, size_t& i);
size_t CodepointCount(std::string_view s);

struct TextLayoutResult {
  std::vector<TextLine> lines;  // origins relative to the rectangle's top left (x right, y down as line index * height)
  float width = 0;              // widest line
  float height = 0;             // lines * line height * spacing
  float lineHeight = 0;
};

// Breaks `text` into lines no wider than `maxWidth` (when `wrap`), at spaces or between CJK
// characters, breaking over-long words where they overflow.  Explicit "\n" always breaks.
TextLayoutResult LayoutText(std::string_view text, const std::string& font, int size, bool wrap, float maxWidth,
                            float lineSpacing = 1.0f);
float MeasureWidth(std::string_view text, const std::string& font, int size);

}  // namespace engine
