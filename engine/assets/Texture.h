#pragma once
// A texture asset: RGBA8 pixels in memory, plus a slot where the renderer keeps its GPU copy.
//
// Pixel rows are stored top row first (row 0 is the top of the image, as in the PNG file);
// sprite rectangles use the same convention: (x, y) is the top-left corner in pixels.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Asset.h"

namespace engine {

class Texture : public Asset {
 public:
  Texture() = default;
  Texture(int w, int h) { Resize(w, h); }

  std::string name;
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * 4 bytes, RGBA

  // The renderer's handle for this texture (0 = not uploaded) and the pixel version it uploaded.
  // Apply() bumps `version`, so a renderer re-uploads when gpuVersion != version.
  std::uint32_t gpuHandle = 0;
  std::uint64_t gpuVersion = 0;
  std::uint64_t version = 1;

  // Encoded image bytes still to be decoded (a model's embedded image); Realize() decodes them
  // the first time the texture is drawn, so content that is never drawn is never decoded.
  std::shared_ptr<const std::string> encoded;
  // Decodes `encoded` into pixels once; false when there is nothing valid to draw.
  bool Realize();

  // Clears to transparent black at the new size.
  void Resize(int w, int h);
  bool valid() const { return width > 0 && height > 0 && pixels.size() == std::size_t(width) * height * 4; }

  // One pixel as 0xRRGGBBAA; (0, 0) outside the texture.
  std::uint32_t GetPixel(int x, int y) const;
  void SetPixel(int x, int y, std::uint32_t rgba);

  // Copies the w x h block at (x, y) of `src` to (dx, dy) of this texture; parts outside either
  // texture are skipped.
  void CopyFrom(const Texture& src, int x, int y, int w, int h, int dx = 0, int dy = 0);

  // Marks the pixels as changed (the renderer uploads them again).
  void Apply() { ++version; }

  // Without a window nothing draws: Decode then reads only the size and keeps no pixels
  // (valid() is false, GetPixel reads 0).  On by default.
  static inline bool decodePixels = true;
  // Decodes PNG (or any format stb_image reads) into RGBA; null on failure, with `error` set.
  static std::shared_ptr<Texture> Decode(const std::string& bytes, std::string* error = nullptr);
  // Encodes to PNG; empty on failure.
  std::string EncodePng() const;
};

}  // namespace engine
