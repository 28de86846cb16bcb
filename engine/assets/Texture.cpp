/*
 * Holds RGBA8 pixels in one flat byte array and converts them from and to image files with
 * stb_image. Resize and Realize bump the version themselves, while SetPixel and CopyFrom do not,
 * so a caller finishes a batch of edits with Apply to have them uploaded. Reads, writes and copies
 * do nothing useful until valid() holds, which covers textures that know only their size.
 */
#include "engine/assets/Texture.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cstring>

#include "engine/core/Log.h"

namespace engine {

void Texture::Resize(int w, int h) {
  width = std::max(0, w);
  height = std::max(0, h);
  pixels.assign(std::size_t(width) * height * 4, 0);
  Apply();
}

std::uint32_t Texture::GetPixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height || !valid()) return 0;
  // Rows are packed without padding: at width 4, pixel (1, 2) starts at byte (2 * 4 + 1) * 4 = 36.
  const std::uint8_t* p = &pixels[(std::size_t(y) * width + x) * 4];
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

void Texture::SetPixel(int x, int y, std::uint32_t rgba) {
  if (x < 0 || y < 0 || x >= width || y >= height || !valid()) return;
  std::uint8_t* p = &pixels[(std::size_t(y) * width + x) * 4];
  p[0] = std::uint8_t(rgba >> 24);
  p[1] = std::uint8_t(rgba >> 16);
  p[2] = std::uint8_t(rgba >> 8);
  p[3] = std::uint8_t(rgba);
}

// A negative start shortens the block and moves the other side by the same amount: x = -3, w = 10,
// dx = 0 becomes x = 0, w = 7, dx = 3. The far edges are clipped afterwards, once both starts are
// final. Rows are copied with memcpy, so a copy within one texture needs blocks that do not
// overlap.
void Texture::CopyFrom(const Texture& src, int x, int y, int w, int h, int dx, int dy) {
  // Clip the block against both textures.
  if (x < 0) { w += x; dx -= x; x = 0; }
  if (y < 0) { h += y; dy -= y; y = 0; }
  if (dx < 0) { w += dx; x -= dx; dx = 0; }
  if (dy < 0) { h += dy; y -= dy; dy = 0; }
  w = std::min({w, src.width - x, width - dx});
  h = std::min({h, src.height - y, height - dy});
  if (w <= 0 || h <= 0 || !valid() || !src.valid()) return;
  for (int row = 0; row < h; ++row)
    std::memcpy(&pixels[(std::size_t(dy + row) * width + dx) * 4],
                &src.pixels[(std::size_t(y + row) * src.width + x) * 4], std::size_t(w) * 4);
}

std::shared_ptr<Texture> Texture::Decode(const std::string& bytes, std::string* error) {
  int w = 0, h = 0, n = 0;
  // stb_image takes the length as an int, so larger input is refused before the cast.
  if (bytes.empty() || bytes.size() > 0x7fffffff) {
    if (error) *error = "empty or oversized image";
    return nullptr;
  }
  if (!decodePixels) {
    if (!stbi_info_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), int(bytes.size()), &w, &h, &n)) {
      if (error) *error = std::string("image decode failed: ") + (stbi_failure_reason() ? stbi_failure_reason() : "?");
      return nullptr;
    }
    auto tex = std::make_shared<Texture>();
    tex->width = w;
    tex->height = h;
    return tex;
  }
  // The final 4 asks for RGBA whatever the file stores; n receives the file's own channel count
  // and is not used.
  stbi_uc* data = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), int(bytes.size()), &w, &h, &n, 4);
  if (!data) {
    if (error) *error = std::string("image decode failed: ") + (stbi_failure_reason() ? stbi_failure_reason() : "?");
    return nullptr;
  }
  auto tex = std::make_shared<Texture>();
  tex->width = w;
  tex->height = h;
  tex->pixels.assign(data, data + std::size_t(w) * h * 4);
  stbi_image_free(data);
  return tex;
}

std::string Texture::EncodePng() const {
  if (!valid()) return {};
  std::string out;
  auto sink = [](void* ctx, void* data, int size) {
    static_cast<std::string*>(ctx)->append(static_cast<const char*>(data), std::size_t(size));
  };
  // The writer may deliver the PNG in several pieces, which the sink appends in order to out.
  if (!stbi_write_png_to_func(sink, &out, width, height, 4, pixels.data(), width * 4)) return {};
  return out;
}

}  // namespace engine

namespace engine {

bool Texture::Realize() {
  if (encoded) {
    // Taking the bytes out before decoding makes this a single attempt: a damaged image is logged
    // once, not on every draw.
    std::shared_ptr<const std::string> bytes = std::move(encoded);
    encoded.reset();
    std::string error;
    if (auto t = Decode(*bytes, &error)) {
      width = t->width;
      height = t->height;
      pixels = std::move(t->pixels);
      Apply();
    } else {
      Log::Error("Cannot decode texture " + (name.empty() ? uri : name) + ": " + error);
    }
  }
  return valid();
}

}  // namespace engine
