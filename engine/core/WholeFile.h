#pragma once
// A whole file's bytes in one read, and a whole file written so that nobody, not even a power
// cut, sees half of it.
#include <filesystem>
#include <optional>
#include <string>

namespace engine {

// The bytes of the regular file at `path`; empty when there is none (missing, a folder) or it
// cannot be read.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path);

// Writes `data` beside `path` (as `path` + ".part"), syncs it, renames it over `path` and syncs
// the folder; missing parent folders are made.  False (with `error`: what failed and why) when
// any step fails, and `path` then keeps its old content.
bool WriteWholeFile(const std::filesystem::path& path, const std::string& data, std::string* error = nullptr);

// Syncs a folder's entries (after files were renamed into or out of it).
bool SyncFolder(const std::filesystem::path& dir);

}  // namespace engine
