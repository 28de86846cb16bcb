// atlasgen: draws the game's UI sprites (prop icons, reward items, mode buttons, localised
// captions) and packs them into texture atlases.
//   atlasgen DESCRIPTION.json OUT_DIR [--font FONT.ttc] [--icon-font ICONS.ttf]
// For every atlas it writes OUT_DIR/<name>.png and OUT_DIR/<name>.spriteatlas (JSON: the texture
// entry and each sprite's rectangle).  The "localised" section expands each image into one
// sprite per language, named by the language digit followed by the image name ("0huode"), in
// the atlas of that language.
#include <SDL.h>
#include <SDL_ttf.h>
#include <stb_rect_pack.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "engine/assets/Texture.h"
#include "tools/atlasgen/Canvas.h"

namespace fs = std::filesystem;
using nlohmann::json;
using atlasgen::Canvas;
using atlasgen::Color;

namespace {

std::string g_fontPath = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
// Pictograms ("glyph" shapes) come from this font, by code point.
std::string g_iconFontPath = "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf";

struct FontKey {
  std::string path;
  int size, outline;
  bool operator<(const FontKey& o) const { return std::tie(path, size, outline) < std::tie(o.path, o.size, o.outline); }
};
std::map<FontKey, TTF_Font*> g_fonts;

TTF_Font* FontAt(const std::string& path, int size, int outline) {
  auto it = g_fonts.find({path, size, outline});
  if (it != g_fonts.end()) return it->second;
  TTF_Font* f = TTF_OpenFontIndex(path.c_str(), size, 0);
  if (!f) {
    std::fprintf(stderr, "atlasgen: cannot open font %s: %s\n", path.c_str(), TTF_GetError());
    std::exit(1);
  }
  TTF_SetFontOutline(f, outline);
  g_fonts[{path, size, outline}] = f;
  return f;
}

TTF_Font* Font(int size, int outline) { return FontAt(g_fontPath, size, outline); }

// The coverage of a rendered surface as an RGBA image tinted with `c` (the surface is freed).
engine::Texture Tinted(SDL_Surface* s, Color c) {
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ABGR8888, 0);  // bytes R,G,B,A
  SDL_FreeSurface(s);
  engine::Texture t(rgba->w, rgba->h);
  SDL_LockSurface(rgba);
  for (int y = 0; y < rgba->h; ++y) {
    const std::uint8_t* row = static_cast<const std::uint8_t*>(rgba->pixels) + y * rgba->pitch;
    for (int x = 0; x < rgba->w; ++x) {
      std::uint8_t* d = &t.pixels[(std::size_t(y) * t.width + x) * 4];
      d[0] = std::uint8_t(c.r * 255);
      d[1] = std::uint8_t(c.g * 255);
      d[2] = std::uint8_t(c.b * 255);
      d[3] = std::uint8_t(row[x * 4 + 3] * c.a);
    }
  }
  SDL_UnlockSurface(rgba);
  SDL_FreeSurface(rgba);
  return t;
}

// The text as a white-on-transparent RGBA image tinted with `c`.
engine::Texture RenderText(const std::string& text, int size, int outline, Color c) {
  SDL_Surface* s = TTF_RenderUTF8_Blended(Font(size, outline), text.c_str(), SDL_Color{255, 255, 255, 255});
  if (!s) {
    std::fprintf(stderr, "atlasgen: cannot render \"%s\": %s\n", text.c_str(), TTF_GetError());
    std::exit(1);
  }
  return Tinted(s, c);
}

// One pictogram of the icon font, `size` pixels high; a code point the font lacks is an error
// (a blank square would otherwise ship).
engine::Texture RenderGlyph(std::uint32_t codepoint, int size, Color c) {
  TTF_Font* f = FontAt(g_iconFontPath, size, 0);
  if (!TTF_GlyphIsProvided32(f, codepoint)) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "U+%04X", unsigned(codepoint));
    throw std::runtime_error("the icon font " + g_iconFontPath + " has no glyph " + hex);
  }
  SDL_Surface* s = TTF_RenderGlyph32_Blended(f, codepoint, SDL_Color{255, 255, 255, 255});
  if (!s) throw std::runtime_error(std::string("cannot render a glyph: ") + TTF_GetError());
  return Tinted(s, c);
}

// Text with an outline, as one image (outline underneath, fill on top).
engine::Texture OutlinedText(const std::string& text, int size, int outline, Color fill, Color stroke) {
  engine::Texture inner = RenderText(text, size, 0, fill);
  if (outline <= 0) return inner;
  engine::Texture outer = RenderText(text, size, outline, stroke);
  engine::Texture out(outer.width, outer.height);
  Canvas c(out);
  c.Blit(outer, 0, 0);
  c.Blit(inner, outline, outline);
  return out;
}

// The largest font size up to `size` whose text fits `maxWidth`.
int FitSize(const std::string& text, int size, int maxWidth) {
  for (; size > 8; size -= 2) {
    int w = 0, h = 0;
    TTF_SizeUTF8(Font(size, 0), text.c_str(), &w, &h);
    if (w <= maxWidth) break;
  }
  return size;
}

Color ColorOf(const json& j, const char* key, const char* def) { return Color::Parse(j.value(key, std::string(def))); }

std::vector<std::pair<float, float>> Points(const json& list, float scale) {
  std::vector<std::pair<float, float>> pts;
  for (const auto& p : list) pts.emplace_back(p.at(0).get<float>() * scale, p.at(1).get<float>() * scale);
  return pts;
}

// Shapes in a 128-unit design grid, scaled to the sprite:
//   ["rect", x, y, w, h, radius, top[, bottom]]   ["ellipse", cx, cy, rx, ry, colour]
//   ["tri", x1, y1, x2, y2, x3, y3, colour]       ["ring", cx, cy, r, thickness, colour]
//   ["poly", [[x, y], ...], colour]                ["star", cx, cy, outer, inner, colour]
//   ["sector", cx, cy, r, fromDeg, toDeg, colour]  ["line", x1, y1, x2, y2, width, colour]
//   ["glyph", "e88a", cx, cy, size, colour[, shadow]]  (a pictogram of the icon font, centred)
void DrawShapes(Canvas& c, const json& shapes, float scale) {
  for (const auto& s : shapes) {
    const std::string kind = s.at(0).get<std::string>();
    auto f = [&](std::size_t i) { return s.at(i).get<float>() * scale; };
    if (kind == "rect") c.RoundRect(f(1), f(2), f(3), f(4), f(5), Color::Parse(s.at(6)), Color::Parse(s.at(s.size() > 7 ? 7 : 6)));
    else if (kind == "ellipse") c.Ellipse(f(1), f(2), f(3), f(4), Color::Parse(s.at(5)));
    else if (kind == "tri") c.Triangle(f(1), f(2), f(3), f(4), f(5), f(6), Color::Parse(s.at(7)));
    else if (kind == "ring") c.Ring(f(1), f(2), f(3), f(4), Color::Parse(s.at(5)));
    else if (kind == "poly") c.Polygon(Points(s.at(1), scale), Color::Parse(s.at(2)));
    else if (kind == "star") c.Star(f(1), f(2), f(3), f(4), Color::Parse(s.at(5)));
    else if (kind == "sector") c.Sector(f(1), f(2), f(3), s.at(4).get<float>(), s.at(5).get<float>(), Color::Parse(s.at(6)));
    else if (kind == "line") c.Line(f(1), f(2), f(3), f(4), f(5), Color::Parse(s.at(6)));
    else if (kind == "glyph") {
      const std::uint32_t cp = std::uint32_t(std::stoul(s.at(1).get<std::string>(), nullptr, 16));
      const int size = int(std::lround(f(4)));
      auto place = [&](const engine::Texture& g, float dx) {
        c.Blit(g, int(std::lround(f(2) + dx - g.width / 2.0f)), int(std::lround(f(3) + dx - g.height / 2.0f)));
      };
      if (s.size() > 6) place(RenderGlyph(cp, size, Color::Parse(s.at(6))), std::max(2.0f, float(size) / 24));
      place(RenderGlyph(cp, size, Color::Parse(s.at(5))), 0);
    } else throw std::runtime_error("unknown shape " + kind);
  }
}

engine::Texture DrawIcon(const json& d) {
  const int w = d.at("size").at(0), h = d.at("size").at(1);
  engine::Texture t(w, h);
  Canvas c(t);
  // The plate behind the picture: "round" (a rounded tile, the default), "circle" or "none".
  const std::string plate = d.value("plate", std::string("round"));
  const Color top = ColorOf(d, "top", "#5a6b8cff"), bottom = ColorOf(d, "bottom", "#2c3550ff");
  if (plate == "round") c.RoundRect(2, 2, float(w - 4), float(h - 4), float(w) * 0.16f, top, bottom);
  else if (plate == "circle") {
    c.Ellipse(w / 2.0f, h / 2.0f + 2, w / 2.0f - 2, h / 2.0f - 3, Color{0, 0, 0, 0.35f});
    c.RoundRect(2, 2, float(w - 4), float(h - 6), float(w), top, bottom);
    c.Ring(w / 2.0f, (h - 4) / 2.0f + 2, w / 2.0f - 2, std::max(2.0f, w / 32.0f), Color{1, 1, 1, 0.55f});
  } else if (plate != "none") throw std::runtime_error("unknown plate " + plate);
  DrawShapes(c, d.value("shapes", json::array()), float(w) / 128.0f);
  if (d.contains("caption")) {
    const std::string cap = d.at("caption");
    const int size = FitSize(cap, int(h * 0.17), w - 12);
    engine::Texture txt = OutlinedText(cap, size, 2, Color{1, 1, 1, 1}, Color{0, 0, 0, 0.8f});
    c.Blit(txt, (w - txt.width) / 2, h - txt.height - 4);
  }
  return t;
}

engine::Texture DrawButton(const json& d, const std::string& text) {
  const int w = d.at("size").at(0), h = d.at("size").at(1);
  engine::Texture t(w, h);
  Canvas c(t);
  const Color top = ColorOf(d, "top", "#ffb347ff"), bottom = ColorOf(d, "bottom", "#e0661bff");
  c.RoundRect(0, 3, float(w), float(h - 3), float(h) * 0.3f, Color{0, 0, 0, 0.35f}, Color{0, 0, 0, 0.35f});
  c.RoundRect(0, 0, float(w), float(h - 4), float(h) * 0.3f, top.Scaled(0.75f), bottom.Scaled(0.75f));
  c.RoundRect(3, 3, float(w - 6), float(h - 10), float(h) * 0.26f, top, bottom);
  c.RoundRect(8, 6, float(w - 16), float(h) * 0.3f, float(h) * 0.15f, Color{1, 1, 1, 0.35f}, Color{1, 1, 1, 0.05f});
  const int size = FitSize(text, d.value("fontSize", int(h * 0.42)), w - 24);
  engine::Texture txt = OutlinedText(text, size, 2, ColorOf(d, "color", "#ffffffff"), ColorOf(d, "outline", "#5a2500ff"));
  c.Blit(txt, (w - txt.width) / 2, (h - 4 - txt.height) / 2);
  return t;
}

engine::Texture DrawCaption(const json& d, const std::string& text) {
  const int size = d.value("fontSize", 48);
  const int outline = d.value("outlineWidth", 3);
  engine::Texture txt = OutlinedText(text, size, outline, ColorOf(d, "color", "#ffffffff"), ColorOf(d, "outline", "#000000cc"));
  const bool banner = d.contains("banner");
  const int padX = banner ? size / 2 : 4, padY = banner ? size / 5 : 2;
  engine::Texture t(txt.width + 2 * padX, txt.height + 2 * padY);
  Canvas c(t);
  if (banner) {
    const Color b = ColorOf(d, "banner", "#00000099");
    c.RoundRect(0, 0, float(t.width), float(t.height), float(t.height) * 0.35f, b, b.Scaled(0.7f));
  }
  c.Blit(txt, padX, padY);
  return t;
}

struct Item {
  std::string name;
  engine::Texture image;
  json border;  // left, bottom, right, top in pixels: the corners a stretched sprite keeps
};

// Packs the images into the smallest power-of-two page that holds them all.
bool Pack(std::vector<Item>& items, int padding, engine::Texture& page, json& sprites) {
  for (int size = 256; size <= 4096; size *= 2) {
    for (int wide = 0; wide < 2; ++wide) {
      const int W = size, H = wide ? size : size / 2;
      std::vector<stbrp_rect> rects(items.size());
      for (std::size_t i = 0; i < items.size(); ++i) {
        rects[i].id = int(i);
        rects[i].w = items[i].image.width + 2 * padding;
        rects[i].h = items[i].image.height + 2 * padding;
      }
      std::vector<stbrp_node> nodes(std::size_t(W) * 2);
      stbrp_context ctx;
      stbrp_init_target(&ctx, W, H, nodes.data(), int(nodes.size()));
      if (!stbrp_pack_rects(&ctx, rects.data(), int(rects.size()))) continue;
      page.Resize(W, H);
      sprites = json::array();
      std::sort(rects.begin(), rects.end(), [](auto& a, auto& b) { return a.id < b.id; });
      for (const auto& r : rects) {
        const Item& it = items[std::size_t(r.id)];
        page.CopyFrom(it.image, 0, 0, it.image.width, it.image.height, r.x + padding, r.y + padding);
        sprites.push_back({{"name", it.name},
                           {"rect", {r.x + padding, r.y + padding, it.image.width, it.image.height}},
                           {"pivot", {0.5, 0.5}}});
        if (!it.border.is_null()) sprites.back()["border"] = it.border;
      }
      return true;
    }
  }
  return false;
}

bool WriteFile(const fs::path& p, const std::string& bytes) {
  // Unchanged files are left alone so the packer does not run again for nothing.
  std::ifstream old(p, std::ios::binary);
  if (old) {
    std::stringstream ss;
    ss << old.rdbuf();
    if (ss.str() == bytes) return true;
  }
  const fs::path tmp = p.string() + ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), std::streamsize(bytes.size()));
    if (!f) return false;
  }
  std::error_code ec;
  fs::rename(tmp, p, ec);
  return !ec;
}

bool EmitAtlas(const std::string& name, std::vector<Item>& items, int padding, const fs::path& out) {
  engine::Texture page;
  json sprites;
  if (!Pack(items, padding, page, sprites)) {
    std::fprintf(stderr, "atlasgen: atlas %s does not fit 4096x4096\n", name.c_str());
    return false;
  }
  json atlas = {{"texture", name + ".png"}, {"sprites", sprites}};
  if (!WriteFile(out / (name + ".png"), page.EncodePng()) || !WriteFile(out / (name + ".spriteatlas"), atlas.dump(1) + "\n")) {
    std::fprintf(stderr, "atlasgen: cannot write atlas %s\n", name.c_str());
    return false;
  }
  return true;
}

engine::Texture DrawKind(const json& d, const std::string& text) {
  const std::string kind = d.value("kind", std::string("caption"));
  if (kind == "icon") return DrawIcon(d);
  if (kind == "button") return DrawButton(d, text);
  if (kind == "caption") return DrawCaption(d, text);
  throw std::runtime_error("unknown sprite kind " + kind);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: atlasgen DESCRIPTION.json OUT_DIR [--font FONT] [--icon-font FONT]\n");
    return 2;
  }
  for (int i = 3; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--font") g_fontPath = argv[i + 1];
    if (std::string(argv[i]) == "--icon-font") g_iconFontPath = argv[i + 1];
  }
  std::ifstream in(argv[1]);
  json desc = json::parse(in, nullptr, false);
  if (desc.is_discarded()) {
    std::fprintf(stderr, "atlasgen: %s is not valid JSON\n", argv[1]);
    return 1;
  }
  const fs::path out = argv[2];
  std::error_code ec;
  fs::create_directories(out, ec);
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
  if (TTF_Init() != 0) {
    std::fprintf(stderr, "atlasgen: TTF_Init failed: %s\n", TTF_GetError());
    return 1;
  }
  try {
    const int padding = desc.value("padding", 2);
    for (const auto& a : desc.value("atlases", json::array())) {
      std::vector<Item> items;
      for (const auto& s : a.at("sprites"))
        items.push_back({s.at("name"), DrawKind(s, s.value("text", std::string())), s.value("border", json())});
      if (!EmitAtlas(a.at("name"), items, padding, out)) return 1;
    }
    if (desc.contains("localised")) {
      const auto& loc = desc.at("localised");
      const auto& atlases = loc.at("atlases");
      for (std::size_t lang = 0; lang < atlases.size(); ++lang) {
        std::vector<Item> items;
        for (const auto& s : loc.at("images")) {
          const json& texts = s.at("text");
          const std::string text = texts.is_array() ? texts.at(lang).get<std::string>() : texts.get<std::string>();
          items.push_back({std::to_string(lang) + s.at("name").get<std::string>(), DrawKind(s, text), s.value("border", json())});
        }
        if (!EmitAtlas(atlases.at(lang), items, padding, out)) return 1;
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "atlasgen: bad description: %s\n", e.what());
    return 1;
  }
  for (auto& [k, f] : g_fonts) TTF_CloseFont(f);
  TTF_Quit();
  return 0;
}
