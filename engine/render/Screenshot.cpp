/*
 * Saves the screen or a texture as a PNG. SaveScreenshot reads the screen back through the
 * renderer and hands the pixels to WritePng, which makes the parent folder and encodes them; both
 * log a failure and return false.
 */
#include "engine/render/Screenshot.h"

#include <stb/stb_image_write.h>

#include <filesystem>
#include <vector>

#include "engine/core/Log.h"
#include "engine/render/RenderSystem.h"

namespace engine {

bool WritePng(const Texture& tex, const std::string& path, bool rgb) {
  if (!tex.valid()) {
    Log::Error("screenshot: nothing to write to " + path);
    return false;
  }
  std::error_code ec;
  auto parent = std::filesystem::path(path).parent_path();
  // ec only keeps this from throwing; a folder that cannot be made shows up as the failed write
  // below.
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  int ok;
  if (rgb) {
    std::vector<unsigned char> px(size_t(tex.width) * tex.height * 3);
    // Pixel i moves from byte 4i to byte 3i, without its alpha.
    for (size_t i = 0, n = size_t(tex.width) * tex.height; i < n; ++i)
      for (int c = 0; c < 3; ++c) px[i * 3 + c] = tex.pixels[i * 4 + c];
    ok = stbi_write_png(path.c_str(), tex.width, tex.height, 3, px.data(), tex.width * 3);
  } else {
    ok = stbi_write_png(path.c_str(), tex.width, tex.height, 4, tex.pixels.data(), tex.width * 4);
  }
  if (!ok) Log::Error("screenshot: cannot write " + path);
  return ok != 0;
}

bool SaveScreenshot(const std::string& path) {
  auto tex = RenderSystem::Get().ReadScreen(true);
  if (!tex) {
    Log::Error("screenshot: no renderer is running");
    return false;
  }
  return WritePng(*tex, path, true);
}

}  // namespace engine
