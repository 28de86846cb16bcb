#pragma once
// A whole file's bytes in one read.
#include <filesystem>
#include <optional>
#include <string>

namespace engine {

// The bytes of the regular file at `path`; empty when there is none (missing, a folder) or it
// cannot be read.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path);

}  // namespace engine
