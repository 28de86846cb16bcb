/*
 * Breaks UTF-8 text into measured lines. NextCodepoint decodes the text one code point at a time,
 * and the installed TextMetrics, or built-in estimates when none is installed, gives each glyph's
 * width. LayoutText splits each paragraph into tokens and fills lines greedily, breaking inside a
 * token only when it is wider than a line.
 */
#include "engine/ui/TextLayout.h"

#include <algorithm>

namespace engine {
namespace {

std::shared_ptr<TextMetrics>& Installed() {
  static std::shared_ptr<TextMetrics> m;
  return m;
}

bool IsWide(uint32_t cp) {
  return (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) || (cp >= 0xAC00 && cp <= 0xD7A3) ||
         (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
         (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x20000 && cp <= 0x3FFFD);
}

// Closing punctuation never starts a line: it stays with the glyph before it.
bool IsClosing(uint32_t cp) {
  switch (cp) {
    case '!': case '?': case '.': case ',': case ';': case ':': case ')': case ']': case '}':
    case 0x3001: case 0x3002:                                        // 、。
    case 0xFF01: case 0xFF1F: case 0xFF0C: case 0xFF0E: case 0xFF1B: case 0xFF1A: case 0xFF09:  // ！？，．；：）
    case 0x300D: case 0x300F: case 0x3011: case 0x300B: case 0x3009: case 0x3015: case 0x3017:  // 」』】》〉〕〗
    case 0x2026: case 0x201D: case 0x2019:                          // … ” ’
      return true;
    default:
      return false;
  }
}

// A piece that is never split unless it alone is wider than a line.
struct Token {
  // Byte offsets into the paragraph, with end exclusive.
  size_t begin, end;
  float width;
  bool space;
};

}  // namespace

// Estimates as fractions of the font size: at size 20 a tab takes 40, a wide glyph 20, a space 6
// and any other glyph 10.
float TextMetrics::Advance(uint32_t cp, const std::string&, int size) const {
  if (cp == '\t') return size * 2.0f;
  if (IsWide(cp)) return float(size);
  if (cp == ' ') return size * 0.3f;
  return size * 0.5f;
}

float TextMetrics::LineHeight(const std::string&, int size) const { return size * 1.15f; }

const TextMetrics& TextMetrics::Get() {
  static TextMetrics estimates;
  auto& m = Installed();
  return m ? *m : estimates;
}

// Null brings the estimates back. This releases the previous metrics, so a reference from Get()
// must not be kept across a call.
void TextMetrics::Set(std::shared_ptr<TextMetrics> metrics) { Installed() = std::move(metrics); }

// Needs i < s.size(). The lead byte gives the length, and each following byte adds six bits: C3 A9
// gives (0x03 << 6) | 0x29 = 0xE9, é. A bad or cut-off sequence yields 0xFFFD and advances one
// byte, so callers' loops still end and decoding resumes at the next byte.
uint32_t NextCodepoint(std::string_view s, size_t& i) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (len == 0 || i + len > s.size()) {
    ++i;
    return 0xFFFD;
  }
  uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
  for (int k = 1; k < len; ++k) {
    unsigned char cc = b(i + k);
    if ((cc >> 6) != 2) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (cc & 0x3F);
  }
  i += len;
  return cp;
}

size_t CodepointCount(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size();) {
    NextCodepoint(s, i);
    ++n;
  }
  return n;
}

float MeasureWidth(std::string_view text, const std::string& font, int size) {
  const TextMetrics& m = TextMetrics::Get();
  float w = 0;
  for (size_t i = 0; i < text.size();) w += m.Advance(NextCodepoint(text, i), font, size);
  return w;
}

// At size 10 with the estimates, spacing 1 and maxWidth 15, "ab cd" gives widths 10, 3 and 10.
// "ab" and the space reach 13, and "cd" would make 23, so the lines are "ab" and "cd", at y = 0
// and -11.5, with a height of 23. Empty text still gives one empty line.
TextLayoutResult LayoutText(std::string_view text, const std::string& font, int size, bool wrap, float maxWidth,
                            float lineSpacing) {
  const TextMetrics& m = TextMetrics::Get();
  TextLayoutResult out;
  out.lineHeight = m.LineHeight(font, size) * lineSpacing;
  auto emit = [&](std::string line, float w) {
    // Also runs for a paragraph's last line and when wrapping is off; tabs are kept.
    while (!line.empty() && line.back() == ' ') {  // trailing spaces do not count at a wrap
      line.pop_back();
      w -= m.Advance(' ', font, size);
    }
    TextLine l;
    l.text = std::move(line);
    l.width = std::max(0.0f, w);
    l.origin = {0, -out.lineHeight * float(out.lines.size())};
    out.width = std::max(out.width, l.width);
    out.lines.push_back(std::move(l));
  };

  size_t pos = 0;
  while (true) {
    size_t nl = text.find('\n', pos);
    std::string_view para = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    // Handles CRLF line ends.
    if (!para.empty() && para.back() == '\r') para.remove_suffix(1);
    // Tokens: runs of spaces, runs of narrow non-space glyphs, single wide glyphs.
    std::vector<Token> tokens;
    for (size_t i = 0; i < para.size();) {
      size_t start = i;
      uint32_t cp = NextCodepoint(para, i);
      float w = m.Advance(cp, font, size);
      bool space = cp == ' ' || cp == '\t';
      if (!IsWide(cp)) {
        while (i < para.size()) {
          size_t j = i;
          uint32_t n = NextCodepoint(para, j);
          bool nspace = n == ' ' || n == '\t';
          if (IsWide(n) || nspace != space) break;
          w += m.Advance(n, font, size);
          i = j;
        }
      }
      size_t first = start;
      // Inside a narrow run, punctuation is already part of the token, so this matters next to
      // wide glyphs: "中。" becomes one token and can't be split at a normal wrap.
      if (!tokens.empty() && !space && !tokens.back().space && IsClosing(NextCodepoint(para, first))) {
        tokens.back().end = i;  // glued to what it closes
        tokens.back().width += w;
        continue;
      }
      tokens.push_back({start, i, w, space});
    }
    std::string line;
    float lineW = 0;
    for (const Token& t : tokens) {
      std::string_view piece = para.substr(t.begin, t.end - t.begin);
      // The small tolerance keeps rounding in the summed widths from wrapping text that just fits.
      if (!wrap || lineW + t.width <= maxWidth + 1e-3f) {
        line.append(piece);
        lineW += t.width;
        continue;
      }
      if (t.space) {  // a break here; the spaces vanish
        emit(std::move(line), lineW);
        // The string was moved from, so it is cleared before being used again.
        line.clear();
        lineW = 0;
        continue;
      }
      if (!line.empty() && t.width <= maxWidth + 1e-3f) {
        emit(std::move(line), lineW);
        line.assign(piece);
        lineW = t.width;
        continue;
      }
      // A word wider than a line: break it between glyphs.
      for (size_t i = 0; i < piece.size();) {
        size_t s = i;
        float w = m.Advance(NextCodepoint(piece, i), font, size);
        // The non-empty test puts at least one glyph on each line, even if maxWidth is narrower
        // than a glyph. At size 10 and maxWidth 12, "abcde" becomes "ab", "cd", "e".
        if (!line.empty() && lineW + w > maxWidth + 1e-3f) {
          emit(std::move(line), lineW);
          line.clear();
          lineW = 0;
        }
        line.append(piece.substr(s, i - s));
        lineW += w;
      }
    }
    // Runs even with no tokens, so blank lines keep their height.
    emit(std::move(line), lineW);
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  out.height = out.lineHeight * float(out.lines.size());
  return out;
}

}  // namespace engine
