#pragma once
// Writes that survive a power cut: the data reaches the storage before it takes its name.
#include <string>

namespace durable {

// Writes `text` beside `path`, syncs it, renames it over `path` and syncs the folder.
// False (with `error`) when any step fails; `path` then keeps its old content.
bool WriteFile(const std::string& path, const std::string& text, std::string* error = nullptr);
// Syncs a folder's entries (after files were renamed into or out of it).
bool SyncFolder(const std::string& dir);

}  // namespace durable
