#pragma once
// Writing what the renderer drew to PNG files.
#include <string>

#include "engine/assets/Texture.h"

namespace engine {

// Reads the screen now and writes it as an RGB PNG; false (and a log line) on failure.
bool SaveScreenshot(const std::string& path);
// Writes a texture (rows top first) as a PNG; `rgb` drops the alpha channel.
bool WritePng(const Texture& tex, const std::string& path, bool rgb = true);

}  // namespace engine
